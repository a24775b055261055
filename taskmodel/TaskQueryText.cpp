/*
 * Reads, replaces and merges the "order by" list of a query, working on SQL tokens so that
 * comments and nested parentheses do not mislead it. The token helpers locate the statement's own
 * list, split it at commas and read each item into a name and a direction, while the public
 * functions use the resulting character span to cut or splice the original text. Problems found on
 * the way are appended to the caller's list. The last functions edit the query by marker or
 * pattern instead of tokens. No state is kept between calls.
 */
#include "taskmodel/TaskQueryText.h"

#include "platform/db/DbQuery.h"
#include "platform/db/SqlTokens.h"

#include <QRegularExpression>
#include <algorithm>

namespace kv {

namespace {

using K = TSqlTokenKind;


// Code tokens only: comments never end or split an order item.
std::vector<TSqlToken> CodeTokens(const QString &sql, TDbEngine engine)
{
    std::vector<TSqlToken> out;
    for (const TSqlToken &t : TokenizeSql(sql, engine))
        if (t.IsCode())
            out.push_back(t);
    return out;
}

bool IsName(const TSqlToken &t) { return t.Kind == K::Word || t.Kind == K::QuotedName; }

bool IsDirectionWord(const QString &text, const TSqlToken &t)
{
    return t.IsWord(text, QLatin1String("asc")) || t.IsWord(text, QLatin1String("desc")) ||
           t.IsWord(text, QLatin1String("nulls"));
}

// One item of tokens [a, b): "expression [asc|desc] [nulls first|last]", "alias.name ..." or a
// column number. False when it cannot be read; a read name is added even with a bad direction.
bool ReadOrderItem(const QString &text, const std::vector<TSqlToken> &t, size_t a, size_t b, TStringList *list,
                   bool qualify, const TColumnAt &columnAt, TQueryTextProblems &problems)
{
    // An empty item has no token to take a depth from, and t[a] could lie past the end, hence the
    // test.
    const int depth = a < b ? t[a].Depth : 0;
    size_t e = a;
    // Direction words end the expression only at the item's own depth; the same word inside
    // parentheses stays part of it.
    while (e < b && !(t[e].Depth == depth && IsDirectionWord(text, t[e])))
        ++e;
    // Reached for a missing item, as between two commas, or one that starts with a direction word.
    // Nothing is added to the list.
    if (e == a)
        return false;
    QString name, alias;
    // Only a lone number is a column number; "1 + x" is kept as an expression. A number that
    // columnAt cannot resolve is reported, but does not by itself make the item unreadable.
    if (e == a + 1 && t[a].Kind == K::Number) {
        const int n = t[a].Text(text).toInt();
        name = columnAt ? columnAt(n) : QString();
        if (name.isEmpty())
            problems.push_back({Nu("Поле с индексом %1 не найдено").arg(n)});
    } else if (e >= a + 2 && IsName(t[a]) && t[a + 1].IsPunct(text, u'.')) {
        // The alias is held apart so that qualify can decide about it: "o.Price desc" is listed as
        // "o.Price" or as "Price", in both cases with odDesc.
        alias = t[a].Text(text).toString();
        if (e == a + 2 || !IsName(t[a + 2]))
            problems.push_back({Nu("Ожидается переменная"), true});
        else
            name = text.mid(t[a + 2].Start, t[e - 1].End() - t[a + 2].Start);
    } else {
        // Cut from the source text instead of joined from tokens, which keeps the spacing as
        // written.
        name = text.mid(t[a].Start, t[e - 1].End() - t[a].Start);
    }
    // the direction, then the nulls clause
    int direction = odAsc;
    bool readable = true;
    size_t i = e;
    if (i < b && (t[i].IsWord(text, QLatin1String("asc")) || t[i].IsWord(text, QLatin1String("desc")))) {
        direction = t[i].IsWord(text, QLatin1String("desc")) ? odDesc : odAsc;
        ++i;
    }
    if (i < b && t[i].IsWord(text, QLatin1String("nulls"))) {
        if (i + 1 < b && (t[i + 1].IsWord(text, QLatin1String("first")) || t[i + 1].IsWord(text, QLatin1String("last")))) {
            name += QStringLiteral(" nulls ") + t[i + 1].Text(text).toString().toLower();
            i += 2;
        } else {
            ++i;
        }
    }
    // Tokens left after the direction make the item unreadable: "price desc 5" is reported with
    // "5" and listed as "price" with odUnknown.
    if (i < b) {
        problems.push_back({Nu("Неверный порядок сортировки: [%1]").arg(t[i].Text(text))});
        direction = odUnknown;
        readable = false;
    }
    if (list)
        list->AddObjectInt(qualify && !alias.isEmpty() ? alias + QLatin1Char('.') + name : name, direction);
    return readable;
}

// The items of tokens [from, to), split at commas of the list's own depth.
bool ReadOrderItems(const QString &text, const std::vector<TSqlToken> &t, size_t from, size_t to, TStringList *list,
                    bool qualify, const TColumnAt &columnAt, TQueryTextProblems &problems)
{
    if (list)
        list->Clear();
    if (from >= to)
        return false;
    const int depth = t[from].Depth;
    bool ok = true;
    // The bound includes to, so that a trailing comma leads to one more, empty item and the list
    // counts as unreadable.
    for (size_t a = from; a <= to;) {
        size_t b = a;
        // A comma in deeper parentheses does not split, so "nvl(a, 0), b" is two items.
        while (b < to && !(t[b].Depth == depth && t[b].IsPunct(text, u',')))
            ++b;
        // The call stands before "&& ok" so that later items are still read and their problems
        // reported after one has failed.
        ok = ReadOrderItem(text, t, a, b, list, qualify, columnAt, problems) && ok;
        if (b >= to)
            break;
        a = b + 1;
    }
    return ok;
}

// Where the statement's own order list stands (the last "order by" outside parentheses, up to the
// end, a ";", or limit / offset / fetch / for): token indexes [from, to); false when it has none.
bool OwnOrderTokens(const QString &sql, const std::vector<TSqlToken> &t, size_t &from, size_t &to)
{
    bool found = false;
    // The search goes on after a hit, so the last match wins; depth 0 leaves out the order lists
    // of subqueries and window clauses.
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i].Depth == 0 && t[i].IsWord(sql, QLatin1String("order")) && t[i + 1].IsWord(sql, QLatin1String("by"))) {
            from = i + 2;
            found = true;
        }
    if (!found)
        return false;
    to = from;
    // A negative depth means a closing parenthesis without its opening one, and the list ends
    // there too.
    while (to < t.size() && t[to].Depth >= 0 &&
           !(t[to].Depth == 0 && (t[to].IsPunct(sql, u';') || t[to].IsWord(sql, QLatin1String("limit")) ||
                                  t[to].IsWord(sql, QLatin1String("offset")) || t[to].IsWord(sql, QLatin1String("fetch")) ||
                                  t[to].IsWord(sql, QLatin1String("for")))))
        ++to;
    return to > from;
}

