// The task frame's own commands on the frame the program makes: defaults written into the row texts and
// stored at once, the popup menu for each user, window and source, deleting a task with its rights, the
// SQL and legend views, the version history and the version files (SQLite and PostgreSQL).
#include "TaskDbEnv.h"

#include "components/SmallPieces.h"
#include "tests/common/QtPrinters.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "controls/TaskBars.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "runner/LegendDialog.h"
#include "runner/ShowSqlDialog.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskObjects.h"
#include "tests/foundation/test_db_env.h"
#include "tests/platform/net/LocalServers.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kv;


namespace {


// Builds a whole task text: a header with the options as XML, then the rows as given.
// TaskText(RootRow, 4) gives a header that holds nothing but Version 4; the comment and the
// deleting mark appear when asked for.
QString TaskText(const QString &rows, int version = 1, bool deleting = false, const QString &comment = QString())
{
    QString options = QStringLiteral("\t<Version>%1</Version>\n").arg(version);
    // An empty comment leaves the element out altogether, so such a text differs from one that has
    // an empty Comment element.
    if (!comment.isEmpty())
        options += QStringLiteral("\t<Comment>%1</Comment>\n").arg(comment);
    if (deleting)
        options += QStringLiteral("\t<Deleting>True</Deleting>\n");
    // The argument goes into the literal before the rows are appended, so a percent sign inside a
    // row's own text is never taken for a placeholder.
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n%1</TTaskOptions>]XML\n").arg(options) + rows;
}

using kvtest::RootRow;

// Runs act on the first modal dialog of class T shown from now on, once.
template <class T> void WhenModal(std::function<void(T *)> act)
{
    // A modal dialog keeps its caller waiting in its own event loop, so the test can reach it
    // through a timer alone. That is why WhenModal has to be called before the command that shows
    // the dialog. The timer has no parent and deletes itself once it has met its dialog.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto *d = dynamic_cast<T *>(TControl::FromWidget(QApplication::activeModalWidget()));
        // Another dialog on top, or one whose result is already set and which is about to close,
        // is passed over; the next tick looks again.
        if (!d || !d->IsModal() || d->ModalResult() != 0)
            return;
        // Stopped before act runs: act may process events or open further dialogs, and a live
        // timer would then run it a second time.
        timer->stop();
        // The lambda being executed belongs to this timer's connection, so the timer is deleted
        // later from the event loop and not at once.
        timer->deleteLater();
        // Runs while the caller is still held inside the call that showed the dialog, so
        // references captured from the test's local variables are valid here.
        act(d);
    });
    timer->start();
}

// The captions of a menu's items in order ("-" for separators).
QStringList Captions(TPopupMenu *menu)
{
    QStringList out;
    for (int i = 0; i < menu->Items()->Count(); ++i) {
        TMenuItem *item = menu->Items()->Items(i);
        // An item tied to an action is listed by the action's caption; separators and items
        // without one fall back to their own caption.
        auto *action = qobject_cast<TCustomAction *>(item->Action());
        out << (action ? action->Caption() : item->Caption());
    }
    return out;
}

// Flattens the tree into one line per node in GetNext order, as "text [image index]". The indent
// is two blanks for a node with a parent, whatever its depth, so the lines tell top nodes from
// nested ones and nothing finer.
QStringList TreeTexts(TTreeView *tree)
{
    QStringList out;
    for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
        out << QStringLiteral("%1%2 [%3]").arg(QString(n->Parent() ? 2 : 0, QLatin1Char(' ')), n->Text()).arg(n->ImageIndex());
    return out;
}

} // namespace

// ---- without a database: the row text of defaults ----

class FrameDefaults : public kvtest::RunnerTest {};

// SaveObjectDefaults rewrites just the DefaultOptions element inside the row's XML, and the
// comparisons are of whole texts, so the other elements have to keep their order and spelling. The
// cases share one frame and run in order: the third one removes what the second one wrote.
TEST_F(FrameDefaults, DefaultOptionsReplaceAddOrRemoveTheirElementInTheRowText)
{
    kvtest::DialogAnswerer answers;
    // one panel without the element, one with an old one
    Open(RootRow +
         kvtest::Row(2, 1, "obtSizePanel", QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<Width>200</Width>\n</TTaskSizePanel>"),
             QStringLiteral("Слева")) +
         kvtest::Row(3, 1, "obtSizePanel",
             QStringLiteral("<TTaskSizePanel>\n\t<Align>alTop</Align>\n\t<DefaultOptions>\n\t\t<Width>0.9</Width>\n"
                            "\t\t<HotSpotClosed>True</HotSpotClosed>\n\t</DefaultOptions>\n\t<Height>80</Height>\n</TTaskSizePanel>"),
             QStringLiteral("Сверху")));
    auto *left = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(2));
    auto *top = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(3));
    ASSERT_TRUE(left && top);
    struct Case {
        TTaskSizePanel *panel;
        int id;
        // Fractions of the window's size; 0 means that the element is not written, so 0.25 and 0
        // give a DefaultOptions holding Width alone.
        double width, height;
        QString expected;
    };
    // Panel 2 has no such element, so it is appended at the end of the row. Panel 3 has one
    // between Align and Height: the new one takes that place and replaces it whole, so the old
    // Width 0.9 and HotSpotClosed are gone and Height 0.5 is left. The expected numbers go through
    // FloatToStr to have the form the program writes.
    const QList<Case> cases = {
        {left, 2, 0.25, 0,
         QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<Width>200</Width>\n\t<DefaultOptions>\n"
                        "\t\t<Width>%1</Width>\n\t</DefaultOptions>\n</TTaskSizePanel>").arg(FloatToStr(0.25))},
        {top, 3, 0, 0.5,
         QStringLiteral("<TTaskSizePanel>\n\t<Align>alTop</Align>\n\t<DefaultOptions>\n\t\t<Height>%1</Height>\n"
                        "\t</DefaultOptions>\n\t<Height>80</Height>\n</TTaskSizePanel>").arg(FloatToStr(0.5))},
        // a record that writes nothing takes the element away
        {top, 3, 0, 0, QStringLiteral("<TTaskSizePanel>\n\t<Align>alTop</Align>\n\t<Height>80</Height>\n</TTaskSizePanel>")},
    };
    for (const Case &c : cases) {
        c.panel->DefaultOptions()->SetWidth(c.width);
        c.panel->DefaultOptions()->SetHeight(c.height);
        // Row 3 is stored with HotSpotClosed True. Unless it is cleared, the record would still
        // have something to write and the last case could not take the element away.
        c.panel->DefaultOptions()->SetHotSpotClosed(false);
        Frame->SaveObjectDefaults(c.panel, c.id, 0);
        // Read from the document's row and not from the live panel, since the row is what a later
        // save of the task stores.
        EXPECT_EQ(Frame->Task()->Objects()->FindByID(c.id)->XML(), c.expected);
    }
    // a type without defaults and an unknown ID change nothing
    const QString rootXml = Frame->Task()->Objects()->FindByID(1)->XML();
    Frame->SaveObjectDefaults(Frame->Root(), 1, 0);
    Frame->SaveObjectDefaults(left, 99, 0);
    EXPECT_EQ(Frame->Task()->Objects()->FindByID(1)->XML(), rootXml);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// A data set has two SQL texts: the one in its row and the one set for this run. Saving its
