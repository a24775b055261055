#pragma once
// The client side of the program's package kv.pkg_utl, which answers who may do what, and the
// cached answer whether the current user may modify tasks.
#include "foundation/OracleQuery.h"

namespace kv {

// The package "kv.pkg_utl" on the session given, or on the data module's current session.
class TPkgUtl : public TMOraclePackage {
public:
    explicit TPkgUtl(TDbSession *session = nullptr);
};

// Whether the user of the data module's current session may modify tasks. The package is asked
// once per log-on of each session (again when force is set); while the current session is not
// connected the answer is false. A failing call is shown and counts as "no".
bool CanModifyUsers(bool force = false);

} // namespace kv
