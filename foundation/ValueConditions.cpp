/*
 * Tests a variant against a numbered condition and supplies the small conversions, comparisons and
 * literals that go with such values. Missing values are settled first in each function that takes
 * variants, so the comparison and conversion calls below see only values that are present.
 */
#include "foundation/Values.h"

#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

namespace kv {

bool VarIsNullOrEmpty(const QVariant &value)
{
    return VarIsMissing(value);
}

bool CheckValueCondition(const QVariant &value, int condition, const QVariant &compareValue,
                         const QVariant &selectedValue)
{
    if (condition == vctIsNull)
        return VarIsMissing(value);
    // A missing value fails every condition but vctIsNull, the negative ones vctNotEqually and
    // vctNotContains included.
    if (condition == vctNone || condition < vctNone || condition > vctLike || VarIsMissing(value))
        return false;
    switch (condition) {
    case vctEqually: return VarCompareValue(value, compareValue) == vrEqual;
    case vctNotEqually: return VarCompareValue(value, compareValue) != vrEqual;
    case vctIsNotNull: return true;
    case vctMore: return VarCompareValue(value, compareValue) == vrGreaterThan;
    case vctLess: return VarCompareValue(value, compareValue) == vrLessThan;
    case vctMoreOrEqually: {
        // Both accepted results are named, so any other outcome of the comparison fails the
        // condition.
        const TVariantRelationship r = VarCompareValue(value, compareValue);
        return r == vrEqual || r == vrGreaterThan;
    }
    case vctLessOrEqually: {
        const TVariantRelationship r = VarCompareValue(value, compareValue);
        return r == vrEqual || r == vrLessThan;
    }
    case vctContains:
    case vctNotContains: {
        const QString text = VarToStr(value);
        bool found = false;
        // The value must equal a whole item of the list in compareValue, ignoring case: "b" is
        // found in "a,B,c", but not in "abc".
        for (const QString &item : TStrings::FromCommaText(VarToStr(compareValue)))
            if (item.compare(text, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        return condition == vctContains ? found : !found;
    }
    case vctSelValue: return VarCompareValue(value, selectedValue) == vrEqual;
    // A plain substring test that minds case; "%" and "_" are ordinary characters here.
    case vctLike: return VarToStr(value).contains(VarToStr(compareValue), Qt::CaseSensitive);
    default: return false;
    }
}

double VarToFloatDef(const QVariant &value)
{
    return VarIsMissing(value) ? 0.0 : VarAsFloat(value);
}

int VarToIntDef(const QVariant &value)
{
    return VarIsMissing(value) ? 0 : VarAsInt(value);
}

// Values with different type codes are unequal, even where they would convert to the same number.
bool VariantsEqual(const QVariant &a, const QVariant &b)
{
    if (VarType(a) != VarType(b))
        return false;
    if (VarIsMissing(a))
        return true; // same type code: both null or both unassigned
    return VarCompareValue(a, b) == vrEqual;
}

// A less-than for sorting: type codes decide first, values only within one type. Two missing
// values of one type are equal, so neither comes first.
bool CompareVariants(const QVariant &a, const QVariant &b)
{
    const int ta = VarType(a), tb = VarType(b);
    if (ta != tb)
        return ta < tb;
    if (VarIsMissing(a))
        return false;
    return VarCompareValue(a, b) == vrLessThan;
}

QString SQLDateLiteral(double dateTime)
{
    // The two masks must name the same parts in the same order; "nn" is the minutes, as "MI" is in
    // SQL.
    return QStringLiteral("TO_DATE('%1','DD.MM.YYYY HH24:MI:SS')")
        .arg(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), dateTime));
}

QString GetListItem(const TStringList *list, int index)
{
    if (!list || index < 0 || index >= list->Count())
        return QString();
    return list->Strings(index);
}

} // namespace kv