// defaults writes the row anew and must take the first, or a filter applied at run time would
// become part of the task.
TEST_F(FrameDefaults, ADataSetKeepsItsStoredSqlNotTheTextOfThisRun)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + kvtest::Row(2, 1, "obtDataSet",
                       QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 1 as A</SQLText>\n\t<QueryAllRecords>True</QueryAllRecords>\n</TTaskDataSet>"),
                       QStringLiteral("Данные")));
    auto *ds = qobject_cast<TTaskDataSet *>(Frame->LiveObject(2));
    ASSERT_TRUE(ds);
    // Changes the running text alone; the row still says "select 1 as A", and the last check shows
    // that saving does not reset the running text either.
    ds->SetQueryText(QStringLiteral("select 1 as A where 1 = 2 order by 1"));
    Frame->SaveObjectDefaults(ds, 2, 0);
    const QString xml = Frame->Task()->Objects()->FindByID(2)->XML();
    EXPECT_TRUE(xml.contains(QStringLiteral("<SQLText>select 1 as A</SQLText>"))) << xml.toStdString();
    // The row was given with "True" and comes back with "true", which proves that it was really
    // rewritten. Without this the SQL check would also pass if the save had done nothing.
    EXPECT_TRUE(xml.contains(QStringLiteral("<QueryAllRecords>true</QueryAllRecords>"))) << xml.toStdString();
    EXPECT_EQ(ds->SQLText(), QStringLiteral("select 1 as A where 1 = 2 order by 1"));
}

// Both panels keep their defaults as fractions of the class panel, not of their direct parent.
// With a class panel of 800 by 600, 0.5 would give the outer panel a width of 400 and 0.25 the
// nested one a height of 150.
TEST_F(FrameDefaults, RestoringPutsTheRootsOwnGroupBackAndLeavesTheContainerAlone)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + kvtest::Row(5, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>")) +
         kvtest::Row(2, 1, "obtSizePanel",
             QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<DefaultOptions>\n\t\t<Width>0.5</Width>\n"
                            "\t</DefaultOptions>\n\t<Width>100</Width>\n</TTaskSizePanel>")) +
         kvtest::Row(3, 2, "obtSizePanel",
             QStringLiteral("<TTaskSizePanel>\n\t<Align>alTop</Align>\n\t<DefaultOptions>\n\t\t<Height>0.25</Height>\n"
                            "\t</DefaultOptions>\n\t<Height>50</Height>\n</TTaskSizePanel>")));
    auto *left = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(2));
    auto *inner = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(3));
    ASSERT_TRUE(left && inner);
    // Preparing the menu settles whose menu it is, here the root with ID 1. The tests do this
    // before running an action, as a user opens the menu before choosing from it.
    Frame->FramePopup()->Prepare();
    EXPECT_EQ(Frame->PopupOwnerID(), 1);
    // Moves the panel away from its default, so that the width checked below can only come from
    // the restore.
    left->SetWidth(100);
    Frame->RestoreDefaultAction->Execute();
    // half of the class panel's width, and the nested panel gets the same window size
    EXPECT_EQ(left->Width(), Frame->ClassPanel()->Width() / 2);
    EXPECT_EQ(inner->Height(), Frame->ClassPanel()->Height() / 4);
    // a reader sees restore, the designer's items need the database
    EXPECT_EQ(Captions(Frame->FramePopup()),
              (QStringList{QStringLiteral("Просмотр SQL запросов"), QStringLiteral("-"), QStringLiteral("Сведения задачи"), QStringLiteral("Сведения об ошибках"),
                           QStringLiteral("-"), QStringLiteral("Восстановить настройки"), QStringLiteral("-"),
                           QStringLiteral("Проверить обновление")}));
    // Called directly because the test does not wait for the action to be updated in idle time;
    // with an empty log the errors item has to be off.
    Frame->UpdateErrorsAction();
    EXPECT_FALSE(Frame->ErrorMessageAction->Enabled()) << "nothing logged yet";
}

// Unlike the size panels, a filter keeps its default width in pixels: 150 is stored as 150 and set
// back as 150.
TEST_F(FrameDefaults, AFiltersWidthBecomesItsDefaultAndComesBack)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + kvtest::Row(2, 1, "obtFilterEdit",
                               QStringLiteral("<TTaskFilterEdit>\n\t<Left>10</Left>\n\t<Top>10</Top>\n\t<Width>120</Width>\n</TTaskFilterEdit>"),
                               QStringLiteral("Поиск")));
    // The test needs nothing but the width, so the filter is taken as a plain control and not by
    // its own class.
    auto *edit = dynamic_cast<TControl *>(AsComponent(Frame->LiveObject(2)));
    ASSERT_TRUE(edit);
    Frame->FramePopup()->Prepare();
    edit->SetWidth(150);
    // a task of a file keeps the defaults in its document only
    Frame->SaveDefaultAction->Execute();
    const QString xml = Frame->Task()->Objects()->FindByID(2)->XML();
    EXPECT_TRUE(xml.contains(QStringLiteral("<DefaultOptions>\n\t\t<Width>150</Width>\n\t</DefaultOptions>"))) << xml.toStdString();
    // 90 is neither the 120 of the row nor the saved 150, so finding 150 again shows that the
    // restore used the new default.
    edit->SetWidth(90);
    Frame->RestoreDefaultAction->Execute();
    EXPECT_EQ(edit->Width(), 150);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// The dialog is as high as its list needs, but at least 200. Two fixed rows in a group of their