// [start, end) of the query's own order list in its text; false when none is readable.
bool OwnOrderSpan(const QString &sql, TDbEngine engine, int &start, int &end, TStringList *list, bool qualify,
                  const TColumnAt &columnAt, TQueryTextProblems &problems)
{
    const std::vector<TSqlToken> t = CodeTokens(sql, engine);
    size_t from = 0, to = 0;
    if (!OwnOrderTokens(sql, t, from, to))
        return false;
    if (!ReadOrderItems(sql, t, from, to, list, qualify, columnAt, problems))
        return false;
    // Token indexes become character positions in sql, from the first item to the end of the last;
    // the words "order by" stay outside the span.
    start = t[from].Start;
    end = t[to - 1].End();
    return true;
}

} // namespace

void ParseOrderText(const QString &orderText, TDbEngine engine, TStringList *list, bool qualify,
                    const TColumnAt &columnAt, TQueryTextProblems &problems)
{
    const std::vector<TSqlToken> t = CodeTokens(orderText, engine);
    // Text holding only comments has no code tokens either, so it also clears the list without
    // reporting a problem.
    if (t.empty()) {
        if (list)
            list->Clear();
        return;
    }
    ReadOrderItems(orderText, t, 0, t.size(), list, qualify, columnAt, problems);
}

