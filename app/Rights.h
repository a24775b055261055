#pragma once
// The rights the main window and the session strip ask for, kept apart from the window headers
// (the package-call headers and the control headers name the same cursor constants).
#include <QString>

namespace kv {

class TDbSession;
class THost;

// Whether the current session's user may modify tasks (asked again when force is set).
bool UserCanModify(bool force = false);
// The same for the user of the host's session.
bool UserCanModify(const THost &host, bool force = false);
// An integer function of the program's package on the session.
long long CallPkgUtlInteger(TDbSession *session, const QString &function);

} // namespace kv
