// A post the database refuses never loses what was typed. In the real window of "Возможности" → "Действия и
// редакторы", with a second program on the same database (the sqlite3 shell on the demo file; on PostgreSQL a
// session of its own): each way the user posts or leaves the record (Enter, Tab out of the row, an arrow to another
// row, a click elsewhere, the status bar's "Сохранить", another task chosen in the navigator, the session's tab
// closed, "Выход", and in the designers' window another task chosen or the window closed, each question answered
// "Да") × each way a post is refused (the table held by the other program, a trigger's error, a commit refused by
// a deferred key, an empty required field) × the grid, the card and a new row × both engines. Afterwards the typed
// value is in the database as the other program reads it, or on the screen with the record still in edit, never
// neither; a refusal is said in Russian; and once the other program lets go, the next save writes the value.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "controls/DataEdits.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskEditors.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/SqliteShell.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <tuple>

using namespace kv;
using kvtest::Shell;

namespace {

enum class TRefusal { Busy, Trigger, Commit, Required };
enum class TGesture {
    Enter,
    TabOut,
    Arrow,
    ClickElsewhere,
    StatusSave,
    OtherTask,
    ClosePage,
    CloseProgram,
    DesignersOtherTask,
    DesignersClose
};
enum class TWhere { Grid, Card, NewRow };

const QString kActionsTask = QStringLiteral("Действия и редакторы");
const QString kExportTask = QStringLiteral("Выгрузка в Excel");

const char *Name(TRefusal r)
{
    switch (r) {
    case TRefusal::Busy: return "the table held by the other program";
    case TRefusal::Trigger: return "a trigger's error";
    case TRefusal::Commit: return "a refused commit";
    case TRefusal::Required: return "an empty required field";
    }
    return "";
}

const char *Name(TGesture g)
{
    switch (g) {
    case TGesture::Enter: return "Enter";
    case TGesture::TabOut: return "Tab out of the row";
    case TGesture::Arrow: return "an arrow to another row";
    case TGesture::ClickElsewhere: return "a click elsewhere";
    case TGesture::StatusSave: return "the status bar's save";
    case TGesture::OtherTask: return "another task chosen and this one again";
    case TGesture::ClosePage: return "the session's tab closed";
    case TGesture::CloseProgram: return "Выход";
    case TGesture::DesignersOtherTask: return "another task chosen in the designers' window";
    case TGesture::DesignersClose: return "the designers' window closed";
    }
    return "";
}

bool InDesigners(TGesture g) { return g == TGesture::DesignersOtherTask || g == TGesture::DesignersClose; }

// The gestures that close what holds the record: they ask first, and "Да" posts.
bool Closes(TGesture g)
{
    return g == TGesture::ClosePage || g == TGesture::CloseProgram || InDesigners(g);
}

// Whether the words told say the refusal's reason.
bool SaysWhy(TRefusal r, const QString &told)
{
    switch (r) {
    case TRefusal::Busy:
        return told.contains(QStringLiteral("База данных занята")) || told.contains(QStringLiteral("Данные заняты"));
    case TRefusal::Trigger: return told.contains(QStringLiteral("Телефон не принят"));
    case TRefusal::Commit: return told.contains(QStringLiteral("запись связана"));
    case TRefusal::Required:
        return told.contains(QStringLiteral("не заполнено обязательное поле")) || told.contains(QStringLiteral("должно иметь значение"));
    }
    return false;
}

// The phone typed for the refusal: the test's triggers refuse phones with their words.
QString Phone(TRefusal r, int n)
{
    switch (r) {
    case TRefusal::Trigger: return QStringLiteral("+7 refuse %1").arg(n);
    case TRefusal::Commit: return QStringLiteral("+7 commit %1").arg(n);
    default: return QStringLiteral("+7 955 %1").arg(100000 + n);
    }
}

// What the actions task shows of its customers, in whichever window runs it.
struct TActionsPage {
    QPointer<TTaskPage> Page;
    QPointer<TTaskDataSet> Ds;
    QPointer<QWidget> Search;
    QPointer<TTaskPageControl> Pages;
    QPointer<TTaskDBGrid> Grid;
    QPointer<TTaskDBEdit> PhoneEdit;
    QPointer<QWidget> SaveButton;
    QPointer<QTabBar> Tabs;
    int PhoneColumn = -1, NameColumn = -1;

