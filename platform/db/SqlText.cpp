/*
 * Answers questions about SQL texts and rewrites them, working on the tokens of TokenizeSql
 * instead of the raw characters, so quotes and comments are already settled when a rule looks at a
 * word. The functions share no changing state: a call tokenizes its text afresh, and token offsets
 * are good only for the text they came from. Statement checks build on FirstSqlKeyword, bind names
 * on ScanSqlVariables, and script splitting on HasSqlContent. The rewriting functions copy the
 * stretches between matches from the original text by offset, and return the input as it came when
 * nothing matched.
 */
#include "platform/db/SqlText.h"

#include "platform/db/SqlTokens.h"

#include <sqlite3.h>

#include <algorithm>

namespace kv {
namespace {

using K = TSqlTokenKind;

bool IsSemicolon(const QString &s, const TSqlToken &t) { return t.IsPunct(s, u';'); }

// A "/" alone on its line (blanks aside) ends a block in Oracle-style scripts.
bool IsSlashLine(const QString &s, const TSqlToken &t)
{
    if (!t.IsPunct(s, u'/'))
        return false;
    // Looks outwards from the token to both line ends. A "\r" counts as blank, so Windows line
    // ends pass, while a comment on the same line makes the answer false.
    for (int b = t.Start - 1; b >= 0 && s[b] != u'\n'; --b)
        if (!s[b].isSpace())
            return false;
    for (int e = t.End(); e < s.size() && s[e] != u'\n'; ++e)
        if (!s[e].isSpace())
            return false;
    return true;
}

QString Lower(const QString &s, const TSqlToken &t) { return t.Text(s).toString().toLower(); }

// Index of the first code token at or after i; the size when there is none.
size_t NextCode(const std::vector<TSqlToken> &tokens, size_t i)
{
    // The size serves as "none", so callers compare the result with tokens.size() before they
    // index with it.
    while (i < tokens.size() && !tokens[i].IsCode())
        ++i;
    return i;
}

} // namespace

std::vector<TSqlVarToken> ScanSqlVariables(const QString &sql, TDbEngine engine)
{
    std::vector<TSqlVarToken> out;
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        if (t.Kind != K::Parameter && t.Kind != K::Substitution)
            continue;
        TSqlVarToken v;
        // Start and Length still include the prefix, so the whole variable can be replaced in
        // place: ":id" at position 10 gives Start 10, Length 3 and Name "id".
        v.Start = t.Start;
        v.Length = t.Length;
        v.Name = t.Name(sql);
        v.Subst = t.Kind == K::Substitution;
        out.push_back(v);
    }
    return out;
}

QStringList SqlBindNames(const QString &sql, TDbEngine engine)
{
    QStringList names;
    for (const TSqlVarToken &t : ScanSqlVariables(sql, engine)) {
        if (t.Subst)
            continue;
        // Upper-casing before the lookup merges spellings, and appending only new names keeps the
        // order of first use: ":b + :a + :B" gives B, A.
        const QString up = t.Name.toUpper();
        if (!names.contains(up))
            names.append(up);
    }
    return names;
}

bool HasSqlContent(const QString &sql, TDbEngine engine)
{
    // A ";" does not count as content either, so the empty statement between two semicolons is
    // dropped by SplitSqlScript.
    for (const TSqlToken &t : TokenizeSql(sql, engine))
        if (t.IsCode() && !IsSemicolon(sql, t))
            return true;
    return false;
}

QStringList SplitSqlScript(const QString &script, TDbEngine engine)
{
    QStringList out;
    const bool sqlite = engine == TDbEngine::SQLite;
    int start = 0;
    // Takes the text from start up to end as one statement and moves start to next. The move
    // happens even when the piece is dropped, otherwise its comments would lead the following
    // statement.
    auto cut = [&](int end, int next) {
        const QString piece = script.mid(start, end - start).trimmed();
        if (HasSqlContent(piece, engine))
            out.append(piece);
        start = next;
    };
    for (const TSqlToken &t : TokenizeSql(script, engine)) {
        if (t.Start < start)
            continue; // inside the line of a "/" already cut
        if (IsSemicolon(script, t)) {
            // SQLite: a ";" inside a trigger body does not end the statement.
            if (!sqlite || sqlite3_complete(script.mid(start, t.End() - start).toUtf8().constData()))
                cut(t.Start, t.End());
            continue;
        }
        if (IsSlashLine(script, t)) {
            // The rest of the "/" line is skipped up to its newline, which trimming later removes.
            // For "a\n/\nb" the "/" is at 2 and eol is 3: the piece is "a", and the next one
            // starts at 3 and becomes "b".
            const int eol = script.indexOf(u'\n', t.End());
            cut(t.Start, eol < 0 ? int(script.size()) : eol);
        }
    }
    // The last statement needs no ";" or "/" to end it, so whatever remains is cut here.
    cut(int(script.size()), int(script.size()));
    return out;
}

