/*
 * Sets the range of a chart's value axis, taking each automatic end from the data and the other
 * from the caller or the axis itself. ApplyAxisScale records on the axis, as dynamic properties,
 * which ends are automatic; UpdateAxisScale reads them back later to fit the axis again. Both go
 * through ScaleAxis, which finds the chart, gathers the values of the series attached to the axis
 * in one TValueRange and widens an empty or reversed span.
 */
#include "views/Views.h"

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <limits>

namespace kv::views {

namespace {

// Starts inverted, so the first Add of a number sets both ends and IsEmpty holds until then. A NaN
// fails both comparisons and is left out.
struct TValueRange {
    double Low = std::numeric_limits<double>::max();
    double High = std::numeric_limits<double>::lowest();
    bool IsEmpty() const { return Low > High; }
    void Add(double v)
    {
        Low = std::min(Low, v);
        High = std::max(High, v);
    }
};

bool IsHorizontalBars(const QAbstractSeries *series)
{
    return qobject_cast<const QHorizontalBarSeries *>(series) ||
           qobject_cast<const QHorizontalStackedBarSeries *>(series) ||
           qobject_cast<const QHorizontalPercentBarSeries *>(series);
}

void AddXYPoints(const QXYSeries *series, bool vertical, TValueRange &range)
{
    // An area series may have no lower line.
    if (!series)
        return;
    for (const QPointF &p : series->points())
        range.Add(vertical ? p.y() : p.x());
}

// The values a series shows along an axis of that orientation.
void AddSeriesValues(QAbstractSeries *series, Qt::Orientation orientation, TValueRange &range)
{
    const bool vertical = orientation == Qt::Vertical;
    if (auto *xy = qobject_cast<QXYSeries *>(series)) {
        AddXYPoints(xy, vertical, range);
    } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
        AddXYPoints(area->upperSeries(), vertical, range);
        AddXYPoints(area->lowerSeries(), vertical, range);
    } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
        // bars along the value axis start at 0; category positions are not values
        if (IsHorizontalBars(series) == vertical)
            return;
        // Horizontal bars get here only for a horizontal axis, other bars only for a vertical one.
        const bool stacked = qobject_cast<QStackedBarSeries *>(series) ||
                             qobject_cast<QHorizontalStackedBarSeries *>(series);
        if (qobject_cast<QPercentBarSeries *>(series) || qobject_cast<QHorizontalPercentBarSeries *>(series)) {
            range.Add(0);
            range.Add(100);
            return;
        }
        range.Add(0);
        // Sets may differ in length, so the longest decides how many categories are visited.
        int count = 0;
        for (QBarSet *set : bars->barSets())
            count = std::max(count, int(set->count()));
        for (int i = 0; i < count; ++i) {
            double positive = 0, negative = 0;
            for (QBarSet *set : bars->barSets()) {
                if (i >= set->count())
                    continue;
                const double v = set->at(i);
                // Stacked bars pile up separately on each side of 0: values 3, -2 and 4 in one
                // category give 7 and -2.
                if (stacked)
                    (v < 0 ? negative : positive) += v;
                else
                    range.Add(v);
            }
            if (stacked) {
                range.Add(positive);
                range.Add(negative);
            }
        }
    } else if (auto *candles = qobject_cast<QCandlestickSeries *>(series)) {
        if (!vertical)
            return;
        for (QCandlestickSet *set : candles->sets()) {
            range.Add(set->low());
            range.Add(set->high());
        }
    }
}

QChart *AxisChart(QAbstractAxis *axis)
{
    // Without a chart among the parents no series are found, and ScaleAxis works from the given
    // ends alone.
    for (QObject *o = axis->parent(); o; o = o->parent())
        if (auto *chart = qobject_cast<QChart *>(o))
            return chart;
    return nullptr;
}

} // namespace

namespace {

// Sets the range with the automatic ends taken from the data of the axis's series; an end without data
// keeps the given value.
void ScaleAxis(QValueAxis *axis, bool minAuto, bool maxAuto, double low, double high)
{
    TValueRange range;
    if (QChart *chart = AxisChart(axis))
        for (QAbstractSeries *series : chart->series())
            if (series->attachedAxes().contains(axis))
                AddSeriesValues(series, axis->orientation(), range);
    if (!range.IsEmpty()) {
        if (minAuto)
            low = range.Low;
        if (maxAuto)
            high = range.High;
    }
    // Data of only 5 with both ends automatic gives 5 to 6. A fixed maximum of 10 with data
    // starting at 12 gives 9 to 10; a fixed minimum of 10 with data up to 4 gives 10 to 11.
    if (low >= high) {
        // one value, or a fixed end beyond the other: keep a span of one next to the fixed end
        if (minAuto && !maxAuto)
            low = high - 1;
        else
            high = low + 1;
    }
    axis->setRange(low, high);
}

} // namespace

void UpdateAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic)
{
    if (!axis)
        return;
    // A property that was never set reads as false, so an axis without automatic ends keeps its
    // range.
    const bool minAuto = axis->property(minAutomatic).toBool();
    const bool maxAuto = axis->property(maxAutomatic).toBool();
    if (minAuto || maxAuto)
        ScaleAxis(axis, minAuto, maxAuto, axis->min(), axis->max());
}

void ApplyAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic, bool minAuto, bool maxAuto,
                    double minimum, double maximum)
{
    if (!axis)
        return;
    axis->setProperty(minAutomatic, minAuto);
    axis->setProperty(maxAutomatic, maxAuto);
    // An automatic end passes the current one as fallback for missing data. With an automatic
    // minimum, a fixed maximum of 50 and data from 3, the range is 3 to 50.
    ScaleAxis(axis, minAuto, maxAuto, minAuto ? axis->min() : minimum, maxAuto ? axis->max() : maximum);
}

} // namespace kv::views
