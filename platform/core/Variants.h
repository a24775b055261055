#pragma once
// Variants are QVariants, with one convention that keeps the class library's two "missing" values
// apart:
//   Unassigned (Empty) = an invalid QVariant()            -> VarIsEmpty
//   Null               = a valid QVariant whose isNull()  -> VarIsNull
//                        (Null() is QVariant::fromValue(nullptr); typed nulls from the database
//                        count as Null too)
// An empty string is a value, not missing. "Clear" gives Null; a fresh value is Unassigned.
// Type codes are the platform's numbering (varEmpty 0, varNull 1, ..., varString 0x100), so that
// ordering across types sorts as it did.
#include "platform/core/SysUtils.h"

#include <QVariant>

namespace kv {

enum TVarType {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varString = 0x0100,
    varArray = 0x2000,
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

inline QVariant Unassigned() { return QVariant(); }
inline QVariant Null() { return QVariant::fromValue(nullptr); }

inline bool VarIsEmpty(const QVariant &v) { return !v.isValid(); }
inline bool VarIsNull(const QVariant &v) { return v.isValid() && v.isNull(); }
// Null or unassigned.
inline bool VarIsMissing(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Platform type code: QString varString, int varInteger, double varDouble, bool varBoolean,
// QDate/QDateTime/QTime varDate, qlonglong varInt64, QByteArray varArray|varByte, lists varArray|varVariant.
int VarType(const QVariant &v);
bool VarIsNumeric(const QVariant &v); // integers, floats, currency, Booleans excluded
bool VarIsStr(const QVariant &v);

// Comparison as the class library's variants do it: values of one type natively (strings by
// AnsiCompareStr), mixed types converted (string <-> number through StrToFloat, dates as
// TDateTime); Null equals Null and is less than anything else; Unassigned compares as 0 / "".
// A string that cannot be converted raises EConvertError.
TVariantRelationship VarCompareValue(const QVariant &a, const QVariant &b);
bool VarSameValue(const QVariant &a, const QVariant &b);
int VarCompare(const QVariant &a, const QVariant &b); // -1, 0, 1 (not equal counts as 1)

// Null or unassigned -> ""; Booleans "True"/"False"; floats by FloatToStr; dates by DateTimeToStr.
QString VarToStr(const QVariant &v);
QString VarToStrDef(const QVariant &v, const QString &def);
// Missing -> def; otherwise converted (strings through StrToFloat/StrToInt, EConvertError when not
// a number; floats to integers rounded half to even).
double VarAsFloat(const QVariant &v, double def = 0);
int VarAsInt(const QVariant &v, int def = 0);
qint64 VarAsInt64(const QVariant &v, qint64 def = 0);
bool VarAsBool(const QVariant &v, bool def = false);
// Dates: QDate/QDateTime as TDateTime, numbers as they are, strings by StrToDateTime.
TDateTime VarAsDateTime(const QVariant &v, TDateTime def = 0);
QVariant VarFromDateTime(TDateTime value); // a QDateTime variant

} // namespace kv
