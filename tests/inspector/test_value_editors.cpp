// Codes offered by name, fixed lists, task objects of one kind by caption and the non-negative offset, on
// the objects of the demo task "Заказы" open in the designer's place.
#include "tests/taskmodel/PairPassword.h"
#include "TaskEditorsEnv.h"

#include "analytics/AnalyticModel.h"
#include "components/BaseForms.h"
#include "controls/TaskDBTree.h"
#include "foundation/PasswordSeal.h"
#include "platform/ui/StdCtrls.h"
#include "services/ObjectComponents.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/TaskSession.h"
#include "platform/grid/VisibleOptions.h"
#include "services/ExcelModel.h"
#include "services/RunFile.h"

namespace kvtest {
namespace {

// Checks inspector rows whose shown text differs from what is stored, or whose input is
// restricted: named codes, fixed lists, references to popup menus, an offset and passwords. Values
// are picked or typed through the inspector and then read back from the object itself. Password
// rows are edited in a dialog that EditSecret opens and answers. For log-on passwords the order
// matters: server and user must be named first, and changing either later costs the stored
// password once the user agrees. The Messages list shows what the user was told, and Answer
// decides the reply to a question.
TEST_F(TaskEditorsTest, CodesAreOfferedByNameAndStoredAsTheirNumbers)
{
    struct Case {
        std::function<QObject *()> make;
        const char *path;
        QString pick;
        int stored;
        int entries;
    };
    // Holds the objects that have no owner. It is declared outside the loop, so they outlive their
    // time in the inspector.
    std::vector<std::unique_ptr<QObject>> keep;
    const QList<Case> cases = {
        {[] { return new TCellBorder; }, "Style", QStringLiteral("xlDash"), -4115, 8},
        {[] { return new TCellBorder; }, "Weight", QStringLiteral("xlThin"), 2, 4},
        {[] { return new TCellAlignment; }, "Vertical", QStringLiteral("xlVAlignTop"), -4160, 5},
        {[] { return new TCellAlignment; }, "Horizontal", QStringLiteral("xlHAlignCenterAcrossSelection"), 7, 8},
        {[this] { return Create<TTaskRunFile>(Form); }, "ShowCmd", QStringLiteral("SW_SHOWNORMAL"), 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QObject *object = c.make();
        // A component was created with Form as its owner and is not kept here, since a second
        // owner would delete it twice.
        if (!dynamic_cast<TComponent *>(object))
            keep.emplace_back(object);
        Inspector->Load(object);
        const QStringList values = ValuesAt(c.path);
        EXPECT_EQ(values.size(), c.entries);
        // A code has no "no value" state, so unlike object references these rows offer no
        // "(None)".
        EXPECT_FALSE(values.contains(QStringLiteral("(None)")));
        QStringList sorted = values;
        sorted.sort(Qt::CaseInsensitive);
        // The entries are ordered by name and not by number, ignoring case.
        EXPECT_EQ(values, sorted);
        Pick(c.path, c.pick);
        // The name is only for display; the property gets the number behind it, for example
        // "xlDash" gives -4115 and "xlThin" gives 2.
        EXPECT_EQ(GetOrdProp(object, c.path), c.stored);
        EXPECT_EQ(Inspector->GetValue(Row(c.path)), c.pick);
        // a number no name stands for shows blank
        SetOrdProp(object, c.path, 12345);
        Inspector->Load(object);
        // The unknown number is shown as an empty text and not as 12345, so a blank row does not
        // mean that the property is 0.
        EXPECT_EQ(Inspector->GetValue(Row(c.path)), QString());
        Inspector->Load(nullptr);
    }
}

TEST_F(TaskEditorsTest, FixedListsKeepTheirOrder)
{
    auto *run = Create<TTaskRunFile>(Form);
    Inspector->Load(run);
    EXPECT_EQ(ValuesAt(QStringLiteral("Operation")),
              (QStringList{"edit", "explore", "find", "open", "print", "properties"}));
    Pick(QStringLiteral("Operation"), QStringLiteral("print"));
    EXPECT_EQ(GetStrProp(run, "Operation"), QStringLiteral("print"));

    TGroupingAnalytic grouping;
    Inspector->Load(&grouping);
    // This list is not alphabetical: dtCumulative comes last although sorting would put it first.
    // It is the case that would catch an editor sorting its entries.
    EXPECT_EQ(ValuesAt(QStringLiteral("DefaultDiagram")),
              (QStringList{"dtHistogram", "dtParetoAsc", "dtParetoDesc", "dtCumulative"}));
    EXPECT_EQ(ValuesAt(QStringLiteral("DefaultSeries")), (QStringList{"stBar", "stPie", "stPoint"}));
    Pick(QStringLiteral("DefaultSeries"), QStringLiteral("stPie"));
    // The property is read back as text, which allows a direct comparison with the picked name.
    EXPECT_EQ(GetPropText(&grouping, kv::GetPropInfo(&grouping, QStringLiteral("DefaultSeries"))), QStringLiteral("stPie"));
    TDynamicAnalytic dynamic;
    Inspector->Load(&dynamic);
    // The entries depend on the inspected class as well as on the property name: the two Pareto
    // diagrams offered for the grouping analytic are absent here.
    EXPECT_EQ(ValuesAt(QStringLiteral("DefaultDiagram")), (QStringList{"dtHistogram", "dtCumulative"}));
    // Both analytics live on the stack, so the inspector is emptied before they go out of scope.
    Inspector->Load(nullptr);
}

TEST_F(TaskEditorsTest, APopupMenuIsChosenAmongTheTasksPopupMenus)
{
    // A popup menu is added to the task with id 90, which the checks below look for as the stored
    // reference.
    TTaskCollectionObject *menu = Task->Objects()->Add();
    menu->SetID(90);
    menu->SetFK_ID(1);
    menu->SetType(obtPopupMenu);
    menu->SetCaption(QStringLiteral("Меню заказов"));
    auto *tree = Create<TTaskDBTreeView>(Form);
    Inspector->Load(tree);
    const QString caption = Task->Objects()->GetObjectCaption(90);
    // Only the new menu stands beside "(None)". The data sets and other objects of the task are
    // left out, so the list is filtered by object type.
    EXPECT_EQ(ValuesAt(QStringLiteral("PopupMenuID")), (QStringList{QStringLiteral("(None)"), caption}));
    Pick(QStringLiteral("PopupMenuID"), caption);
    EXPECT_EQ(tree->PopupMenuID(), 90);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("PopupMenuID"))), caption);
    Pick(QStringLiteral("PopupMenuID"), QStringLiteral("(None)"));
    // As with other object references, "(None)" is stored as 0.
    EXPECT_EQ(tree->PopupMenuID(), 0);
}

