// A post the database refuses never loses what was typed. In the real window of "Возможности" → "Действия и
// редакторы", with the sqlite3 shell as a second program on the demo file: each way the user posts (Enter, Tab
// out of the row, an arrow to another row, a click elsewhere, the status bar's "Сохранить") × each way a post is
// refused (the file's write lock held by the shell, a trigger's error, a commit refused by a deferred key, an
// empty required field) × the grid, the card and a new row. Afterwards the typed value is in the file as the
// shell reads it, or on the screen with the record still in edit, never neither; a refusal is said in Russian;
// and once the shell lets the file go, the next save writes the value.
#include "DemoWindowEnv.h"

#include "controls/DataEdits.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskEditors.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/SqliteShell.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

using namespace kv;
using kvtest::Shell;

namespace {

enum class TRefusal { Busy, Trigger, Commit, Required };
enum class TGesture { Enter, TabOut, Arrow, ClickElsewhere, StatusSave };
enum class TWhere { Grid, Card, NewRow };

const char *Name(TRefusal r)
{
    switch (r) {
    case TRefusal::Busy: return "the file held by the shell";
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
    }
    return "";
}

// Whether the words told say the refusal's reason.
bool SaysWhy(TRefusal r, const QString &told)
{
    switch (r) {
    case TRefusal::Busy: return told.contains(QStringLiteral("База данных занята"));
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

class RefusedPosts : public DemoProgramMessagesTest, public ::testing::WithParamInterface<TWhere> {
protected:
    void TearDown() override
    {
        SetDbBusyWaitMs(0);
        DemoProgramMessagesTest::TearDown();
    }
    // A trigger refuses phones with "refuse"; one with "commit" leaves a row whose deferred key refuses the commit.
    static void PrepareRefusals(const QString &db)
    {
        Shell(db, QStringLiteral(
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
    }
    static void Settle(int ms = 60) { QTest::qWait(ms); }
    static QPoint CellCentre(TTaskDBGrid *grid, int row, int column)
    {
        grid->scrollTo(grid->Model()->index(row, column));
        return grid->visualRect(grid->Model()->index(row, column)).center();
    }
    static int ColumnOf(TTaskDBGrid *grid, const QString &field)
    {
        for (int c = 0; c < grid->Model()->columnCount(); ++c)
            if (grid->Model()->FieldOfColumn(c) && grid->Model()->FieldOfColumn(c)->FieldName() == field)
                return c;
        return -1;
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
    // Everything said meanwhile: message boxes and the task's message dialogs.
    QString Told() const
    {
        QStringList out = Shown;
        for (const kvtest::TBoxCall &b : Boxes)
            out << b.text;
        return out.join(u'|');
    }
};

} // namespace

TEST_P(RefusedPosts, TypedValuesAreOnTheScreenOrInTheFileAndARefusalIsSaid)
{
    const TWhere where = GetParam();
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    PrepareRefusals(db);
    TTaskPage *page = OpenTask(f, QStringLiteral("Действия и редакторы"));
    ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *search = qobject_cast<QWidget *>(page->LiveObject(6));
    auto *pages = qobject_cast<TTaskPageControl *>(page->LiveObject(10));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(12));
    auto *phoneEdit = qobject_cast<TTaskDBEdit *>(page->LiveObject(16));
    auto *save = qobject_cast<TTaskAction *>(page->LiveObject(23));
    ASSERT_TRUE(ds && search && pages && grid && phoneEdit && save);
    auto *saveButton = qobject_cast<QWidget *>(save->Control());
    ASSERT_NE(saveButton, nullptr);
    ASSERT_TRUE(ds->Active());
    ASSERT_FALSE(ds->AllFetched()) << "the grid is read in blocks: its read stands between rows";
    const int phoneColumn = ColumnOf(grid, QStringLiteral("PHONE"));
    const int nameColumn = ColumnOf(grid, QStringLiteral("NAME"));
    ASSERT_GE(phoneColumn, 0);
    ASSERT_GE(nameColumn, 0);
    QTabBar *tabs = pages->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);

    int n = 0;
    for (TRefusal refusal : {TRefusal::Busy, TRefusal::Trigger, TRefusal::Commit, TRefusal::Required})
        for (TGesture gesture : {TGesture::Enter, TGesture::TabOut, TGesture::Arrow, TGesture::ClickElsewhere,
                                 TGesture::StatusSave}) {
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
            Boxes.clear();
            Shown.clear();
            QApplication::setActiveWindow(f->Widget()); // a message box closed gives no window the focus back offscreen
            // the list's page, the record chosen by a click on its phone
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
            Settle();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, row, phoneColumn));
            Settle();
            ASSERT_EQ(ds->CurrentRow(), row);
            const int id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();

            std::unique_ptr<kvtest::TShellHoldingTheFile> other;
            if (refusal == TRefusal::Busy) {
                other = std::make_unique<kvtest::TShellHoldingTheFile>(db);
                ASSERT_TRUE(other->Held()) << "the shell holds the file";
                SetDbBusyWaitMs(300); // the wait before "База данных занята", short in the test
            }
            // the typing
            QWidget *typedInto = nullptr;
            switch (where) {
            case TWhere::Grid:
                ASSERT_NO_FATAL_FAILURE(TypeIntoCell(grid, row, phoneColumn, phone));
                typedInto = OpenEditor(grid);
                break;
            case TWhere::Card:
                ASSERT_EQ(TypePhoneIntoActionsCard(page, phone), id);
                typedInto = phoneEdit;
                break;
            case TWhere::NewRow:
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Insert);
                Settle();
                ASSERT_EQ(ds->State(), dsInsert);
                if (refusal != TRefusal::Required) {
                    // the name, Tab to the city, Tab to the phone
                    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(grid, ds->CurrentRow(), nameColumn, name));
                    for (int tab = 0; tab < 2; ++tab) {
                        QWidget *at = OpenEditor(grid);
                        QTest::keyClick(at ? at : static_cast<QWidget *>(grid), Qt::Key_Tab);
                        Settle(10);
                    }
                    QLineEdit *editor = OpenEditor(grid);
                    if (!editor) {
                        QTest::keyClick(grid, Qt::Key_F2);
                        editor = OpenEditor(grid);
                    }
                    ASSERT_NE(editor, nullptr) << "the phone's editor";
                    ASSERT_EQ(grid->currentIndex().column(), phoneColumn);
                    editor->selectAll();
                    QTest::keyClicks(editor, phone);
                } else {
                    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(grid, ds->CurrentRow(), phoneColumn, phone));
                }
                typedInto = OpenEditor(grid);
                break;
            }
            ASSERT_NE(typedInto, nullptr);
            const int typedRow = ds->CurrentRow();
            // the gesture that posts
            switch (gesture) {
            case TGesture::Enter: QTest::keyClick(typedInto, Qt::Key_Return); break;
            case TGesture::TabOut:
                if (where == TWhere::Card)
                    QTest::keyClick(typedInto, Qt::Key_Tab);
                else
                    for (int i = grid->currentIndex().column(); i < grid->Model()->columnCount(); ++i) {
                        QWidget *at = OpenEditor(grid);
                        QTest::keyClick(at ? at : static_cast<QWidget *>(grid), Qt::Key_Tab);
                    }
                break;
            case TGesture::Arrow: QTest::keyClick(typedInto, Qt::Key_Down); break;
            case TGesture::ClickElsewhere: QTest::mouseClick(search, Qt::LeftButton); break;
            case TGesture::StatusSave: QTest::mouseClick(saveButton, Qt::LeftButton); break;
            }
            Settle(200);
            const QString told = Told();
            other.reset(); // the shell lets the file go
            const QString stored = where == TWhere::NewRow
                                       ? Shell(db, QStringLiteral("select phone from demo_customers where phone = '%1'").arg(phone))
                                       : Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id));
            const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
            const QString onScreen =
                where == TWhere::Card ? phoneEdit->text()
                                      : (editing ? ds->FieldByName(QStringLiteral("PHONE"))->AsString() : QString());
            const bool kept = editing && (onScreen == phone || (where != TWhere::Card && ds->CurrentRow() == typedRow &&
                                                                 ds->FieldByName(QStringLiteral("PHONE"))->AsString() == phone));
            EXPECT_TRUE(stored == phone || kept) << "in the file: " << stored.toStdString() << "; on the screen: "
                                                 << onScreen.toStdString() << "; told: " << told.toStdString();
            // a gesture that posts has its refusal said: the status bar's save, and in a grid each one (a click
            // elsewhere leaves a new row, and the card, in edit with the value taken, unposted)
            const bool posts = gesture == TGesture::StatusSave ||
                               (where == TWhere::Grid || (where == TWhere::NewRow && gesture != TGesture::ClickElsewhere));
            if (stored != phone && posts) {
                EXPECT_FALSE(told.isEmpty()) << "nothing said";
            }
            if (stored != phone && !told.isEmpty()) {
                EXPECT_TRUE(SaysWhy(refusal, told)) << told.toStdString();
            }
            if (refusal == TRefusal::Busy && stored != phone && editing) {
                // the other program has let go: the status bar's save writes the value now
                Boxes.clear();
                QTest::mouseClick(saveButton, Qt::LeftButton);
                Settle(200);
                const QString again = where == TWhere::NewRow
                                          ? Shell(db, QStringLiteral("select phone from demo_customers where phone = '%1'").arg(phone))
                                          : Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id));
                EXPECT_EQ(again, phone) << Told().toStdString();
            }
            // what is left in edit goes, for the next case
            if (QApplication::activeModalWidget() == nullptr && (ds->State() == dsEdit || ds->State() == dsInsert))
                ds->Cancel();
            SetDbBusyWaitMs(0);
        }
    EXPECT_GT(n, 0);
    kv::Free(f);
    FreeModules();
}

INSTANTIATE_TEST_SUITE_P(Surfaces, RefusedPosts, ::testing::Values(TWhere::Grid, TWhere::Card, TWhere::NewRow),
                         [](const ::testing::TestParamInfo<TWhere> &info) {
                             switch (info.param) {
                             case TWhere::Grid: return std::string("Grid");
                             case TWhere::Card: return std::string("Card");
                             case TWhere::NewRow: return std::string("NewRow");
                             }
                             return std::string();
                         });
