#include "platform/core/Variants.h"

#include <QDateTime>
#include <cmath>

namespace kv {

int VarType(const QVariant &v)
{
    if (!v.isValid())
        return varEmpty;
    // Must come after the isValid() test, because isNull() is also true for an invalid QVariant
    // and Empty would otherwise be reported as Null.
    if (v.isNull())
        return varNull;
    switch (v.metaType().id()) {
    case QMetaType::Int: return varInteger;
    case QMetaType::Short: return varSmallint;
    case QMetaType::SChar:
    case QMetaType::Char: return varShortInt;
    case QMetaType::UChar: return varByte;
    case QMetaType::UShort: return varWord;
    case QMetaType::UInt: return varLongWord;
    case QMetaType::Long:
    case QMetaType::LongLong: return varInt64;
    case QMetaType::ULong:
    case QMetaType::ULongLong: return varInt64;
    case QMetaType::Float: return varSingle;
    case QMetaType::Double: return varDouble;
    case QMetaType::Bool: return varBoolean;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: return varDate;
    case QMetaType::QString:
    case QMetaType::QChar: return varString;
    // Array codes are sums of flag and element type: bytes give 0x2000 | 0x11 = 0x2011.
    // VarCompareValue relies on this when it tests for codes >= varArray.
    case QMetaType::QByteArray: return varArray | varByte;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return varArray | varVariant;
    default: break;
    }
    // Enumerations have type ids of their own, so they fall through the switch and are recognised
    // by their flag.
    if (v.metaType().flags().testFlag(QMetaType::IsEnumeration))
        return varInteger;
    return varUnknown;
}

bool VarIsNumeric(const QVariant &v)
{
    switch (VarType(v)) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
    }
}

bool VarIsStr(const QVariant &v) { return VarType(v) == varString; }

namespace {
// Counts Booleans as integral; callers that need plain integers exclude varBoolean themselves.
bool IsIntegral(int t)
{
    return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord || t == varLongWord ||
           t == varInt64 || t == varBoolean;
}
bool IsFloat(int t) { return t == varSingle || t == varDouble || t == varCurrency; }

[[noreturn]] void CastError(const char *from, const char *to)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(from), QLatin1String(to)));
}

double ToDouble(const QVariant &v)
{
    const int t = VarType(v);
    // Empty converts to 0, but Null matches none of the branches and reaches the CastError at the
    // end, so callers deal with Null beforehand.
    if (t == varEmpty)
        return 0;
    // True is -1, so VarAsInt64 of a true Boolean gives -1 and true compares equal to the integer
    // -1.
    if (t == varBoolean)
        return v.toBool() ? -1 : 0;
    if (t == varDate)
        return VarAsDateTime(v);
    if (t == varString) {
        double d;
        if (!TryStrToFloat(v.toString(), d))
            CastError("String", "Double");
        return d;
    }
    if (IsIntegral(t) || IsFloat(t))
        return v.toDouble();
    CastError("Unknown", "Double");
}

template <class T> TVariantRelationship Rel(const T &a, const T &b)
{
    if (a == b)
        return vrEqual;
    return a < b ? vrLessThan : vrGreaterThan;
}
} // namespace

