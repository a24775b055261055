/*
 * Turns loosely typed values into plainer forms: collections into lists, numbers into rounded
 * ones, text into quoted or joined strings. The functions keep no state and can be called in any
 * order. CollectionElements does the most work: it tries a list, then a JSON array, then a brace
 * literal, and falls back to the value as one element.
 */
#include "foundation/Values.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kv {

QVariantList CollectionElements(const QVariant &value)
{
    QVariantList list = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    // A list that holds one string is parsed like a bare string; any other list is returned as it
    // is.
    if (list.size() != 1 || list[0].typeId() != QMetaType::QString)
        return list;
    const QString text = list[0].toString().trimmed();
    if (text.startsWith(u'[') && text.endsWith(u']')) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        // Bracketed text that does not parse as a JSON array stays one element, untrimmed.
        if (!doc.isArray())
            return list;
        QVariantList out;
        // Whole numbers come out as qint64: [3, 2.5, null] gives 3, the double 2.5 and a null
        // variant.
        for (const QJsonValue &v : doc.array()) {
            if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
                out << qint64(v.toDouble());
            else
                out << (v.isNull() ? QVariant() : v.toVariant());
        }
        return out;
    }
    if (text.startsWith(u'{') && text.endsWith(u'}')) {
        QVariantList out;
        const QString body = text.mid(1, text.size() - 2);
        QString item;
        bool quoted = false, wasQuoted = false;
        // Ends one element, with quoting deciding its kind: {1,NULL,"NULL","a,b"} gives the number
        // 1, a null, the text NULL and the text a,b.
        auto flush = [&] {
            if (!wasQuoted && item.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                out << QVariant();
            else if (bool ok = false; !wasQuoted && (item.toLongLong(&ok), ok))
                out << item.toLongLong();
            else
                out << item;
            item.clear();
            wasQuoted = false;
        };
        for (int i = 0; i < body.size(); ++i) {
            const QChar c = body[i];
            if (quoted && c == u'\\' && i + 1 < body.size())
                item += body[++i];
            else if (c == u'"')
                quoted = !quoted, wasQuoted = true;
            else if (c == u',' && !quoted)
                flush();
            else
                item += c;
        }
        // The last element has no comma after it; the guard makes {} an empty list instead of one
        // empty text.
        if (!body.isEmpty())
            flush();
        return out;
    }
    return list;
}

double RoundTo(double value, int digits)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    // The stored totals were rounded this way: a margin of 0.0001 below a half rounds up, and
    // negative halves go toward zero.
    const double scale = std::pow(10.0, std::abs(digits));
    // Negative digits divide first: RoundTo(1250, -2) scales to 12.5, floors 13.0001 to 13 and
    // returns 1300.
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
    // Doubled before the outer quotes are added, so those stay single.
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QString JoinWithSeparator(const QString &left, const QString &right, const QString &separator)
{
    return left.isEmpty() ? right : left + separator + right;
}

void ReplaceAll(QString &text, const QString &from, const QString &to)
{
    // QString::replace with an empty search text would insert the replacement between the
    // characters.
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
