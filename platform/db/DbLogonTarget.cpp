#include "platform/db/DbLogonTarget.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QUrl>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>

namespace kv {

TDbEngine DatabaseEngineOf(const QString &database)
{
    const QString d = database.trimmed();
    if (d.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        d.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return TDbEngine::PostgreSQL;
    if (d.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) && d.size() > 7)
        return TDbEngine::SQLite;
    if (d.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive) || d.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return TDbEngine::SQLite;
    return TDbEngine::None;
}

QString SqliteFileOf(const QString &database)
{
    QString d = database.trimmed();
    if (d.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        d = d.mid(7);
    return d;
}

QString SqliteKvFileOf(const QString &database)
{
    const QString path = SqliteFileOf(database);
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    const QString dir = fi.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? QString() : fi.path() + u'/';
    if (suffix.isEmpty())
        return dir + fi.fileName() + QStringLiteral(".kv");
    return dir + fi.completeBaseName() + QStringLiteral(".kv.") + suffix;
}

namespace {

// The values a libpq service file gives a service: first PGSERVICEFILE (or ~/.pg_service.conf), then
// the system's pg_service.conf; the first file that has the service decides, as in libpq.
QHash<QString, QString> serviceValues(const QString &service)
{
    QHash<QString, QString> values;
    if (service.isEmpty())
        return values;
    QStringList files;
    files << (qEnvironmentVariableIsSet("PGSERVICEFILE") ? qEnvironmentVariable("PGSERVICEFILE")
                                                          : QDir::homePath() + QStringLiteral("/.pg_service.conf"));
    const QString sysconf = qEnvironmentVariableIsSet("PGSYSCONFDIR") ? qEnvironmentVariable("PGSYSCONFDIR")
                                                                       : QStringLiteral("/etc/postgresql-common");
    files << sysconf + QStringLiteral("/pg_service.conf");
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        bool inService = false, found = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[')) {
                inService = line.endsWith(u']') && line.mid(1, line.size() - 2) == service;
                found = found || inService;
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (inService && eq > 0) {
                const QString key = line.left(eq).trimmed();
                if (!values.contains(key))
                    values.insert(key, line.mid(eq + 1).trimmed());
            }
        }
        if (found)
            return values;
    }
    return values;
}

QStringList normalHosts(const QString &list)
{
    QStringList out;
    for (const QString &host : list.split(u',', Qt::SkipEmptyParts))
        out << NormalLogonHost(host);
    return out;
}

// The file SQLite opens for that name: links resolved, a link to a file not made yet too (SQLite makes
// the file where the link points).
QString realFilePath(const QString &name)
{
    QFileInfo file(name);
    for (int hops = 0; hops < 40 && file.isSymLink() && !file.exists(); ++hops)
        file = QFileInfo(file.symLinkTarget());
    if (file.exists())
        return file.canonicalFilePath();
    // a file not made yet: its folder's real path and its name
    const QFileInfo folder(file.absolutePath());
    const QString dir = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(file.absolutePath());
    return QDir::cleanPath(dir + u'/' + file.fileName());
}

} // namespace

QString SqliteUsersFileOf(const QString &database)
{
    const QString besideFile = realFilePath(SqliteKvFileOf(realFilePath(SqliteFileOf(database))));
    if (QFileInfo::exists(besideFile))
        return besideFile;
    // a database an earlier version made through a link keeps its users beside the link
    const QString besideName = realFilePath(SqliteKvFileOf(database));
    return QFileInfo::exists(besideName) ? besideName : besideFile;
}

namespace {

QString IPv4Text(const in_addr &address)
{
    char text[INET_ADDRSTRLEN];
    return QString::fromLatin1(inet_ntop(AF_INET, &address, text, sizeof text));
}

// An IP address in the canonical text of its family, as the C library's resolver (and so libpq) reads
// it: IPv4 in any numeric form it takes (a.b.c.d, a.b.c, a.b, a; each part decimal, octal or hex),
// IPv6 with an optional scope after '%'. An IPv4-mapped or unspecified IPv6 address is given as IPv4.
// Null when the text is no address.
QString CanonicalAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    if (text.isEmpty() || QString::fromLatin1(text) != host)
        return QString();
    in_addr v4{};
    if (host.contains(u':')) {
        const qsizetype percent = text.indexOf('%');
        const QByteArray address = percent < 0 ? text : text.left(percent);
        in6_addr v6{};
        if (inet_pton(AF_INET6, address.constData(), &v6) != 1)
            return QString();
        if (IN6_IS_ADDR_V4MAPPED(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) {
            std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
            return IPv4Text(v4);
        }
        char canonical[INET6_ADDRSTRLEN];
        QString out = QString::fromLatin1(inet_ntop(AF_INET6, &v6, canonical, sizeof canonical));
        if (percent >= 0 && percent + 1 < text.size())
            out += u'%' + host.mid(percent + 1);
        return out;
    }
    // inet_aton reads a number up to a blank and ignores the rest: only the characters of a number pass
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != 'x' && c != 'X' && c != '.')
            return QString();
    return inet_aton(text.constData(), &v4) ? IPv4Text(v4) : QString();
}

} // namespace

