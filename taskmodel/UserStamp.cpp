#include "taskmodel/UserStamp.h"

#include "platform/core/SysUtils.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbQuery.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace kv {

TUserStamp ReadUserStamp(TDbSession *session)
{
    if (!session || !session->Connected())
        throw EDbError(3114, QStringLiteral("Нет подключения к базе данных"));

    TUserStamp s;
    s.DateTime = DateTimeToStr(QDateTimeToDateTime(session->ServerTime()));
    if (session->Engine() == TDbEngine::PostgreSQL) {
        TDbQuery query(session, QStringLiteral("select current_user, host(inet_client_addr())"));
        query.Execute();
        s.DBUser = query.FieldAsString(0);
        s.IP = query.FieldAsString(1);
    } else {
        s.DBUser = session->LogonUsername();
    }
    if (s.IP.isEmpty())
        s.IP = QStringLiteral("127.0.0.1"); // a local connection, as the server reports it for one
    s.Host = QSysInfo::machineHostName();
    s.OSUser = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    if (s.OSUser.isEmpty()) // services and CI jobs often run without USER set
        if (const passwd *pw = getpwuid(geteuid()))
            s.OSUser = QString::fromLocal8Bit(pw->pw_name);
    // The stored texts follow the Russian locale whatever the machine's locale.
    s.Lang = QStringLiteral("RU");
    s.Language = QStringLiteral("RUSSIAN_RUSSIA.AL32UTF8");
    s.NlsCalendar = QStringLiteral("GREGORIAN");
    s.NlsCurrency = QStringLiteral("р.");
    s.NlsDateFormat = QStringLiteral("DD.MM.RR");
    s.NlsDateLanguage = QStringLiteral("RUSSIAN");
    s.NlsTerritory = QStringLiteral("RUSSIA");
    s.NlsSort = QStringLiteral("RUSSIAN");
    return s;
}

} // namespace kv
