#pragma once
// The one reading of SQL texts: a text becomes words, numbers, bind parameters (:NAME),
// substitutions (&NAME), literals, quoted names, comments and punctuation, each with its place and
// parenthesis depth. The engine decides what is code: PostgreSQL nests block comments, has dollar
// quotes ($$ ... $$, $tag$ ... $tag$) and E'...' strings with backslash escapes; SQLite reads
// [name] as a quoted name. Every other scan of SQL (variables, statement ends, keywords, the
// words of a filter) is a filter over these tokens.
#include "platform/db/DbTypes.h"

#include <QString>
#include <vector>

namespace kv {

enum class TSqlTokenKind {
    Word,         // keyword or plain name (letters, digits, "_", "$", "#", non-ASCII)
    Number,       // 12, 1.5, 2e10
    Parameter,    // :NAME
    Substitution, // &NAME
    Literal,      // '...', E'...', $$...$$
    QuotedName,   // "...", `...`, [...] on SQLite
    Comment,      // -- line, /* block */
    Punct,        // one character, or "::" and ":="
};

struct TSqlToken {
    TSqlTokenKind Kind = TSqlTokenKind::Punct;
    int Start = 0;
    int Length = 0;
    int Depth = 0;         // parentheses open before it; "(" and its ")" stand at the outer depth
    bool Unclosed = false; // a literal, quoted name or block comment that runs to the end of the text

    int End() const { return Start + Length; }
    QStringView Text(const QString &sql) const { return QStringView(sql).mid(Start, Length); }
    // The variable name of a parameter or substitution as written, without ":" or "&".
    QString Name(const QString &sql) const { return sql.mid(Start + 1, Length - 1); }
    bool IsWord(const QString &sql, QLatin1String word) const
    {
        return Kind == TSqlTokenKind::Word && Text(sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool IsPunct(const QString &sql, QChar c) const
    {
        return Kind == TSqlTokenKind::Punct && Length == 1 && sql[Start] == c;
    }
    // Blanks do not count: comments are the only tokens that are not code.
    bool IsCode() const { return Kind != TSqlTokenKind::Comment; }
};

// Every token of the text in order; blanks between them are not tokens.
std::vector<TSqlToken> TokenizeSql(const QString &sql, TDbEngine engine);

} // namespace kv
