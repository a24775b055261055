/*
 * Holds the SQL forms that differ between SQLite and PostgreSQL, one stateless object per engine,
 * reached through TDbDialect::For. Statement texts pass through RewriteStatement, which first maps
 * package calls with the shared MapPackageCalls and then applies the engine's own change. That
 * mapping calls back into the virtual PackageFunction, so each engine decides how the mapped name
 * is spelled.
 */
#include "platform/db/DbDialect.h"

#include "platform/db/DbDriver.h"
#include "platform/db/SqlText.h"

#include <QRegularExpression>

namespace kv {
namespace {

bool IsPlainIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// The names enter the statement text unquoted, so they are checked before being joined.
// "kv.pkg_utl" passes as two parts; "a.b.c" fails for its third part and "kv." for its empty one.
void CheckPackageNames(const QString &package, const QString &function)
{
    const QStringList parts = package.split(u'.');
    bool ok = parts.size() <= 2 && IsPlainIdentifier(function);
    for (const QString &p : parts)
        ok = ok && IsPlainIdentifier(p);
    if (!ok)
        throw EDbError(6550, QStringLiteral("Invalid package or function name: %1.%2").arg(package, function));
}

class SqliteDialect final : public TDbDialect {
public:
    TDbEngine Engine() const override { return TDbEngine::SQLite; }
    QString Placeholder(int index) const override { return u'?' + QString::number(index); }
    // Takes SQLite's write lock at the start of the transaction instead of at its first write.
    QString BeginTransaction() const override { return QStringLiteral("begin immediate"); }
    QString PackageFunction(const QString &package, const QString &function) const override
    {
        CheckPackageNames(package, function);
        // The dot becomes an underscore too, since the function is registered under a single name
        // without a schema.
        return QString(package).replace(u'.', u'_').toLower() + u'_' + function.toLower();
    }
    QString InCollection(const QString &expr, const QString &var) const override
    {
        // The variable has to be bound as JSON array text; json_each gives one row per element, so
        // an empty array matches nothing.
        return QStringLiteral("%1 in (select value from json_each(:%2))").arg(expr, var);
    }
    QString KvSchemaPresentQuery() const override
    {
        // Here kv is the name of an attached database, whose own sqlite_master is read.
        return QStringLiteral("select count(*) from kv.sqlite_master where type = 'table' and name = 'list'");
    }
    QString SysDateExpression() const override { return QStringLiteral("datetime('now', 'localtime')"); }
    QString DateLiteral(const QDateTime &value) const override
    {
        // Milliseconds are taken off before formatting, so 14:30:05.250 ends in 14:30:05, and
        // 00:00:00.250 becomes midnight and is written as the day alone.
        return u'\'' + DbDateTimeText(value.addMSecs(-value.time().msec())) + u'\'';
    }
    // The kv functions of the driver (ncon, ndic) stand outside any schema on SQLite.
    QString RewriteStatement(const QString &sql) const override
    {
        static const QStringList functions = {QStringLiteral("ncon"), QStringLiteral("ndic")};
        // Only the listed functions lose the kv prefix.
        return DropFunctionSchema(MapPackageCalls(sql), TDbEngine::SQLite, QStringLiteral("kv"), functions);
    }
};

class PostgresDialect final : public TDbDialect {
public:
    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    QString Placeholder(int index) const override { return u'$' + QString::number(index); }
    QString BeginTransaction() const override { return QStringLiteral("begin"); }
    QString RewriteStatement(const QString &sql) const override { return AddDerivedTableAliases(MapPackageCalls(sql), TDbEngine::PostgreSQL); }
    // The three savepoint statements must keep the same name, or release and rollback would not
    // find it.
    QString StatementSavepoint() const override { return QStringLiteral("savepoint kv_statement"); }
    QString ReleaseStatementSavepoint() const override { return QStringLiteral("release savepoint kv_statement"); }
    QString RollbackToStatementSavepoint() const override
    {
        return QStringLiteral("rollback to savepoint kv_statement");
    }
    QString PackageFunction(const QString &package, const QString &function) const override
    {
        CheckPackageNames(package, function);
        return package.toLower() + u'_' + function.toLower();
    }
    QString InCollection(const QString &expr, const QString &var) const override
    {
        // The variable has to be bound as an array; an empty one makes the condition false.
        return QStringLiteral("%1 = any(:%2)").arg(expr, var);
    }
    QString KvSchemaPresentQuery() const override
    {
        // whatever rights the user has on it: one without a kv role is told so, not that there is no schema
        return QStringLiteral("select count(*) from pg_catalog.pg_tables where schemaname = 'kv' and tablename = 'list'");
    }
    // PostgreSQL fixes this value at the start of the transaction, so it does not advance between
    // statements of one transaction; the 0 leaves whole seconds.
    QString SysDateExpression() const override { return QStringLiteral("localtimestamp(0)"); }
    QString DateLiteral(const QDateTime &value) const override
    {
        return QStringLiteral("timestamp '%1'").arg(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
};

} // namespace

// Both objects live until the program ends, so callers may keep the reference.
const TDbDialect &TDbDialect::For(TDbEngine engine)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == TDbEngine::PostgreSQL)
        return postgres;
    return sqlite;
}

QString TDbDialect::MapPackageCalls(const QString &sql) const
{
    // Spares the pattern search for texts that cannot contain a package call.
    if (!sql.contains(QLatin1String("pkg_utl"), Qt::CaseInsensitive))
        return sql;
    static const QRegularExpression re(QStringLiteral("\\bkv\\.pkg_utl\\.([A-Za-z_][A-Za-z0-9_]*)\\b(\\s*\\()?"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out;
    int last = 0;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(sql).mid(last, m.capturedStart() - last);
        out += PackageFunction(QStringLiteral("kv.pkg_utl"), m.captured(1));
        // A call written without parentheses gets an empty pair: on PostgreSQL "kv.pkg_utl.f + 1"
        // becomes "kv.pkg_utl_f() + 1". Otherwise the matched opening parenthesis is put back and
        // the arguments follow unchanged.
        out += m.capturedLength(2) > 0 ? m.captured(2) : QStringLiteral("()");
        last = m.capturedEnd();
    }
    out += QStringView(sql).mid(last);
    return out;
}

} // namespace kv
