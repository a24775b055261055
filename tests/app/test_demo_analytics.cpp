// The demo's "Аналитика заказов" in the program on the demo tables of both engines: the grouping chooser of
// the first opening takes the city, the open event runs the view (one result row per city, checked against
// the orders), the selected city filters the grid to exactly its orders, and the months of that city open
// as a sub-analytic through the period chooser. The window is written as a screenshot.
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticModel.h"
#include "analytics/SelectDialogs.h"
#include "analytics/TaskAnalytic.h"
#include "app/ProgramHost.h"
#include "components/TreeViews.h"
#include "platform/db/DbQuery.h"
#include "platform/db/MemoryData.h"
#include "platform/ui/ActnList.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/app/test_workspace_env.h"
#include "tests/common/ModalAnswers.h"
#include "tests/runner/RunnerEnv.h"
#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>

using namespace kv;
using namespace kvtest;

namespace {

// More than a handful of colours: something is drawn.
bool Drawn(const QImage &img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            colours.insert(img.pixel(x, y));
    return colours.size() > 8;
}

class DemoAnalytics : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Task = LoadFeatureTask(QStringLiteral("Аналитика заказов"));
        ASSERT_FALSE(Task.ID.isEmpty());
    }
    // City name -> (orders, sum) straight from the tables.
    std::map<QString, std::pair<int, double>> CityTotals()
    {
        std::map<QString, std::pair<int, double>> out;
        TDbQuery q(Admin.get(), QStringLiteral("select d.name, count(*), sum(a.amount) from demo_order_amounts a "
                                               "join kv.dics d on d.id = a.city_id group by d.name"));
        for (q.Execute(); !q.Eof(); q.Next())
            out[q.FieldAsString(0)] = {q.FieldAsInteger(1), q.Field(2).toDouble()};
        return out;
    }
    TTreeTask Task;
};

