#pragma once
// Small value helpers of the general library: value conditions of run conditions and grid rules,
// SQL literals, rounding, variant conversions and orderings, and a few text helpers.
#include <QString>
#include <QVariant>

namespace kv {

class TStringList;
class TDataSet;

enum TValueConditionType {
    vctNone, vctEqually, vctNotEqually, vctIsNull, vctIsNotNull, vctMore, vctLess, vctMoreOrEqually,
    vctLessOrEqually, vctContains, vctNotContains, vctSelValue, vctLike
};

// The elements of a collection a script gives back: a list as it is; a JSON array (SQLite's json_group_array)
// or an array literal (PostgreSQL's array_agg) read element by element; any other value is one element.
QVariantList CollectionElements(const QVariant &value);

// Null or unassigned; an empty string is a value.
bool VarIsNullOrEmpty(const QVariant &value);

// The test of a value against a condition; a missing value passes only vctIsNull. Comparisons are
// the variants' own (mixed types converted; a text that is no number raises EConvertError).
bool CheckValueCondition(const QVariant &value, int condition, const QVariant &compareValue,
                         const QVariant &selectedValue);

// floor(value * 10^digits + 0.5001) / 10^digits: halves and anything within 0.0001 below them round
// up, negative halves toward zero: RoundTo(2.675, 2) = 2.68, RoundTo(1.49995, 0) = 2,
// RoundTo(-1.5, 0) = -1. Negative digits round to tens, hundreds, ...
double RoundTo(double value, int digits);

double VarToFloatDef(const QVariant &value); // 0 when null or unassigned
int VarToIntDef(const QVariant &value);      // 0 when null or unassigned
// False for different variant types; true when both are null or both unassigned; else a = b.
bool VariantsEqual(const QVariant &a, const QVariant &b);
// The "less than" of a sort: by type code across types; a missing a is never less.
bool CompareVariants(const QVariant &a, const QVariant &b);

// TO_DATE('dd.mm.yyyy hh:nn:ss','DD.MM.YYYY HH24:MI:SS') of a date-time (days since 30.12.1899).
QString SQLDateLiteral(double dateTime);
// A quoted SQL literal: U+0001 becomes "*", U+0002 "?", quotes doubled.
QString SQLQuote(const QString &text);

QString JoinWithSeparator(const QString &left, const QString &right, const QString &separator);
// Every occurrence of from (case kept) becomes to, in place; an empty from changes nothing.
void ReplaceAll(QString &text, const QString &from, const QString &to);
bool SameTextIC(const QString &a, const QString &b);
QString IfEmpty(const QString &text, const QString &def);
QString GetListItem(const TStringList *list, int index);
QString DoubleQuoted(const QString &text);
// Posts a data set in edit or insert state and answers true; false for any other state or none.
bool PostIfEditing(TDataSet *dataSet);

} // namespace kv
