// The editors that ask the database, on SQLite and PostgreSQL: the columns of a tree filter level's SQL read
// from the query's description only, and the nested-task chooser over the task tree the user may see.
#include "TaskEditorsEnv.h"

#include "../foundation/test_db_env.h"
#include "../taskmodel/TestTaskHost.h"
#include "controls/TaskFilterTree.h"
#include "components/TreeViews.h"
#include "foundation/OracleQuery.h"
#include "foundation/TaskTree.h"
#include "inspector/OptionEditors.h"
#include "platform/ui/ComCtrls.h"

#include <QTemporaryDir>

namespace kvtest {
namespace {

using namespace kv;

// The database fixture with the demo task "Заказы" open in the designer on its session and a real inspector.
class TaskEditorsDb : public DbTest {
protected:
    // The order matters: the settings directory is redirected and the editors are registered
    // before the inspector exists, and the session is set before the task that uses the host is
    // created.
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before the session is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Settings kept under the XDG directory now go to a temporary one, so the user's own
        // configuration neither influences the tests nor is changed by them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        RegisterInspectedClasses();
        RegisterTaskEditors();
        // Messages are collected instead of shown, and questions are answered with yes. The
        // function holds this fixture, so TearDown has to put the old one back.
        m_oldNotifier = SetNotifier([this](NotifyKind kind, const QString &, const QString &text) {
            Messages << text;
            return kind == NotifyKind::Question;
        });
        TaskHost.SessionUsed = Admin.get();
        Task = Create<TTask>(nullptr, &TaskHost);
        Task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
        Form = Create<TForm>(nullptr);
        Form->SetBounds(50, 50, 420, 600);
        Inspector = SetupControl(new TClassInspector(Form), QStringLiteral("Inspector"), Form, alClient);
        Inspector->SetTask(Task);
        Inspector->Load();
        Form->Show();
    }
    // Runs also when SetUp stopped early, hence the checks for null. The inspector lets go of its
    // object first, then the form goes, and the task it was given goes last.
    void TearDown() override
    {
        if (Form) {
            Inspector->Load(nullptr);
            Free(Form);
        }
        if (Task)
            Free(Task);
        SetNotifier(m_oldNotifier);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        DbTest::TearDown();
    }
    // Opens the list of a row as the drop-down would: GetValues fills Values, for field names by
    // asking the database, and the lines are copied out. Each call asks anew. The row must exist,
    // as its index is not checked.
    QStringList ValuesOf(const QString &path)
    {
        TMPropertyEditor *e = Inspector->GetItem(Inspector->IndexOfPath(path))->Editor.get();
        e->GetValues();
        QStringList all;
        for (int i = 0; i < e->Values->Count(); ++i)
            all << e->Values->Get(i);
        return all;
    }
    // Inserts a node through the administrator's session and returns its id, which serves as the
    // parent of further nodes.
    QString Add(const QString &name, int ftype, const QString &parent, int tag)
    {
        return InsertTreeNode(name, ftype, parent, Admin.get(), tag, 0, false);
    }

