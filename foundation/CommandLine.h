#pragma once
// The program's command line, read once: the help request, the batch steps, the log-on triple of the
// session tabs ("USER:a,b PASS:x,y HOST:f.sqlite,postgresql://..."), the design-mode switch and the
// "USERID=" log-on of the log-on dialog. The batch checks its own steps in detail (Batch.h).
#include <QString>
#include <QStringList>

namespace kv {

struct TCommandLine {
    QStringList Arguments; // as given, the program first
    bool Help = false;     // an argument exactly "/?"
    bool Batch = false;    // an argument names a batch step (the batch then checks the log-on arguments)
    bool DesignMode = false; // "IS_DESIGN" (any case)
    bool NotUpdate = false;  // "NOT_UPDATE" (any case): no update check at start-up
    // The first three arguments are "USER:", "PASS:", "HOST:" (any case); the values as typed. The
    // restart after an update gives "USER:" and "HOST:" only: no password on a command line.
    bool HasLogon = false;
    QString User, Password, Host;
    // "USERID=<name>" anywhere: the log-on dialog logs on as that user without asking.
    bool HasUserId = false;
    QString UserId;
};

TCommandLine ParseCommandLine(const QStringList &args);

// The log-ons a command line names: its comma lists of "HOST:", "USER:" (upper case) and "PASS:", item by item.
struct TCommandLineLogons {
    QStringList Databases, Users, Passwords;
};
TCommandLineLogons CommandLineLogons(const TCommandLine &line);
// The batch step an argument starts with ("RUN_SCRIPT:", "LOAD_FILE:", "SAVE_ID:"), or empty.
QString BatchStepKey(const QString &arg);

// The command line of this process: what SetProgramArguments gave, else the application's arguments,
// parsed at the first use.
const TCommandLine &ProgramCommandLine();
QStringList ProgramArguments();
void SetProgramArguments(const QStringList &args);

} // namespace kv
