/*
 * Converts numbers, dates and times to text and back, fills printf-like format strings and
 * compares texts by collation. A date-time is a double: the whole part counts days from 30
 * December 1899, the fraction is the time of day. Decoding to calendar fields goes through Split,
 * which rounds to milliseconds, and FormatDateTime builds its output from those fields. Parsing
 * comes in Try functions that return false and in wrappers that raise EConvertError or return a
 * default. The decimal separator is the one changeable setting shared by all threads; it affects
 * number output, while parsing takes a comma or a dot.
 */
#include "platform/core/SysUtils.h"

#include <QCollator>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <limits>

namespace kv {

namespace {
// Atomic, so that one thread may change the separator while others format numbers.
std::atomic<char16_t> g_decimalSeparator{u','};

// Day 0 of the date-time values: 31 December 1899 is 1, 1 January 1900 is 2, and earlier dates are
// negative.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// The names are in the nominative case, and the format "d mmmm yyyy" inserts them unchanged.
const char16_t *const kLongMonths[12] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
                                          u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
const char16_t *const kShortMonths[12] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                           u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
// Starts with Sunday, to match the day numbers 1 to 7 used by LongDayName and ShortDayName.
const char16_t *const kLongDays[7] = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                                       u"четверг", u"пятница", u"суббота"};
const char16_t *const kShortDays[7] = {u"Вс", u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб"};

[[noreturn]] void IntError(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
} // namespace

QChar DecimalSeparator() { return QChar(g_decimalSeparator.load()); }
void SetDecimalSeparator(QChar separator) { g_decimalSeparator.store(separator.unicode()); }

// ---- integers -----------------------------------------------------------------------------

QString IntToStr(qint64 value) { return QString::number(value); }

// Digits is a minimum width: 255 with 4 digits gives 00FF. A negative value shows its full 64-bit
// pattern, so -1 gives sixteen F.
QString IntToHex(qint64 value, int digits)
{
    return QString::number(quint64(value), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Accepts leading spaces, one sign, and a `$` or `0x` prefix for hexadecimal; anything after the
// digits, even a space, makes it fail. The value is written only on success.
bool TryStrToInt64(const QString &text, qint64 &value)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "$", is not a number.
    if (i >= n)
        return false;
    quint64 acc = 0;
    for (; i < n; ++i) {
        const QChar ch = text.at(i);
        int d;
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            d = ch.unicode() - '0';
        else if (base == 16 && ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
            d = ch.unicode() - 'a' + 10;
        else if (base == 16 && ch >= QLatin1Char('A') && ch <= QLatin1Char('F'))
            d = ch.unicode() - 'A' + 10;
        else
            return false;
        // Tests for overflow before multiplying. With acc = 1844674407370955161 in base 10 a next
        // digit 5 still fits into 64 bits, while 6 makes the right side one smaller and is
        // refused.
        if (acc > (std::numeric_limits<quint64>::max() - quint64(d)) / quint64(base))
            return false;
        acc = acc * quint64(base) + quint64(d);
    }
    if (base == 16) {
        // Hex literals are bit patterns: $FFFFFFFF is -1 as a 32-bit value, read by StrToInt.
        value = negative ? -qint64(acc) : qint64(acc);
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive: 9223372036854775808 is
        // accepted only with a minus.
        if (acc > quint64(std::numeric_limits<qint64>::max()) + 1)
            return false;
        // Negates while still unsigned, because the smallest value has no positive counterpart in
        // qint64.
        value = qint64(0 - acc);
    } else {
        if (acc > quint64(std::numeric_limits<qint64>::max()))
            return false;
        value = qint64(acc);
    }
    return true;
}

bool TryStrToInt(const QString &text, int &value)
{
    qint64 v;
    if (!TryStrToInt64(text, v))
        return false;
    const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    // Hex text up to 32 bits wide is taken as a bit pattern, so $80000000 gives -2147483648.
    // Larger or negative hex values go through the normal range check below.
    if (hex && v >= 0 && v <= qint64(0xFFFFFFFFu)) {
        value = int(quint32(v));
        return true;
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString &text)
{
    int v;
    if (!TryStrToInt(text, v))
        IntError(text);
    return v;
}

qint64 StrToInt64(const QString &text)
{
    qint64 v;
    if (!TryStrToInt64(text, v))
        IntError(text);
    return v;
}

// The default covers malformed text and numbers outside the int range alike.
int StrToIntDef(const QString &text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

// ---- floats -------------------------------------------------------------------------------

QString FloatToStr(double value) { return FloatToStr(value, DecimalSeparator()); }

QString FloatToStr(double value, QChar separator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Zero is handled apart, which also prints negative zero without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits: "d.dddddddddddddde+XX"
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    // Takes the digits and the exponent apart to place the separator itself: 1234.5 gives the
    // digits 12345, once the zeros are cut, and exponent 3.
    const int ePos = int(sci.indexOf(QLatin1Char('e')));
    QString digits = sci.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString out;
    if (value < 0)
        out += QLatin1Char('-');
    // Fixed notation covers exponents -4 to 14: 0.0001 is written out, 0.00001 becomes 1E-5 and
    // 1e15 becomes 1E15.
    if (exponent >= 15 || exponent < -4) {
        out += digits.at(0);
        if (digits.size() > 1)
            out += separator + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
        return out;
    }
    if (exponent >= 0) {
        const int intDigits = exponent + 1;
        // Zeros cut off above are restored when they belong to the integer part: 1200 has the
        // digits 12 and exponent 3, so two zeros are added.
        if (digits.size() <= intDigits) {
            out += digits + QString(intDigits - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(intDigits) + separator + digits.mid(intDigits);
        }
    } else {
        // The exponent gives the zeros after the separator: 0.05 has exponent -2, hence one zero
        // before the 5.
        out += QLatin1Char('0') + QString(separator) + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

bool TryStrToFloat(const QString &text, double &value)
{
    // Allows "1.", ".5" and an exponent, but no grouping blanks. INF and NAN, which FloatToStr can
    // produce, do not read back.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    QString c = t;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString &text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(const QString &text, double def)
{
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

// ---- dates --------------------------------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, TDateTime &value)
{
    // Only real calendar dates in the years 1 to 9999 pass; value stays untouched otherwise.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    value = double(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // Gives a fraction of a day: 12:00 is 43200000 ms out of 86400000, or 0.5. The hour 24 is
    // refused, so the result stays below 1.
    return double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(kMsPerDay);
}

namespace {
// Splits into the day number and the milliseconds of the day (the time of a negative value
// counts from its day's midnight, as the class library does).
void Split(TDateTime value, qint64 &days, qint64 &ms)
{
    double whole = std::trunc(value);
    // The fraction loses its sign, so -1.25 is 06:00 on day -1, which is 29 December 1899.
    double frac = std::fabs(value - whole);
    ms = qint64(std::llround(frac * double(kMsPerDay)));
    // Rounding can reach a full day, which is no valid time: 0.9999999999 rounds to 86400000 ms
    // and becomes day 1 at 00:00.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    days = qint64(whole);
}
} // namespace

// Uses the same rounded split as DecodeTime, so the two always describe the same moment.
void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    qint64 days, ms;
    Split(value, days, ms);
    const QDate d = kEpoch.addDays(days);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec)
{
    qint64 days, ms;
    Split(value, days, ms);
    // Peels off units from the smallest up: 45296789 ms leaves 789 ms, then 56 s, then 34 min and
    // 12 h.
    msec = int(ms % 1000);
    ms /= 1000;
    sec = int(ms % 60);
    ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

// An invalid month yields 0, as QDate is then invalid.
int DaysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

TDateTime QDateToDateTime(const QDate &value) { return double(kEpoch.daysTo(value)); }

QDate DateTimeToQDate(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return kEpoch.addDays(days);
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    const TDateTime d = QDateToDateTime(value.date());
    const TDateTime t = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before day 0 the time is subtracted, because Split reads the fraction without its sign:
    // 06:00 on day -1 must be stored as -1.25, as -0.75 would read as day 0 at 18:00.
    return d >= 0 ? d + t : d - t;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Date and time come from one reading of the clock, so they cannot fall on two sides of midnight.
TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return QDateToDateTime(QDate::currentDate()); }
TDateTime Time() { return double(QTime::currentTime().msecsSinceStartOfDay()) / double(kMsPerDay); }
// DateOf and TimeOf cut the raw value without rounding to milliseconds. For -1.25 they give -1 and
// 0.25.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// The four name functions count from 1 and return an empty text for a number out of range.
QString LongMonthName(int month) { return month >= 1 && month <= 12 ? QString::fromUtf16(kLongMonths[month - 1]) : QString(); }
QString ShortMonthName(int month) { return month >= 1 && month <= 12 ? QString::fromUtf16(kShortMonths[month - 1]) : QString(); }
QString LongDayName(int day) { return day >= 1 && day <= 7 ? QString::fromUtf16(kLongDays[day - 1]) : QString(); }
QString ShortDayName(int day) { return day >= 1 && day <= 7 ? QString::fromUtf16(kShortDays[day - 1]) : QString(); }

QStringList LongMonthNames()
{
    QStringList out;
    for (int m = 1; m <= 12; ++m)
        out << LongMonthName(m);
    return out;
}

namespace {
QString Pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

void AppendFormat(QString &out, const QString &format, TDateTime value, int depth);

// Judges by the rounded milliseconds, so a remainder of less than half a millisecond still counts
// as midnight.
bool IsMidnight(TDateTime value)
{
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    return h == 0 && n == 0 && s == 0 && z == 0;
}

// Walks the format and treats each run of one letter, in either case, as a field whose length
// picks the form. Composite fields call it again with a fixed format and append to the same
// output.
void AppendFormat(QString &out, const QString &format, TDateTime value, int depth)
{
    // Bounds the recursion; the fixed formats used below contain no composite fields themselves,
    // so they need one level.
    if (depth > 2)
        return;
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    const QDate qd = DateTimeToQDate(value);
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and the addition makes it
    // 1, Monday 2.
    const int dow = qd.isValid() ? (qd.dayOfWeek() % 7) + 1 : 1; // Sunday = 1
    // Lets "m" mean minutes after an hour field. Literal characters between them leave it set, so
    // it survives the colon in "h:mm".
    bool lastWasHour = false;
    const int n = int(format.size());
    int i = 0;
    // Measures the run at the current position without moving; each caller advances i itself.
    auto countOf = [&](QChar lower) {
        int c = 0;
        while (i + c < n && format.at(i + c).toLower() == lower)
            ++c;
        return c;
    };
    while (i < n) {
        const QChar ch = format.at(i);
        const QChar lc = ch.toLower();
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // The text between the quotes is copied as it is, without the quotes. If the closing
            // one is missing, the rest of the format is literal.
            const int end = int(format.indexOf(ch, i + 1));
            const int stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const int c = countOf(lc);
            i += c;
            // One or two letters give the day number, three or four the weekday name, five the
            // short date and more the long one.
            if (c == 1)
                out += QString::number(day);
            else if (c == 2)
                out += Pad(day, 2);
            else if (c == 3)
                out += ShortDayName(dow);
            else if (c == 4)
                out += LongDayName(dow);
            else if (c == 5)
                AppendFormat(out, QStringLiteral("dd/mm/yyyy"), value, depth + 1);
            else
                AppendFormat(out, QStringLiteral("d mmmm yyyy"), value, depth + 1);
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('m')) {
            const int c = countOf(lc);
            i += c;
            // Only one or two letters can be minutes: "h:mm" at 9:05 gives 9:05, while "mmm" is a
            // month name even after an hour.
            if (lastWasHour && c <= 2) {
                out += c == 1 ? QString::number(min) : Pad(min, 2);
            } else if (c == 1) {
                out += QString::number(month);
            } else if (c == 2) {
                out += Pad(month, 2);
            } else if (c == 3) {
                out += ShortMonthName(month);
            } else {
                out += LongMonthName(month);
            }
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const int c = countOf(lc);
            i += c;
            // Up to two letters give the last two digits, 2005 as 05; more give at least four
            // digits.
            out += c <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('h')) {
            const int c = countOf(lc);
            i += c;
            out += c == 1 ? QString::number(hour) : Pad(hour, 2);
            lastWasHour = true;
            continue;
        }
        if (lc == QLatin1Char('n')) {
            const int c = countOf(lc);
            i += c;
            out += c == 1 ? QString::number(min) : Pad(min, 2);
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('s')) {
            const int c = countOf(lc);
            i += c;
            out += c == 1 ? QString::number(sec) : Pad(sec, 2);
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('z')) {
            const int c = countOf(lc);
            i += c;
            // One or two letters print the number unpadded; three or more pad it, so 7 ms becomes
            // 007.
            out += c < 3 ? QString::number(msec) : Pad(msec, 3);
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('c')) {
            ++i;
            AppendFormat(out, QStringLiteral("dd/mm/yyyy"), value, depth + 1);
            // The time is left out at midnight, so a pure date prints as a date alone.
            if (!IsMidnight(value)) {
                out += QLatin1Char(' ');
                AppendFormat(out, QStringLiteral("h:nn:ss"), value, depth + 1);
            }
            continue;
        }
        if (lc == QLatin1Char('t')) {
            const int c = countOf(lc);
            i += c;
            AppendFormat(out, c == 1 ? QStringLiteral("h:nn") : QStringLiteral("h:nn:ss"), value, depth + 1);
            continue;
        }
        if (ch == QLatin1Char('/')) {
            // The slash stands for the date separator, here a dot: "dd/mm/yyyy" yields 05.03.2024.
            // A literal slash has to be quoted.
            out += QLatin1Char('.');
            ++i;
            continue;
        }
        out += ch;
        ++i;
    }
}
} // namespace

QString FormatDateTime(const QString &format, TDateTime value)
{
    QString out;
    // An empty format means "c", the date followed by the time unless it is midnight.
    AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, value, 0);
    return out;
}

QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }
QString DateToStr(TDateTime value) { return FormatDateTime(QStringLiteral("dd.mm.yyyy"), value); }
QString TimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("h:nn:ss"), value); }

namespace {
// Reads day.month with an optional year; without one the current year is used.
bool ScanDate(const QString &text, TDateTime &value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})(?:\\.(\\d{1,4}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    int year = QDate::currentDate().year();
    if (m.lastCapturedIndex() >= 3 && !m.captured(3).isEmpty()) {
        year = m.captured(3).toInt();
        // Judged by the digits typed, not by the value: "0099" means the year 99, while "99" gets
        // a century.
        if (m.captured(3).size() <= 2) {
            // Two-digit years fall within 50 years of the current one.
            const int current = QDate::currentDate().year();
            // The year is first put into the current century and then moved by 100 if too far off.
            // In 2024, "74" stays 2074 and "75" becomes 2075, then 1975; in 2060, "05" becomes
            // 2005, then 2105.
            int century = current - current % 100;
            year += century;
            if (year > current + 50)
                year -= 100;
            else if (year <= current - 50)
                year += 100;
        }
    }
    // Impossible dates such as 31.02 match the pattern and are refused here.
    return TryEncodeDate(year, month, day, value);
}

bool ScanTime(const QString &text, TDateTime &value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int h = m.captured(1).toInt(), n = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // The digits are a decimal fraction, so they are padded on the right: ".5" means 500 ms, not
    // 5.
    const int z = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    // Checked before EncodeTime, which would raise instead of returning false.
    if (h > 23 || n > 59 || s > 59)
        return false;
    value = EncodeTime(h, n, s, z);
    return true;
}
} // namespace

bool TryStrToDate(const QString &text, TDateTime &value) { return ScanDate(text.trimmed(), value); }
bool TryStrToTime(const QString &text, TDateTime &value) { return ScanTime(text.trimmed(), value); }

bool TryStrToDateTime(const QString &text, TDateTime &value)
{
    const QString t = text.trimmed();
    const int space = int(t.indexOf(QLatin1Char(' ')));
    // A single word may be a date or a time; a time alone falls on day 0.
    if (space < 0) {
        if (ScanDate(t, value))
            return true;
        return ScanTime(t, value);
    }
    TDateTime d, tm;
    if (!ScanDate(t.left(space), d) || !ScanTime(t.mid(space + 1).trimmed(), tm))
        return false;
    // Same sign rule as in QDateTimeToDateTime: before day 0 the time is subtracted.
    value = d >= 0 ? d + tm : d - tm;
    return true;
}

TDateTime StrToDate(const QString &text)
{
    TDateTime v;
    if (!TryStrToDate(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

TDateTime StrToTime(const QString &text)
{
    TDateTime v;
    if (!TryStrToTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

TDateTime StrToDateTime(const QString &text)
{
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

// Counts in months since year 0: January 2024 plus 1 is 2024 * 12 + 0 + 1 = 24289, which divides
// back into year 2024 and month 2. The time of day is kept; a result outside the years 1 to 9999
// raises EConvertError from EncodeDate.
TDateTime IncMonth(TDateTime value, int months)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    // The day is cut to the length of the new month: 31.01.2024 plus one month gives 29.02.2024.
    // Without it EncodeDate would raise.
    d = std::min(d, DaysInMonth(y, m));
    const TDateTime date = EncodeDate(y, m, d);
    const TDateTime time = TimeOf(value);
    return date >= 0 ? date + time : date - time;
}

} // namespace kv

namespace kv {

namespace {
[[noreturn]] void FormatError(const QString &format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Enumerations count as integers, while bool does not and makes Format raise.
bool IsIntArg(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return v.metaType().flags().testFlag(QMetaType::IsEnumeration);
    }
}

// Integers are welcome where a float is expected, but not the other way round.
bool IsFloatArg(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float || IsIntArg(v);
}

QString Fixed(double value, int decimals, bool group)
{
    QString s = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = s, frac;
    const int dot = int(s.indexOf(QLatin1Char('.')));
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    // Inserts no-break spaces from the right, so earlier positions stay valid: 1234567 is split at
    // 4 and then at 1 into 1, 234 and 567.
    if (group)
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QChar(0x00A0));
    QString out = intPart;
    if (!frac.isEmpty())
        out += DecimalSeparator() + frac;
    // The minus is dropped when rounding left only zeros: -0.001 with two decimals gives 0,00 with
    // the default separator.
    const bool negative = value < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + out : out;
}

QString Scientific(double value, int precision)
{
    // d.ddd...E+ddd with `precision` significant digits.
    QString s = QString::number(value, 'e', qBound(1, precision, 18) - 1);
    const int e = int(s.indexOf(QLatin1Char('e')));
    QString mant = s.left(e);
    mant.replace(QLatin1Char('.'), DecimalSeparator());
    // The exponent is rewritten with a sign and at least three digits: 1234 with precision 4 gives
    // 1,234E+003 with a comma as separator.
    const int exponent = s.mid(e + 1).toInt();
    return mant + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
}
} // namespace

// Each field reads as percent sign, optional minus, width, dot with precision, and a type letter
// in either case. Arguments are used strictly in order; a missing or mismatched one raises
// EConvertError, surplus ones are ignored.
QString Format(const QString &format, const QVariantList &args)
{
    QString out;
    int argIndex = 0;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = format.at(i);
        if (ch != QLatin1Char('%')) {
            out += ch;
            continue;
        }
        ++i;
        if (i >= n)
            FormatError(format);
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        bool left = false;
        if (format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        // A precision of -1 means none was given, which differs from 0: each type then applies its
        // own default.
        int width = 0, precision = -1;
        while (i < n && format.at(i).isDigit())
            width = width * 10 + format.at(i++).digitValue();
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = 0;
            while (i < n && format.at(i).isDigit())
                precision = precision * 10 + format.at(i++).digitValue();
        }
        if (i >= n || argIndex >= args.size())
            FormatError(format);
        const QChar type = format.at(i).toLower();
        const QVariant &arg = args.at(argIndex++);
        QString piece;
        if (type == QLatin1Char('d') || type == QLatin1Char('u')) {
            if (!IsIntArg(arg))
                FormatError(format);
            const qint64 v = arg.toLongLong();
            // The sign is added after the padding, so precision counts digits only: -5 with "%.3d"
            // gives -005.
            piece = QString::number(v < 0 ? -v : v);
            if (precision > 0)
                piece = piece.rightJustified(precision, QLatin1Char('0'));
            if (v < 0)
                piece.prepend(QLatin1Char('-'));
        } else if (type == QLatin1Char('x')) {
            if (!IsIntArg(arg))
                FormatError(format);
            // Limits arguments of up to 4 bytes to 32 bits, since widening fills the upper half
            // with the sign: an int of -1 gives eight F, a 64-bit one sixteen.
            piece = QString::number(quint64(arg.toLongLong()) & (arg.metaType().sizeOf() <= 4 ? 0xFFFFFFFFull : ~0ull), 16).toUpper();
            if (precision > 0)
                piece = piece.rightJustified(precision, QLatin1Char('0'));
        } else if (type == QLatin1Char('s')) {
            if (arg.metaType().id() != QMetaType::QString && arg.metaType().id() != QMetaType::QChar)
                FormatError(format);
            piece = arg.toString();
            // For texts precision is a maximum length, so "%.3s" cuts abcdef to abc.
            if (precision >= 0)
                piece = piece.left(precision);
        } else if (type == QLatin1Char('f') || type == QLatin1Char('n')) {
            if (!IsFloatArg(arg))
                FormatError(format);
            piece = Fixed(arg.toDouble(), precision < 0 ? 2 : precision, type == QLatin1Char('n'));
        } else if (type == QLatin1Char('g')) {
            if (!IsFloatArg(arg))
                FormatError(format);
            // Neither width nor precision reaches FloatToStr: "g" always has up to 15 significant
            // digits.
            piece = FloatToStr(arg.toDouble());
        } else if (type == QLatin1Char('e')) {
            if (!IsFloatArg(arg))
                FormatError(format);
            piece = Scientific(arg.toDouble(), precision < 0 ? 15 : precision);
        } else {
            FormatError(format);
        }
        // Width is a minimum and longer pieces are never cut; the minus flag moves the padding to
        // the right.
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width, QLatin1Char(' ')) : piece.rightJustified(width, QLatin1Char(' '));
        out += piece;
    }
    return out;
}

QString AnsiUpperCase(const QString &s) { return s.toUpper(); }
QString AnsiLowerCase(const QString &s) { return s.toLower(); }
bool AnsiSameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

namespace {
// Returns -1, 0 or 1, and 0 only for texts that are equal under the given case rule, so that
// equality agrees with AnsiSameText and TStrings::IndexOf.
int Collate(const QString &a, const QString &b, Qt::CaseSensitivity cs)
{
    const int plain = a.compare(b, cs);
    if (plain == 0)
        return 0;
    // One collator per thread: QCollator is not safe to share. The root order (Latin before
    // Cyrillic, ё beside е) is the Windows order stored lists were sorted in; ICU's Russian
    // tailoring would put Cyrillic first.
    thread_local QCollator sensitive = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int c = (cs == Qt::CaseSensitive ? sensitive : insensitive).compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // The collator may rate different texts as equal; the plain comparison then decides, so they
    // still get a fixed order in sorted lists.
    return plain < 0 ? -1 : 1;
}
} // namespace

int AnsiCompareText(const QString &a, const QString &b) { return Collate(a, b, Qt::CaseInsensitive); }
int AnsiCompareStr(const QString &a, const QString &b) { return Collate(a, b, Qt::CaseSensitive); }

} // namespace kv