QString AddDerivedTableAliases(const QString &sql, TDbEngine engine)
{
    // A cheap test that spares tokenizing; it may let through a "from" inside a literal, which the
    // token loop then ignores.
    if (!sql.contains(QLatin1String("from"), Qt::CaseInsensitive) && !sql.contains(QLatin1String("join"), Qt::CaseInsensitive))
        return sql;
    // Words that may come right after a derived table without being its alias. Any other plain
    // word there, "as" included, is taken as an alias, so a clause word absent from this list
    // would suppress the insertion. Entries must be lower case because they are compared with
    // Lower().
    static const QStringList follows = {
        QStringLiteral("where"), QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("having"),
        QStringLiteral("union"), QStringLiteral("intersect"), QStringLiteral("except"), QStringLiteral("minus"),
        QStringLiteral("join"), QStringLiteral("inner"), QStringLiteral("left"), QStringLiteral("right"),
        QStringLiteral("full"), QStringLiteral("cross"), QStringLiteral("natural"), QStringLiteral("on"),
        QStringLiteral("using"), QStringLiteral("limit"), QStringLiteral("offset"), QStringLiteral("fetch"),
        QStringLiteral("for"), QStringLiteral("window"), QStringLiteral("connect"), QStringLiteral("start")};
    const std::vector<TSqlToken> tokens = TokenizeSql(sql, engine);
    std::vector<int> inserts;
    // Steps one code token at a time and does not jump past a table it has handled, so derived
    // tables nested inside it are visited too.
    for (size_t i = NextCode(tokens, 0); i < tokens.size(); i = NextCode(tokens, i + 1)) {
        const TSqlToken &from = tokens[i];
        if (!from.IsWord(sql, QLatin1String("from")) && !from.IsWord(sql, QLatin1String("join")))
            continue;
        size_t open = NextCode(tokens, i + 1);
        if (open >= tokens.size() || !tokens[open].IsPunct(sql, u'('))
            continue;
        // a derived table only when the parentheses hold a query
        size_t inner = NextCode(tokens, open + 1);
        // Looks through further opening parentheses, so "from ((select 1) union (select 2))" is
        // also recognised by its first word.
        while (inner < tokens.size() && tokens[inner].IsPunct(sql, u'('))
            inner = NextCode(tokens, inner + 1);
        if (inner >= tokens.size() || tokens[inner].Kind != K::Word)
            continue;
        const QString first = Lower(sql, tokens[inner]);
        if (first != QLatin1String("select") && first != QLatin1String("with") && first != QLatin1String("values"))
            continue;
        size_t close = open + 1;
        // "(" and its ")" carry the same depth and everything between them is deeper, so the first
        // ")" at the depth of open is its partner.
        while (close < tokens.size() && !(tokens[close].IsPunct(sql, u')') && tokens[close].Depth == tokens[open].Depth))
            ++close;
        // The parenthesis is never closed; the text is left alone here.
        if (close >= tokens.size())
            continue;
        // With no token left, or with punctuation such as "," or ")" next, the table has no alias.
        const size_t next = NextCode(tokens, close + 1);
        // an alias of its own: a name that is no clause word, or a quoted name
        const bool aliased = next < tokens.size() &&
                             (tokens[next].Kind == K::Word ? !follows.contains(Lower(sql, tokens[next]))
                                                           : tokens[next].Kind == K::QuotedName);
        if (!aliased)
            inserts.push_back(tokens[close].End());
    }
    if (inserts.empty())
        return sql;
    std::sort(inserts.begin(), inserts.end()); // an outer table closes after the inner ones
    QString out;
    int last = 0, number = 0;
    // Numbers follow the text positions, so an inner table gets the lower one: "from (select *
    // from (select 1))" becomes "from (select * from (select 1) kv_sub1) kv_sub2".
    for (int at : inserts) {
        out += QStringView(sql).mid(last, at - last);
        out += QStringLiteral(" kv_sub%1").arg(++number);
        last = at;
    }
    out += QStringView(sql).mid(last);
    return out;
}