    bool Whole() const { return Page && Ds && Search && Pages && Grid && PhoneEdit && SaveButton && Tabs; }
    bool Editing() const { return Ds && (Ds->State() == dsEdit || Ds->State() == dsInsert); }
};

int ColumnOf(TTaskDBGrid *grid, const QString &field)
{
    for (int c = 0; c < grid->Model()->columnCount(); ++c)
        if (grid->Model()->FieldOfColumn(c) && grid->Model()->FieldOfColumn(c)->FieldName() == field)
            return c;
    return -1;
}

TActionsPage ActionsOf(TTaskPage *page)
{
    TActionsPage a;
    if (!page || !page->Task() || page->Task()->Objects()->FindRoot()->Caption() != kActionsTask)
        return a;
    a.Page = page;
    a.Ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    a.Search = qobject_cast<QWidget *>(page->LiveObject(6));
    a.Pages = qobject_cast<TTaskPageControl *>(page->LiveObject(10));
    a.Grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(12));
    a.PhoneEdit = qobject_cast<TTaskDBEdit *>(page->LiveObject(16));
    if (auto *save = qobject_cast<TTaskAction *>(page->LiveObject(23)))
        a.SaveButton = qobject_cast<QWidget *>(save->Control());
    if (a.Pages)
        a.Tabs = a.Pages->findChild<QTabBar *>();
    if (a.Grid) {
        a.PhoneColumn = ColumnOf(a.Grid, QStringLiteral("PHONE"));
        a.NameColumn = ColumnOf(a.Grid, QStringLiteral("NAME"));
    }
    return a;
}

// The other program: the sqlite3 shell holding the file's write lock, or a PostgreSQL session of its own holding
// the customer's row (a new row: the table) until it rolls back. Its own wait for the lock is short, so that a
// lock the program under test kept fails here at once.
class TOtherProgram {
public:
    TOtherProgram(const QString &db, bool pg, int id)
    {
        if (!pg) {
            m_shell = std::make_unique<kvtest::TShellHoldingTheFile>(db);
            m_held = m_shell->Held();
            return;
        }
        m_session = kvtest::PgDatabase::Instance().Superuser(kvtest::PgDatabase::Instance().Name());
        kvtest::Exec(*m_session, QStringLiteral("set lock_timeout = 2000"));
        m_session->StartTransaction();
        kvtest::Exec(*m_session, id > 0 ? QStringLiteral("select id from demo_customers where id = %1 for update").arg(id)
                                        : QStringLiteral("lock table demo_customers in exclusive mode"));
        m_held = m_session->InTransaction();
    }
    ~TOtherProgram()
    {
        if (m_session)
            m_session->Rollback();
    }
    TOtherProgram(const TOtherProgram &) = delete;
    TOtherProgram &operator=(const TOtherProgram &) = delete;
    bool Held() const { return m_held; }

private:
    std::unique_ptr<kvtest::TShellHoldingTheFile> m_shell;
    std::unique_ptr<TDbSession> m_session;
    bool m_held = false;
};

