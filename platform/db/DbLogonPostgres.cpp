#include "platform/db/DbDriver.h"
#include "platform/db/DbLogonTarget.h"
#include "platform/db/DbSession.h"

#include <cstring>
#include "platform/db/PqCalls.h"

// PostgreSQL's side of a session's log-on: the server keeps the users and their passwords (roles).

namespace kv {

void LogOnPostgres(TDbSession &session, std::unique_ptr<TDbConnection> &connection, const TLogonTarget &target,
                   const QString &password)
{
    if (!target.IsValid())
        throw EDbError(12154, QStringLiteral("Unknown database: %1").arg(session.LogonDatabase()));
    // an empty password (one that could not be unsealed, say) would let libpq fall back to
    // ~/.pgpass or to the server's trust rules: never a log-on without the password asked for
    if (password.isEmpty())
        throw EDbError(1017, QStringLiteral("Не указан пароль пользователя %1: подключение без пароля не выполняется")
                                 .arg(session.LogonUsername().trimmed()));
    // every part of the target given, so that nothing libpq would fill in from the environment or a
    // service file leads the connection anywhere the gate did not check; what the target leaves empty is
    // given empty too: libpq reads the environment and the service file again when it connects, and what
    // they say then is not what the gate checked
    // user names are case-insensitive here as on Oracle: roles are the folded (lower-case) names
    QByteArray conninfo;
    auto add = [&conninfo](const char *key, const QString &value) { AppendConninfo(conninfo, key, value.toUtf8()); };
    if (!target.Hosts.isEmpty())
        add("host", target.Hosts.join(u','));
    add("dbname", target.Database);
    if (!target.User.isEmpty())
        add("user", target.User);
    add("password", password);
    add("port", QString::number(target.Port));
    conninfo += "connect_timeout=15 ";
    add("hostaddr", target.HostAddrs.join(u','));
    if (target.Hosts.isEmpty())
        add("host", QString());
    if (target.User.isEmpty())
        add("user", QString());
    PGconn *handle = Pq().PQconnectdb(conninfo.constData());
    conninfo.fill('\0'); // it holds the password
    if (Pq().PQstatus(handle) != CONNECTION_OK) {
        QString text = QString::fromUtf8(Pq().PQerrorMessage(handle)).trimmed();
        Pq().PQfinish(handle);
        const int code = text.contains(QLatin1String("password authentication failed")) ||
                                 text.contains(QLatin1String("does not exist"))
                             ? 1017
                             : 12541;
        throw EDbError(code, text.isEmpty() ? QStringLiteral("Unable to connect") : text);
    }
    // bytea comes as escaped text on the session's own connection, as it always has
    Pq().PQclear(Pq().PQexec(handle, "set bytea_output to escape"));
    connection = TDbConnection::CreatePostgres(handle);
    connection->Exec(QStringLiteral("set client_encoding to 'UTF8'"));
    connection->Exec(QStringLiteral("set datestyle to 'ISO, YMD'"));
    connection->Exec(QStringLiteral("set standard_conforming_strings to on"));
    // kv first: a function another user puts into public (an ndic of his) never stands in for the
    // program's own; then app, the company's tables that administrators make (scripts/pg-prepare.sh),
    // so tasks name them without the schema. pg_catalog, not named, is searched before all of them;
    // a missing schema is skipped (a database without kv creates new objects in public)
    connection->Exec(QStringLiteral("set search_path = kv, app, public"));
    // a row another user holds is waited for as long as SQLite waits for its file, never without end
    connection->Exec(QStringLiteral("set lock_timeout = %1").arg(DbBusyWaitMs()));
}

void SetPostgresPassword(TDbSession &session, const QString &newPassword)
{
    auto *conn = static_cast<PGconn *>(TDbConnection::PostgresHandle(*session.Connection()));
    auto who = session.Connection()->Prepare(QStringLiteral("select current_user"));
    who->Execute({}, false);
    const QByteArray role = who->Value(0).toString().toUtf8();
    // the server gets a salted verifier, never the password in clear
    char *verifier = Pq().PQencryptPasswordConn(conn, newPassword.toUtf8().constData(), role.constData(), nullptr);
    if (!verifier)
        throw EDbError(20000, QString::fromUtf8(Pq().PQerrorMessage(conn)).trimmed());
    char *ident = Pq().PQescapeIdentifier(conn, role.constData(), size_t(role.size()));
    char *literal = Pq().PQescapeLiteral(conn, verifier, strlen(verifier));
    const QString sql = QStringLiteral("alter role %1 password %2").arg(QString::fromUtf8(ident), QString::fromUtf8(literal));
    Pq().PQfreemem(verifier);
    Pq().PQfreemem(ident);
    Pq().PQfreemem(literal);
    auto alter = session.Connection()->Prepare(sql);
    session.Run(*alter, {}, TDbSession::TStatementKind::Query);
}

} // namespace kv