    // Task keeps working with this host, so it is a member of the fixture and outlives the task
    // freed in TearDown.
    TTestTaskHost TaskHost;
    TTask *Task = nullptr;
    TForm *Form = nullptr;
    TClassInspector *Inspector = nullptr;
    QStringList Messages;

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
    NotifierFn m_oldNotifier;
};

// Each text becomes the SQL of the demo tree's first level, and three rows are asked for their
// lists: KeyFieldName offers all columns, DisplayFieldName the strings and ImageFieldName the
// numbers.
TEST_P(TaskEditorsDb, LevelColumnsComeFromTheQueryDescriptionAndHostileTextsAreRefused)
{
    auto *tree = qobject_cast<TTaskFilterTreeView *>(
        CreateTaskObject(Form, Form, Task->Objects()->FindByID(30), TTaskEventSink(), Task));
    ASSERT_NE(tree, nullptr);
    TTreeOptions *options = tree->Items()->GetItem(0)->TreeOptions();
    TFilterCustomSQLEdit *sql = options->CustomSQLText();
    // Taken before any text is tried; the same count at the end shows that neither delete was
    // carried out.
    const qint64 dics = Count(QStringLiteral("select count(*) from kv.dics"));
    struct Case {
        QString text;
        // An empty list here means that nothing about it is checked, not that the editor must
        // offer no columns.
        QStringList all, strings, numbers;
        bool refused;
    };
    const QList<Case> cases = {
        // the demo's own level: the stored names show, the lists come from the description
        {sql->SQLText(), {}, {}, {}, false},
        {QStringLiteral("select d.id, d.name as \"O'Name\", d.dic from kv.dics d where d.name = 'it''s'"),
         {QStringLiteral("DIC"), QStringLiteral("ID"), QStringLiteral("O'NAME")}, {QStringLiteral("O'NAME")},
         {QStringLiteral("DIC"), QStringLiteral("ID")}, false},
        // ten thousand rows are never fetched: the description is read alone
        {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                        "select i as id, 'x' || i as name from n"),
         {}, {}, {}, false},
        {QStringLiteral("delete from kv.dics"), {}, {}, {}, true},
        {QStringLiteral("select 1 as id; delete from kv.dics"), {}, {}, {}, true},
        {QStringLiteral("select no_such_column from kv.dics"), {}, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Cleared for each text, so that a refusal in one case is not taken for a message of the
        // next.
        Messages.clear();
        sql->SetSQLText(c.text);
        Inspector->Load(options);
        // The stored name shows whatever the SQL is, even for a refused text: the database decides
        // the list, not the value.
        EXPECT_EQ(Inspector->GetValue(Inspector->IndexOfPath(QStringLiteral("KeyFieldName"))), QStringLiteral("ID"));
        const QStringList all = ValuesOf(QStringLiteral("KeyFieldName"));
        const QStringList strings = ValuesOf(QStringLiteral("DisplayFieldName"));
        const QStringList numbers = ValuesOf(QStringLiteral("ImageFieldName"));
        EXPECT_EQ(all.value(0), QStringLiteral("(None)"));
        if (c.refused) {
            EXPECT_EQ(all, QStringList{QStringLiteral("(None)")});
            EXPECT_FALSE(Messages.isEmpty());
        } else {
            EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
            for (const QString &n : c.all)
                EXPECT_TRUE(all.contains(n)) << n.toStdString();
            for (const QString &n : c.strings)
                EXPECT_TRUE(strings.contains(n)) << n.toStdString();
            for (const QString &n : c.numbers) {
                EXPECT_TRUE(numbers.contains(n)) << n.toStdString();
                // A numeric column must be missing from the string list as well as present in its
                // own, or a filter that lets everything through would pass.
                EXPECT_FALSE(strings.contains(n)) << n.toStdString();
            }
            if (!c.all.isEmpty()) {
                // The extra one is "(None)": the three columns of the quoted-name case make four
                // lines.
                EXPECT_EQ(all.size(), c.all.size() + 1) << all.join('|').toStdString();
            }
        }
    }
    // nothing the texts asked for happened
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.dics")), dics);
    // a text without SQL offers "(None)" alone
    sql->SetSQLText(QString());
    Inspector->Load(options);
    EXPECT_EQ(ValuesOf(QStringLiteral("ValueFieldName")), QStringList{QStringLiteral("(None)")});
}

// A second session holds the table locked while the column list is asked for. The editor must give
// up by itself, report it once, leave no transaction open and work again when the lock is gone.
TEST_P(TaskEditorsDb, AProbeKeptWaitingStopsAtItsTimeLimitAndSaysSo)
{
    if (!IsPg())
        GTEST_SKIP() << "a table another session holds locked makes the wait on PostgreSQL";
    auto *tree = qobject_cast<TTaskFilterTreeView *>(
        CreateTaskObject(Form, Form, Task->Objects()->FindByID(30), TTaskEventSink(), Task));
    ASSERT_NE(tree, nullptr);
    TTreeOptions *options = tree->Items()->GetItem(0)->TreeOptions();
    options->CustomSQLText()->SetSQLText(QStringLiteral("select d.id, d.name from kv.dics d"));
    // A session of its own is needed, because a transaction does not wait for locks that it holds
    // itself.
    std::unique_ptr<TDbSession> other = PgDatabase::Instance().Superuser(PgDatabase::Instance().Name());
    other->StartTransaction();
    // Access exclusive conflicts with every other lock mode, even the one a plain select takes, so
    // describing the query has to wait.
    Exec(*other, QStringLiteral("lock table kv.dics in access exclusive mode"));
    Inspector->Load(options);
    EXPECT_EQ(ValuesOf(QStringLiteral("KeyFieldName")), QStringList{QStringLiteral("(None)")});
    // Exactly one message covers both the load and the opened list.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().contains(QStringLiteral("не уложился"))) << Messages.first().toStdString();
    EXPECT_FALSE(Admin->InTransaction());
    // PostgreSQL holds a table lock until its transaction ends, so the rollback is what lets the
    // next attempt through.
    other->Rollback();
    Messages.clear();
    // The same SQL, without a reload, now gives its columns: the failed attempt was not kept as
    // the answer.
    EXPECT_EQ(ValuesOf(QStringLiteral("KeyFieldName")), (QStringList{QStringLiteral("(None)"), QStringLiteral("ID"),
                                                                   QStringLiteral("NAME")}));
}

// Adds a small task tree to the open designer: domain D1 holds F1 with T1 and T2, and F2 with T3;
// domain D2 holds T4. The designed task is T1, and the user "plain" has rights to T1 and T3 alone.
class TaskListDb : public TaskEditorsDb {
protected:
    void SetUp() override
    {
        TaskEditorsDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Parents come before children, since each call needs the id that an earlier one returned.
        ids["D1"] = Add(QStringLiteral("D1"), 1, QString(), 10000);
        ids["F1"] = Add(QStringLiteral("F1"), 2, ids["D1"], 1);
        ids["T1"] = Add(QStringLiteral("T1"), 3, ids["F1"], 2);
        ids["T2"] = Add(QStringLiteral("T2"), 3, ids["F1"], 3);
        ids["F2"] = Add(QStringLiteral("F2"), 2, ids["D1"], 4);
        ids["T3"] = Add(QStringLiteral("T3"), 3, ids["F2"], 5);
        ids["D2"] = Add(QStringLiteral("D2"), 1, QString(), 10001);
        ids["T4"] = Add(QStringLiteral("T4"), 3, ids["D2"], 1);
        TOQuery grant(QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (:T, :N, 1, 10000)"),
                      Admin.get());
        // Tags 2 and 5 are T1 and T3 in domain 10000. The one statement is executed twice with new
        // parameters.
        for (int tag : {2, 5}) {
            grant.DeclareAndSet(QStringLiteral("T"), otInteger, tag);
            grant.DeclareAndSet(QStringLiteral("N"), otString, UserName(QStringLiteral("plain")));
            grant.GetQuery()->Execute();
        }
        // The other user logs on in another session, which sees the nodes and rights only once
        // they are committed.
        Admin->Commit();
        CreateUser(QStringLiteral("plain"), {});
        Task->SetListID(ids["T1"]);
    }
    // Runs the chooser; handle answers it. The captions of its nodes in tree order.
    QStringList Choose(int current, const std::function<void(TTaskListDialog &, TMDialog *)> &handle, int &result)
    {
        TTaskListDialog dialog(Task);
        QStringList nodes;
        // Set up before the dialog is executed, because that call returns only after the dialog
        // has closed. If the chooser refuses to open, this never runs and the list stays empty.
        TShownWatcher<TMDialog> answer([&](TMDialog *d) {
            if (d != dialog.Dialog())
                return;
            // Read before the handler runs, as the handler may close the dialog.
            for (TTreeNode *n = dialog.Tree()->GetFirstNode(); n; n = n->GetNext())
                nodes << n->Text();
            handle(dialog, d);
        });
        result = dialog.ExecuteInTaskDomain(current);
        return nodes;
    }
    // Builds the text a node shows: name, id and tag, so T2 with id 57 would read "T2 - [57/3]".
    // An unknown name throws instead of adding an empty entry.
    QString Caption(const char *name, int tag) const
    {
        return QStringLiteral("%1 - [%2/%3]").arg(QLatin1String(name), ids.at(name)).arg(tag);
    }
    // Captions contain the id, so one node at most matches; without a match the selection stays as
    // it was.
    static void Select(TTaskListDialog &dialog, const QString &caption)
    {
        for (TTreeNode *n = dialog.Tree()->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == caption)
                dialog.Tree()->SetSelected(n);
    }
    std::map<QString, QString> ids;
};

TEST_P(TaskListDb, TheDomainWithoutTheTaskItselfADomainRefusedAndRightsObeyed)
{
    // Neither expected answer is -1, so a result that was never written would show.
    int result = -1;
    // the administrator sees the whole domain but the task being designed; the current tag is selected
    QStringList nodes = Choose(3, [&](TTaskListDialog &dialog, TMDialog *d) {
        EXPECT_EQ(dialog.Tree()->Selected()->Text(), Caption("T2", 3));
        Select(dialog, Caption("D1", 10000));
        d->OKButton->Click();
        // Lets a pending close take effect first; otherwise the dialog could still look visible
        // after OK had been accepted.
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible()) << "a domain is refused";
        Select(dialog, Caption("F2", 4));
        d->OKButton->Click();
    }, result);
    // T1 is missing as the task being designed, and T4 with its domain D2 because the task belongs
    // to D1.
    EXPECT_EQ(nodes, (QStringList{Caption("D1", 10000), Caption("F1", 1), Caption("T2", 3), Caption("F2", 4),
                                  Caption("T3", 5)}));
    EXPECT_EQ(result, 4);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Нельзя выбрать область автоматизации")});
    // a user sees only what the rights give; Cancel chooses nothing
    Messages.clear();
    UseAsCurrent(LogOn(QStringLiteral("plain")));
    // The task has a host of its own, so the new session must be handed to it as well; otherwise
    // the chooser would still see with the administrator's rights.
    TaskHost.SessionUsed = Host.SessionUsed;
    nodes = Choose(999, [](TTaskListDialog &, TMDialog *d) { d->CancelButton->Click(); }, result);
    // T2 is gone for want of a right. F1 stays although nothing is listed under it: the right to
    // T1 below it is there, but T1 is the task itself.
    EXPECT_EQ(nodes, (QStringList{Caption("D1", 10000), Caption("F1", 1), Caption("F2", 4), Caption("T3", 5)}));
    EXPECT_EQ(result, 0);
    // a task of no domain is refused before anything opens
    Task->SetListID(QStringLiteral("999999"));
    // Cancel is there just in case a dialog opens; the empty node list proves that none did.
    nodes = Choose(0, [](TTaskListDialog &, TMDialog *d) { d->CancelButton->Click(); }, result);
    EXPECT_TRUE(nodes.isEmpty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Задача не входит ни в одну область автоматизации")});
}

// Parameterised tests run only when instantiated, and each fixture class needs its own line, also
// one derived from another.
KV_DB_TEST_ENGINES(TaskEditorsDb);
KV_DB_TEST_ENGINES(TaskListDb);

} // namespace
} // namespace kvtest
