#include "taskmodel/SqlProbe.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbDescribe.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace kv {

namespace {

// The one query of the text, or the reason it is not sent.
QString ProbeBody(const QString &sql, TDbEngine engine)
{
    const QStringList statements = SplitSqlScript(sql, engine);
    if (statements.isEmpty())
        throw ESqlProbeRefused(QStringLiteral("Текст запроса пуст."));
    if (statements.size() > 1)
        throw ESqlProbeRefused(QStringLiteral("В тексте %1 команды: проверяется только один запрос.").arg(statements.size()));
    const QString &body = statements.first();
    if (IsDataChangingStatement(body, engine))
        throw ESqlProbeRefused(QStringLiteral("Запрос изменяет или блокирует данные: такой текст не проверяется."));
    const QString keyword = FirstSqlKeyword(body, engine);
    if (keyword != QLatin1String("select") && keyword != QLatin1String("with") && keyword != QLatin1String("values"))
        throw ESqlProbeRefused(QStringLiteral("Проверяется только запрос (select), а текст начинается с <%1>.").arg(keyword));
    return body;
}

void RunControl(TDbSession *session, const QString &sql)
{
    TDbQuery q(session, sql);
    q.Execute();
}

} // namespace

std::vector<TSqlProbeColumn> ProbeSqlColumns(TDbSession *session, const QString &sql,
                                             const std::vector<TSqlProbeBind> &binds, int timeLimitMs)
{
    if (!session || !session->Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    const TDbEngine engine = session->Engine();
    const QString body = ProbeBody(sql, engine);
    // on a line of its own: a comment ending the text must not swallow the wrapper
    const QString wrapped = QStringLiteral("select * from (\n%1\n) kv_probe where 1 = 2").arg(body);

    QHash<QString, int> declared;
    for (const TSqlProbeBind &b : binds)
        declared.insert(TDbQuery::NormalizeName(b.Name), b.Type);

    // A transaction of its own where none is open (a savepoint on SQLite is a deferred one), else a
    // savepoint inside the open one: the user's work stays as it was either way.
    const bool ownTransaction = engine == TDbEngine::PostgreSQL && !session->InTransaction();
    if (ownTransaction)
        session->StartTransaction();
    else
        RunControl(session, QStringLiteral("savepoint kv_probe"));

    std::vector<TSqlProbeColumn> columns;
    bool timedOut = false;
    QString failure;
    try {
        TDbTimeLimit limit(*session, timeLimitMs);
        // a variable tested as a collection ("= any(:X)") gets no type: the engine takes the array's from the column
        static const QRegularExpression anyBefore(QStringLiteral("\\bany\\s*\\(\\s*$"), QRegularExpression::CaseInsensitiveOption);
        QHash<QString, int> types = declared;
        for (const TSqlVarToken &v : ScanSqlVariables(wrapped, engine))
            if (!v.Subst && anyBefore.match(wrapped.left(v.Start)).hasMatch())
                types.insert(TDbQuery::NormalizeName(v.Name), int(otObject));
        std::vector<TDbDescribedColumn> described;
        try {
            // described by the engine, never run: a text that closes the wrapper's parenthesis and goes on
            // ("...) a union all select f() from (...") runs nothing either
            described = DescribeStatement(session, wrapped, types);
        } catch (const EDbError &e) {
            // PostgreSQL says 57014; SQLite's interrupt is only known by the clock
            timedOut = e.SqlState() == QLatin1String("57014") || limit.Expired();
            if (!timedOut)
                throw;
            failure = e.Message();
        }
        QSet<QString> seen;
        for (const TDbDescribedColumn &d : described) {
            TSqlProbeColumn c{d.Name, d.Type};
            const QString key = c.Name.toUpper();
            // SQLite names a repeated column of a derived table "NAME:1"
            static const QRegularExpression repeated(QStringLiteral("^(.*):\\d+$"));
            const auto m = repeated.match(key);
            if (seen.contains(key) || (engine == TDbEngine::SQLite && m.hasMatch() && seen.contains(m.captured(1))))
                continue;
            seen.insert(key);
            columns.push_back(c);
        }
    } catch (...) {
        try {
            if (ownTransaction) {
                session->Rollback();
            } else {
                RunControl(session, QStringLiteral("rollback to savepoint kv_probe"));
                RunControl(session, QStringLiteral("release savepoint kv_probe"));
            }
        } catch (const Exception &) {
            LogCurrentException("ProbeSqlColumns: rollback after a failed probe"); // the probe's error goes on
        }
        throw;
    }
    if (ownTransaction) {
        session->Rollback();
    } else {
        RunControl(session, QStringLiteral("rollback to savepoint kv_probe"));
        RunControl(session, QStringLiteral("release savepoint kv_probe"));
    }
    if (timedOut)
        throw ESqlProbeTimeout(QStringLiteral("Запрос не уложился в %1 с, проверка остановлена (%2).")
                                   .arg(QLocale::c().toString(timeLimitMs / 1000.0, 'g', 3), failure));
    return columns;
}

int FindProbeColumn(const std::vector<TSqlProbeColumn> &columns, const QString &name)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace kv
