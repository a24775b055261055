#pragma once
// Numbers and dates as text, by Russian rules whatever the machine's locale (stored texts expect
// them). No C-library locale calls.
//  - Decimal separator: one process-wide value, "," by default; code may change it for a while
//    (TDecimalSeparatorScope). Readers accept both "," and ".".
//  - TDateTime: days since 30.12.1899 plus the fraction of the day (45000.75 = 15.03.2023 18:00).
//  - Short date "dd.mm.yyyy", long time "h:nn:ss", short time "h:nn".
#include "platform/core/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

namespace kv {

// ---- decimal separator --------------------------------------------------------------------
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);

// Sets the separator for a scope and restores the previous one.
class TDecimalSeparatorScope {
public:
    explicit TDecimalSeparatorScope(QChar separator) : m_old(DecimalSeparator()) { SetDecimalSeparator(separator); }
    ~TDecimalSeparatorScope() { SetDecimalSeparator(m_old); }
    TDecimalSeparatorScope(const TDecimalSeparatorScope &) = delete;
    TDecimalSeparatorScope &operator=(const TDecimalSeparatorScope &) = delete;

private:
    QChar m_old;
};

// ---- integers -----------------------------------------------------------------------------
QString IntToStr(qint64 value);
QString IntToHex(qint64 value, int digits);
// Strict: optional leading blanks and sign, decimal digits, or "$"/"0x" hexadecimal; 32-bit range.
// EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString &text);
qint64 StrToInt64(const QString &text);
int StrToIntDef(const QString &text, int def);
bool TryStrToInt(const QString &text, int &value);
bool TryStrToInt64(const QString &text, qint64 &value);

// ---- floats -------------------------------------------------------------------------------
// General format: up to 15 significant digits, fixed notation unless the value needs more than 15
// integer digits or is below 0.0001 ("1E-5", "1,5E20"); the current decimal separator.
QString FloatToStr(double value);
QString FloatToStr(double value, QChar separator);
// Accepts "," and "." as the decimal separator, an optional sign and exponent, surrounding blanks.
// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString &text);
double StrToFloatDef(const QString &text, double def);
bool TryStrToFloat(const QString &text, double &value);

// ---- text ---------------------------------------------------------------------------------
// The class library's Format: "%" ["-"] [width] ["." precision] type, types d u x s f n g e and "%%".
// Floats use the current decimal separator (f and n: two decimals unless given; n groups thousands
// with a no-break space). An argument of the wrong kind raises EConvertError
// "Format '%s' invalid or incompatible with argument".
QString Format(const QString &format, const QVariantList &args);
// Locale-aware (Cyrillic) case handling and ordering by collation ("a" < "B" < "Ё" < "ж");
// texts that collate alike are ordered by their characters, so only equal texts compare 0.
QString AnsiUpperCase(const QString &s);
QString AnsiLowerCase(const QString &s);
bool AnsiSameText(const QString &a, const QString &b);
int AnsiCompareText(const QString &a, const QString &b); // without regard to case
int AnsiCompareStr(const QString &a, const QString &b);  // with regard to case (lower case first)

// ---- dates --------------------------------------------------------------------------------
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day); // EConvertError on an invalid date
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime &value);
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec);
int DaysInMonth(int year, int month);

TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime DateOf(TDateTime value); // midnight of the day
TDateTime TimeOf(TDateTime value);

// Local wall-clock conversions (no time zone in a TDateTime).
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate &value);

// Class-library patterns, letters in either case: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (a
// m right after an hour means minutes), yy yyyy, h hh, n nn, s ss, z zzz, c (date and time when
// not midnight), t tt, "/" date separator, ":" time separator, '...' and "..." literal.
QString FormatDateTime(const QString &format, TDateTime value);
QString DateTimeToStr(TDateTime value); // "dd.mm.yyyy h:nn:ss"; date only at midnight
QString DateToStr(TDateTime value);     // "dd.mm.yyyy"
QString TimeToStr(TDateTime value);     // "h:nn:ss"
// "d.m.yyyy" (two-digit years windowed to the current century +-50, year optional); times
// "h:n[:s[.z]]". EConvertError "'%s' is not a valid date" / time / date and time.
TDateTime StrToDate(const QString &text);
TDateTime StrToTime(const QString &text);
TDateTime StrToDateTime(const QString &text);
bool TryStrToDate(const QString &text, TDateTime &value);
bool TryStrToTime(const QString &text, TDateTime &value);
bool TryStrToDateTime(const QString &text, TDateTime &value);

// Adds calendar months; a day past the end of the new month becomes its last day. Time kept.
TDateTime IncMonth(TDateTime value, int months = 1);

// Russian month and day names (index 1..12, 1..7 with Sunday first), nominative.
QString LongMonthName(int month);
QString ShortMonthName(int month);
QString LongDayName(int day);
QString ShortDayName(int day);
QStringList LongMonthNames();

} // namespace kv
