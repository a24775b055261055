#pragma once
// Connect and disconnect scripts of a domain (TSQLScriptsOptions::RunScripts and its two callers, in
// OptionRecords.h): every enabled script of a list runs on a session of its own, logged on with the
// item's log-on or the list's base log-on, on the database of the current session. Failures never stop
// the list. The two dialogs the runner may show are the program's: it installs them here.
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;
class TSQLScriptsOptions;

// Asked when a script session cannot log on: the program shows its log-on dialog on the session and
// answers true when the session is connected afterwards, false when the user cancelled (the item is
// then skipped without a message). Without one the log-on error is the item's error text.
using TScriptLogonRetry = std::function<bool(TDbSession *session, const QString &error)>;
TScriptLogonRetry SetScriptLogonRetry(TScriptLogonRetry retry); // returns the previous one

// Shows a failed item: the message in bold red, the details in a read-only SQL memo, one button
// "Продолжить". Without one the message and details go to the process notifier as a warning.
using TScriptErrorDialog = std::function<void(const QString &message, const QString &details)>;
TScriptErrorDialog SetScriptErrorDialog(TScriptErrorDialog dialog); // returns the previous one

// The callers of the session workspace; the same as the options' own RunConnectScripts and
// RunDisconnectScripts.
QStringList RunConnectScripts(const TSQLScriptsOptions &options, TDbSession *session = nullptr);
QStringList RunDisconnectScripts(const TSQLScriptsOptions &options, TDbSession *session = nullptr);

} // namespace kv
