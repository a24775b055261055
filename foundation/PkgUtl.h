#pragma once
// The client side of the program's package kv.pkg_utl, which answers who may do what, and the
// cached answer whether the current user may modify tasks.
#include "foundation/OracleQuery.h"

namespace kv {

class THost;

// The package "kv.pkg_utl" on the session given.
class TPkgUtl : public TMOraclePackage {
public:
    explicit TPkgUtl(TDbSession *session);
};

// Whether the user of the host's session may modify tasks. The package is asked once per log-on
// of each session (again when force is set); while the session is not connected the answer is
// false. A failing call is shown and counts as "no".
bool CanModifyUsers(const THost &host, bool force = false);

} // namespace kv
