/*
 * Computes the totals of a data set's fields and stores them as result texts in each field's
 * aggregate options. Recalc either wraps the data set's query in an aggregate select on the server
 * or reads the loaded records one by one. Both ways round numeric results to the field's
 * precision, and both leave the texts untouched when there is nothing to compute.
 */
#include "taskmodel/TaskTotals.h"

#include "foundation/DataSetGuards.h"
#include "foundation/Values.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "taskmodel/TaskDataSet.h"

#include <algorithm>

namespace kv {

void TTaskTotals::Recalc()
{
    if (m_ds.LocalAggregation())
        CalcLocal();
    else
        CalcOnServer();
}

// A custom total starts blank because its result need not be a number; the others start at 0.
void TTaskTotals::Reset()
{
    TTaskFields *fields = m_ds.BaseFields();
    for (int i = 0; i < fields->Count(); ++i) {
        TTaskAgrOptions *a = fields->GetItem(i)->AgrOptions();
        if (a->Enabled() && a->Type() != agrNone)
            a->SetResultText(a->Type() == agrCustom ? QString() : QStringLiteral("0"));
    }
}

void TTaskTotals::CalcOnServer()
{
    TTaskFields *fields = m_ds.BaseFields();
    QStringList columns;
    for (int j = 0; j < fields->Count(); ++j) {
        TTaskField *d = fields->GetItem(j);
        TTaskAgrOptions *a = d->AgrOptions();
        if (!a->Enabled())
            continue;
        // The field's index makes each alias unique even when two fields share a name: with
        // function sum, field AMOUNT at index 2 gives "sum(AMOUNT) as AMOUNT_2", a custom script
        // there "custom_2".
        if (a->Type() == agrCustom && !a->SQLScript().isEmpty())
            columns << QStringLiteral("(%1) as custom_%2").arg(a->SQLScript()).arg(j);
        else if (!a->GetFunctionName().isEmpty())
            columns << QStringLiteral("%1(%2) as %2_%3").arg(a->GetFunctionName(), d->FieldName()).arg(j);
    }
    if (columns.isEmpty())
        return;
    TDbQuery q(m_ds.Session(), QStringLiteral("select %1 from (%2) kv_agr").arg(columns.join(QStringLiteral(", ")), m_ds.SQL()));
    // The wrapped query still contains the data set's variables, so they must be set before it
    // runs.
    m_ds.CopyVariablesInto(q);
    q.Execute();
    for (int j = 0; j < fields->Count(); ++j) {
        TTaskField *d = fields->GetItem(j);
        TTaskAgrOptions *a = d->AgrOptions();
        if (!a->Enabled())
            continue;
        const bool custom = a->Type() == agrCustom && !a->SQLScript().isEmpty();
        // Rebuilds the alias given above, so both places must change together. A field that got no
        // column is not found and keeps its text.
        const int col = q.FieldIndex(QStringLiteral("%1_%2").arg(custom ? QStringLiteral("custom") : d->FieldName()).arg(j));
        if (col < 0 || q.Eof())
            continue;
        const QVariant v = q.Field(col);
        // An aggregate such as a sum over no rows comes back null and is shown as 0, a custom one
        // as blank.
        if (VarIsMissing(v))
            a->SetResultText(a->Type() == agrCustom ? QString() : QStringLiteral("0"));
        else if (a->Type() == agrCustom)
            a->SetResultText(q.FieldAsString(col));
        else
            a->SetResultText(FloatToStr(RoundTo(q.FieldAsFloat(col), a->Precision())));
    }
}

void TTaskTotals::CalcLocal()
{
    if (!m_ds.Active())
        return;
    // Running state of one total; Counted is the number of rows that took part and serves as the
    // divisor of an average.
    struct Result {
        TField *Field;
        TTaskAgrOptions *Options;
        QVariant Value;
        int Counted = 0;
    };
    TTaskFields *fields = m_ds.BaseFields();
    std::vector<Result> results;
    for (int i = 0; i < fields->Count(); ++i) {
        TTaskField *d = fields->GetItem(i);
        TTaskAgrOptions *a = d->AgrOptions();
        TField *f = m_ds.FindField(d->FieldName());
        if (!f || !a->Enabled() || a->Type() == agrNone)
            continue;
        // When several items name the same data set field, the last enabled one takes over and is
        // the only one to get a result.
        auto it = std::find_if(results.begin(), results.end(), [f](const Result &r) { return r.Field == f; });
        if (it != results.end())
            it->Options = a;
        else
            results.push_back({f, a, QVariant()});
    }
    if (results.empty() || m_ds.IsEmpty())
        return;
    // Averages, minimums and maximums skip nulls as SQL does; sums read a null as 0.
    {
        TDBForEach loop(&m_ds);
        for (; !m_ds.Eof(); m_ds.Next()) {
            for (Result &r : results) {
                const TAgrType type = r.Options->Type();
                const bool isNull = r.Field->IsNull();
                // For 4, null, 8 the average is 12 / 2 = 6 and the minimum 4; counting the null
                // would give 4 and 0.
                if ((type == agrAvg || type == agrMax || type == agrMin) && isNull)
                    continue;
                const double v = isNull ? 0.0 : r.Field->AsVariant().toDouble();
                ++r.Counted;
                // The first value that takes part starts the total, so a minimum or maximum is not
                // compared with an invented 0.
                if (VarIsMissing(r.Value)) {
                    r.Value = (type == agrSum || type == agrAvg || type == agrMax || type == agrMin) ? QVariant(v) : QVariant(0.0);
                    continue;
                }
                const double cur = r.Value.toDouble();
                switch (type) {
                case agrSum:
                case agrAvg: r.Value = cur + v; break;
                case agrMax: r.Value = std::max(cur, v); break;
                case agrMin: r.Value = std::min(cur, v); break;
                // Other types gather nothing here; a count gets its value after the loop.
                default: r.Value = 0.0; break;
                }
            }
        }
    }
    // Counts take the number of records, including those where the field is null.
    const int count = m_ds.RecordCount();
    for (Result &r : results) {
        const TAgrType type = r.Options->Type();
        // With nulls only, Counted is 0: the division is avoided and the missing value is shown as
        // 0 below.
        if (type == agrAvg)
            r.Value = r.Counted > 0 && !VarIsMissing(r.Value) ? QVariant(r.Value.toDouble() / r.Counted) : QVariant();
        else if (type == agrCount)
            r.Value = double(count);
        r.Options->SetResultText(VarIsMissing(r.Value) ? QStringLiteral("0")
                                                       : FloatToStr(RoundTo(r.Value.toDouble(), r.Options->Precision())));
    }
}

} // namespace kv
