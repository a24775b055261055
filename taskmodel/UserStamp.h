#pragma once
// Who is saving: the database user and the server's time from the database, the workstation's name,
// operating-system user and address from the machine, and the Russian locale settings the stored
// texts follow.
#include <QString>

namespace kv {

class TDbSession;

struct TUserStamp {
    QString DBUser, DateTime, Host, OSUser, IP, Lang, Language, NlsCalendar, NlsCurrency, NlsDateFormat,
        NlsDateLanguage, NlsTerritory, NlsSort;
};

// Reads the stamp on the session. Without a connected session, or on a database error, raises an
// exception.
TUserStamp ReadUserStamp(TDbSession *session);

} // namespace kv
