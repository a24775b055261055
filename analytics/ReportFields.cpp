// Columns of the tabular report: the set, its checks, group headings from "A|B" captions and the
// aggregates per group value.
#include "analytics/MXReport.h"
#include "components/ControlHelpers.h"
#include "foundation/DataSetGuards.h"
#include "foundation/SqlHelpers.h"
#include "foundation/TextScanner.h"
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

bool IsNumericField(const TField *f)
{
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}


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

// ---- the checks ----

bool TMXReport::CheckFields(TDataSet *ds, TfrFields &cs, TfrFieldList &list)
{
    bool fatal = false;
    auto error = [](const QString &text) { NotifyError(text); };
    TfrFieldList work;
    for (const auto &owned : cs.Items()) {
        TfrField *c = owned.get();
        if (c->IsSeparator()) {
            c->HideEmpty = false;
            if (c->Aggregate != 0)
                error(QStringLiteral("Агрегация по разделителю невозможно"));
            if (c->Parent)
                error(QStringLiteral("Нельзя включить разделитель в группу"));
            if (cs.Unique()) {
                error(QStringLiteral("Нельзя вставить 'сепаратор' в уникальный набор полей"));
                fatal = true;
            }
        } else if (c->IsGroup()) {
            const QString text = c->LinesText() + QLatin1Char('\n');
            if (c->MaxChars != 0)
                error(QStringLiteral("Ограничение по ширине не может быть применено к родительскому полю '%1'").arg(text));
            if (c->Aggregate != 0)
                error(QStringLiteral("Агрегация по родительскому полю '%1' невозможно").arg(text));
            if (cs.Unique())
                error(QStringLiteral("Группировка в уникальном наборе полей невозможна"));
        }
        work.push_back(c);
        bool children = false;
        for (const auto &o : cs.Items())
            children = children || o->Parent == c;
        if (c->IsSeparator() && children) {
            error(QStringLiteral("Разделитель не может иметь дочерних полей"));
            fatal = true;
        } else if (c->IsBound() && children) {
            error(QStringLiteral("Поле '%1' не может иметь дочерних полей").arg(c->Field->FieldName()));
            fatal = true;
        } else if (c->IsGroup() && !children) {
            error(QStringLiteral("Элемент '%1' должен иметь дочерние поля").arg(c->LinesText() + QLatin1Char('\n')));
        }
    }
    // A column shown whatever its data shows everything below it.
    std::function<void(TfrField *)> showBelow = [&](TfrField *p) {
        for (const auto &o : cs.Items())
            if (o->Parent == p && o.get() != p) {
                o->HideEmpty = false;
                showBelow(o.get());
            }
    };
    for (const auto &o : cs.Items())
        if (!o->HideEmpty)
            showBelow(o.get());
    TfrFieldList hiding;
    for (const auto &o : cs.Items())
        if (o->IsBound() && o->HideEmpty)
            hiding.push_back(o.get());
    if (!hiding.empty()) {
        for (const auto &o : cs.Items())
            o->HasData = false;
        if (ds && !IsEmptyDataSet(ds)) {
            auto before = std::exchange(ds->BeforeScroll, nullptr);
            auto after = std::exchange(ds->AfterScroll, nullptr);
            {
                TMBookmark mark(ds);
                size_t left = hiding.size();
                for (ds->First(); !ds->Eof() && left > 0; ds->Next())
                    for (TfrField *c : hiding)
                        if (!c->HasData && !c->Field->IsNull()) {
                            c->HasData = true;
                            --left;
                        }
            }
            ds->BeforeScroll = std::move(before);
            ds->AfterScroll = std::move(after);
        }
        std::function<bool(TfrField *)> shows = [&](TfrField *g) {
            for (const auto &o : cs.Items())
                if (o->Parent == g && (!o->HideEmpty || o->HasData || (o->IsGroup() && shows(o.get()))))
                    return true;
            return false;
        };
        for (const auto &o : cs.Items())
            if (o->IsGroup() && o->HideEmpty)
                o->HasData = shows(o.get());
        TfrFieldList kept;
        for (TfrField *c : work)
            if (!c->HideEmpty || c->HasData)
                kept.push_back(c);
        work = kept;
    }
    if (cs.Unique()) {
        std::stable_sort(work.begin(), work.end(), [&](TfrField *a, TfrField *b) {
            const bool fa = a->IsBound(), fb = b->IsBound();
            if (fa != fb)
                return fa;
            if (fa && ds)
                return a->Field->Index() < b->Field->Index();
            return a->Order < b->Order;
        });
    } else {
        // Separators only between columns, and one at most.
        int firstBound = -1, lastBound = -1;
        for (int i = 0; i < int(work.size()); ++i)
            if (work[size_t(i)]->IsBound()) {
                if (firstBound < 0)
                    firstBound = i;
                lastBound = i;
            }
        TfrFieldList tidy;
        for (int i = 0; i < int(work.size()); ++i) {
            TfrField *c = work[size_t(i)];
            if (c->IsSeparator() && (firstBound < 0 || i < firstBound || i > lastBound))
                continue;
            if (c->IsSeparator() && !tidy.empty() && tidy.back()->IsSeparator())
                continue;
            tidy.push_back(c);
        }
        work = tidy;
    }
    list = work;
    return !fatal;
}

void TMXReport::BuildHeaderTree(TfrField *column, TfrFields &cs, QHash<QString, TfrField *> &groups)
{
    const QString text = CaptionText(*column);
    TfrField *head = column->Parent;
    QString prefix;
    for (TfrField *p = column->Parent; p; p = p->Parent)
        prefix = p->LinesText() + QLatin1Char('|') + prefix;
    TTextScanner scanner(text);
    int found = 0, previous = 0, last = -1;
    while (scanner.FindText(QStringLiteral("|"))) {
        const int p = scanner.Offset(); // just after the "|"
        const QString key = prefix + text.left(p);
        auto it = groups.find(key);
        if (it == groups.end()) {
            TfrField *g = cs.Insert(TfrField(text.mid(previous, p - 1 - previous)));
            g->Parent = head;
            head = g;
            groups.insert(key, g);
        } else {
            head = it.value();
        }
        previous = p;
        last = p;
        ++found;
    }
    if (found > 0 && head) {
        column->Parent = head;
        const QString tail = text.mid(last);
        if (!tail.isEmpty())
            column->Caption = tail;
    }
}

} // namespace kv