// own are there even without legends; each legend with a comment adds a row, and the legends
// together add one more group.
TEST_F(FrameDefaults, LegendHeightGrowsWithGroupsAndRowsOnly)
{
    kvtest::DialogAnswerer answers;
    // Makes one legend element. An empty comment leaves the Comment element out, which is how the
    // test gets a legend that must not be listed.
    auto legend = [](const char *type, const QString &comment, int image) {
        return QStringLiteral("\t\t<TTaskLegend>\n%1\t\t\t<ImageIndex>%2</ImageIndex>\n\t\t\t<Type>%3</Type>\n\t\t</TTaskLegend>\n")
            .arg(comment.isEmpty() ? QString() : QStringLiteral("\t\t\t<Comment>%1</Comment>\n").arg(comment))
            .arg(image)
            .arg(QLatin1String(type));
    };
    struct Case {
        QString legends;
        // What the dialog should show: its groups, its rows with the two fixed ones counted in,
        // and its height.
        int groups, rows, height;
    };
    // In the last case five legends are given and one has no comment, so four rows join the two
    // fixed ones: 6 rows. Colours and icons share one group, which makes 2 groups with the fixed
    // one, and the list needs 234. The first two cases, with 2 and 4 rows, stay at 200.
    const QList<Case> cases = {
        {QString(), 1, 2, 200},
        {legend("ltIcon", QStringLiteral("Готов"), 5) + legend("ltIcon", QStringLiteral("Ждёт"), 6), 2, 4, 200},
        {legend("ltColor", QStringLiteral("Просрочен"), -1) + legend("ltColor", QString(), -1) +
             legend("ltColor", QStringLiteral("Оплачен"), -1) + legend("ltIcon", QStringLiteral("Готов"), 5) +
             legend("ltIcon", QStringLiteral("Ждёт"), 6),
         2, 6, 234},
    };
    for (const Case &c : cases) {
        Open(RootRow + kvtest::Row(2, 1, "obtDataSet",
                           QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 1 as A</SQLText>\n\t<Legends>\n%1\t</Legends>\n</TTaskDataSet>")
                               .arg(c.legends),
                           QStringLiteral("Данные")));
        int groups = 0, rows = 0, height = 0;
        QStringList comments;
        // The counts are copied out while the dialog is open, since it is not used after the
        // command returns.
        WhenModal<TLegendDialog>([&](TLegendDialog *d) {
            groups = d->GroupCount();
            rows = d->RowCount();
            height = d->Height();
            for (int i = 0; i < d->LegendListView->ItemCount(); ++i)
                comments << d->LegendListView->Items(i)->SubItems().value(0);
            // Ends the dialog's modal loop; without it the command below would never return.
            d->SetModalResult(mrOk);
        });
        bool cancel = false;
        QString function = QStringLiteral("Legend");
        // Sends "Legend" to object 2 on behalf of the root. It returns after the dialog has
        // closed, so the counts are filled in when the checks read them.
        Frame->ObjectCommand(Frame->Root(), 2, cancel, function);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(height, c.height);
        // Ties the expected number to the dialog's own formula: the larger of ListHeight and 200.
        EXPECT_EQ(TLegendDialog::ListHeight(c.groups, c.rows) > 200 ? TLegendDialog::ListHeight(c.groups, c.rows) : 200, c.height);
        EXPECT_EQ(comments.mid(0, 2), (QStringList{QStringLiteral("Служебные поля"), QStringLiteral("Поля только для чтения")}));
        // A legend without a comment is left out of the list and not shown under a placeholder.
        EXPECT_FALSE(comments.contains(QStringLiteral("(None)")));
    }
}

// ---- on SQLite and PostgreSQL ----

