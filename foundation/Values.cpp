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
    // The stored totals were rounded this way: a margin of 0.0001 below a half rounds up, and
    // negative halves go toward zero.
    const double scale = std::pow(10.0, std::abs(digits));
    const double scaled = digits >= 0 ? value * scale : value / scale;
    const double rounded = std::floor(scaled + 0.5001);
    const double r = digits >= 0 ? rounded / scale : rounded * scale;
    return r == 0 ? 0.0 : r; // never a negative zero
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
