#include "platform/db/SqlText.h"

#include <sqlite3.h>

namespace kv {
namespace {

bool IsIdentStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsIdentChar(QChar c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool IsWordChar(QChar c) { return IsIdentChar(c) || c == u'$' || c == u'#' || c.unicode() > 127; }

// When s[i] starts a quoted literal, quoted identifier, comment or dollar quote, returns the
// position after it (the end of the text when it is not closed); otherwise -1.
// isComment tells the caller which kind it was.
int SkipNonCode(const QString &s, int i, bool nestedComments, bool *isComment = nullptr)
{
    const int n = s.size();
    const QChar c = s[i];
    if (isComment)
        *isComment = false;
    if (c == u'\'') {
        // E'...' strings of PostgreSQL take backslash escapes.
        const bool backslash = i > 0 && (s[i - 1] == u'e' || s[i - 1] == u'E') && (i < 2 || !IsWordChar(s[i - 2]));
        int j = i + 1;
        while (j < n) {
            if (backslash && s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == u'\'') {
                if (j + 1 < n && s[j + 1] == u'\'') {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == u'"' || c == u'`' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        if (c == u'[')
            return -1; // brackets are array subscripts on PostgreSQL; SQLite names in brackets are not used
        int j = i + 1;
        while (j < n) {
            if (s[j] == close) {
                if (j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        if (isComment)
            *isComment = true;
        const int j = s.indexOf(u'\n', i + 2);
        return j < 0 ? n : j + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        if (isComment)
            *isComment = true;
        int depth = 1;
        int j = i + 2;
        while (j < n) {
            if (s[j] == u'*' && j + 1 < n && s[j + 1] == u'/') {
                j += 2;
                if (--depth == 0)
                    return j;
                continue;
            }
            if (nestedComments && s[j] == u'/' && j + 1 < n && s[j + 1] == u'*') {
                ++depth;
                j += 2;
                continue;
            }
            ++j;
        }
        return n;
    }
    if (c == u'$' && (i == 0 || !IsWordChar(s[i - 1]))) {
        // $tag$ ... $tag$ (the tag may be empty, never starts with a digit: $1 is a parameter)
        int j = i + 1;
        if (j < n && IsIdentStart(s[j]))
            while (j < n && IsIdentChar(s[j]))
                ++j;
        if (j < n && s[j] == u'$') {
            const QString tag = s.mid(i, j - i + 1);
            const int end = s.indexOf(tag, j + 1);
            return end < 0 ? n : end + tag.size();
        }
    }
    return -1;
}

// A line holding only "/" (after blanks) ends a block in Oracle-style scripts.
bool IsSlashLine(const QString &s, int i, int *lineEnd)
{
    int b = i;
    while (b > 0 && s[b - 1] != u'\n') {
        if (!s[b - 1].isSpace())
            return false;
        --b;
    }
    int e = i + 1;
    while (e < s.size() && s[e] != u'\n') {
        if (!s[e].isSpace())
            return false;
        ++e;
    }
    *lineEnd = e;
    return true;
}

} // namespace

std::vector<TSqlVarToken> ScanSqlVariables(const QString &sql)
{
    std::vector<TSqlVarToken> out;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const int skip = SkipNonCode(sql, i, false);
        if (skip >= 0) {
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            i += 2; // cast
            continue;
        }
        if ((c == u':' || c == u'&') && i + 1 < n && IsIdentStart(sql[i + 1]) && (i == 0 || sql[i - 1] != u':')) {
            int j = i + 1;
            while (j < n && IsIdentChar(sql[j]))
                ++j;
            TSqlVarToken t;
            t.Start = i;
            t.Length = j - i;
            t.Name = sql.mid(i + 1, j - i - 1);
            t.Subst = c == u'&';
            out.push_back(t);
            i = j;
            continue;
        }
        if (IsWordChar(c)) {
            // a whole word, so that "a$b" or "x:y" inside names are not misread
            while (i < n && IsWordChar(sql[i]))
                ++i;
            continue;
        }
        ++i;
    }
    return out;
}

QStringList SqlBindNames(const QString &sql)
{
    QStringList names;
    for (const TSqlVarToken &t : ScanSqlVariables(sql)) {
        if (t.Subst)
            continue;
        const QString up = t.Name.toUpper();
        if (!names.contains(up))
            names.append(up);
    }
    return names;
}

bool HasSqlContent(const QString &sql)
{
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        bool comment = false;
        const int skip = SkipNonCode(sql, i, true, &comment);
        if (skip >= 0) {
            if (!comment)
                return true;
            i = skip;
            continue;
        }
        if (!sql[i].isSpace() && sql[i] != u';')
            return true;
        ++i;
    }
    return false;
}

QStringList SplitSqlScript(const QString &script, TDbEngine engine)
{
    QStringList out;
    const bool sqlite = engine == TDbEngine::SQLite;
    const int n = script.size();
    int start = 0;
    int i = 0;
    auto cut = [&](int end, int next) {
        const QString piece = script.mid(start, end - start).trimmed();
        if (HasSqlContent(piece))
            out.append(piece);
        start = next;
    };
    while (i < n) {
        const int skip = SkipNonCode(script, i, !sqlite);
        if (skip >= 0) {
            i = skip;
            continue;
        }
        const QChar c = script[i];
        if (c == u';') {
            // SQLite: a ";" inside a trigger body does not end the statement.
            if (!sqlite || sqlite3_complete(script.mid(start, i - start + 1).toUtf8().constData())) {
                cut(i, i + 1);
            }
            ++i;
            continue;
        }
        int lineEnd = 0;
        if (c == u'/' && IsSlashLine(script, i, &lineEnd)) {
            cut(i, lineEnd);
            i = lineEnd;
            continue;
        }
        ++i;
    }
    cut(n, n);
    return out;
}

QString AddDerivedTableAliases(const QString &sql)
{
    if (!sql.contains(QLatin1String("from"), Qt::CaseInsensitive) && !sql.contains(QLatin1String("join"), Qt::CaseInsensitive))
        return sql;
    static const QStringList follows = {
        QStringLiteral("where"), QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("having"),
        QStringLiteral("union"), QStringLiteral("intersect"), QStringLiteral("except"), QStringLiteral("minus"),
        QStringLiteral("join"), QStringLiteral("inner"), QStringLiteral("left"), QStringLiteral("right"),
        QStringLiteral("full"), QStringLiteral("cross"), QStringLiteral("natural"), QStringLiteral("on"),
        QStringLiteral("using"), QStringLiteral("limit"), QStringLiteral("offset"), QStringLiteral("fetch"),
        QStringLiteral("for"), QStringLiteral("window"), QStringLiteral("connect"), QStringLiteral("start")};
    const int n = sql.size();
    auto skipBlank = [&](int k) {
        while (k < n) {
            bool comment = false;
            const int skip = SkipNonCode(sql, k, true, &comment);
            if (skip >= 0 && comment) {
                k = skip;
                continue;
            }
            if (!sql[k].isSpace())
                break;
            ++k;
        }
        return k;
    };
    auto wordAt = [&](int k) {
        int e = k;
        while (e < n && IsIdentChar(sql[e]))
            ++e;
        return sql.mid(k, e - k).toLower();
    };
    std::vector<int> inserts;
    bool afterFrom = false;
    int i = 0;
    while (i < n) {
        const int skip = SkipNonCode(sql, i, true);
        if (skip >= 0) {
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (IsWordChar(c)) {
            const int start = i;
            while (i < n && IsWordChar(sql[i]))
                ++i;
            const QString w = sql.mid(start, i - start).toLower();
            afterFrom = w == QLatin1String("from") || w == QLatin1String("join");
            continue;
        }
        if (c == u'(' && afterFrom) {
            // a derived table only when the parentheses hold a query
            int inner = skipBlank(i + 1);
            while (inner < n && sql[inner] == u'(')
                inner = skipBlank(inner + 1);
            const QString first = wordAt(inner);
            if (first == QLatin1String("select") || first == QLatin1String("with") || first == QLatin1String("values")) {
                int depth = 0, j = i;
                while (j < n) {
                    const int s2 = SkipNonCode(sql, j, true);
                    if (s2 >= 0) {
                        j = s2;
                        continue;
                    }
                    if (sql[j] == u'(')
                        ++depth;
                    else if (sql[j] == u')' && --depth == 0)
                        break;
                    ++j;
                }
                if (j < n) {
                    const int k = skipBlank(j + 1);
                    const QString next = k < n && IsIdentStart(sql[k]) ? wordAt(k) : QString();
                    if (next.isEmpty() ? !(k < n && sql[k] == u'"') : follows.contains(next))
                        inserts.push_back(j + 1);
                }
            }
        }
        afterFrom = false;
        ++i;
    }
    if (inserts.empty())
        return sql;
    QString out;
    int last = 0, number = 0;
    for (int at : inserts) {
        out += QStringView(sql).mid(last, at - last);
        out += QStringLiteral(" kv_sub%1").arg(++number);
        last = at;
    }
    out += QStringView(sql).mid(last);
    return out;
}

QString FirstSqlKeyword(const QString &sql)
{
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        bool comment = false;
        const int skip = SkipNonCode(sql, i, true, &comment);
        if (skip >= 0 && comment) {
            i = skip;
            continue;
        }
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
            continue;
        }
        break;
    }
    int j = i;
    while (j < n && IsIdentChar(sql[j]))
        ++j;
    return sql.mid(i, j - i).toLower();
}

bool IsTransactionControl(const QString &sql)
{
    static const QStringList words = {QStringLiteral("commit"), QStringLiteral("rollback"), QStringLiteral("begin"),
                                      QStringLiteral("end"), QStringLiteral("start"), QStringLiteral("savepoint"),
                                      QStringLiteral("release")};
    return words.contains(FirstSqlKeyword(sql));
}

bool IsDataChangingStatement(const QString &sql)
{
    const QString first = FirstSqlKeyword(sql);
    static const QStringList dml = {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                    QStringLiteral("merge"), QStringLiteral("replace"), QStringLiteral("upsert")};
    if (dml.contains(first))
        return true;
    const bool with = first == QLatin1String("with");
    if (!with && first != QLatin1String("select"))
        return false;
    // a data-changing "with", or a "select ... for update" (it locks rows as a change does):
    // look at the words of the code (not of literals or comments)
    const int n = sql.size();
    int i = 0;
    QString previous;
    while (i < n) {
        const int skip = SkipNonCode(sql, i, true);
        if (skip >= 0) {
            i = skip;
            continue;
        }
        if (IsWordChar(sql[i])) {
            int j = i;
            while (j < n && IsWordChar(sql[j]))
                ++j;
            const QString w = sql.mid(i, j - i).toLower();
            if (with && (w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete")))
                return true;
            if (w == QLatin1String("update") && previous == QLatin1String("for"))
                return true;
            previous = w;
            i = j;
            continue;
        }
        ++i;
    }
    return false;
}

} // namespace kv