QString OwnOrderText(const QString &sql, TDbEngine engine, TStringList *list, bool qualify, const TColumnAt &columnAt,
                     TQueryTextProblems &problems)
{
    int start = 0, end = 0;
    if (!OwnOrderSpan(sql, engine, start, end, list, qualify, columnAt, problems))
        return QString();
    return sql.mid(start, end - start);
}

QString ReplaceOrder(const QString &sql, const QString &orderText, TDbEngine engine, const TColumnAt &columnAt,
                     TQueryTextProblems &problems)
{
    int start = 0, end = 0;
    if (!OwnOrderSpan(sql, engine, start, end, nullptr, false, columnAt, problems))
        return sql + QStringLiteral("\norder by ") + orderText;
    // Only the items are exchanged: with "b" as the new order, "select a from t order by a limit
    // 5" becomes "select a from t order by b limit 5".
    return sql.left(start) + orderText + sql.mid(end);
}

QString MergeOrder(const QString &sql, const QString &userOrder, TDbEngine engine, const TColumnAt &columnAt,
                   TQueryTextProblems &problems)
{
    TStringList base, mine;
    QString order = OwnOrderText(sql, engine, &base, false, columnAt, problems).trimmed();
    ParseOrderText(userOrder, engine, &mine, false, columnAt, problems);
    QStringList baseNorm;
    for (int i = 0; i < base.Count(); ++i)
        baseNorm << NormalizeOrderItem(base.Get(i));
    for (int i = 0; i < mine.Count(); ++i) {
        // The query's own items come first and win. For "order by o.Name, id" and the user order
        // "name desc, price desc", "name" is dropped together with its direction and the result is
        // "o.Name, id, price desc".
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
            // The parenthesis tells a call from a column that merely starts with the same letters,
            // such as NVLCODE. For "nvl(t.price, 0)" the first argument T.PRICE is taken, and the
            // step after the last dot leaves PRICE.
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
        // Text that starts with none of the listed characters, such as a Cyrillic name, is
        // compared whole in upper case.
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
    // The marker is put back behind the new columns, so a further splice adds its columns after
    // these.
    out.replace(kAttrFieldMarker, columns + kAttrFieldMarker);
    return out;
}

QString AttrRowQueryText(const QString &sql, const QString &keyColumns, bool sqliteRowId)
{
    QString inner = sql;
    inner.replace(kAttrFieldMarker, keyColumns);
    // Runs after the key columns are in place, so a rowid among them gets the alias too. The word
    // boundaries keep an existing task_rowid from matching.
    if (sqliteRowId)
        inner.replace(QRegularExpression(QStringLiteral("\\browid\\b"), QRegularExpression::CaseInsensitiveOption),
                      QStringLiteral("rowid as task_rowid"));
    return inner;
}

QString RemoveNullCondition(const QString &sql, const QString &name)
{
    // The lookahead keeps :id from matching the start of :id2, and the name is escaped so that it
    // is taken literally in the pattern.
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
        // Cuts one character before "or" as well, so "(a = :id or :id is null)" becomes "(a =
        // :id)" without a leftover space. The max covers a match at position 0. Each pass shortens
        // the text, so the loop ends.
        out = out.left(std::max(0, at - 1)) + out.mid(m.capturedEnd());
    }
    return out;
}

} // namespace kv
