// Every task of the demo, opened one after the other in the real main window as a newcomer does, shows
// rows and raises no error: at least one of its data sets is open with records, no error message shows;
// and the columns of its grids fit their titles and values.
#include "DemoWindowEnv.h"

#include "analytics/SelectDialogs.h"
#include "app/Startup.h"
#include "components/TreeViews.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbQuery.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "platform/db/Fields.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridColumns.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/ModalAnswers.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTest>

using namespace kv;

class DemoAllTasksTest : public DemoFeaturesTest {
protected:
    // Opens every task of the navigator in turn, as a newcomer does, and checks each page. The analytic view
    // asks for its grouping on the first opening: the first field offered is taken; any other window that
    // opens by itself is one too many: noted in windows and closed.
    void OpenEveryTask(TMainForm *f, QStringList &windows, const std::function<void(const QString &, TTaskPage *)> &check)
    {
        const auto answers = AnswerTaskWindows(&windows);
        const QStringList tasks = NavigatorTasks(f);
        ASSERT_FALSE(tasks.isEmpty());
        ASSERT_GE(tasks.size(), 10) << tasks.join(u'|').toStdString();
        for (const QString &name : tasks) {
            SCOPED_TRACE(name.toStdString());
            Shown.clear();
            Boxes.clear();
            TTaskPage *page = OpenTask(f, name);
            ASSERT_NE(page, nullptr);
            for (int i = 0; i < 30; ++i)
                QApplication::processEvents();
            check(name, page);
        }
    }
};

TEST_F(DemoAllTasksTest, EachTaskOpensWithRowsAndNoError)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1280, 800);
    QStringList windows;
    OpenEveryTask(f, windows, [&](const QString &, TTaskPage *page) {
        int withRows = 0, dataSets = 0;
        QStringList empty;
        for (const auto &[id, o] : page->Objects())
            if (auto *ds = qobject_cast<TDataSet *>(o.Object.data())) {
                ++dataSets;
                if (ds->Active() && ds->RecordCount() > 0)
                    ++withRows;
                else if (qobject_cast<TTaskDataSet *>(ds))
                    empty << ds->objectName();
            }
        // the analytic view's results are a data set of its own
        for (TDataSet *ds : page->Widget()->findChildren<TDataSet *>())
            if (ds->Active() && ds->RecordCount() > 0)
                ++withRows;
        // a task of forms and panels alone has no rows to show
        if (dataSets > 0) {
            EXPECT_GT(withRows, 0) << "no rows shown; empty: " << empty.join(u',').toStdString();
        }
        EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
        QStringList boxes;
        for (const auto &b : Boxes)
            boxes << b.text;
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(windows.isEmpty()) << windows.join(u'|').toStdString();
        windows.clear();
    });
    kv::Free(f);
    FreeModules();
}

// Each visible column's title fits it, a column the task gives no width fits the values of the first block
// read up to the grid's bound, and no column is wider than that bound (a longer title aside).
TEST_F(DemoAllTasksTest, EachGridColumnFitsItsTitleAndValues)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1280, 800);
    QStringList windows;
    int columns = 0, fitted = 0;
    OpenEveryTask(f, windows, [&](const QString &name, TTaskPage *page) {
        for (TDBGridEh *g : page->Widget()->findChildren<TDBGridEh *>()) {
            TDataSet *ds = g->DataSet();
            if (!g->isVisible() || !ds || !ds->Active())
                continue;
            const QFontMetrics titles(g->horizontalHeader()->font()), cells(g->font());
            auto *read = qobject_cast<TDbDataSet *>(ds);
            const int block = std::min(ds->BufferedRows(), read ? read->ReadBuffer() : 200);
            for (TColumnEh *c : g->Columns()) {
                if (g->isColumnHidden(c->Index()) || !c->Field())
                    continue;
                ++columns;
                const QString title = c->Title()->Caption.section(QLatin1Char('|'), -1);
                const int width = g->columnWidth(c->Index());
                const std::string what = title.toStdString();
                // the title is drawn with a margin of 3 on either side
                const int titleWidth = titles.horizontalAdvance(title) + 6;
                EXPECT_LE(titleWidth, width) << what << ": the title is cut";
                EXPECT_LE(width, std::max(g->FittedWidthBound(), titleWidth + 24)) << what << ": too wide";
                if (c->Field()->HasDisplayWidth())
                    continue; // the task's width holds
                ++fitted;
                int values = 0;
                for (int r = 0; r < block; ++r)
                    values = std::max(values, cells.horizontalAdvance(ds->DisplayText(r, c->Field())));
                EXPECT_GE(width, std::min(values + 6, g->FittedWidthBound())) << what << ": values are cut";
            }
        }
        if (name == QStringLiteral("Карточка клиента")) {
            EXPECT_TRUE(page->Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("demo-fitted-columns.png"))));
        }
    });
    EXPECT_GE(columns, 50);
    EXPECT_GE(fitted, 6) << "the demo's fields without a width";
    kv::Free(f);
    FreeModules();
}

// The customers stand in the order of their numbers under worded titles.
TEST_F(DemoAllTasksTest, CustomersSortByNumberUnderWordedTitles)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TTaskPage *page = OpenTask(f, QStringLiteral("Клиенты"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    ASSERT_TRUE(ds);
    ASSERT_TRUE(ds->Active()) << Shown.join(u'|').toStdString();
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    ds->Next();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 2) << "by number, not by name";
    for (const auto &[field, title] : {std::pair{"ID", "Номер"}, {"NAME", "Имя"}, {"PHONE", "Телефон"}, {"CITY", "Город"}})
        EXPECT_EQ(ds->FieldByName(QLatin1String(field))->DisplayLabel(), QString::fromUtf8(title));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

// A customer with orders cannot go: deleting him in the grid tells the user why in Russian, the
// database's own text in the message's details, and the customer stays.
TEST_F(DemoAllTasksTest, DeletingAReferencedCustomerIsRefusedInPlainWords)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    InstallErrorPresenter(); // as the program does at its start
    TTaskPage *page = OpenTask(f, QStringLiteral("Клиенты"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    auto *grid = dynamic_cast<QWidget *>(page->LiveObject(6));
    ASSERT_TRUE(ds && grid);
    ds->First();
    const int id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
    QString details;
    kvtest::TShownWatcher<QMessageBox> detailsOf([&details](QMessageBox *b) {
        if (!b->detailedText().isEmpty())
            details = b->detailedText();
    });
    Boxes.clear();
    Answer = [](const QString &) { return IDOK; };
    grid->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QStringList texts;
    for (const auto &b : Boxes)
        texts << b.text;
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Удалить запись?"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Изменение не сохранено: запись связана"))) << texts[1].toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive)) << details.toStdString();
    TDbQuery q(ds->Session(), QStringLiteral("select count(*) from demo_customers where id = %1").arg(id));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    Answer = nullptr;
    Application()->OnException = nullptr;
    kv::Free(f);
    FreeModules();
}
