#include "foundation/Values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kv {

double RoundTo(double value, int digits)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    // Shortest text that reads back as this double: the decimal value the user sees.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    std::string text(buf, res.ptr);
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const size_t ePos = text.find('e');
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string mantissa = text.substr(0, ePos);
    if (mantissa.size() > 1)
        mantissa.erase(1, 1); // the point after the first digit
    // Digits kept: those down to the place 10^-digits.
    const long keep = long(exponent) + 1 + digits;
    if (keep >= long(mantissa.size()))
        return value;
    std::string kept;
    if (keep >= 0) {
        kept = mantissa.substr(0, size_t(keep));
        const bool roundUp = mantissa[size_t(keep)] >= '5';
        if (kept.empty())
            kept = "0";
        if (roundUp) {
            int i = int(kept.size()) - 1;
            while (i >= 0 && kept[size_t(i)] == '9')
                kept[size_t(i--)] = '0';
            if (i < 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[size_t(i)];
        }
    } else {
        kept = "0";
    }
    const double result = std::strtod((kept + "e" + std::to_string(-digits)).c_str(), nullptr);
    if (result == 0)
        return 0.0;
    return negative ? -result : result;
}

QString SQLQuote(const QString &text)
{
    QString s = text;
    s.replace(QChar(1), u'*');
    s.replace(QChar(2), u'?');
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QString JoinWithSeparator(const QString &left, const QString &right, const QString &separator)
{
    return left.isEmpty() ? right : left + separator + right;
}

void ReplaceAll(QString &text, const QString &from, const QString &to)
{
    if (!from.isEmpty())
        text.replace(from, to, Qt::CaseSensitive);
}

bool SameTextIC(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString IfEmpty(const QString &text, const QString &def)
{
    return text.isEmpty() ? def : text;
}

QString DoubleQuoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace kv
