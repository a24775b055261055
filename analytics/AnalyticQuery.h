#pragma once
// The run of an analytic frame (TAnalyticQuery, owned by the frame): the grouping query, or one query per
// time bucket of a dynamic or state analytic, into the raw result set. The SQL texts of a run are built
// around the bound data set's SQL: the grouping query with its lookup expression, the per-period queries
// and the lists of value columns they select. Column names come from the task's own definitions; values
// are bound as :D1, :D2.
#include "analytics/AnalyticModel.h"
#include "analytics/AnalyticResults.h"

#include <QDateTime>
#include <QString>
#include <exception>

namespace kv {

// The value column lists of one run: plus "(S) as F", minus "- (S) as F", sum "sum(F) as F".
struct TAnalyticAggregates {
    QString Grouping; // ", (S) as F" per field, for the grouping query
    QString Plus, Minus, Sum;
    void Add(const QString &sqlText, const QString &resultField);
    // "*" for an empty plus or minus list, so that the statements stay whole.
    void Finish();
};

// The expression a grouping query groups by: the column itself, or its name through the dictionary
// (ndic), the constants (ncon) or the item's own lookup select.
QString GroupingExpression(const QString &fieldName, int lookupType, int lookupNum, const QString &lookupSQL);
// The whole grouping query; condition is empty or " where ...".
QString GroupingQuerySQL(const QString &groupExpression, const QString &fieldName, const QString &aggregates,
                         const QString &sourceSQL, const QString &condition);
// "select <plus> from (<source>)": the base select of dynamic and state runs.
QString BaseSelectSQL(const QString &plus, const QString &sourceSQL);
// The rows of one period: condition is empty or ends with " and ".
QString DynamicQuerySQL(const QString &baseSelect, const QString &condition, const QString &fieldOne);
// The rows in force at :D1.
QString StateFirstQuerySQL(const QString &baseSelect, const QString &condition, const QString &fieldOne,
                           const QString &fieldTwo);
// The net change between :D1 and :D2: periods begun count up, periods ended count down.
QString StateChangeQuerySQL(const TAnalyticAggregates &lists, const QString &sourceSQL, const QString &condition,
                            const QString &fieldOne, const QString &fieldTwo);

class TDbQuery;
class TTaskAnalyticFrame;

// The run of one frame on the session of its host: the frame's run state (running, stop asked, buckets)
// and result sets are the frame's, the processing of the rows its results helper's.
class TAnalyticQuery {
public:
    explicit TAnalyticQuery(TTaskAnalyticFrame &frame) : m_frame(frame) {}
    TAnalyticQuery(const TAnalyticQuery &) = delete;
    TAnalyticQuery &operator=(const TAnalyticQuery &) = delete;

    // One run; a run already under way is told to the user and left alone.
    void Execute();
    // The owner's default of a date field; now (to the second) for a field without a name.
    QDateTime DefaultDate(TAnalyticDate *source);

private:
    void ReportQueryError(const TDbQuery &query, const std::exception &error);
    void ReadResultFields(const TDbQuery &query);
    void AppendBucketRow(const TDbQuery &query, int bucket);
    bool RunBucket(TDbQuery &query, int bucket, TAnalyticAccumulator &accumulator);
    TAnalyticAggregates Aggregates() const;
    void RunGrouping(TDbQuery &query, QString condition);
    bool CheckPeriodRun();
    void MakeBuckets(TStepAnalyticType step, int count);
    bool RunDynamicQueries(TDbQuery &query, const QString &baseSelect, const QString &condition,
                           TStepAnalyticType step);
    bool RunStateQueries(TDbQuery &query, const QString &baseSelect, const QString &condition,
                         const TAnalyticAggregates &lists);
    void RunPeriods(TDbQuery &query, QString condition);

    TTaskAnalyticFrame &m_frame;
};

} // namespace kv
