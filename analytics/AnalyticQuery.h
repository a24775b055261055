#pragma once
// The SQL texts of an analytic run, built around the bound data set's SQL: the grouping query with its
// lookup expression, the per-period queries of dynamic and state analytics, and the lists of value
// columns they select. Column names come from the task's own definitions; values are bound as :D1, :D2.
#include "analytics/AnalyticModel.h"

#include <QString>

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

} // namespace kv
