/*
 * Sorts and empties a table held in memory, and reports layout changes to a hook. Sorting copies
 * the key cells into a flat array, orders row numbers instead of rows, and hands the resulting
 * order to the base class in one call.
 */
#include "platform/db/MemoryData.h"

#include <QDateTime>
#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// A sort key read once per row: nulls, then numbers (dates as milliseconds), then texts.
struct TSortKey {
    // The order of the kinds is the sort rank between them, as Compare relies on it.
    enum TKind { kNull, kNumber, kText } Kind = kNull;
    double Number = 0;
    QString Text;
};

TSortKey KeyOf(const QVariant &v, bool caseInsensitive)
{
    TSortKey key;
    if (v.isNull() || !v.isValid())
        return key;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        key.Kind = TSortKey::kNumber;
        key.Number = v.toDouble();
        return key;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        key.Kind = TSortKey::kNumber;
        key.Number = double(v.toDateTime().toMSecsSinceEpoch());
        return key;
    // Any other type sorts by its text, so a string "10" comes before "9".
    default:
        key.Kind = TSortKey::kText;
        key.Text = caseInsensitive ? v.toString().toCaseFolded() : v.toString();
        return key;
    }
}

// Three-way result: negative, zero or positive. Two nulls are equal.
int Compare(const TSortKey &a, const TSortKey &b)
{
    if (a.Kind != b.Kind)
        return a.Kind < b.Kind ? -1 : 1;
    if (a.Kind == TSortKey::kNumber)
        return a.Number < b.Number ? -1 : (b.Number < a.Number ? 1 : 0);
    if (a.Kind == TSortKey::kText) {
        const int c = a.Text.compare(b.Text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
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
    const size_t width = size_t(keys.size());
    // Row by row: with two keys, row 3 has its keys at 6 and 7.
    std::vector<TSortKey> values(static_cast<size_t>(rows) * width);
    for (int r = 0; r < rows; ++r)
        for (size_t k = 0; k < width; ++k)
            values[size_t(r) * width + k] = KeyOf(Cell(r, keys[qsizetype(k)]), caseInsensitive);
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const TSortKey *a = &values[size_t(x) * width], *b = &values[size_t(y) * width];
        for (size_t k = 0; k < width; ++k) {
            const int c = Compare(a[k], b[k]);
            // Descending flips the test instead of reversing the result, so rows with equal keys
            // keep their order both ways.
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    // Each entry is the old number of the row for that place: ascending keys 30, 10, 20 give 1, 2,
    // 0.
    ReorderRows(order);
}

void TMMemoryData::EmptyTable()
{
    if (!Active())
        return;
    // The edit is cancelled while its row buffers still exist, before they are cleared.
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
}

void TMMemoryData::DataEvent(TDataEvent event, qintptr info)
{
    TDataSet::DataEvent(event, info);
    // Outside browse state the hook is skipped, not postponed, and the base class has handled the
    // event before it runs.
    if (event == deLayoutChange && State() == dsBrowse)
        DoLayoutChanged();
}

} // namespace kv