class FrameCommandsDb : public kvtest::TaskFrameDb {
protected:
    // Each test starts with empty task tables and one domain, because several tests count all the
    // rows of a table and leftovers would change the numbers.
    void SetUp() override
    {
        kvtest::TaskFrameDb::SetUp();
        // A skip in the base set-up returns from that method alone. This one has to stop as well,
        // or it would go on to use a session that may not be there.
        if (IsSkipped())
            return;
        // The scripts point to their tree rows through list_id, so they are deleted before the
        // rows of kv.list.
        for (const char *t : {"kv.script", "kv.privilege", "kv.list"})
            kvtest::Exec(*Admin, QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Committed at once, so that the other sessions the tests open see the same start and no
        // write is left pending.
        Admin->Commit();
        DomainId = InsertTreeNode(QStringLiteral("Склад"), 1, QString(), Admin.get(), 10003, 0, false);
        Admin->Commit();
        UseHost(Admin.get(), 1);
    }
    // The frame works on the session handed to its host, so it goes before the base class takes
    // its own things down.
    void TearDown() override
    {
        FreeFrame();
        kvtest::TaskFrameDb::TearDown();
    }
    // Can be called at any moment and more than once: UseHost calls it before each new frame and
    // TearDown calls it again at the end. Setting both pointers to null keeps the second call from
    // freeing them twice. The frame goes first because the tasks it opens are given the domain.
    void FreeFrame()
    {
        if (Frame)
            Free(Frame);
        Frame = nullptr;
        if (Domain)
            Free(Domain);
        Domain = nullptr;
    }
    // Starts over with a new host, domain and frame for the given session, which is how a test
    // changes the user. The order matters: the old frame holds a plain pointer to the old host, so
    // it is freed before the host is replaced.
    void UseHost(TDbSession *session, int schemaUserId)
    {
        FreeFrame();
        TaskHost = std::make_unique<kvtest::TTestTaskHost>(session, schemaUserId);
        Domain = Create<TDomain>(nullptr);
        // The domain's row is filled in by hand with the values SetUp wrote to kv.list, instead of
        // being read back, so the two have to be kept alike.
        Domain->TreeRow.ID = DomainId;
        Domain->TreeRow.TagID = 10003;
        Domain->TreeRow.Name = QStringLiteral("Склад");
        Domain->TreeRow.FType = 1;
        Domain->TreeRow.Source = 1;
        Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
        // Default sizes are stored as fractions of the window, so the frame needs a real size
        // before a task is opened in it.
        Frame->SetBounds(0, 0, 800, 600);
        // Each notice is kept as "code:key", for instance "5:" and the ID after a task was deleted
        // or "1:" and the ID after one was restored.
        Frame->OnTaskChange = [this](QObject *, int code, const QString &key) { Changes << QStringLiteral("%1:%2").arg(code).arg(key); };
        CanModifyUsers(*Frame->Host(), true);
    }
    // A task row of the domain with its current text; its kv.list id.
    QString Store(const QString &text, int tag = 7, const QString &name = QStringLiteral("Остатки"))
    {
        // Puts a task row under the domain and gives it its current text. A script inserted
        // without a date is the current one; the tests add earlier versions by passing the time of
        // replacement. The commit lets other sessions read both.
        const QString id = InsertTreeNode(name, 3, DomainId, Admin.get(), tag, 10003, false);
        InsertTaskScript(id, text, Admin.get());
        Admin->Commit();
        return id;
    }
    // Describes a stored task as the tree would hand it to the frame, without reading it. The name
    // is taken from the argument and not from the table, so a task stored under another name still
    // opens as "Остатки" unless the caller passes its name.
    TTreeTask Node(const QString &id, int tag = 7, const QString &name = QStringLiteral("Остатки"))
    {
        TTreeTask node;
        node.Source = 1;
        node.ID = id;
        node.FK_ID = DomainId;
        node.FType = 3;
        node.Name = name;
        node.TagID = tag;
        return node;
    }
    // The modify flag is the role of the page, separate from the rights of the session; with it
    // off a deletable task is not offered for deleting.
    void OpenStored(const QString &id, bool modify = true, int tag = 7)
    {
        Frame->OpenTask(Node(id, tag), Domain, modify);
    }
    QString StoredText(const QString &id)
    {
        // what another session sees: committed
        TDbSession *other = LogOnAgain();
        return LoadTaskScript(id, other);
    }
    // Logs on a further session with the administrator's own credentials. Each call makes a new
    // one, and they stay open, owned by Others.
    TDbSession *LogOnAgain()
    {
        auto s = std::make_unique<TDbSession>();
        s->SetLogonUsername(Admin->LogonUsername());
        s->SetLogonPassword(Admin->LogonPassword());
        s->SetLogonDatabase(Admin->LogonDatabase());
        s->LogOn();
        Others.push_back(std::move(s));
        // The pointer stays valid when more sessions are added: the vector moves its owning
        // pointers, not the sessions themselves.
        return Others.back().get();
    }

    // Set by SetUp, then used as the parent of stored tasks and as the ID of the domain handed to
    // the frame.
    QString DomainId;
    // Collects over all frames of a test; a test that needs the notices of one step clears it
    // first.
    QStringList Changes;
};

// The menu is compared caption by caption, separators included, while user, source of the task and
// page role change from case to case. Each case then opens the task's own form and checks its
// shorter menu as well.
TEST_P(FrameCommandsDb, PopupFollowsRightsWindowSourceVersionsAndDeleting)
{
    kvtest::DialogAnswerer answers;
    CreateUser(QStringLiteral("reader"), {});
    TDbSession *reader = LogOn(QStringLiteral("reader"));
    const QString rows = RootRow + kvtest::Row(10, 0, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>"), QStringLiteral("Форма"));
    const QString plainId = Store(TaskText(rows), 7, QStringLiteral("Остатки"));
    const QString deletableId = Store(TaskText(rows, 3, true), 8, QStringLiteral("Приход"));
    // two earlier versions of the deletable task
    InsertTaskScript(deletableId, TaskText(rows, 1, true), Admin.get(), QDateTimeToDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
    // The two dated texts and the current one make three versions, hence "(3)" in the history
    // caption. The plain task has no dated text, and its caption has no number.
    InsertTaskScript(deletableId, TaskText(rows, 2, true), Admin.get(), QDateTimeToDateTime(QDateTime(QDate(2026, 2, 5), QTime(9, 0))));
    Admin->Commit();

    const QString sql = QStringLiteral("Просмотр SQL запросов"), info = QStringLiteral("Сведения задачи"), errors = QStringLiteral("Сведения об ошибках"),
                  save = QStringLiteral("Сохранить настройки"), restore = QStringLiteral("Восстановить настройки"),
                  check = QStringLiteral("Проверить обновление"), saveTask = QStringLiteral("Сохранить задачу"),
                  edit = QStringLiteral("Дизайнер задачи"), del = QStringLiteral("Удалить задачу"), s = QStringLiteral("-");
    struct Case {
        // Whether the administrator or the reader without rights opens the task, whether it comes
        // from the database or is carried along as text, and whether the page may change it.
        bool designer, fromDb, modify;
        QString id;
        int tag;
        QStringList expected;
    };
    // SQL view, both facts items, restore and check are in every list. Designer, save, save task
    // and history come with a designer's session and a task of the database together. Deleting
    // needs the mark in the task's text and the page's modify role, which is why the fourth case,
    // the third without that role, lacks it.
    const QList<Case> cases = {
        {false, true, false, plainId, 7, {sql, s, info, errors, s, restore, s, check}},
        {true, true, true, plainId, 7,
         {edit, s, sql, s, info, errors, s, save, restore, s, check, saveTask, s, QStringLiteral("История изменений")}},
        {true, true, true, deletableId, 8,
         {edit, s, sql, s, info, errors, s, save, restore, s, check, saveTask, s, QStringLiteral("История изменений (3)"), s, del}},
        // the modify role of the page decides deleting, the rights the designer's items
        {true, true, false, deletableId, 8,
         {edit, s, sql, s, info, errors, s, save, restore, s, check, saveTask, s, QStringLiteral("История изменений (3)")}},
        // a task carried by a file is never saved from its page
        {true, false, true, deletableId, 8, {sql, s, info, errors, s, restore, s, check, s, del}},
    };
    for (const Case &c : cases) {
        // A new frame for each case, because the rights come from the session its host was made
        // with.
        UseHost(c.designer ? Admin.get() : reader, 1);
        TTreeTask node = Node(c.id, c.tag);
        // A node with source 2 carries its text in Script, so the frame opens that text. Rights
        // are the same as in the case before; only the source takes the designer's items away.
        if (!c.fromDb) {
            node.Source = 2;
            node.Script = LoadTaskScript(c.id, Admin.get());
        }
        Frame->OpenTask(node, Domain, c.modify);
        TPopupMenu *menu = Frame->FramePopup();
        ASSERT_TRUE(menu);
        // The items are settled for the open task and the current rights here, so the captions are
        // read after it and not before.
        menu->Prepare();
        EXPECT_EQ(Captions(menu), c.expected) << "designer " << c.designer << " db " << c.fromDb << " modify " << c.modify;
        EXPECT_EQ(Frame->PopupOwnerID(), 1);
        EXPECT_FALSE(Frame->TaskEditAction->Enabled()) << "a frame without the program's designer offers none";
        // a form's menu: no designer, check, save or history items
        QStringList formItems;
        WhenModal<TTaskForm>([&](TTaskForm *form) {
            if (auto *m = qobject_cast<TPopupMenu *>(form->PopupMenu())) {
                m->Prepare();
                formItems = Captions(m);
                // The owner follows the menu prepared last: 1 for the page a moment ago, 10 for
                // the form now. The commands that save or restore defaults depend on it.
                EXPECT_EQ(Frame->PopupOwnerID(), 10);
            }
            form->SetModalResult(mrOk);
        });
        bool cancel = false;
        QString create = QStringLiteral("Create");
        // The form is shown modally by this command, so the lambda above has read its menu by the
        // time it returns. Were the form to have no menu, formItems would stay empty and the
        // comparison would fail.
        Frame->ObjectCommand(Frame->Root(), 10, cancel, create);
        const QStringList expectedForm = c.designer && c.fromDb ? QStringList{sql, s, info, errors, s, save, restore}
                                                                : QStringList{sql, s, info, errors, s, restore};
        EXPECT_EQ(formItems, expectedForm);
    }
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// Rights belong to a pair of task tag and domain tag, not to a single row. Two rows share tag 7 in
// the domain, so the rights have to outlive the first deletion and go with the second, while those
// of the other domain stay throughout.
TEST_P(FrameCommandsDb, DeletingATaskTakesTheRightsOfItsTagOnlyWithTheLastRowOfTheDomainThatCarriesIt)
{
    kvtest::DialogAnswerer answers;
    const QString text = TaskText(RootRow, 1, true);
    const QString first = Store(text, 7, QStringLiteral("Остатки"));
    const QString copy = Store(text, 7, QStringLiteral("Остатки (копия)"));
    // rights of tag 7 in this domain and in another one
    for (const auto &[domainTag, name] : {std::pair{10003, "IVANOV"}, std::pair{10004, "PETROV"}})
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (7, '%1', 1, %2)")
                                 .arg(QLatin1String(name))
                                 .arg(domainTag));
    Admin->Commit();
    // Packs two counts into one number, the tens for this domain and the units for the other. Each
    // count is 0 or 1 here, so 11 means that both are present and 1 that just the other domain's
    // right is left.
    auto rights = [&] {
        return Count(QStringLiteral("select count(*) from kv.privilege where tag_id = 7 and domain_tag_id = 10003")) * 10 +
               Count(QStringLiteral("select count(*) from kv.privilege where tag_id = 7 and domain_tag_id = 10004"));
    };
    struct Case {
        QString id;
        int answer;
        // Task rows left in the table and the packed number of rights after the step.
        qint64 rows, rights;
        QString change;
    };
    // The steps build on each other: two rows at first, still two after "No", one after the first
    // deletion, none after the second.
    const QList<Case> cases = {
        {first, mrNo, 2, 11, QString()},                    // answered No: nothing
        {first, mrYes, 1, 11, QStringLiteral("5:") + first}, // the copy still carries tag 7
        {copy, mrYes, 0, 1, QStringLiteral("5:") + copy},    // the last one: its domain's rights go
    };
    // answered No while the session holds work of its own: nothing changes, the work stays pending
    OpenStored(first, true);
    kvtest::Exec(*Admin, QStringLiteral("update kv.list set name = 'Остатки (черновик)' where id = %1").arg(first));
    // Answers are queued in the host before the action runs, one for each question it will ask.
    TaskHost->Answers << mrNo;
    Frame->TaskDeleteAction->Execute();
    // An answer of "No" must neither commit nor roll back what the task itself had begun, so the
    // transaction is still open and the new name can still be found.
    EXPECT_TRUE(Admin->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where name = 'Остатки (черновик)'")), 1);
    // Drops the new name, so that the cases start from the stored rows, and clears the way for the
    // check that each of them ends without a transaction.
    Admin->Rollback();
    // Forgets the question asked above, so that the first box checked at the end is the one of the
    // first case.
    TaskHost->Boxes.clear();
    for (const Case &c : cases) {
        OpenStored(c.id, true);
        Changes.clear();
        TaskHost->Answers << c.answer;
        Frame->TaskDeleteAction->Execute();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where ftype = 3")), c.rows);
        EXPECT_EQ(rights(), c.rights);
        // For the step answered "No" the expected notice is empty. An entry is never empty, as it
        // has at least its colon, so contains gives false and matches.
        EXPECT_EQ(Changes.contains(c.change), !c.change.isEmpty()) << Changes.join(',').toStdString();
        EXPECT_FALSE(Admin->InTransaction()) << "committed";
    }
    ASSERT_FALSE(TaskHost->Boxes.isEmpty());
    EXPECT_EQ(TaskHost->Boxes.first().Text, QStringLiteral("Удалить <Остатки> ?"));
}

// The save goes into the stored current text in place. The root's group is written, while panel 3,
// which sits in a container, belongs to another group and keeps its row as it was.
TEST_P(FrameCommandsDb, SavingDefaultsWritesTheRootGroupIntoTheStoredTextAtOnce)
{
    kvtest::DialogAnswerer answers;
    const QString rows =
        RootRow + kvtest::Row(5, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>")) +
        kvtest::Row(2, 1, "obtSizePanel", QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<Width>200</Width>\n</TTaskSizePanel>"),
            QStringLiteral("Слева")) +
        kvtest::Row(3, 5, "obtSizePanel", QStringLiteral("<TTaskSizePanel>\n\t<Align>alTop</Align>\n\t<Height>150</Height>\n</TTaskSizePanel>"),
            QStringLiteral("Внутри"));
    const QString id = Store(TaskText(rows, 4));
    OpenStored(id);
    auto *left = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(2));
    ASSERT_TRUE(left);
    Frame->FramePopup()->Prepare();
    ASSERT_TRUE(Captions(Frame->FramePopup()).contains(QStringLiteral("Сохранить настройки")));
    // A quarter of the class panel, so the fraction expected in the text is 0.25.
    left->SetWidth(Frame->ClassPanel()->Width() / 4);
    // the task's own work pending on the main session does not hold the write back (a SQLite file has
    // one writer at a time, so there the main session has nothing pending)
    if (IsPg())
        kvtest::Exec(*Admin, QStringLiteral("update kv.list set name = 'Остатки (черновик)' where id = %1").arg(id));
    Frame->SaveDefaultAction->Execute();
    // The saved defaults have to outlast this rollback, which shows that they were not written
    // within the main session's transaction.
    Admin->Rollback();
    TTask stored;
    // Loaded from what a new session reads, so the checks below see committed text and not the
    // document held by the frame.
    stored.LoadFromText(StoredText(id));
    const QString panelXml = stored.Objects()->FindByID(2)->XML();
    EXPECT_TRUE(panelXml.contains(QStringLiteral("<DefaultOptions>\n\t\t<Width>%1</Width>\n\t</DefaultOptions>").arg(FloatToStr(0.25))))
        << panelXml.toStdString();
    EXPECT_FALSE(stored.Objects()->FindByID(3)->XML().contains(QStringLiteral("DefaultOptions")));
    EXPECT_EQ(stored.Options()->Version(), 4) << "defaults make no new version";
    // A single script row means that the current text was replaced and no history entry was made
    // for it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.script where list_id = %1").arg(id)), 1);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// A designer saves a newer version while a task is open: the open task's "Сохранить настройки" and a
// history restore begun before it are refused with a message naming the designer and the time, and
// the newer version stays current with everything it replaced kept.
TEST_P(FrameCommandsDb, SavesOfAnOpenTaskNeverOverwriteADesignersNewerVersion)
{
    kvtest::DialogAnswerer answers;
    const QString rows =
        RootRow + kvtest::Row(2, 1, "obtSizePanel", QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<Width>200</Width>\n</TTaskSizePanel>"),
                              QStringLiteral("Слева"));
    const QString id = Store(TaskText(rows, 4));
    InsertTaskScript(id, TaskText(rows, 3), Admin.get(), QDateTimeToDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
    Admin->Commit();
    // Opened before the designer saves, so from here on the frame works from the text of version 4
    // while the table moves on.
    OpenStored(id);
    // the designer's newer version, stamped with his name and time
    TDbSession *designer = LogOnAgain();
    // Plays the other user: reads the current text, changes a caption, stamps it and stores it
    // through the same checked save. Returns the name and time found in the stored text, which the
    // refusal messages are expected to quote.
    auto designerSaves = [&](const QString &caption) {
        TTask newer;
        newer.LoadFromText(LoadTaskScript(id, designer));
        newer.Objects()->FindByID(2)->SetCaption(caption);
        newer.Options()->UpdateStamp(QStringLiteral("правка дизайнера"), designer);
        // The third argument is the text this save believes to be current. It was read a moment
        // ago, so it matches and the save goes through; a save that still relies on the older text
        // is refused.
        SaveTaskScriptChecked(id, newer.SaveToText(true), StoredTaskScript(id, designer), true, designer,
                              QStringLiteral("Задачу <Остатки>"));
        designer->Commit();
        return TextSaverOf(StoredTaskScript(id, designer));
    };
    const TTextSaver saver = designerSaves(QStringLiteral("Новая"));
    // Both must be filled, because a search for an empty string succeeds in any text and the
    // checks of the messages would then prove nothing.
    ASSERT_FALSE(saver.Who.isEmpty());
    ASSERT_FALSE(saver.When.isEmpty());
    const QString newer = StoredText(id);
    // Counted after the designer's save, so a refused save has to leave exactly this number
    // behind.
    const qint64 versions = Count(QStringLiteral("select count(*) from kv.script where list_id = %1").arg(id));

    auto *left = qobject_cast<TTaskSizePanel *>(Frame->LiveObject(2));
    ASSERT_TRUE(left);
    // Gives the save something to write, so that the unchanged text below is due to the refusal
    // and not to a lack of changes.
    left->SetWidth(Frame->ClassPanel()->Width() / 4);
    Frame->FramePopup()->Prepare();
    Frame->SaveDefaultAction->Execute();
    EXPECT_EQ(StoredText(id), newer) << "the newer version stays";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.script where list_id = %1").arg(id)), versions);
    // the refusal is told in the task's message log, which the first message makes
    ASSERT_NE(Frame->Messages(), nullptr) << "nothing was told";
    const QList<TTaskLogEntry> log = Frame->Messages()->Items();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().Text.contains(saver.Who) && log.last().Text.contains(saver.When)) << log.last().Text.toStdString();
    // The refused save has to give up its transaction as well, or the session would go on holding
    // it while the task stays open.
    EXPECT_FALSE(Admin->InTransaction());

    // a restore chosen from the list shown before the designer's next save
    bool restored = true;
    WhenModal<THistoryDialog>([&](THistoryDialog *d) {
        // The dialog has already filled its list from the previous state, so the restore that
        // follows starts from an outdated text.
        designerSaves(QStringLiteral("Ещё новее"));
        d->ListBox->SetItemIndex(0);
        // Two boxes are expected in turn: the question whether to restore, then the message that
        // refuses.
        TaskHost->Answers << mrYes << mrOk;
        // The variable starts as true, so the false expected below can only come from this call
        // and not from a dialog that was never shown.
        restored = d->RestoreSelected();
        d->SetModalResult(mrOk);
    });
    Frame->HistoryAction->Execute();
    EXPECT_FALSE(restored);
    const QString newest = StoredText(id);
    EXPECT_TRUE(newest.contains(QStringLiteral("Ещё новее")));
    ASSERT_GE(TaskHost->Boxes.size(), 2);
    // Name and time are read again from the newest text, since the second save carries a stamp of
    // its own.
    const TTextSaver second = TextSaverOf(newest.toUtf8());
    EXPECT_TRUE(TaskHost->Boxes.last().Text.contains(second.Who) && TaskHost->Boxes.last().Text.contains(second.When))
        << TaskHost->Boxes.last().Text.toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.script where list_id = %1").arg(id)), versions + 1)
        << "the designer's replaced version kept, nothing added by the refused restore";
}

// A kept version is listed by the time it was made, the time its text shows; the text says as well when it
// was replaced. Each line clicked shows its own text.
TEST_P(FrameCommandsDb, TheHistoryListsAVersionByTheTimeItsTextSays)
{
    kvtest::DialogAnswerer answers;
    // Like TaskText, but with the time the version was made, which that helper does not write.
    auto stamped = [](int version, const QString &made) {
        return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>%1</Version>\n\t<DateTime>%2</DateTime>\n"
                              "</TTaskOptions>]XML\n").arg(version).arg(made) + RootRow;
    };
    // Each version has two times: when it was made, in its text, and when it was replaced, in the
    // table. Version 1 was made on 01.02 and replaced on 01.03, when version 2 was made; that one
    // was replaced on 20.03 by version 3. A list that used the table's time would show 01.03 in
    // its first line.
    const QString id = Store(stamped(3, QStringLiteral("20.03.2026 12:00:00")));
    InsertTaskScript(id, stamped(1, QStringLiteral("01.02.2026 09:15:00")), Admin.get(),
                     QDateTimeToDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
    InsertTaskScript(id, stamped(2, QStringLiteral("01.03.2026 10:00:00")), Admin.get(),
                     QDateTimeToDateTime(QDateTime(QDate(2026, 3, 20), QTime(12, 0))));
    Admin->Commit();
    OpenStored(id);
    QStringList lines, memos;
    WhenModal<THistoryDialog>([&](THistoryDialog *d) {
        QListWidget *list = d->ListBox;
        for (int i = 0; i < list->count(); ++i) {
            lines << list->item(i)->text();
            // Item views get mouse events through their viewport, so the click goes there, at the
            // middle of the line, and the memo is read right after it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(i)).center());
            memos << d->Memo->Text();
        }
        // The dialog has to be closed from inside this function, or the command that opened it
        // would go on waiting.
        QTest::keyClick(list, Qt::Key_Escape);
    });
    // the page's menu by a right click, its history item clicked
    QStringList items;
    QTimer pick;
    // The popup menu too may hold the sender of the right click until it closes, so a timer waits
    // for the menu and clicks in it.
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        pick.stop();
        // Collected for the failure text alone. The ampersands that mark shortcut keys are taken
        // out here and in the search below.
        for (QAction *a : menu->actions())
            items << a->text().remove(u'&');
        for (QAction *a : menu->actions())
            if (a->text().remove(u'&') == QStringLiteral("История изменений (3)")) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        // Without the wanted item the menu is closed, so the test goes on and fails at the wait
        // below with the captions it found, instead of hanging on an open menu.
        menu->close();
    });
    pick.start(20);
    QWidget *page = Frame->ClassPanel()->Widget();
    Frame->Widget()->show();
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(4, 4), page->mapToGlobal(QPoint(4, 4)));
    // Sent straight to the page, with the global position the menu needs to open beside the click.
    QApplication::sendEvent(page, &right);
    // The lines appear once the dialog has been read, so waiting for them covers both a menu that
    // runs its item at once and one that does so later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 5000)) << items.join(u'|').toStdString();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("01.02.2026 09:15:00"), QStringLiteral("01.03.2026 10:00:00"),
                                  QStringLiteral("Текущая версия")}));
    ASSERT_EQ(memos.size(), 3);
    // The time of replacement is the one from the table, and equals the making of the next
    // version.
    EXPECT_TRUE(memos[0].startsWith(QStringLiteral("Версия: 1\nДата изменения: 01.02.2026 09:15:00\nЗаменена: 01.03.2026 10:00:00\n")))
        << memos[0].toStdString();
    EXPECT_TRUE(memos[1].startsWith(QStringLiteral("Версия: 2\nДата изменения: 01.03.2026 10:00:00\nЗаменена: 20.03.2026 12:00:00\n")))
        << memos[1].toStdString();
    // The current version has not been replaced, so the blank line follows its date directly.
    EXPECT_TRUE(memos[2].startsWith(QStringLiteral("Версия: 3\nДата изменения: 20.03.2026 12:00:00\n\n"))) << memos[2].toStdString();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// The view groups the data sets under the nearest owner that is worth a heading. Those straight
