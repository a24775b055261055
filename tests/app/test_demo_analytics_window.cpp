// The demo's "Аналитика заказов" tried as a user in the real main window on the demo database: chosen in the
// navigator, it asks for the grouping field, shows the orders by city with the pictures of its tool bars,
// and a click on a city in the results leaves exactly that city's orders in the task's grid.
#include "DemoWindowEnv.h"
#include "GridTexts.h"

#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticModel.h"
#include "analytics/SelectDialogs.h"
#include "analytics/TaskAnalytic.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"

#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace kv;
using kvtest::NonBlank;

namespace {

// Every button of the bar that shows a command (not a separator) shows a picture, not its caption.
QStringList ButtonsWithoutPicture(TToolBar *bar)
{
    QStringList out;
    for (auto *b : bar->findChildren<TToolButton *>(Qt::FindDirectChildrenOnly))
        if (b->Style() != tbsSeparator && b->Style() != tbsDivider && b->isVisible() &&
            (b->icon().isNull() || b->toolButtonStyle() != Qt::ToolButtonIconOnly))
            out << b->text();
    return out;
}


// The button of the bar with that caption.
TToolButton *ButtonNamed(TToolBar *bar, const QString &caption)
{
    for (auto *b : bar->findChildren<TToolButton *>(Qt::FindDirectChildrenOnly))
        if (b->Caption() == caption)
            return b;
    return nullptr;
}

// Clicks the arrow of a drop-down button as a user does; the captions of the menu that opens, and the
// entry named choose (if any) chosen from it.
QStringList ClickArrow(TToolButton *b, const QString &choose = QString())
{
    QStringList seen;
    if (!b)
        return seen;
    kvtest::TShownWatcher<QMenu> menus([&](QMenu *m) {
        QAction *chosen = nullptr;
        for (QAction *a : m->actions()) {
            if (!a->isSeparator())
                seen << a->text().remove(u'&');
            if (!choose.isEmpty() && a->text().remove(u'&') == choose)
                chosen = a;
        }
        m->close();
        if (chosen)
            QTimer::singleShot(0, chosen, &QAction::trigger);
    });
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    opt.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    opt.features = QStyleOptionToolButton::MenuButtonPopup;
    const QRect arrow = b->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, b);
    QTest::mouseClick(b, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : QPoint(b->width() - 3, b->height() / 2));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return seen;
}

