#pragma once
// Filters over the SQL tokens of an engine (SqlTokens.h): bind (:NAME) and substitution (&NAME)
// variables, statement ends of scripts, and the kind of a statement. Quoted literals, quoted
// identifiers, comments, PostgreSQL dollar quotes and "::" casts never hold variables or statement ends.
#include "platform/db/DbTypes.h"

#include <QStringList>
#include <vector>

namespace kv {

struct TSqlVarToken {
    int Start = 0;   // position of ':' or '&'
    int Length = 0;  // including the prefix
    QString Name;    // as written, without prefix
    bool Subst = false;
};

// Every variable occurrence in text order.
std::vector<TSqlVarToken> ScanSqlVariables(const QString &sql, TDbEngine engine);

// Distinct bind variable names, upper-cased, in order of first use (":a" and ":A" are one).
QStringList SqlBindNames(const QString &sql, TDbEngine engine);

// Splits a script into statements for the engine: at ";" outside literals, comments, dollar quotes
// and (SQLite) trigger bodies, and at a line holding only "/". Statements come back trimmed,
// without the ";" that ended them; pieces holding only blanks and comments are dropped.
QStringList SplitSqlScript(const QString &script, TDbEngine engine);

// True when the statement may change data (insert, update, delete, merge, replace, a "with" whose
// body does, or a "select ... for update"): such a statement opens the session's transaction.
bool IsDataChangingStatement(const QString &sql, TDbEngine engine);

// True for statements that end or open transactions themselves (commit, rollback, begin, end,
// start, savepoint, release): they run as they are, outside the statement savepoints.
bool IsTransactionControl(const QString &sql, TDbEngine engine);

// True when the text holds something besides blanks and comments.
bool HasSqlContent(const QString &sql, TDbEngine engine);

// Gives every derived table ("from (select ...)" or "join (select ...)") without an alias one of
// its own (kv_sub1, kv_sub2, ...): PostgreSQL before 16 refuses them, Oracle texts omit them.
QString AddDerivedTableAliases(const QString &sql, TDbEngine engine);

// SQLite: every "= any(:X)" (the PostgreSQL test of a collection variable) as "in (select value from
// json_each(:X))", so that one task text tests a collection on both engines; NULL elements compare alike.
QString MapAnyOfCollection(const QString &sql);

// Calls of the given functions of the kv schema ("kv.ncon(...)") without the schema: SQLite keeps the
// functions its driver registers outside any schema and reads a schema before a function as an error.
// Literals, comments and quoted names are left alone, and so is a name not followed by "(".
QString DropFunctionSchema(const QString &sql, TDbEngine engine, const QString &schema, const QStringList &functions);

// Lower-cased first keyword (after blanks, comments and opening parentheses).
QString FirstSqlKeyword(const QString &sql, TDbEngine engine);

} // namespace kv
