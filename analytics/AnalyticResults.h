#pragma once
// The processing of an analytic frame's raw results into the displayed result set and the chart: sorting,
// the Pareto head with its rest row, the null group, running sums, the percent line, the series and axes
// of the charted fields and the points of the time buckets. Owned by the frame, whose result sets, chart
// and options it works on; it keeps the marks of the displayed rows.
#include "analytics/AnalyticModel.h"

#include <QString>
#include <QVariant>
#include <map>

namespace kv {

class TField;
class TTaskAnalyticFrame;

// Marks of displayed result rows.
enum TGrpMiscellanyType { gmtNone, gmtOther, gmtNoData };

// Field name -> running value of one pass over the buckets.
using TAnalyticAccumulator = std::map<QString, QVariant>;

class TAnalyticResults {
public:
    explicit TAnalyticResults(TTaskAnalyticFrame &frame) : m_frame(frame) {}
    TAnalyticResults(const TAnalyticResults &) = delete;
    TAnalyticResults &operator=(const TAnalyticResults &) = delete;

    // The raw results into the displayed set and onto the chart; false when there is nothing to show.
    bool FillResults();
    void ResetChart();
    void BuildSeries();
    // The current raw row appended to the displayed set.
    void AppendDisplayRow();
    void AddBucketPoints(TAnalyticAccumulator &accumulator, int bucket);
    void ApplyFieldOptions(TOptionsFields *fields);
    void SetChartTitles(const QString &title);
    // True when the displayed row whose index the field holds carries the mark.
    bool IsMarkedRow(TField *field, TGrpMiscellanyType mark) const;

private:
    bool IsDiagramType(TDiagramType type) const;
    QString BucketLabel(int bucket) const;

    TTaskAnalyticFrame &m_frame;
    // Display index -> mark, made by FillResults.
    std::map<int, TGrpMiscellanyType> m_rowMarks;
};

} // namespace kv