QString NormalLogonHost(const QString &host)
{
    QString h = host.trimmed();
    if (h.startsWith(u'/'))
        return QDir::cleanPath(h); // a socket folder
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    const QString address = CanonicalAddress(h);
    if (!address.isNull())
        return address.toLower();
    while (h.endsWith(u'.'))
        h.chop(1);
    const QString ace = QString::fromLatin1(QUrl::toAce(h));
    return (ace.isEmpty() ? h : ace).toLower();
}

TLogonTarget TLogonTarget::Of(const QString &database, const QString &user)
{
    TLogonTarget t;
    t.Engine = DatabaseEngineOf(database);
    t.User = user.trimmed().toLower();
    t.NamedDatabase = database.trimmed();
    t.NamedUser = user.trimmed();
    if (t.Engine == TDbEngine::SQLite) {
        t.Database = realFilePath(SqliteFileOf(database));
        t.UsersFile = SqliteUsersFileOf(database);
        return t;
    }
    if (t.Engine != TDbEngine::PostgreSQL)
        return t;
    const QUrl url(database.trimmed());
    const QHash<QString, QString> service = serviceValues(qEnvironmentVariable("PGSERVICE"));
    auto fallback = [&service](const char *key, const char *env) {
        const QString given = service.value(QLatin1String(key));
        return !given.isEmpty() ? given : qEnvironmentVariable(env);
    };
    t.Hosts = normalHosts(!url.host().isEmpty() ? url.host() : fallback("host", "PGHOST"));
    // a hostaddr is where libpq connects whatever the host says: it comes from the service file or the
    // environment only, never from the database text, and it is part of the target
    t.HostAddrs = normalHosts(fallback("hostaddr", "PGHOSTADDR"));
    bool portOk = false;
    t.Port = url.port(-1);
    if (t.Port < 0)
        t.Port = fallback("port", "PGPORT").toInt(&portOk);
    if (t.Port <= 0)
        t.Port = 5432;
    t.Database = url.path().mid(1);
    return t;
}

bool TLogonTarget::IsValid() const
{
    if (Engine == TDbEngine::SQLite)
        return !Database.isEmpty();
    return Engine == TDbEngine::PostgreSQL && (!Hosts.isEmpty() || !HostAddrs.isEmpty()) && !Database.isEmpty();
}

QString TLogonTarget::Text() const
{
    switch (Engine) {
    case TDbEngine::SQLite: {
        QString text = User + QStringLiteral("@sqlite:") + Database;
        if (UsersFile != realFilePath(SqliteKvFileOf(Database)))
            text += QStringLiteral("?users=") + UsersFile;
        return text;
    }
    case TDbEngine::PostgreSQL: {
        QString text = QStringLiteral("%1@postgresql://%2:%3/%4").arg(User, Hosts.join(u','), QString::number(Port), Database);
        if (!HostAddrs.isEmpty())
            text += QStringLiteral("?hostaddr=") + HostAddrs.join(u',');
        return text;
    }
    default: return User + u'@';
    }
}

bool TLogonTarget::operator==(const TLogonTarget &other) const
{
    return Engine == other.Engine && Hosts == other.Hosts && HostAddrs == other.HostAddrs && Port == other.Port &&
           Database == other.Database && UsersFile == other.UsersFile && User == other.User;
}

TLogonSecret TLogonSecret::For(const QString &password, const TLogonTarget &target)
{
    TLogonSecret s;
    s.m_password = password;
    s.m_target = target;
    s.m_bound = true;
    return s;
}

TLogonSecret TLogonSecret::Given(const QString &password)
{
    TLogonSecret s;
    s.m_password = password;
    return s;
}

void TLogonSecret::Bind(const TLogonTarget &target)
{
    if (m_bound || m_password.isEmpty())
        return;
    m_target = target;
    m_bound = true;
}

bool TLogonSecret::operator==(const TLogonSecret &other) const
{
    return m_password == other.m_password && m_bound == other.m_bound && (!m_bound || m_target == other.m_target);
}

QString OpenLogonGate(const TLogonSecret &secret, const TLogonTarget &to)
{
    if (secret.m_password.isEmpty())
        return QString();
    if (secret.m_bound && secret.m_target != to)
        throw EDbError(1017, QStringLiteral("Пароль выдан для входа %1, а вход назначен %2: пароль туда не отправляется.\n"
                                            "Войдите заново с паролем этого сервера и пользователя.")
                                 .arg(secret.m_target.Text(), to.Text()));
    return secret.m_password;
}

} // namespace kv