// under the root, with their details, come first, then the container and its group. Group 8 has no
// data set in it and is left out.
TEST_P(FrameCommandsDb, TheSqlViewShowsDataSetsUnderTheirOwnersWithTheirBindValues)
{
    kvtest::DialogAnswerer answers;
    const QString rows =
        RootRow + kvtest::Row(5, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"), QStringLiteral("Данные")) +
        kvtest::Row(6, 5, "obtMemory", QStringLiteral("<TTaskMemory>\n\t<VarType>vtInteger</VarType>\n</TTaskMemory>"), QStringLiteral("Год")) +
        kvtest::Row(7, 5, "obtDataSet",
            QStringLiteral("<TTaskDataSet>\n\t<SQLText>select :YEAR as Y</SQLText>\n\t<Binds>\n\t\t<TTaskDataSetBind>\n"
                           "\t\t\t<ObjectID>6</ObjectID>\n\t\t\t<Name>YEAR</Name>\n\t\t</TTaskDataSetBind>\n\t</Binds>\n</TTaskDataSet>"),
            QStringLiteral("Года")) +
        kvtest::Row(8, 5, "obtGroup", QStringLiteral("<TTaskGroup>\n</TTaskGroup>"), QStringLiteral("Пустая")) +
        kvtest::Row(9, 5, "obtGroup", QStringLiteral("<TTaskGroup>\n</TTaskGroup>"), QStringLiteral("Справочники")) +
        kvtest::Row(11, 9, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 2 as B</SQLText>\n</TTaskDataSet>"),
            QStringLiteral("Склады")) +
        // a data set straight under the root, and its detail under it
        kvtest::Row(12, 1, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 3 as C</SQLText>\n</TTaskDataSet>"),
            QStringLiteral("Итоги")) +
        kvtest::Row(13, 12, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 4 as D</SQLText>\n</TTaskDataSet>"),
            QStringLiteral("Строки"));
    OpenStored(Store(TaskText(rows)));
    // Set before the data set opens, because the bind YEAR takes its value from object 6.
    qobject_cast<TTaskMemory *>(Frame->LiveObject(6))->SetValue(2026);
    bool cancel = false;
    QString open = QStringLiteral("Open");
    Frame->ObjectCommand(Frame->Root(), 7, cancel, open);
    ASSERT_TRUE(qobject_cast<TTaskDataSet *>(Frame->LiveObject(7))->Active());
    QStringList tree, memo;
    WhenModal<TShowSQLDialog>([&](TShowSQLDialog *d) {
        tree = TreeTexts(d->TreeView);
        // Taken before anything is selected, so the first entry is what the dialog shows by itself
        // on opening.
        memo << d->SQLMemo->Text();
        // a group empties the memo, a data set shows its own text
        for (TTreeNode *n = d->TreeView->GetFirstNode(); n; n = n->GetNext())
            if (n->Text().startsWith(QStringLiteral("Года")) || n->Text().startsWith(QStringLiteral("Справочники")) ||
                n->Text().startsWith(QStringLiteral("Склады"))) {
                // Selecting a node from code refills the memo just as a click does, so it can be
                // read at once.
                d->TreeView->SetSelected(n);
                memo << d->SQLMemo->Text();
            }
        d->SetModalResult(mrOk);
    });
    Frame->ShowSQLAction->Execute();
    // Each line ends in an image index. "Года" is the one data set opened above and is expected
    // with 242, while the others have 241.
    EXPECT_EQ(tree, (QStringList{QStringLiteral("Проба [231]"), QStringLiteral("  Итоги - 12 [241]"),
                                 QStringLiteral("  Строки - 13 [241]"), QStringLiteral("Данные (Проба) [231]"),
                                 QStringLiteral("  Года - 7 [242]"), QStringLiteral("  Справочники - 9 [19]"),
                                 QStringLiteral("  Склады - 11 [241]")}));
    // One text from the opening and one for each of the three nodes picked, in tree order.
    ASSERT_EQ(memo.size(), 4);
    EXPECT_EQ(memo[0], QStringLiteral("select 3 as C")); // the first data set of the task
    // The bind name is kept as an SQL comment with its value beside it, so the text shown can be
    // run as it stands.
    EXPECT_EQ(memo[1], QStringLiteral("select /*:YEAR*/ 2026 as Y"));
    EXPECT_EQ(memo[2], QString());
    EXPECT_EQ(memo[3], QStringLiteral("select 2 as B"));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join('\n').toStdString();
}

// Versions 3 and 4 are in the history and 5 is current. Restoring 3 does not bring its number
// back: the text becomes version 6, the replaced 5 joins the history, and deleting 4 then leaves 3
// and 5 there.
TEST_P(FrameCommandsDb, RestoringAnEarlierVersionRaisesTheVersionAndKeepsWhatItReplaced)
{
    kvtest::DialogAnswerer answers;
    const QString v3 = TaskText(RootRow + kvtest::Row(2, 1, "obtLabel", QStringLiteral("<TTaskLabel>\n\t<Caption>третья</Caption>\n</TTaskLabel>")), 3, false,
                                QStringLiteral("правка подписи"));
    const QString v4 = TaskText(RootRow, 4);
    const QString id = Store(TaskText(RootRow + kvtest::Row(2, 1, "obtLabel", QStringLiteral("<TTaskLabel>\n\t<Caption>пятая</Caption>\n</TTaskLabel>")), 5));
    InsertTaskScript(id, v3, Admin.get(), QDateTimeToDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
    InsertTaskScript(id, v4, Admin.get(), QDateTimeToDateTime(QDateTime(QDate(2026, 4, 1), QTime(11, 30))));
    Admin->Commit();
    OpenStored(id);
    QStringList lines, memos;
    bool currentLocked = false, restored = false, deleted = false;
    int afterDelete = -1;
    WhenModal<THistoryDialog>([&](THistoryDialog *d) {
        for (int i = 0; i < d->ListBox->Count(); ++i)
            lines << d->ListBox->Items()->Get(i);
        // Read before any selection is made: the dialog opens with the oldest version shown.
        memos << d->Memo->Text();
        d->ListBox->SetItemIndex(d->ListBox->Count() - 1);
        // Enabled is worked out in Update, which would otherwise run in idle time, so it is called
        // before the state is read.
        d->DeleteAction->Update();
        // The last line is the current version, which can be neither deleted nor restored.
        // RestoreSelected returns false there without asking, as no answer is queued and the first
        // box checked at the end belongs to the next restore.
        currentLocked = !d->DeleteAction->Enabled() && !d->ReplaceAction->Enabled() && !d->RestoreSelected();
        d->ListBox->SetItemIndex(0);
        TaskHost->Answers << mrYes;
        restored = d->RestoreSelected();
        // the second earlier version goes; the line above it is selected
        d->ListBox->SetItemIndex(1);
        TaskHost->Answers << mrYes;
        deleted = d->DeleteSelected();
        afterDelete = d->ListBox->ItemIndex();
        d->SetModalResult(mrOk);
    });
    Frame->HistoryAction->Execute();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("01.03.2026 10:00:00"), QStringLiteral("01.04.2026 11:30:00"),
                                  QStringLiteral("Текущая версия")}));
    ASSERT_FALSE(memos.isEmpty());
    EXPECT_TRUE(memos[0].startsWith(QStringLiteral("Версия: 3\nДата изменения: "))) << memos[0].toStdString();
    EXPECT_TRUE(memos[0].endsWith(QStringLiteral("\n\nправка подписи"))) << memos[0].toStdString();
    EXPECT_TRUE(currentLocked);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(afterDelete, 0);
    // the restored text is current as version 6; version 3 stays, the replaced version 5 is kept
    TTask current;
    current.LoadFromText(StoredText(id));
    EXPECT_EQ(current.Options()->Version(), 6);
    EXPECT_EQ(current.Options()->Comment(), QStringLiteral("правка подписи"));
    EXPECT_TRUE(current.Objects()->FindByID(2)->XML().contains(QStringLiteral("третья")));
    QStringList versions;
    // A script with date_history is a kept version, one without it the current text; sorted by
    // that date, the versions come in the order in which they were replaced.
    TDbQuery q(Admin.get(), QStringLiteral("select script from kv.script where list_id = %1 and date_history is not null order by date_history").arg(id));
    q.Execute();
    for (; !q.Eof(); q.Next()) {
        TTask t;
        t.LoadFromText(TStrings::DecodeFileText(q.FieldAsBytes(0)));
        versions << QString::number(t.Options()->Version());
    }
    EXPECT_EQ(versions, (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
    // the frame opened the restored task again and told its page
    EXPECT_EQ(Frame->Task()->Options()->Version(), 6);
    // The page is told with code 1 and the task's ID, so that it can show the restored task.
    EXPECT_TRUE(Changes.contains(QStringLiteral("1:") + id)) << Changes.join(',').toStdString();
    EXPECT_EQ(TaskHost->Boxes.first().Text, QStringLiteral("Восстановить версию задачи сохраненную 01.03.2026 10:00:00"));
}

// Goes the whole way of an update: the version is saved to a folder, the folder is served over
// HTTP, and the open task is checked against it. Both sides form the file name from the two tags,
// so it has to be the same in each.
TEST_P(FrameCommandsDb, VersionFilesAreNamedByDomainAndTaskAndAnswerTheCheck)
{
    kvtest::DialogAnswerer answers;
    const QString id = Store(TaskText(RootRow, 12));
    OpenStored(id);
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    ASSERT_TRUE(QDir(site.path()).mkdir(QStringLiteral("tasks")));
    const QString folder = QDir(site.path()).filePath(QStringLiteral("tasks"));
    // the folder chooser starts at the remembered folder and remembers the chosen one
    QString started;
    // The folder chooser is a plain Qt dialog and not a TControl, so WhenModal cannot find it and
    // a timer of its own does the work.
    auto chooser = new QTimer;
    chooser->setInterval(5);
    QObject::connect(chooser, &QTimer::timeout, [&, chooser] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        chooser->stop();
        chooser->deleteLater();
        // Read before the folder is changed, since it should still show where the dialog started.
        started = d->directory().absolutePath();
        d->setDirectory(folder);
        d->selectFile(folder);
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object, and directly, so that the choice is made before this function returns.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    chooser->start();
    Frame->SaveVersionAction->Execute();
    // Nothing has been remembered yet, so the chooser starts in the program's own folder.
    EXPECT_EQ(started, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(Frame->SaveVersionFolder(), folder);
    // The name is made of the tags, 10003 for the domain and 7 for the task, and not of the row
    // IDs, which differ from one database to the next.
    QFile version(QDir(folder).filePath(QStringLiteral("task_10003_7.version")));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly)) << "version file written";
    EXPECT_EQ(QString::fromUtf8(version.readAll()),
              QStringLiteral("<TVersionInfo>\n\t<Version>12</Version>\n\t<FileUpdate>task_10003_7.tkvn</FileUpdate>\n"
                             "\t<FileComment></FileComment>\n</TVersionInfo>"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("task_10003_7.tkvn"))));

    // the published folder answers the task's check under the same name
    KV_START_SERVER(server, QStringLiteral("http"), site.path());
    Domain->VersionInfo.Host = server.Http(QString()).chopped(1); // without the trailing "/"
    Domain->VersionInfo.FileFolder = QStringLiteral("tasks");
    QList<int> statuses;
    Frame->OnVersionChecked = [&](TTask *task) { statuses << task->VersionInfo().Status; };
    // The server was entered after the task had been opened, so the action has to work out again
    // whether a check is possible.
    Frame->CheckVersionAction->Update();
    ASSERT_TRUE(Frame->CheckVersionAction->Enabled());
    Frame->CheckVersionAction->Execute();
    QElapsedTimer wait;
    wait.start();
    // The answer comes over the network and is delivered by the event loop, so events are
    // processed until it is there, for 20 seconds at the longest.
    while (statuses.isEmpty() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The published version is 12, the same as the open one, so the check ends once, with this
    // status and a single message that the latest version is installed.
    ASSERT_EQ(statuses, QList<int>{3});
    EXPECT_FALSE(Frame->ManualCheck());
    EXPECT_EQ(answers.Texts.filter(QStringLiteral("Установлена последняя версия")).size(), 1)
        << answers.Texts.join('\n').toStdString();
}

// The same facts are used in two places: the shared settings name goes into the key for saved
// settings and, with the versions and IDs, into the list of task facts.
TEST_P(FrameCommandsDb, TaskFactsNameTheDomainTheVersionAndTheSharedSettingsName)
{
    kvtest::DialogAnswerer answers;
    const QString id = Store(QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>9</Version>\n\t<DBUser>IVANOV</DBUser>\n"
                                            "\t<RegSaveName>Остатки общие</RegSaveName>\n</TTaskOptions>]XML\n") +
                             RootRow);
    OpenStored(id);
    Frame->SetName(QStringLiteral("TaskFrame_1_7"));
    // The name from the task's options wins over the frame's own name, set a line earlier. The
    // domain's tag in front keeps tasks of different domains apart.
    EXPECT_EQ(Frame->GetRegSaveName(), QStringLiteral("[10003] Остатки общие"));
    QStringList rows;
    QString caption;
    WhenModal<TMDialog>([&](TMDialog *d) {
        caption = d->Caption();
        // The list is looked up by its component name; if it is not found, no rows are collected
        // and the size check below fails.
        if (auto *list = dynamic_cast<TListView *>(d->FindComponent(QStringLiteral("ListView"))))
            for (int i = 0; i < list->ItemCount(); ++i)
                rows << list->Items(i)->text(0) + QStringLiteral("=") + list->Items(i)->SubItems().value(0);
        d->SetModalResult(mrOk);
    });
    Frame->VersionAction->Execute();
    EXPECT_EQ(caption, QStringLiteral("Сведения задачи:  Склад -> Остатки"));
    // Checked before the rows are read by index.
    ASSERT_GE(rows.size(), 10);
    EXPECT_EQ(rows.mid(0, 4), (QStringList{QStringLiteral("Область ID/TAG_ID=%1/10003").arg(DomainId),
                                           QStringLiteral("Задача ID/TAG_ID=%1/7").arg(id), QStringLiteral("Модуль="),
                                           QStringLiteral("Задача=9")}));
    EXPECT_EQ(rows[4], QStringLiteral("DB_USER=IVANOV"));
    // The last row says where the settings are kept: the file, then a key made of the user's logon
    // name and the shared settings name.
    EXPECT_EQ(rows.last(), QStringLiteral("~/.config/Quillmar/registry.ini=TaskSession\\%1\\[10003] Остатки общие").arg(Admin->LogonUsername()));
}

KV_DB_TEST_ENGINES(FrameCommandsDb);
