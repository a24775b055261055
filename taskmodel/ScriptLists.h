#pragma once
// Connect and disconnect scripts of a domain: every enabled script of the list runs on a session of
// its own, logged on with the item's log-on or the list's base log-on, on the database of the
// session given. Failures never stop the list.
#include <QStringList>

namespace kv {

class TDbSession;
class TSQLScriptsOptions;
class TSQLScriptItems;

// Runs the enabled scripts of the list; with showErrors each failure is shown (the runner goes on
// with the next item either way). Returns the error messages of the failed items.
QStringList RunScripts(const TSQLScriptsOptions &options, const TSQLScriptItems &list, bool showErrors,
                       TDbSession *session = nullptr);
QStringList RunConnectScripts(const TSQLScriptsOptions &options, TDbSession *session = nullptr);
QStringList RunDisconnectScripts(const TSQLScriptsOptions &options, TDbSession *session = nullptr);

} // namespace kv
