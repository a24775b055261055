#pragma once
// Where a log-on goes, in one normal form, and the one gate a password passes on its way there.
//
// A password is released together with the target it was given for (the server or file, port,
// database and user). Every log-on the program makes takes the password out through OpenLogonGate
// with the target it is about to connect to; a password released for another target is refused there,
// so a session whose database or user a task changed at run time never sends it anywhere else.
#include "platform/db/DbTypes.h"

#include <QString>
#include <QStringList>

namespace kv {

// A log-on target as the driver will reach it. PostgreSQL: each host in lower case without a trailing
// dot, IP addresses in their canonical text (an IPv4-mapped IPv6 address as IPv4), socket folders as
// clean paths; what the address leaves out filled in as libpq would (the service file of PGSERVICE,
// then PGHOST, PGHOSTADDR, PGPORT; port 5432). SQLite: the file's absolute path with links resolved, and
// the file of the program's users (their password hashes) the log-on checks against, resolved the same
// way: two names of one database are one target only when they check the same users.
// The user in lower case (both engines compare user names without case).
struct TLogonTarget {
    TDbEngine Engine = TDbEngine::None;
    QStringList Hosts;     // PostgreSQL hosts or socket folders, in order
    QStringList HostAddrs; // PostgreSQL numeric addresses the connection uses instead of resolving Hosts
    int Port = 0;
    QString Database;      // PostgreSQL database name; SQLite file path
    QString UsersFile;     // SQLite: the kv file (SqliteUsersFileOf)
    QString User;
    // The database text and user as they were named (not compared): what a sealed password keeps.
    QString NamedDatabase, NamedUser;

    static TLogonTarget Of(const QString &database, const QString &user);
    // "user@postgresql://host:port/name" (host list comma-separated, "?hostaddr=" when given) or
    // "user@sqlite:/path" ("?users=" with a kv file that is not the one beside the file); what the refusals show.
    QString Text() const;
    bool IsValid() const;
    bool operator==(const TLogonTarget &other) const;
    bool operator!=(const TLogonTarget &other) const { return !(*this == other); }
};

// A host as libpq would reach it (the piece of the normal form): lower case, no trailing dot, IP
// literals canonical, socket folders clean paths.
QString NormalLogonHost(const QString &host);

// The engine a database text names (`*.sqlite`, `*.db`, `sqlite:PATH`, `postgresql://…`) and the file a SQLite one
// names; the session reads its database text through these too.
TDbEngine DatabaseEngineOf(const QString &database);
QString SqliteFileOf(const QString &database);
// The name of the kv file beside a SQLite file as named: data.sqlite -> data.kv.sqlite; data -> data.kv.
QString SqliteKvFileOf(const QString &database);
// The kv file a log-on to that SQLite database reads, links resolved: the one beside the real file; when
// there is none there, one an earlier version made beside the name the database was opened by (a link);
// else the one beside the real file a new database gets.
QString SqliteUsersFileOf(const QString &database);

// A password and the target it was released for. Its text is reachable only through OpenLogonGate.
class TLogonSecret {
public:
    TLogonSecret() = default;
    // Released for that target only.
    static TLogonSecret For(const QString &password, const TLogonTarget &target);
    // Given by the program itself (a log-on dialog, the command line) before the target is known:
    // it is released for the first target it is used for (Bind).
    static TLogonSecret Given(const QString &password);

    bool IsEmpty() const { return m_password.isEmpty(); }
    bool IsBound() const { return m_bound; }
    const TLogonTarget &Target() const { return m_target; }
    // Releases a given password for the target; a bound one keeps its own.
    void Bind(const TLogonTarget &target);
    bool operator==(const TLogonSecret &other) const;

private:
    friend QString OpenLogonGate(const TLogonSecret &secret, const TLogonTarget &to);
    QString m_password;
    TLogonTarget m_target;
    bool m_bound = false;
};

// The password for a log-on to `to`: raises EDbError (1017) naming both targets when it was released
// for another one. An empty secret gives an empty text.
QString OpenLogonGate(const TLogonSecret &secret, const TLogonTarget &to);

} // namespace kv