class RefusedPosts : public DemoProgramMessagesTest,
                     public ::testing::WithParamInterface<std::tuple<std::string, TWhere>> {
protected:
    bool IsPg() const { return std::get<0>(GetParam()) == "pg"; }
    TWhere Where() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        DemoProgramMessagesTest::SetUp();
        if (IsPg() && !kvtest::PgConfigured())
            GTEST_SKIP() << "KV_TEST_PG_* not set";
    }
    void TearDown() override
    {
        if (F)
            kv::Free(F);
        F = nullptr;
        FreeModules();
        if (m_admin) {
            try {
                RestorePgDemo();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "restoring the demo tables: " << e.what();
            }
            m_admin.reset();
        }
        SetDbBusyWaitMs(0);
        DemoProgramMessagesTest::TearDown();
    }

    // The demo database with the refusals planted, and the program started on it. On PostgreSQL the program's
    // one wait (its lock time-out) is set before it logs on.
    void Start()
    {
        if (!IsPg()) {
            ASSERT_NO_FATAL_FAILURE(MakeDemoDatabase(Db));
            Run(QStringLiteral(
                "create table if not exists test_refs (customer_id integer references demo_customers (id) "
                "deferrable initially deferred);"
                "create trigger test_refuse_update before update of phone on demo_customers "
                "when new.phone like '%refuse%' begin select raise(abort, 'Телефон не принят'); end;"
                "create trigger test_refuse_insert before insert on demo_customers "
                "when new.phone like '%refuse%' begin select raise(abort, 'Телефон не принят'); end;"
                "create trigger test_commit_update after update of phone on demo_customers "
                "when new.phone like '%commit%' begin insert into test_refs values (-1); end;"
                "create trigger test_commit_insert after insert on demo_customers "
                "when new.phone like '%commit%' begin insert into test_refs values (-1); end;"));
        } else {
            kvtest::PgDatabase &pg = kvtest::PgDatabase::Instance();
            pg.Ensure();
            Db = kvtest::PgUrl(pg.Name());
            m_admin = pg.Superuser(pg.Name());
            for (const char *t : {"kv.file_header", "kv.storage", "kv.privilege", "kv.list"})
                kvtest::Exec(*m_admin, QStringLiteral("delete from %1").arg(QLatin1String(t)));
            m_admin->Commit();
            const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
            ASSERT_EQ(RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:") + PgUser(),
                                QStringLiteral("PASS:") + PgPassword(), QStringLiteral("HOST:") + Db,
                                QStringLiteral("RUN_SCRIPT:") + demo + QStringLiteral("demo_tables.postgresql.sql"),
                                QStringLiteral("LOAD_FILE:") + demo + QStringLiteral("demo.dkvn;") + demo +
                                    QStringLiteral("features.dkvn")}),
                      ExitOk);
            // the tables are the whole process's: what is changed here is put back at the end
            m_lastId = Read(QStringLiteral("select max(id) from demo_customers")).toLongLong();
            kv::TDbQuery q(m_admin.get(), QStringLiteral("select id, phone from demo_customers where id <= 100 order by id"));
            q.Execute();
            for (; !q.Eof(); q.Next())
                m_phones.emplace_back(q.FieldAsInteger(0), q.FieldAsString(1));
            q.Close();
            m_admin->Commit();
            for (const QString &sql :
                 {QStringLiteral("create table if not exists test_refs (customer_id bigint references demo_customers (id) "
                                 "deferrable initially deferred)"),
                  QStringLiteral("create or replace function test_refuse_phone() returns trigger language plpgsql as $$ "
                                 "begin if new.phone like '%refuse%' then raise exception 'Телефон не принят'; end if; "
                                 "if new.phone like '%commit%' then insert into test_refs values (-1); end if; "
                                 "return new; end $$"),
                  QStringLiteral("create trigger test_refuse before insert or update of phone on demo_customers "
                                 "for each row execute function test_refuse_phone()")})
                kvtest::Exec(*m_admin, sql);
            m_admin->Commit();
            SetDbBusyWaitMs(300); // the program's lock time-out, short in the test
        }
        StartOn();
    }
    void StartOn()
    {
        if (IsPg())
            StartProgram(Db, F, PgUser(), PgPassword());
        else
            StartProgram(Db, F);
        ASSERT_NE(F, nullptr);
        F->resize(1100, 650);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F->Widget()));
        // one task page kept: another task's page frees this one unless it holds work
        F->SessionStrip->SetCountActiveTask(1);
        Designers = nullptr;
    }
    // The program ended as it ends and started again: a case closed what it should have kept.
    void Restart()
    {
        kv::Free(F);
        F = nullptr;
        FreeModules();
        ASSERT_NO_FATAL_FAILURE(StartOn());
    }
    static QString PgUser() { return qEnvironmentVariable("KV_TEST_PG_USER"); }
    static QString PgPassword() { return qEnvironmentVariable("KV_TEST_PG_PASSWORD"); }

    // Statements run by the other program.
    void Run(const QString &sql)
    {
        if (!IsPg()) {
            Shell(Db, sql);
            return;
        }
        kvtest::Exec(*m_admin, sql);
        m_admin->Commit();
    }
    // The first value the query gives as the other program reads the database: committed work only.
    QString Read(const QString &sql)
    {
        if (!IsPg())
            return Shell(Db, sql);
        m_admin->Rollback();
        kv::TDbQuery q(m_admin.get(), sql);
        q.Execute();
        const QString value = q.Eof() ? QString() : q.FieldAsString(0);
        q.Close();
        m_admin->Rollback();
        return value;
    }
    void RestorePgDemo()
    {
        m_admin->Rollback();
        for (const QString &sql : {QStringLiteral("drop trigger if exists test_refuse on demo_customers"),
                                   QStringLiteral("drop function if exists test_refuse_phone()"),
                                   QStringLiteral("drop table if exists test_refs"),
                                   QStringLiteral("delete from demo_customers where id > %1").arg(m_lastId)})
            kvtest::Exec(*m_admin, sql);
        for (const auto &[id, phone] : m_phones)
            kvtest::ExecAndCommit(*m_admin, QStringLiteral("update demo_customers set phone = :P where id = :I"),
                                  {{"P", otString, phone}, {"I", otInteger, id}});
        m_admin->Commit();
    }

    // The actions task where the gesture is made: the main window's page (chosen in the navigator when it is not
    // shown), or the designers' window running it.
    TActionsPage Reach(TGesture gesture)
    {
        if (!F || !F->Widget()->isVisible() || F->SessionStrip->TabCount() == 0) {
            EXPECT_NO_FATAL_FAILURE(Restart());
            if (!F)
                return {};
        }
        if (!InDesigners(gesture)) {
            TActionsPage a = ActionsOf(MainPage());
            if (!a.Whole() || !a.Page->isVisible())
                a = ActionsOf(OpenTask(F, kActionsTask));
            QApplication::setActiveWindow(F->Widget()); // a message box closed gives no window the focus back offscreen
            return a;
        }
        if (!Designers || !Designers->Widget()->isVisible()) {
            Designers = ShowDesigners(F);
            if (!Designers)
                return {};
            TTaskTreeFrame *nav = Designers->DesignerFrame->TreeFrame;
            if (!nav->RunAction->Checked())
                kvtest::ClickButton(kvtest::ButtonOf(nav->Widget(), nav->RunAction));
        }
        QApplication::setActiveWindow(Designers->Widget());
        TActionsPage a = ActionsOf(Designers->DesignerFrame->TaskFrame());
        if (!a.Whole())
            a = ActionsOf(ChooseInDesigners(kActionsTask));
        return a;
    }
    TTaskPage *MainPage() const
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(F->SessionStrip->Workspace(0));
        TTaskSessionFrame *ws = host ? host->Frame() : nullptr;
        if (!ws)
            return nullptr;
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == kActionsTask)
                return dynamic_cast<TTaskPage *>(ws->PageOf(row.ID));
        return nullptr;
    }
    // A task's node clicked in the main window's navigator.
    void ChooseInMain(const QString &task)
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(F->SessionStrip->Workspace(0));
        ASSERT_TRUE(host && host->Frame());
        TTreeView *tree = host->Frame()->TreeFrame->TreeView;
        TTreeNode *node = kvtest::NavNode(tree, task);
        ASSERT_NE(node, nullptr) << task.toStdString();
        kvtest::ClickNode(tree, node);
        Settle(100);
    }
    TTaskPage *ChooseInDesigners(const QString &task)
    {
        TTreeView *tree = Designers->DesignerFrame->TreeFrame->TreeView;
        TTreeNode *node = kvtest::NavNode(tree, task);
        EXPECT_NE(node, nullptr) << task.toStdString();
        if (!node)
            return nullptr;
        kvtest::ClickNode(tree, node);
        Settle(100);
        return Designers && Designers->DesignerFrame ? Designers->DesignerFrame->TaskFrame() : nullptr;
    }

    static void Settle(int ms = 60) { QTest::qWait(ms); }
    static QPoint CellCentre(TTaskDBGrid *grid, int row, int column)
    {
        grid->scrollTo(grid->Model()->index(row, column));
        return grid->visualRect(grid->Model()->index(row, column)).center();
    }
    // The cell editor the grid shows.
    static QLineEdit *OpenEditor(TTaskDBGrid *grid)
    {
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // A cell clicked, F2, its text replaced by the keys of text.
    static void TypeIntoCell(TTaskDBGrid *grid, int row, int column, const QString &text)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, row, column));
        Settle(10);
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit *editor = OpenEditor(grid);
        ASSERT_NE(editor, nullptr) << "the cell's editor";
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    // The phone typed as the surface takes it; the widget typed into.
    QWidget *Type(const TActionsPage &a, int id, TRefusal refusal, const QString &phone, const QString &name)
    {
        switch (Where()) {
        case TWhere::Grid:
            TypeIntoCell(a.Grid, a.Ds->CurrentRow(), a.PhoneColumn, phone);
            return OpenEditor(a.Grid);
        case TWhere::Card:
            EXPECT_EQ(TypePhoneIntoActionsCard(a.Page, phone), id);
            return a.PhoneEdit;
        case TWhere::NewRow:
            a.Grid->setFocus();
            QTest::keyClick(a.Grid, Qt::Key_Insert);
            Settle();
            EXPECT_EQ(a.Ds->State(), dsInsert);
            if (refusal == TRefusal::Required) {
                TypeIntoCell(a.Grid, a.Ds->CurrentRow(), a.PhoneColumn, phone);
                return OpenEditor(a.Grid);
            }
            // the name, Tab to the city, Tab to the phone
            TypeIntoCell(a.Grid, a.Ds->CurrentRow(), a.NameColumn, name);
            for (int tab = 0; tab < 2; ++tab) {
                QWidget *at = OpenEditor(a.Grid);
                QTest::keyClick(at ? at : static_cast<QWidget *>(a.Grid), Qt::Key_Tab);
                Settle(10);
            }
            QLineEdit *editor = OpenEditor(a.Grid);
            if (!editor) {
                QTest::keyClick(a.Grid, Qt::Key_F2);
                editor = OpenEditor(a.Grid);
            }
            EXPECT_EQ(a.Grid->currentIndex().column(), a.PhoneColumn);
            if (!editor)
                return nullptr;
            editor->selectAll();
            QTest::keyClicks(editor, phone);
            return editor;
        }
        return nullptr;
    }
    // The gesture made; the actions task as it stands afterwards (nothing when it went).
    TActionsPage Make(TGesture gesture, const TActionsPage &a, QWidget *typedInto)
    {
        switch (gesture) {
        case TGesture::Enter: QTest::keyClick(typedInto, Qt::Key_Return); break;
        case TGesture::TabOut:
            if (Where() == TWhere::Card)
                QTest::keyClick(typedInto, Qt::Key_Tab);
            else
                for (int i = a.Grid->currentIndex().column(); a.Grid && i < a.Grid->Model()->columnCount(); ++i) {
                    QWidget *at = OpenEditor(a.Grid);
                    QTest::keyClick(at ? at : static_cast<QWidget *>(a.Grid), Qt::Key_Tab);
                }
            break;
        case TGesture::Arrow: QTest::keyClick(typedInto, Qt::Key_Down); break;
        case TGesture::ClickElsewhere: QTest::mouseClick(a.Search, Qt::LeftButton); break;
        case TGesture::StatusSave: QTest::mouseClick(a.SaveButton, Qt::LeftButton); break;
        case TGesture::OtherTask:
            EXPECT_NO_FATAL_FAILURE(ChooseInMain(kExportTask));
            Settle(200);
            if (F->SessionStrip->TabCount() > 0) {
                EXPECT_NO_FATAL_FAILURE(ChooseInMain(kActionsTask));
            }
            break;
        case TGesture::ClosePage:
            if (QWidget *close = F->SessionStrip->TabSessionControl->tabButton(0, QTabBar::RightSide))
                QTest::mouseClick(close, Qt::LeftButton);
            else
                ADD_FAILURE() << "the tab's close button";
            break;
        case TGesture::CloseProgram:
            EXPECT_TRUE(kvtest::PickMainMenuItem(F, QStringLiteral("Меню"), QStringLiteral("Выход")));
            break;
        case TGesture::DesignersOtherTask: ChooseInDesigners(kExportTask); break;
        case TGesture::DesignersClose: Designers->Widget()->close(); break;
        }
        Settle(200);
        if (gesture == TGesture::OtherTask)
            return ActionsOf(MainPage());
        if (InDesigners(gesture))
            return Designers && Designers->Widget()->isVisible() ? ActionsOf(Designers->DesignerFrame->TaskFrame())
                                                                 : TActionsPage{};
        if (!F->Widget()->isVisible() || F->SessionStrip->TabCount() == 0)
            return {};
        return a;
    }
    // Everything said meanwhile: message boxes and the task's message dialogs.
    QString Told() const
    {
        QStringList out = Shown;
        for (const kvtest::TBoxCall &b : Boxes)
            out << b.text;
        return out.join(u'|');
    }
    bool Asked() const
    {
        for (const kvtest::TBoxCall &b : Boxes)
            if (b.text.contains(QStringLiteral("были изменены")))
                return true;
        return false;
    }

    QString Db;
    TMainForm *F = nullptr;
    QPointer<TDesignerForm> Designers;

