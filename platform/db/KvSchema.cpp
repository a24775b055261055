/*
 * Installs the kv tables from an SQL script built into the program, and adds a missing index to
 * databases that already have them. Creation splits the engine's script into statements and runs
 * them in one transaction. If one fails, the work is rolled back and the error reaches the caller,
 * while a database error during the index upgrade is only logged.
 */
#include "platform/db/KvSchema.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

#include <QFile>

// Stays outside namespace kv, because Q_INIT_RESOURCE declares a function that has to be found in
// the global namespace.
static void InitKvSchemaResources() { Q_INIT_RESOURCE(kv_schema); }

namespace kv {

QString KvSchemaScript(TDbEngine engine)
{
    // The comma expression makes the static's initializer register the resources on the first call
    // only.
    static const bool once = (InitKvSchemaResources(), true);
    (void)once;
    const QString path = engine == TDbEngine::PostgreSQL ? QStringLiteral(":/kv/db/postgresql/kv_schema.sql")
                                                          : QStringLiteral(":/kv/db/sqlite/kv_schema.sql");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

bool KvSchemaExists(TDbSession &session)
{
    TDbQuery q(&session, session.Dialect().KvSchemaPresentQuery());
    q.Execute();
    return !q.Eof() && q.FieldAsInteger(0) > 0;
}

void CreateKvSchema(TDbSession &session)
{
    const QStringList statements = SplitSqlScript(KvSchemaScript(session.Engine()), session.Engine());
    session.StartTransaction();
    try {
        TDbQuery q(&session);
        for (const QString &s : statements) {
            q.SetSQL(s);
            q.Execute();
            q.Close();
        }
        session.Commit();
    } catch (...) {
        try {
            session.Rollback();
        } catch (...) {
            LogCurrentException("CreateKvSchema: rollback after a failed statement"); // that error goes on
        }
        // The inner handler has ended here, so this rethrows the statement's error, not the
        // rollback's.
        throw;
    }
}

void UpgradeKvSchema(TDbSession &session)
{
    const bool pg = session.Engine() == TDbEngine::PostgreSQL;
    try {
        // on PostgreSQL only the owner may add an index: the catalog tells first whether one is missing
        if (pg) {
            // to_regclass gives null for an absent name instead of failing, so a database without
            // kv.list yields 0 and is left alone.
            TDbQuery missing(&session, QStringLiteral("select case when to_regclass('kv.list') is not null and "
                                                      "to_regclass('kv.list_fk_sort') is null and "
                                                      "pg_has_role((select relowner from pg_class where oid = "
                                                      "to_regclass('kv.list')), 'usage') then 1 else 0 end"));
            missing.Execute();
            if (missing.FieldAsInteger(0) == 0)
                return;
        } else if (!KvSchemaExists(session)) {
            return;
        }
        // PostgreSQL creates the index in its table's schema and wants the schema on the table;
        // SQLite wants it on the index name.
        TDbQuery q(&session, pg ? QStringLiteral("create index if not exists list_fk_sort on kv.list (fk_id, sort_num)")
                                : QStringLiteral("create index if not exists kv.list_fk_sort on list (fk_id, sort_num)"));
        q.Execute();
        session.Commit();
    } catch (const EDbError &) {
        // a read-only file or a busy database: the next log-on tries again
        LogCurrentException("UpgradeKvSchema");
        try {
            session.Rollback();
        } catch (const EDbError &) {
            LogCurrentException("UpgradeKvSchema: rollback");
        }
    }
}

} // namespace kv
