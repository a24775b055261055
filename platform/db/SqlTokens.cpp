/*
 * Cuts a SQL text into tokens in one pass from left to right. TokenizeSql builds a Tokenizer for
 * one text and engine, and its Run skips blanks, asks Next for the end and kind of the token at
 * the current position, and continues from that end. Next chooses by the first one or two
 * characters and hands longer forms to helpers, which likewise return the position just after the
 * token. Malformed text raises no error: a quote or block comment without its end runs to the end
 * of the text and is marked Unclosed.
 */
#include "platform/db/SqlTokens.h"

namespace kv {
namespace {

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsNameStart(QChar c) { return IsAsciiLetter(c) || c == u'_'; }
bool IsNameChar(QChar c) { return IsNameStart(c) || IsDigit(c); }
// Words accept any character above 127, including both halves of a surrogate pair, while variable
// names stay ASCII through IsNameStart and IsNameChar.
bool IsWordStart(QChar c) { return IsNameStart(c) || c.unicode() > 127; }
bool IsWordChar(QChar c) { return IsNameChar(c) || c == u'$' || c == u'#' || c.unicode() > 127; }

// Good for a single Run, since depth is not reset. It keeps a reference to the text, which must
// outlive it.
class Tokenizer {
public:
    Tokenizer(const QString &sql, TDbEngine engine)
        : s(sql), n(int(sql.size())), pg(engine == TDbEngine::PostgreSQL), sqlite(engine == TDbEngine::SQLite)
    {
    }

    std::vector<TSqlToken> Run()
    {
        std::vector<TSqlToken> out;
        // A starting guess of one token per four characters; the vector still grows when there are
        // more.
        out.reserve(size_t(n / 4 + 1));
        int i = 0;
        while (i < n) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            TSqlToken t;
            t.Start = i;
            t.Depth = depth;
            // The end is always greater than i, which is what makes the loop finish. Every new
            // branch in Next has to keep this.
            int end = Next(i, t);
            // Parentheses inside literals, quoted names and comments are part of those tokens and
            // do not count. In "(a)" the depths are 0, 1, 0: "(" is stored before the increase and
            // ")" after the decrease.
            if (t.Kind == TSqlTokenKind::Punct && end == i + 1) {
                if (c == u'(')
                    ++depth;
                else if (c == u')')
                    t.Depth = --depth;
            }
            t.Length = end - i;
            out.push_back(t);
            i = end;
        }
        return out;
    }

private:
    // The end of the token starting at i; sets its kind (and Unclosed).
    int Next(int i, TSqlToken &t)
    {
        const QChar c = s[i];
        // At the last character c1 is a null QChar, which fits none of the two-character forms
        // below.
        const QChar c1 = i + 1 < n ? s[i + 1] : QChar();
        if (c == u'\'')
            return Quoted(i, i + 1, u'\'', false, t, TSqlTokenKind::Literal);
        // Must come before the word branch, which would take the "E" as a word and leave a literal
        // without backslash escapes. The look at the previous character keeps the "e" in "1e'x'"
        // from starting such a string.
        if (pg && (c == u'e' || c == u'E') && c1 == u'\'' && (i == 0 || !IsWordChar(s[i - 1])))
            return Quoted(i, i + 2, u'\'', true, t, TSqlTokenKind::Literal);
        if (c == u'"' || c == u'`')
            return Quoted(i, i + 1, c, false, t, TSqlTokenKind::QuotedName);
        if (c == u'[' && sqlite) {
            t.Kind = TSqlTokenKind::QuotedName;
            const int close = s.indexOf(u']', i + 1);
            t.Unclosed = close < 0;
            return close < 0 ? n : close + 1;
        }
        if (c == u'-' && c1 == u'-') {
            t.Kind = TSqlTokenKind::Comment;
            // The newline stays outside the comment, so line-based checks still find it.
            const int eol = s.indexOf(u'\n', i + 2);
            return eol < 0 ? n : eol;
        }
        if (c == u'/' && c1 == u'*')
            return BlockComment(i, t);
        if (c == u'$' && pg && (i == 0 || !IsWordChar(s[i - 1]))) {
            // A result of 0 leaves t untouched, and the "$" goes on to the branches below: "$1"
            // becomes the punctuation "$" and the number 1.
            const int end = DollarQuote(i, t);
            if (end > 0)
                return end;
        }
        if ((c == u':' || c == u'&') && IsNameStart(c1)) {
            t.Kind = c == u':' ? TSqlTokenKind::Parameter : TSqlTokenKind::Substitution;
            int j = i + 2;
            while (j < n && IsNameChar(s[j]))
                ++j;
            return j;
        }
        // The pair must be taken whole. If "::" in "x::int" were read one character at a time, the
        // second ":" would turn ":int" into a parameter. Likewise the "=" of ":=" never shows up
        // as an equals sign of its own.
        if (c == u':' && (c1 == u':' || c1 == u'=')) {
            t.Kind = TSqlTokenKind::Punct;
            return i + 2;
        }
        if (IsDigit(c))
            return Number(i, t);
        if (IsWordStart(c)) {
            t.Kind = TSqlTokenKind::Word;
            int j = i + 1;
            while (j < n && IsWordChar(s[j]))
                ++j;
            return j;
        }
        t.Kind = TSqlTokenKind::Punct;
        return i + 1;
    }