TEST_P(DemoAnalytics, CitiesOfTheOrdersFilterTheGridAndOpenTheirMonths)
{
    DialogAnswerer answers;
    QStringList choosers;
    TShownWatcher<QWidget> dialogs([&](QWidget *w) {
        TControl *control = TControl::FromWidget(w);
        if (auto *grouping = dynamic_cast<TSelectGroupingDialog *>(control)) {
            choosers << QStringLiteral("grouping");
            for (TTreeNode *n = grouping->GroupTreeView->GetFirstNode(); n; n = n->GetNext())
                if (n->Text() == QStringLiteral("Город"))
                    grouping->GroupTreeView->SetSelected(n);
            grouping->SetModalResult(mrOk);
        } else if (auto *period = dynamic_cast<TSelectDynamicDialog *>(control)) {
            choosers << QStringLiteral("period");
            period->SetModalResult(mrOk);
        }
    });
    TProgramHost host(Admin.get());
    auto *frame = Create<TTaskMainFrame>(nullptr, &host);
    frame->SetBounds(0, 0, 1200, 800);
    frame->OpenTask(Task, nullptr, false);
    auto *view = qobject_cast<TTaskAnalytic *>(frame->LiveObject(5));
    auto *orders = qobject_cast<TTaskDataSet *>(frame->LiveObject(3));
    ASSERT_TRUE(view && orders);
    EXPECT_EQ(choosers, QStringList({QStringLiteral("grouping")}));
    TTaskAnalyticFrame *byCity = view->CurrentFrame();
    ASSERT_NE(byCity, nullptr);
    ASSERT_NE(byCity->FGroupingItem, nullptr);
    EXPECT_EQ(byCity->FGroupingItem->FieldName(), QStringLiteral("CITY_ID"));

    // the open event ran the view: one row per city with its orders and their sum
    const auto totals = CityTotals();
    ASSERT_EQ(totals.size(), 5u);
    TDataSet *results = byCity->MemoryDSet;
    ASSERT_TRUE(results->Active()) << answers.Texts.join(u'|').toStdString();
    EXPECT_EQ(results->FieldByName(QStringLiteral("FIELD_INDEX"))->AsInteger(), 1) << "a run stands on its first result";
    std::map<QString, std::pair<int, double>> shown;
    for (results->First(); !results->Eof(); results->Next())
        shown[results->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString()] = {
            results->FieldByName(QStringLiteral("FIELD_1"))->AsInteger(),
            results->FieldByName(QStringLiteral("FIELD_2"))->AsFloat()};
    ASSERT_EQ(shown.size(), totals.size());
    for (const auto &[city, total] : totals) {
        SCOPED_TRACE(city.toStdString());
        ASSERT_TRUE(shown.count(city));
        EXPECT_EQ(shown[city].first, total.first);
        EXPECT_NEAR(shown[city].second, total.second, 0.01);
    }

    // a city chosen in the results leaves exactly its orders in the grid
    const QString city = QStringLiteral("Казань");
    bool found = false;
    for (results->First(); !results->Eof() && !found; )
        if (results->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString() == city)
            found = true;
        else
            results->Next();
    ASSERT_TRUE(found);
    TDbQuery cityId(Admin.get(), QStringLiteral("select id from kv.dics where dic = 1 and name = 'Казань'"));
    cityId.Execute();
    const qint64 kazan = cityId.FieldAsInteger(0);
    ASSERT_TRUE(orders->Active());
    int count = 0;
    for (orders->First(); !orders->Eof(); orders->Next(), ++count)
        ASSERT_EQ(orders->FieldByName(QStringLiteral("CITY_ID"))->AsVariant().toLongLong(), kazan);
    EXPECT_EQ(count, totals.at(city).first);

    // the months of that city: the sub-analytic of the grouping, with its period chooser
    auto *months = dynamic_cast<TAction *>(byCity->FindComponent(QStringLiteral("SubAnalytic_0")));
    ASSERT_NE(months, nullptr);
    EXPECT_EQ(months->Caption(), QStringLiteral("Заказы по месяцам"));
    months->Execute();
    EXPECT_EQ(choosers, QStringList({QStringLiteral("grouping"), QStringLiteral("period")}));
    ASSERT_NE(view->CurrentEntry(), nullptr);
    EXPECT_FALSE(view->CurrentEntry()->Fixed);
    EXPECT_EQ(view->TreeView()->Selected()->Parent()->Text(), QStringLiteral("Заказы по городам и клиентам"));
    TTaskAnalyticFrame *byMonth = view->CurrentFrame();
    ASSERT_NE(byMonth, byCity);
    EXPECT_EQ(byMonth->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->AsInteger(), 1) << "a run stands on its first result";
    int monthsShown = 0, ordersOfMonths = 0;
    for (byMonth->MemoryDSet->First(); !byMonth->MemoryDSet->Eof(); byMonth->MemoryDSet->Next(), ++monthsShown)
        ordersOfMonths += byMonth->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->AsInteger();
    EXPECT_EQ(monthsShown, 12);
    EXPECT_EQ(ordersOfMonths, totals.at(city).first) << "every order of the city falls in one month";

    const QString dir = kvtest::ScreenshotPath(QString());
    const QString png = dir + QStringLiteral("demo-analytics-%1.png").arg(IsPg() ? QStringLiteral("pg") : QStringLiteral("sqlite"));
    frame->Widget()->show();
    QApplication::processEvents();
    // the side bar, the chart with its own bar and the results stand side by side: none covers another
    {
        const QList<QWidget *> parts = byMonth->Widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *a : parts)
            for (QWidget *b : parts)
                if (a < b && a->isVisible() && b->isVisible() && a->geometry().intersects(b->geometry()))
                    ADD_FAILURE() << a->objectName().toStdString() << " and " << b->objectName().toStdString()
                                  << " overlap";
    }
    ASSERT_TRUE(frame->Widget()->grab().save(png));
    EXPECT_TRUE(Drawn(QImage(png)));
    for (const QString &text : answers.Texts)
        ADD_FAILURE() << text.toStdString();
    Free(frame);
}

} // namespace

KV_DB_TEST_ENGINES(DemoAnalytics);