TEST_F(DemoFeaturesTest, OrdersAnalyticsGroupByCityAndFilterTheGrid)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1280, 800);
    // the first opening asks for the grouping field; the user clicks "Город"
    QStringList choosers;
    kvtest::TShownWatcher<QWidget> dialogs([&](QWidget *w) {
        auto *grouping = dynamic_cast<TSelectGroupingDialog *>(TControl::FromWidget(w));
        if (!grouping)
            return;
        choosers << grouping->Caption();
        for (TTreeNode *n = grouping->GroupTreeView->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == QStringLiteral("Город"))
                grouping->GroupTreeView->SetSelected(n);
        grouping->SetModalResult(mrOk);
    });
    TTaskPage *page = OpenTask(f, QStringLiteral("Аналитика заказов"));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    EXPECT_EQ(choosers, QStringList({QStringLiteral("Выбор поля для группировки")}));
    auto *view = qobject_cast<TTaskAnalytic *>(page->LiveObject(5));
    auto *orders = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    ASSERT_TRUE(view && orders) << Shown.join(u'|').toStdString();
    TTaskAnalyticFrame *byCity = view->CurrentFrame();
    ASSERT_NE(byCity, nullptr);
    ASSERT_TRUE(byCity->MemoryDSet->Active()) << Shown.join(u'|').toStdString();
    EXPECT_EQ(byCity->MemoryDSet->RecordCount(), 5) << "one row per city";

    // the panels take the demo's proportions of the view as the page laid it out: three tenths for the right
    // panel, a fifth for the tree, or as much more as its names need (a few letters of room, at most two fifths)
    const auto treeTakesItsRoom = [&] {
        const int width = view->TreePanel()->Width();
        EXPECT_GE(width, view->Width() / 5 - 2);
        EXPECT_LE(width, view->Width() * 2 / 5);
        EXPECT_EQ(kvtest::CutTreeItems(view->TreeView()).join(u'|').toStdString(), "");
        if (width > view->Width() / 5 + 2) {
            EXPECT_LE(kvtest::TreeRoomAfterTexts(view->TreeView()),
                      3 * view->TreeView()->fontMetrics().averageCharWidth());
        }
    };
    treeTakesItsRoom();
    // the right panel takes the demo's three tenths of the view, or as much more as the results' columns need
    EXPECT_GE(byCity->RightPanel->Width(), view->Width() * 3 / 10 - 2);
    if (byCity->RightPanel->Width() > view->Width() * 3 / 10 + 2) {
        EXPECT_LE(byCity->Grid->viewport()->width() - byCity->Grid->horizontalHeader()->length(),
                  byCity->Grid->verticalScrollBar()->sizeHint().width());
    }

    // the results show whole: every column within the grid's visible width, its titles and the current row
    // uncut, and all five cities' rows (the grouping tree above keeps its two fields)
    const auto resultsWhole = [](TTaskAnalyticFrame *frame) {
        QTableView *results = frame->Grid;
        EXPECT_LE(results->horizontalHeader()->length(), results->viewport()->width());
        EXPECT_EQ(kvtest::CutCells(frame->Grid).join(u'|').toStdString(), "");
        const int rows = frame->MemoryDSet->RecordCount();
        EXPECT_GE(results->viewport()->height(), rows * results->verticalHeader()->defaultSectionSize());
    };
    resultsWhole(byCity);
    EXPECT_EQ(kvtest::CutTreeItems(byCity->GroupingTreeView).join(u'|').toStdString(), "");
    EXPECT_GE(byCity->GroupingTreeView->viewport()->height(),
              2 * static_cast<const QAbstractItemView *>(byCity->GroupingTreeView)->sizeHintForRow(0));
    // the tool bars show the program's pictures
    EXPECT_EQ(ButtonsWithoutPicture(byCity->ChartToolBar), QStringList());
    EXPECT_EQ(ButtonsWithoutPicture(byCity->ToolBar), QStringList());
    EXPECT_NE(view->TreeView()->Images(), nullptr);

    // a click on "Казань" in the results
    TDataSet *results = byCity->MemoryDSet;
    int kazanRow = -1;
    for (int row = 0; row < results->RecordCount(); ++row)
        if (results->Text(row, results->FieldByName(QStringLiteral("FIELD_GROUP"))) == QStringLiteral("Казань"))
            kazanRow = row;
    ASSERT_GE(kazanRow, 0);
    QTableView *grid = byCity->Grid;
    const QRect cell = grid->visualRect(grid->model()->index(kazanRow, 1));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(results->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString(), QStringLiteral("Казань"));
    TDbQuery expected(orders->Session(), QStringLiteral("select count(*) from demo_order_amounts a join kv.dics d "
                                                        "on d.id = a.city_id where d.name = 'Казань'"));
    expected.Execute();
    ASSERT_TRUE(orders->Active());
    int count = 0;
    for (orders->First(); !orders->Eof(); orders->Next())
        ++count;
    orders->First();
    EXPECT_EQ(count, expected.FieldAsInteger(0));
    EXPECT_EQ(results->FieldByName(QStringLiteral("FIELD_1"))->AsInteger(), expected.FieldAsInteger(0));

    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-analytics-window.png"));
    ASSERT_TRUE(f->grab().save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));
    // the arrows of the chart bar's drop-down buttons open their menus; the sub-query drills into the
    // chosen city's months
    EXPECT_FALSE(ClickArrow(ButtonNamed(byCity->ChartToolBar, QStringLiteral("Функции"))).isEmpty());
    EXPECT_FALSE(ClickArrow(ButtonNamed(byCity->ChartToolBar, QStringLiteral("Выбрать тип диаграммы"))).isEmpty());
    // the months' view asks for its step: the one offered is taken
    QStringList steps;
    kvtest::TShownWatcher<QWidget> stepDialogs([&](QWidget *w) {
        if (auto *d = dynamic_cast<TSelectDynamicDialog *>(TControl::FromWidget(w))) {
            steps << d->Caption();
            d->SetModalResult(mrOk);
        }
    });
    TToolButton *sub = ButtonNamed(byCity->ChartToolBar, QStringLiteral("Выполнить подзапрос"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(ClickArrow(sub, QStringLiteral("Заказы по месяцам")), QStringList{QStringLiteral("Заказы по месяцам")});
    TTaskAnalyticFrame *months = view->CurrentFrame();
    ASSERT_NE(months, nullptr);
    EXPECT_NE(months, byCity);
    ASSERT_TRUE(months->MemoryDSet->Active()) << Shown.join(u'|').toStdString();
    EXPECT_GT(months->MemoryDSet->RecordCount(), 0);
    EXPECT_EQ(steps.size(), 1);
    // the months' bar shows the pictures from the start (the method button the checked method's), so it
    // stays as narrow as a bar of pictures
    EXPECT_EQ(ButtonsWithoutPicture(months->ChartToolBar), QStringList());
    EXPECT_LE(months->ChartToolBar->Width(), 3 * byCity->ChartToolBar->Width() / 2);
    // the periods under the months' bars show whole, and so does the axis title
    QApplication::processEvents();
    QStringList periods;
    for (months->MemoryDSet->First(); !months->MemoryDSet->Eof(); months->MemoryDSet->Next())
        periods << months->MemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString();
    QStringList drawn;
    for (const QGraphicsSimpleTextItem *label : months->Chart->BottomLabelItems())
        if (label->isVisible())
            drawn << label->text();
    EXPECT_EQ(drawn, periods);
    ASSERT_NE(months->Chart->BottomTitleItem(), nullptr);
    EXPECT_EQ(months->Chart->BottomTitleItem()->text(), months->Chart->BottomAxis()->Title());
    // the analytics' tree shows the opened months' name whole under the cities' one
    treeTakesItsRoom();
    // and so do the results' titles and the bold current period in the stored column widths
    EXPECT_EQ(kvtest::CutCells(months->Grid).join(u'|').toStdString(), "");
    // the months' results stand whole in the same right panel
    resultsWhole(months);
    // the step count beside "Кол-во" shows its number and arrows whole, inside its bar
    QAbstractSpinBox *stepCount = months->StepCountEdit;
    ASSERT_NE(stepCount, nullptr);
    EXPECT_TRUE(stepCount->isVisible());
    EXPECT_GE(stepCount->width(), stepCount->minimumSizeHint().width());
    EXPECT_GE(stepCount->height(), stepCount->minimumSizeHint().height());
    EXPECT_TRUE(QRect(QPoint(0, 0), months->ToolBar->Widget()->size()).contains(stepCount->geometry()));
    const QString drill = ScreenshotPath(QStringLiteral("demo-analytics-drill-down.png"));
    ASSERT_TRUE(f->grab().save(drill));

    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

} // namespace