    // from: the first character inside the quotes; a doubled closing character stands for itself.
    int Quoted(int i, int from, QChar close, bool backslash, TSqlToken &t, TSqlTokenKind kind)
    {
        Q_UNUSED(i);
        t.Kind = kind;
        // The text 'it''s' is one token of seven characters: the doubled quote is stepped over as
        // a pair and only the last one closes. With backslash set, \' is stepped over the same
        // way.
        int j = from;
        while (j < n) {
            if (backslash && s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == close) {
                if (j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // Returns n, not j, because a backslash as the last character moves j one past the end.
        t.Unclosed = true;
        return n;
    }

    int BlockComment(int i, TSqlToken &t)
    {
        t.Kind = TSqlTokenKind::Comment;
        int level = 1;
        int j = i + 2;
        while (j < n) {
            if (s[j] == u'*' && j + 1 < n && s[j + 1] == u'/') {
                j += 2;
                if (--level == 0)
                    return j;
                continue;
            }
            if (pg && s[j] == u'/' && j + 1 < n && s[j + 1] == u'*') {
                ++level;
                j += 2;
                continue;
            }
            ++j;
        }
        t.Unclosed = true;
        return n;
    }

    // $tag$ ... $tag$ (the tag may be empty and never starts with a digit: $1 is no quote); 0 when
    // no dollar quote starts at i.
    int DollarQuote(int i, TSqlToken &t)
    {
        int j = i + 1;
        if (j < n && IsNameStart(s[j]))
            while (j < n && IsNameChar(s[j]))
                ++j;
        if (j >= n || s[j] != u'$')
            return 0;
        t.Kind = TSqlTokenKind::Literal;
        // The tag includes both "$" signs and is searched for exactly as written, so "$$" inside
        // "$f$ ... $f$" is plain text. For "$$a$$" the tag has length 2, the closing one is found
        // at 3 and the token ends at 5.
        const QStringView tag = QStringView(s).mid(i, j - i + 1);
        const int close = int(QStringView(s).indexOf(tag, j + 1));
        t.Unclosed = close < 0;
        return close < 0 ? n : close + int(tag.size());
    }

    int Number(int i, TSqlToken &t)
    {
        t.Kind = TSqlTokenKind::Number;
        int j = i;
        while (j < n && IsDigit(s[j]))
            ++j;
        // The point belongs to the number only when a digit follows; "1." gives the number 1 and a
        // separate ".".
        if (j + 1 < n && s[j] == u'.' && IsDigit(s[j + 1])) {
            j += 2;
            while (j < n && IsDigit(s[j]))
                ++j;
        }
        if (j < n && (s[j] == u'e' || s[j] == u'E')) {
            // Looks ahead with k and moves j only once a digit is found, so "2e10" is one number,
            // but "1end" is the number 1 and the word "end".
            int k = j + 1;
            if (k < n && (s[k] == u'+' || s[k] == u'-'))
                ++k;
            if (k < n && IsDigit(s[k])) {
                j = k;
                while (j < n && IsDigit(s[j]))
                    ++j;
            }
        }
        return j;
    }

    const QString &s;
    const int n;
    const bool pg, sqlite;
    // Parentheses open at the current position. It falls below 0 after a stray ")", and later
    // pairs still match because both sides get the same value.
    int depth = 0;
};

} // namespace

std::vector<TSqlToken> TokenizeSql(const QString &sql, TDbEngine engine) { return Tokenizer(sql, engine).Run(); }

} // namespace kv
