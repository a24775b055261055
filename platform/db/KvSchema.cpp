#include "platform/db/KvSchema.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

#include <QFile>

static void InitKvSchemaResources() { Q_INIT_RESOURCE(kv_schema); }

namespace kv {

QString KvSchemaScript(TDbEngine engine)
{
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
        throw;
    }
}

} // namespace kv