TEST_F(TaskEditorsTest, ANegativeGanttOffsetIsStoredAsZeroAfterAMessage)
{
    TGanttOptionsEh gantt;
    Inspector->Load(&gantt);
    const int row = Row(QStringLiteral("Offset"));
    ASSERT_GE(row, 0);
    Inspector->SetItemIndex(row);
    // A valid offset goes in first. The later 0 can then only come from the negative entry, and
    // not from a property that was never written.
    Type(QStringLiteral("7"));
    Key(Qt::Key_Return);
    EXPECT_EQ(gantt.Offset(), 7);
    EXPECT_TRUE(Messages.isEmpty());
    Inspector->SetItemIndex(row);
    Type(QStringLiteral("-5"));
    Key(Qt::Key_Return);
    // The negative entry is not simply refused, which would have left 7 in place: it is replaced
    // by 0, and the user gets exactly one message.
    EXPECT_EQ(gantt.Offset(), 0);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Значение должно быть положительным")});
    Inspector->Load(nullptr);
}

} // namespace
} // namespace kvtest

namespace kvtest {
namespace {

// The password dialog of a row, answered by fn.
int EditSecret(TClassInspector *inspector, int row, const std::function<void(TMDialog *, TEdit *)> &fn)
{
    // The count is the result: 1 means the dialog opened and was answered, 0 that the row refused
    // to open it. The log-on test below relies on the 0.
    int shown = 0;
    TShownWatcher<TMDialog> answer([&](TMDialog *d) {
        ++shown;
        auto *edit = dynamic_cast<TEdit *>(d->FindComponent(QStringLiteral("PasswordEdit")));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->PasswordChar(), QLatin1Char('*')) << "typed secrets are not shown";
        // The field starts empty even when a secret is stored. Pressing OK without typing
        // therefore enters an empty text, which clears the secret.
        EXPECT_TRUE(edit->Text().isEmpty()) << "the stored secret is not shown";
        fn(d, edit);
    });
    // The row is selected first because the button press does not name one. The watcher above is
    // already in place to answer the dialog during that press.
    inspector->SetItemIndex(row);
    inspector->EditBtnClick();
    return shown;
}

TEST_F(TaskEditorsTest, SecretsAreShownMaskedEnteredHiddenAndStoredSealed)
{
    auto *encryptor = Create<TTaskEncryptor>(Form);
    TExpOptions backup, other;
    TTaskSession session;
    // a log-on password is taken once its whole log-on is named
    for (TExpOptions *o : {&backup, &other}) {
        // Server and user are set on both backups, and on the session below, before any password
        // is entered; without them the password dialog would not open.
        o->SetHost(QStringLiteral("postgresql://db.example/kv"));
        o->SetUser(QStringLiteral("dumper"));
    }
    session.SetLogonDatabase(QStringLiteral("postgresql://db.example/kv"));
    session.SetLogonUsername(QStringLiteral("report"));
    struct Case {
        std::vector<QObject *> objects;
        const char *path;
    };
    // The encryptor's key needs no log-on, the two backups are inspected together as one
    // selection, and the session stands alone.
    const QList<Case> cases = {{{encryptor}, "Key"}, {{&backup, &other}, "Pass"}, {{&session}, "LogonPassword"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<TListObjects> load;
        for (QObject *o : c.objects)
            load.push_back({o, {}, {}});
        Inspector->Load(load);
        const int row = Row(c.path);
        ASSERT_GE(row, 0);
        // With no secret stored the row is blank, so the mask further down also tells the user
        // that a secret exists.
        EXPECT_EQ(Inspector->GetValue(row), QString());
        EXPECT_EQ(EditSecret(Inspector, row, [](TMDialog *d, TEdit *edit) {
            edit->SetText(QStringLiteral("тайна'1"));
            d->OKButton->Click();
        }), 1);
        // a backup's password opens for its own log-on only (its text is sealed anew at each read)
        auto opened = [&c](QObject *o) {
            if (const auto *backupOptions = qobject_cast<const TExpOptions *>(o))
                return kvtest::OwnPassword(*backupOptions);
            if (const auto *s = qobject_cast<const TTaskSession *>(o)) // released for the session's own log-on only
                return OpenLogonGate(s->LogonSecret(), s->LogonTarget());
            // Only the encryptor gets this far: its key is unsealed straight from the property
            // text, without a log-on to match.
            return UnsealPassword(GetStrProp(o, c.path));
        };
        for (QObject *o : c.objects) {
            const QString stored = GetStrProp(o, c.path);
            EXPECT_NE(stored, QStringLiteral("тайна'1"));
            // The letters alone are searched for as well, so a stored text that holds just part of
            // the secret in plain form fails too.
            EXPECT_FALSE(stored.contains(QStringLiteral("тайна")));
            EXPECT_EQ(opened(o), QStringLiteral("тайна'1")) << "every inspected object takes it";
        }
        // The mask has a fixed length: seven characters were typed and six asterisks are shown, so
        // the row does not give away how long the secret is.
        EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("******"));
        EXPECT_EQ(EditSecret(Inspector, row, [](TMDialog *d, TEdit *edit) {
            edit->SetText(QStringLiteral("другая"));
            d->CancelButton->Click();
        }), 1);
        EXPECT_EQ(opened(c.objects.front()), QStringLiteral("тайна'1")) << "Cancel changes nothing";
        EXPECT_EQ(EditSecret(Inspector, row, [](TMDialog *d, TEdit *) { d->OKButton->Click(); }), 1);
        // The clearing is checked on each loaded object, as one entry must reach the whole
        // selection.
        for (QObject *o : c.objects)
            EXPECT_EQ(GetStrProp(o, c.path), QString()) << "an empty entry clears the secret";
        Inspector->Load(nullptr);
    }
}

// A backup's and a task session's password row takes a password only once the whole log-on is named, and
// says what is missing; a change of the server or user asks first and drops the password, which was kept
// for the log-on as it was; "No" keeps both.
TEST_F(TaskEditorsTest, ALogOnPasswordIsTakenForAWholeLogOnAndDroppedWhenTheLogOnChanges)
{
    struct Case {
        const char *what;
        std::function<QObject *()> make;
        const char *database, *user, *pass;
    };
    std::vector<std::unique_ptr<QObject>> keep;
    const QList<Case> cases = {
        {"backup", [] { return new TExpOptions; }, "Host", "User", "Pass"},
        {"task session", [] { return new TTaskSession; }, "LogonDatabase", "LogonUsername", "LogonPassword"},
    };
    // The typed text is committed by Return, and that commit is what brings up the question about
    // dropping the password.
    const auto typeInto = [this](const char *path, const QString &text) {
        Inspector->SetItemIndex(Row(QLatin1String(path)));
        Type(text);
        Key(Qt::Key_Return);
    };
    const auto typed = [](TMDialog *d, TEdit *edit) {
        edit->SetText(QStringLiteral("тайна"));
        d->OKButton->Click();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QObject *o = c.make();
        keep.emplace_back(o);
        Inspector->Load(o);
        // nothing named, then a user without a server: no dialog, and the message says what is missing
        for (const char *user : {"", "dumper"}) {
            // The first pass types nothing, so both server and user are missing; the second names
            // the user and leaves only the server open.
            if (*user)
                typeInto(c.user, QString::fromLatin1(user));
            Messages.clear();
            // The answer is prepared but must not be used: 0 means that the dialog never opened.
            EXPECT_EQ(EditSecret(Inspector, Row(QLatin1String(c.pass)), typed), 0);
            EXPECT_EQ(GetStrProp(o, c.pass), QString());
            ASSERT_EQ(Messages.size(), 1);
            EXPECT_TRUE(Messages[0].contains(QStringLiteral("сервер"))) << Messages[0].toStdString();
            // The message mentions the user only while the user is missing. With "" it must
            // contain the word, with "dumper" it must not.
            EXPECT_EQ(Messages[0].contains(QStringLiteral("пользователь")), !*user) << Messages[0].toStdString();
        }
        // With the user already typed, the server completes the log-on, and the same button now
        // opens the dialog.
        typeInto(c.database, QStringLiteral("postgresql://db.example/kv"));
        EXPECT_EQ(EditSecret(Inspector, Row(QLatin1String(c.pass)), typed), 1);
        const QString kept = GetStrProp(o, c.pass);
        ASSERT_TRUE(IsSealedPassword(kept));
        // the same log-on spelt otherwise asks nothing; another server or user asks, and "No" keeps all
        Messages.clear();
        // Only the spelling differs: the host is in capitals and 5432, the default PostgreSQL
        // port, is written out. It is the same log-on, so no question is asked and the password
        // stays.
        typeInto(c.database, QStringLiteral("postgresql://DB.example:5432/kv"));
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
        EXPECT_FALSE(GetStrProp(o, c.pass).isEmpty());
        for (const char *path : {c.database, c.user}) {
            // The old value is noted for each field, because a "No" has to bring back the server
            // or user as well as keep the password.
            const QString before = GetStrProp(o, path);
            // The paths are compared by content, since equal C strings need not have equal
            // addresses.
            const QString next = QLatin1String(path) == QLatin1String(c.user) ? QStringLiteral("другой")
                                                                             : QStringLiteral("postgresql://127.0.0.2:6543/kv");
            Answer = [](const QString &) { return false; };
            Messages.clear();
            typeInto(path, next);
            ASSERT_EQ(Messages.size(), 1) << path;
            EXPECT_TRUE(Messages[0].contains(QStringLiteral("будет удалён"))) << Messages[0].toStdString();
            EXPECT_EQ(GetStrProp(o, path), before) << path;
            EXPECT_FALSE(GetStrProp(o, c.pass).isEmpty()) << path;
        }
        // With "Yes" the same server change goes through, and the password is emptied in the same
        // step.
        Answer = [](const QString &) { return true; };
        typeInto(c.database, QStringLiteral("postgresql://127.0.0.2:6543/kv"));
        EXPECT_EQ(GetStrProp(o, c.database), QStringLiteral("postgresql://127.0.0.2:6543/kv"));
        EXPECT_EQ(GetStrProp(o, c.pass), QString()) << "the password goes with the log-on it was kept for";
        // The reply is reset so that the next case does not start with this "Yes" still in force.
        Answer = nullptr;
        Inspector->Load(nullptr);
    }
}

} // namespace
} // namespace kvtest
