#include "taskmodel/TaskQueryText.h"

#include "foundation/OracleQuery.h"

#include <QRegularExpression>
#include <algorithm>

namespace kv {

namespace {

QString Nu(const char *s) { return QString::fromUtf8(s); }

// Where the query's own order list stands: [start, end) of its items; false when none is readable.
bool OwnOrderSpan(const QString &sql, int &start, int &end, TStringList *list, bool qualify, const TColumnAt &columnAt,
                  TQueryTextProblems &problems)
{
    TTextScanner s(sql);
    s.SqlComments = true;
    s.ReportUnclosed = false;
    if (!FindOrderBy(s))
        return false;
    s.SkipBlanks();
    start = s.Offset();
    if (!ParseOrderItems(s, list, qualify, columnAt, problems))
        return false;
    end = s.Offset();
    return end > start;
}

} // namespace

bool ParseOrderItems(TTextScanner &s, TStringList *list, bool qualify, const TColumnAt &columnAt,
                     TQueryTextProblems &problems)
{
    if (list)
        list->Clear();
    bool ok = true;
    for (;;) {
        QString name = ReadOrderByItem(s);
        QString alias;
        bool readable = true;
        bool have = !name.isEmpty();
        if (!have) {
            int n = 0;
            if (s.ReadInteger(n)) {
                have = true;
                name = columnAt ? columnAt(n) : QString();
                if (name.isEmpty())
                    problems.push_back({Nu("Поле с индексом %1 не найдено").arg(n)});
            }
        }
        int direction = odUnknown;
        if (have) {
            if (s.IsText(QStringLiteral("."))) {
                alias = name;
                name = ReadOrderByItem(s);
                if (name.isEmpty())
                    problems.push_back({Nu("Ожидается переменная"), true});
            }
            auto nullsClause = [&](QString &n) {
                if (s.IsKeyword(QStringLiteral("nulls"))) {
                    if (s.IsKeyword(QStringLiteral("first")))
                        n += QStringLiteral(" nulls first");
                    else if (s.IsKeyword(QStringLiteral("last")))
                        n += QStringLiteral(" nulls last");
                }
            };
            s.SkipBlanks();
            const QChar *before = s.Pos;
            if (s.IsKeyword(QStringLiteral("asc"))) {
                direction = odAsc;
                nullsClause(name);
            } else if (s.IsKeyword(QStringLiteral("desc"))) {
                direction = odDesc;
                nullsClause(name);
            } else if (s.AtEnd() || *s.Pos == u',' || *s.Pos == u')') {
                direction = odAsc;
            } else if (s.IsKeyword(QStringLiteral("nulls"))) {
                s.Pos = before;
                direction = odAsc;
                nullsClause(name);
            } else {
                const QString word = ReadIdentifier(s);
                problems.push_back({Nu("Неверный порядок сортировки: [%1]").arg(word.isEmpty() ? QString(*s.Pos) : word)});
                readable = false;
                ok = false;
            }
            if (list)
                list->AddObjectInt(qualify && !alias.isEmpty() ? alias + QLatin1Char('.') + name : name, direction);
        }
        const QChar *itemEnd = s.Pos;
        if (have && readable && s.IsText(QStringLiteral(",")))
            continue;
        s.SkipBlanks();
        if (have && readable && s.AtEnd()) {
            s.Pos = itemEnd;
            return ok;
        }
        // An unreadable item: skip to the next comma at depth 0.
        ok = false;
        int depth = 0;
        while (!s.AtEnd()) {
            const QChar c = *s.Pos;
            if (c == u'(')
                ++depth;
            else if (c == u')') {
                if (--depth < 0)
                    return false;
            } else if (c == u',' && depth == 0)
                break;
            s.Advance(1);
        }
        if (s.AtEnd())
            return false;
        s.Advance(1);
    }
}

void ParseOrderText(const QString &orderText, TStringList *list, bool qualify, const TColumnAt &columnAt,
                    TQueryTextProblems &problems)
{
    TTextScanner s(orderText);
    s.SqlComments = true;
    ParseOrderItems(s, list, qualify, columnAt, problems);
}

QString OwnOrderText(const QString &sql, TStringList *list, bool qualify, const TColumnAt &columnAt,
                     TQueryTextProblems &problems)
{
    int start = 0, end = 0;
    if (!OwnOrderSpan(sql, start, end, list, qualify, columnAt, problems))
        return QString();
    return sql.mid(start, end - start);
}

QString ReplaceOrder(const QString &sql, const QString &orderText, const TColumnAt &columnAt,
                     TQueryTextProblems &problems)
{
    int start = 0, end = 0;
    if (!OwnOrderSpan(sql, start, end, nullptr, false, columnAt, problems))
        return sql + QStringLiteral("\norder by ") + orderText;
    return sql.left(start) + orderText + sql.mid(end);
}

QString MergeOrder(const QString &sql, const QString &userOrder, const TColumnAt &columnAt,
                   TQueryTextProblems &problems)
{
    TStringList base, mine;
    QString order = OwnOrderText(sql, &base, false, columnAt, problems).trimmed();
    ParseOrderText(userOrder, &mine, false, columnAt, problems);
    QStringList baseNorm;
    for (int i = 0; i < base.Count(); ++i)
        baseNorm << NormalizeOrderItem(base.Get(i));
    for (int i = 0; i < mine.Count(); ++i) {
        if (baseNorm.contains(NormalizeOrderItem(mine.Get(i))))
            continue;
        if (!order.isEmpty())
            order += QStringLiteral(", ");
        order += mine.Get(i);
        if (mine.ObjectInt(i) == odDesc)
            order += QStringLiteral(" desc");
    }
    return order;
}

QString NormalizeOrderItem(const QString &item)
{
    const QString up = item.trimmed().toUpper();
    QString name;
    for (const char *fn : {"NCON", "NDIC", "NVL"}) {
        const QString f = QString::fromLatin1(fn);
        if (up.startsWith(f)) {
            QString rest = up.mid(f.size()).trimmed();
            if (rest.startsWith(u'(')) {
                rest = rest.mid(1);
                const int stop = rest.indexOf(QRegularExpression(QStringLiteral("[,)]")));
                name = (stop < 0 ? rest : rest.left(stop)).trimmed();
            }
            break;
        }
    }
    if (name.isEmpty()) {
        static const QRegularExpression first(QStringLiteral("^[A-Z0-9_$#.\"]+"));
        const auto m = first.match(up);
        name = m.hasMatch() ? m.captured(0) : up;
    }
    const int dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return name;
}

QString SpliceAttrColumns(const QString &sql, const QString &columns)
{
    QString out = sql;
    out.replace(kAttrFieldMarker, columns + kAttrFieldMarker);
    return out;
}

QString AttrRowQueryText(const QString &sql, const QString &keyColumns, bool sqliteRowId)
{
    QString inner = sql;
    inner.replace(kAttrFieldMarker, keyColumns);
    if (sqliteRowId)
        inner.replace(QRegularExpression(QStringLiteral("\\browid\\b"), QRegularExpression::CaseInsensitiveOption),
                      QStringLiteral("rowid as task_rowid"));
    return inner;
}

QString RemoveNullCondition(const QString &sql, const QString &name)
{
    const QRegularExpression re(
        QStringLiteral("\\bor\\s+:%1(?![A-Za-z0-9_$#])\\s*(?:is\\s+null\\b|=\\s*'0')")
            .arg(QRegularExpression::escape(TDbQuery::NormalizeName(name))),
        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    for (;;) {
        const auto m = re.match(out);
        if (!m.hasMatch())
            break;
        const int at = m.capturedStart();
        out = out.left(std::max(0, at - 1)) + out.mid(m.capturedEnd());
    }
    return out;
}

} // namespace kv