// The schema may come in any case, but the entries of functions must be lower case, since only the
// name from the text is lowered before the lookup.
QString DropFunctionSchema(const QString &sql, TDbEngine engine, const QString &schema, const QStringList &functions)
{
    if (!sql.contains(schema + u'.', Qt::CaseInsensitive))
        return sql;
    const std::vector<TSqlToken> tokens = TokenizeSql(sql, engine);
    QString out;
    int last = 0;
    // Comments stay in this token list on purpose: one standing between the four parts breaks the
    // match, so no comment is lost by the cut.
    for (size_t i = 0; i + 3 < tokens.size(); ++i) {
        const TSqlToken &owner = tokens[i], &dot = tokens[i + 1], &name = tokens[i + 2], &open = tokens[i + 3];
        // written together: "kv.ncon(" or "kv.ncon (" and nothing but a blank between
        if (owner.Kind != K::Word || Lower(sql, owner) != schema.toLower() || !dot.IsPunct(sql, u'.') ||
            dot.Start != owner.End() || name.Kind != K::Word || name.Start != dot.End() || !open.IsPunct(sql, u'(') ||
            !functions.contains(Lower(sql, name)))
            continue;
        if (i > 0 && tokens[i - 1].IsPunct(sql, u'.') && tokens[i - 1].End() == owner.Start)
            continue; // a longer path ("x.kv.ncon") is not ours
        // Copies up to the schema and resumes at the function name. In "select kv.ncon(1)" the
        // owner starts at 7 and the name at 10, which leaves "select ncon(1)".
        out += QStringView(sql).mid(last, owner.Start - last);
        last = name.Start;
    }
    // A match sets last to the start of a name behind a schema and a dot, which is above 0, so 0
    // means that nothing matched.
    if (last == 0)
        return sql;
    out += QStringView(sql).mid(last);
    return out;
}

QString FirstSqlKeyword(const QString &sql, TDbEngine engine)
{
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        if (!t.IsCode() || t.IsPunct(sql, u'('))
            continue;
        // A text that starts with anything but a plain word, such as a number or a quoted name,
        // gives an empty string, as does one without code. The keyword lists of the callers hold
        // no empty entry, so they answer false.
        return t.Kind == K::Word ? Lower(sql, t) : QString();
    }
    return QString();
}

bool IsTransactionControl(const QString &sql, TDbEngine engine)
{
    static const QStringList words = {QStringLiteral("commit"), QStringLiteral("rollback"), QStringLiteral("begin"),
                                      QStringLiteral("end"), QStringLiteral("start"), QStringLiteral("savepoint"),
                                      QStringLiteral("release")};
    // Only the first keyword decides, so "rollback to savepoint a" counts through "rollback".
    return words.contains(FirstSqlKeyword(sql, engine));
}

bool IsDataChangingStatement(const QString &sql, TDbEngine engine)
{
    const QString first = FirstSqlKeyword(sql, engine);
    static const QStringList dml = {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                    QStringLiteral("merge"), QStringLiteral("replace"), QStringLiteral("upsert")};
    if (dml.contains(first))
        return true;
    const bool with = first == QLatin1String("with");
    if (!with && first != QLatin1String("select"))
        return false;
    // a data-changing "with", or a "select ... for update" (it locks rows as a change does)
    QString previous;
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        if (t.Kind != K::Word)
            continue;
        const QString w = Lower(sql, t);
        // The word counts anywhere in a "with" text, because the change may sit in a subquery or
        // after the last one. A plain column name spelled "update" therefore answers true as well.
        if (with && (w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete")))
            return true;
        // Only words update previous, so a comment or line break between "for" and "update" does
        // not hide the pair.
        if (w == QLatin1String("update") && previous == QLatin1String("for"))
            return true;
        previous = w;
    }
    return false;
}

QString MapAnyOfCollection(const QString &sql)
{
    // Comments are filtered out first so that one inside "= any ( :X )" does not break the
    // five-token match; such a comment vanishes with the replaced text.
    const std::vector<TSqlToken> all = TokenizeSql(sql, TDbEngine::SQLite);
    std::vector<TSqlToken> t;
    for (const TSqlToken &k : all)
        if (k.IsCode())
            t.push_back(k);
    QString out;
    int last = 0;
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (!t[i].IsPunct(sql, u'=') || !t[i + 1].IsWord(sql, QLatin1String("any")) || !t[i + 2].IsPunct(sql, u'(') ||
            t[i + 3].Kind != TSqlTokenKind::Parameter || !t[i + 4].IsPunct(sql, u')'))
            continue;
        // "<=", ">=", "!=" are other tests
        if (i > 0 && t[i - 1].End() == t[i].Start &&
            (t[i - 1].IsPunct(sql, u'<') || t[i - 1].IsPunct(sql, u'>') || t[i - 1].IsPunct(sql, u'!')))
            continue;
        // "id = any(:ids)" becomes "id in (select value from json_each(:ids))": "id " is copied,
        // and the parameter keeps its ":" because Text() includes the prefix.
        out += QStringView(sql).mid(last, t[i].Start - last);
        out += QStringLiteral("in (select value from json_each(%1))").arg(t[i + 3].Text(sql));
        last = t[i + 4].End();
        // Together with the ++i of the loop this moves past the closing parenthesis.
        i += 4;
    }
    if (last == 0)
        return sql;
    out += QStringView(sql).mid(last);
    return out;
}

} // namespace kv
