#pragma once
// Every system statement and SQL form that differs between the engines lives in one dialect
// object per engine; everything else is written once.
#include "platform/db/DbTypes.h"

#include <QDateTime>
#include <QString>

namespace kv {

class TDbDialect {
public:
    virtual ~TDbDialect() = default;
    static const TDbDialect &For(TDbEngine engine); // None gives the SQLite dialect

    virtual TDbEngine Engine() const = 0;

    // Positional parameter for the index-th distinct variable (1-based).
    virtual QString Placeholder(int index) const = 0;

    virtual QString BeginTransaction() const = 0;
    QString CommitTransaction() const { return QStringLiteral("commit"); }
    QString RollbackTransaction() const { return QStringLiteral("rollback"); }
    // Statement-level savepoints (PostgreSQL only; empty on SQLite, whose failed statements
    // undo only themselves).
    virtual QString StatementSavepoint() const { return {}; }
    virtual QString ReleaseStatementSavepoint() const { return {}; }
    virtual QString RollbackToStatementSavepoint() const { return {}; }

    // Function that stands for a package function: "kv.pkg_utl" + "admin_users" is
    // kv.pkg_utl_admin_users on PostgreSQL and kv_pkg_utl_admin_users (registered by the driver)
    // on SQLite. Raises EDbError when a name is not a plain identifier.
    virtual QString PackageFunction(const QString &package, const QString &function) const = 0;
    // Rewrites calls of the program's package (kv.pkg_utl.f, with or without parentheses) in a
    // statement text to the engine's functions.
    QString MapPackageCalls(const QString &sql) const;
    // Everything the engine needs changed in a statement text before it runs (package calls;
    // PostgreSQL: aliases of derived tables).
    virtual QString RewriteStatement(const QString &sql) const { return MapPackageCalls(sql); }

    // Condition "expr is one of the elements of the collection variable :var".
    virtual QString InCollection(const QString &expr, const QString &var) const = 0;

    // One row, one column: count of the kv schema's tables (0 = the schema is absent).
    virtual QString KvSchemaPresentQuery() const = 0;
    // Expression for the server's local date and time.
    virtual QString SysDateExpression() const = 0;
    // A date-time constant the engine compares with its date columns (seconds kept): a text in the
    // stored form on SQLite, a timestamp on PostgreSQL.
    virtual QString DateLiteral(const QDateTime &value) const = 0;
};

} // namespace kv