TVariantRelationship VarCompareValue(const QVariant &a, const QVariant &b)
{
    const int ta = VarType(a), tb = VarType(b);
    if (ta == varNull || tb == varNull) {
        if (ta == tb)
            return vrEqual;
        return ta == varNull ? vrLessThan : vrGreaterThan;
    }
    if (ta == varEmpty && tb == varEmpty)
        return vrEqual;
    // VarToStr turns Empty into an empty text, so an Unassigned value equals "" and sorts before
    // other texts.
    if ((ta == varString || ta == varEmpty) && (tb == varString || tb == varEmpty)) {
        const int c = AnsiCompareStr(VarToStr(a), VarToStr(b));
        return c == 0 ? vrEqual : (c < 0 ? vrLessThan : vrGreaterThan);
    }
    if (ta == varDate || tb == varDate) {
        const double x = ta == varEmpty ? 0 : VarAsDateTime(a);
        const double y = tb == varEmpty ? 0 : VarAsDateTime(b);
        return Rel(x, y);
    }
    // Compared as 64-bit integers because a double is exact only up to 2^53: 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (IsIntegral(ta) && IsIntegral(tb) && ta != varBoolean && tb != varBoolean)
        return Rel(a.toLongLong(), b.toLongLong());
    // With true as -1 and false as 0, true sorts before false.
    if (ta == varBoolean && tb == varBoolean)
        return Rel(a.toBool() ? -1 : 0, b.toBool() ? -1 : 0);
    // Arrays and unknown types have no order, so the answer is equal or not equal; VarCompare
    // turns the latter into 1 whichever operand comes first.
    if ((ta == varUnknown || ta >= varArray) || (tb == varUnknown || tb >= varArray))
        return a == b ? vrEqual : vrNotEqual;
    // What remains is mixed types: "10" against 9 becomes 10.0 against 9.0 and gives
    // vrGreaterThan, where a text comparison would say less.
    return Rel(ToDouble(a), ToDouble(b));
}

bool VarSameValue(const QVariant &a, const QVariant &b) { return VarCompareValue(a, b) == vrEqual; }

int VarCompare(const QVariant &a, const QVariant &b)
{
    switch (VarCompareValue(a, b)) {
    case vrEqual: return 0;
    case vrLessThan: return -1;
    default: return 1;
    }
}

QString VarToStr(const QVariant &v)
{
    switch (VarType(v)) {
    case varEmpty:
    case varNull: return QString();
    case varBoolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case varSingle:
    case varDouble:
    case varCurrency: return FloatToStr(v.toDouble());
    case varDate: return DateTimeToStr(VarAsDateTime(v));
    default: break;
    }
    if (v.metaType().flags().testFlag(QMetaType::IsEnumeration))
        return QString::number(v.toLongLong());
    return v.toString();
}

QString VarToStrDef(const QVariant &v, const QString &def) { return VarIsMissing(v) ? def : VarToStr(v); }

double VarAsFloat(const QVariant &v, double def) { return VarIsMissing(v) ? def : ToDouble(v); }

qint64 VarAsInt64(const QVariant &v, qint64 def)
{
    if (VarIsMissing(v))
        return def;
    const int t = VarType(v);
    if (t == varString) {
        qint64 i;
        // Tried before the float so that long digit strings keep their full 64-bit precision.
        // "2.5" fails here and goes through double to 2, "3.5" to 4, in the default rounding mode.
        if (TryStrToInt64(v.toString(), i))
            return i;
        double d;
        if (!TryStrToFloat(v.toString(), d))
            CastError("String", "Integer");
        return qint64(std::nearbyint(d));
    }
    if (IsIntegral(t) && t != varBoolean)
        return v.toLongLong();
    return qint64(std::nearbyint(ToDouble(v)));
}

int VarAsInt(const QVariant &v, int def) { return int(VarAsInt64(v, def)); }

bool VarAsBool(const QVariant &v, bool def)
{
    if (VarIsMissing(v))
        return def;
    if (VarType(v) == varBoolean)
        return v.toBool();
    if (VarType(v) == varString) {
        const QString s = v.toString();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return ToDouble(v) != 0;
}

TDateTime VarAsDateTime(const QVariant &v, TDateTime def)
{
    if (VarIsMissing(v))
        return def;
    switch (v.metaType().id()) {
    case QMetaType::QDate: return QDateToDateTime(v.toDate());
    case QMetaType::QDateTime: return QDateTimeToDateTime(v.toDateTime());
    // A time is the fraction of a day: 18:00 is 64800000 ms, which gives 0.75.
    case QMetaType::QTime: return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    case QMetaType::QString: return StrToDateTime(v.toString());
    default: return ToDouble(v);
    }
}

QVariant VarFromDateTime(TDateTime value) { return QVariant(DateTimeToQDateTime(value)); }

} // namespace kv
