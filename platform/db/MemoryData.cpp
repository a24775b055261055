#include "platform/db/MemoryData.h"

#include <QDateTime>
#include <algorithm>
#include <numeric>

namespace kv {

namespace {

bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

bool IsMoment(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
}

// -1, 0, 1; nulls before every value.
int CompareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsNumber(a) && IsNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (IsMoment(a) && IsMoment(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const int c = a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

TMMemoryData::TMMemoryData(TComponent *owner) : TDataSet(owner) {}

void TMMemoryData::SortOnFields(const QString &fieldNames, bool caseInsensitive, bool descending)
{
    CheckActive();
    QList<TField *> keys;
    for (const QString &name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << FieldByName(name.trimmed());
    if (keys.isEmpty())
        Error(QStringLiteral("No field to sort on"));
    CheckBrowseMode();
    FetchAll();
    const int rows = BufferedRows();
    // the keys read once, not on every comparison
    std::vector<std::vector<QVariant>> values(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (TField *f : std::as_const(keys))
            values[size_t(r)].push_back(Cell(r, f));
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const auto &a = values[size_t(x)], &b = values[size_t(y)];
        for (size_t k = 0; k < a.size(); ++k) {
            const int c = CompareValues(a[k], b[k], caseInsensitive);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    ReorderRows(order);
}

void TMMemoryData::EmptyTable()
{
    if (!Active())
        return;
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
}

void TMMemoryData::DataEvent(TDataEvent event, qintptr info)
{
    TDataSet::DataEvent(event, info);
    if (event == deLayoutChange && State() == dsBrowse)
        DoLayoutChanged();
}

} // namespace kv
