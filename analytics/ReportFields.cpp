// Columns of the tabular report: the set, group headings from "A|B" captions and the aggregates per group
// value; the report itself checks and orders them (MXReport.cpp).
#include "analytics/MXReport.h"
#include "components/ControlHelpers.h"
#include "foundation/DataSetGuards.h"
#include "foundation/Values.h"
#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"

#include <QLocale>
#include <algorithm>

namespace kv {

namespace {

QString g_lastFieldPath; // component path of the last field given to a bound column
qint64 g_orderCounter = 0;

// Compares two columns of a set: bound columns and separators by Order and before group headings;
// group headings by Order.
bool ColumnLess(const TfrField &a, const TfrField &b)
{
    const bool fa = a.Field != nullptr, fb = b.Field != nullptr;
    if (fa != fb)
        return fa;
    return a.Order < b.Order;
}

} // namespace

QString CurrencyText(double value)
{
    // The Russian currency format of the class library: thousands grouped by blanks, two decimals.
    QLocale ru(QLocale::Russian, QLocale::Russia);
    return ru.toCurrencyString(value, ru.currencySymbol(QLocale::CurrencySymbol), 2);
}

QString NumberText(double value) { return FloatToStr(value); }

// ---- group sums ----

TfrGroupSum *TfrGroupSums::Find(const QVariant &key)
{
    for (auto &e : m_items)
        if (VariantsEqual(e.Key, key) || (VarIsNullOrEmpty(e.Key) && VarIsNullOrEmpty(key)))
            return &e;
    return nullptr;
}

const TfrGroupSum *TfrGroupSums::Find(const QVariant &key) const { return const_cast<TfrGroupSums *>(this)->Find(key); }

TfrGroupSum &TfrGroupSums::FindOrAdd(const QVariant &key)
{
    if (TfrGroupSum *e = Find(key))
        return *e;
    auto at = std::find_if(m_items.begin(), m_items.end(), [&](const TfrGroupSum &e) { return CompareVariants(key, e.Key); });
    return *m_items.insert(at, TfrGroupSum{key, {}, {}, {}, {}});
}

// ---- columns ----

TField *TfrField::SeparatorField()
{
    static const quintptr reserved = ~quintptr(0);
    return reinterpret_cast<TField *>(reserved);
}

TfrField::TfrField(TField *field, const QString &caption) : Caption(caption), Field(field)
{
    if (!field)
        throw Exception(QStringLiteral("Поле, следующее за: '%1' не задано").arg(g_lastFieldPath));
    g_lastFieldPath = ComponentPath(field);
}

TfrField::TfrField(const QString &text) : Lines(text.split(QLatin1Char('\n'))) {}

TfrField::TfrField(int width, TColor color) : Field(SeparatorField()), Lines{QStringLiteral("-")}, MaxChars(width), Color(color) {}

TfrField *TfrFields::Insert(const TfrField &column)
{
    auto copy = std::make_unique<TfrField>(column);
    if (m_unique && copy->Field)
        copy->Order = qint64(reinterpret_cast<quintptr>(copy->Field));
    else
        copy->Order = ++g_orderCounter;
    for (auto &c : m_items)
        if (!ColumnLess(*c, *copy) && !ColumnLess(*copy, *c))
            return c.get(); // an equal column is stored already
    auto at = std::upper_bound(m_items.begin(), m_items.end(), copy,
                               [](const auto &a, const auto &b) { return ColumnLess(*a, *b); });
    return m_items.insert(at, std::move(copy))->get();
}

QString CaptionText(const TfrField &column)
{
    if (!column.Caption.isEmpty() || !column.IsBound())
        return column.Caption;
    return column.Field->DisplayLabel();
}

QString FormatGroupValue(const TfrField &c, const QVariant &key)
{
    const TfrGroupSum *e = c.GroupSums.Find(key);
    const double sum = e ? VarToFloatDef(e->Sum) : 0;
    const int count = e ? VarToIntDef(e->Count) : 0;
    const bool numeric = c.IsBound() && IsNumericField(c.Field);
    const bool currency = numeric && c.Field->DataType() == ftCurrency;
    switch (c.Aggregate) {
    case 1:
    case 3:
        if (!numeric)
            return {}; // nothing was added up
        if (RoundTo(sum, c.Precision) == 0)
            return {};
        if (c.Aggregate == 1)
            return currency ? CurrencyText(sum) : NumberText(RoundTo(sum, c.Precision));
        if (count == 0)
            return {};
        return currency ? CurrencyText(sum / count) : NumberText(RoundTo(sum / count, c.Precision));
    case 2:
        return count ? QString::number(count) : QString();
    case 4:
    case 5: {
        // maximum and minimum print their value (the sum has no meaning for them)
        if (!numeric || !e || count == 0)
            return {};
        const double v = VarToFloatDef(c.Aggregate == 4 ? e->Max : e->Min);
        return currency ? CurrencyText(v) : NumberText(RoundTo(v, c.Precision));
    }
    default:
        return NumberText(sum);
    }
}

QVariant GroupValueText(const TfrField &column, TField *groupField)
{
    return FormatGroupValue(column, groupField ? groupField->Value() : QVariant());
}

} // namespace kv
