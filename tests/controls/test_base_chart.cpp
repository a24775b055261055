/*
 * Checks a chart holder in two states: bare, as the class registry creates it by name, and with a
 * chart that a subclass builds in its constructor. The second test fills the chart, writes the
 * holder to text, reads that text into another subclass instance and compares both the texts and
 * the chart's properties. The holders have no owner, so each test frees them itself.
 */
#include "controls/BaseChart.h"
#include "controls/ControlClasses.h"

#include "ControlsTestEnv.h"
#include "foundation/Serializer.h"
#include "platform/core/ClassRegistry.h"

#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>

using namespace kv;

namespace {

// A holder that makes its chart, as the chart of the analytic views does.
class TLineChartHolder : public TBaseChart {
public:
    // A new holder already has its chart when ObjectFromText fills it, because the constructor
    // builds it.
    explicit TLineChartHolder(TComponent *owner) : TBaseChart(owner)
    {
        auto *chart = new TChart(this);
        SetupControl(chart, QStringLiteral("Chart"), this, alClient);
        SetChart(chart);
    }
};

class BaseChartTest : public test::ControlsSandbox {};

} // namespace

TEST_F(BaseChartTest, HolderAloneHasNoChart)
{
    // CreateObject below looks the class up by its name, so registration has to come first.
    RegisterControlClasses();
    QObject *o = CreateObject(QStringLiteral("TBaseChart"), nullptr);
    auto *holder = dynamic_cast<TBaseChart *>(o);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Chart(), nullptr);
    EXPECT_EQ(holder->property("Chart").value<TChart *>(), nullptr);
    // Nothing of a chart is written.
    EXPECT_FALSE(ObjectToText(holder).contains(QLatin1String("<Chart>")));
    Free(holder);
}

TEST_F(BaseChartTest, ChartMadeByASubclassIsOwnedPublishedAndStored)
{
    auto *holder = Create<TLineChartHolder>(nullptr);
    holder->SetBounds(0, 0, 500, 300);
    TChart *chart = holder->Chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Owner(), holder);
    EXPECT_EQ(chart->Parent(), holder);
    EXPECT_EQ(chart->BoundsRect(), QRect(0, 0, 500, 300));

    auto *series = new QLineSeries;
    series->append(1, 2);
    series->append(2, 5);
    // QChart takes ownership of an added series, so the test does not delete it.
    static_cast<QChart *>(chart->QtChart())->addSeries(series);
    chart->SetTitle(QStringLiteral("Продажи <по дням>"));
    chart->SetLegendVisible(false);
    // taCenter has no counterpart among the legend's sides: Qt's legend is expected at the bottom,
    // while the property still reads back as taCenter.
    chart->SetLegendAlignment(taCenter);
    chart->SetAnimated(true);
    chart->SetColor(clInfoBk);
    EXPECT_EQ(static_cast<QChart *>(chart->QtChart())->title(), QStringLiteral("Продажи <по дням>"));
    EXPECT_FALSE(static_cast<QChart *>(chart->QtChart())->legend()->isVisible());
    EXPECT_EQ(static_cast<QChart *>(chart->QtChart())->legend()->alignment(), Qt::AlignBottom);

    const QString text = ObjectToText(holder);
    // The writer escapes angle brackets in values as %lt; and %gt;, so a title cannot be taken for
    // a tag.
    EXPECT_TRUE(text.contains(QStringLiteral("<Title>Продажи %lt;по дням%gt;</Title>")));

    auto *copy = Create<TLineChartHolder>(nullptr);
    ObjectFromText(copy, text);
    EXPECT_EQ(ObjectToText(copy), text);
    EXPECT_EQ(copy->Chart()->Title(), chart->Title());
    EXPECT_FALSE(copy->Chart()->LegendVisible());
    EXPECT_EQ(copy->Chart()->LegendAlignment(), taCenter);
    EXPECT_TRUE(copy->Chart()->Animated());
    EXPECT_EQ(copy->Chart()->Color(), clInfoBk);
    Free(copy);

    // The chart goes with its holder.
    QPointer<QGraphicsView> view(chart);
    // A QPointer clears itself when its object is destroyed, so it can be tested after the free.
    Free(holder);
    EXPECT_TRUE(view.isNull());
}