private:
    std::unique_ptr<TDbSession> m_admin; // PostgreSQL: the other program's reading session
    qint64 m_lastId = 0;
    std::vector<std::pair<qint64, QString>> m_phones;
};

} // namespace

TEST_P(RefusedPosts, TypedValuesAreOnTheScreenOrInTheDatabaseAndARefusalIsSaid)
{
    const TWhere where = Where();
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        const TActionsPage a = ActionsOf(OpenTask(F, kActionsTask));
        ASSERT_TRUE(a.Whole()) << Shown.join(u'|').toStdString();
        ASSERT_TRUE(a.Ds->Active());
        ASSERT_FALSE(a.Ds->AllFetched()) << "the grid is read in blocks: its read stands between rows";
        ASSERT_GE(a.PhoneColumn, 0);
        ASSERT_GE(a.NameColumn, 0);
    }

    int n = 0;
    for (TRefusal refusal : {TRefusal::Busy, TRefusal::Trigger, TRefusal::Commit, TRefusal::Required})
        for (TGesture gesture : {TGesture::Enter, TGesture::TabOut, TGesture::Arrow, TGesture::ClickElsewhere,
                                 TGesture::StatusSave, TGesture::OtherTask, TGesture::ClosePage, TGesture::CloseProgram,
                                 TGesture::DesignersOtherTask, TGesture::DesignersClose}) {
            // a required field left empty is a new row's; a card has no rows to go to with an arrow
            if (refusal == TRefusal::Required && where != TWhere::NewRow)
                continue;
            if (where == TWhere::Card && gesture == TGesture::Arrow)
                continue;
            SCOPED_TRACE(std::string(Name(refusal)) + ", " + Name(gesture));
            ++n;
            const int row = n + 1; // a record of its own for every case
            const QString phone = Phone(refusal, n);
            const QString name = QStringLiteral("New client %1").arg(n); // QTest types Latin letters only
            const TActionsPage a = Reach(gesture);
            ASSERT_TRUE(a.Whole());
            Boxes.clear();
            Shown.clear();
            // the list's page, the record chosen by a click on its phone
            QTest::mouseClick(a.Tabs, Qt::LeftButton, Qt::NoModifier, a.Tabs->tabRect(0).center());
            Settle();
            QTest::mouseClick(a.Grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(a.Grid, row, a.PhoneColumn));
            Settle();
            ASSERT_EQ(a.Ds->CurrentRow(), row);
            const int id = a.Ds->FieldByName(QStringLiteral("ID"))->AsInteger();

            std::unique_ptr<TOtherProgram> other;
            if (refusal == TRefusal::Busy) {
                other = std::make_unique<TOtherProgram>(Db, IsPg(), where == TWhere::NewRow ? 0 : id);
                ASSERT_TRUE(other->Held()) << "the other program holds the table";
                SetDbBusyWaitMs(300); // the wait before "База данных занята", short in the test
            }
            QWidget *typedInto = Type(a, id, refusal, phone, name);
            ASSERT_NE(typedInto, nullptr);
            const int typedRow = a.Ds->CurrentRow();
            const TActionsPage now = Make(gesture, a, typedInto);
            const QString told = Told();
            const bool asked = Asked();
            other.reset(); // the other program lets go
            const QString readBack = where == TWhere::NewRow
                                         ? QStringLiteral("select phone from demo_customers where phone = '%1'").arg(phone)
                                         : QStringLiteral("select phone from demo_customers where id = %1").arg(id);
            const QString stored = Read(readBack);
            const bool editing = now.Editing();
            const QString onScreen = !editing ? QString()
                                     : where == TWhere::Card ? now.PhoneEdit->text()
                                                             : now.Ds->FieldByName(QStringLiteral("PHONE"))->AsString();
            // the grid's editor still open with the text counts: its next post takes the text first
            QLineEdit *editorLeft = where != TWhere::Card && now.Grid ? OpenEditor(now.Grid) : nullptr;
            const bool kept = (editorLeft && editorLeft->text() == phone) ||
                              (editing && (onScreen == phone || (where != TWhere::Card && now.Ds->CurrentRow() == typedRow &&
                                                                 now.Ds->FieldByName(QStringLiteral("PHONE"))->AsString() == phone)));
            EXPECT_TRUE(stored == phone || kept) << "in the database: " << stored.toStdString() << "; on the screen: "
                                                 << onScreen.toStdString() << "; told: " << told.toStdString();
            // a close asks first, and "Да" posts
            if (Closes(gesture)) {
                EXPECT_TRUE(asked) << told.toStdString();
            }
            // the designers' window staying with its task chooses the task's node again
            if (gesture == TGesture::DesignersOtherTask && now.Whole()) {
                TTreeNode *chosen = Designers->DesignerFrame->TreeFrame->TreeView->Selected();
                EXPECT_TRUE(chosen && chosen->Text().startsWith(kActionsTask)) << (chosen ? chosen->Text().toStdString() : "none");
            }
            // a gesture that posts has its refusal said: the status bar's save, a close answered "Да", and in a
            // grid each one (a click elsewhere leaves a new row, and the card, in edit with the value taken,
            // unposted; so does another task)
            const bool posts = gesture == TGesture::StatusSave || Closes(gesture) ||
                               (gesture != TGesture::OtherTask &&
                                (where == TWhere::Grid || (where == TWhere::NewRow && gesture != TGesture::ClickElsewhere)));
            if (stored != phone && posts) {
                EXPECT_FALSE(told.isEmpty()) << "nothing said";
            }
            if (stored != phone && !told.isEmpty()) {
                EXPECT_TRUE(SaysWhy(refusal, told)) << told.toStdString();
            }
            if (refusal == TRefusal::Busy && stored != phone && editing) {
                // the other program has let go: the status bar's save writes the value now
                Boxes.clear();
                QApplication::setActiveWindow(now.Page->window());
                QTest::mouseClick(now.SaveButton, Qt::LeftButton);
                Settle(200);
                EXPECT_EQ(Read(readBack), phone) << Told().toStdString();
            }
            // what is left in edit goes, for the next case
            if (QApplication::activeModalWidget() == nullptr && now.Editing())
                now.Ds->Cancel();
            SetDbBusyWaitMs(IsPg() ? 300 : 0);
        }
    EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, RefusedPosts,
                         ::testing::Combine(::testing::Values(std::string("sqlite"), std::string("pg")),
                                            ::testing::Values(TWhere::Grid, TWhere::Card, TWhere::NewRow)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, TWhere>> &info) {
                             std::string where;
                             switch (std::get<1>(info.param)) {
                             case TWhere::Grid: where = "Grid"; break;
                             case TWhere::Card: where = "Card"; break;
                             case TWhere::NewRow: where = "NewRow"; break;
                             }
                             return where + "_" + std::get<0>(info.param);
                         });
