#pragma once
#include "platform/db/DbLogonTarget.h"

namespace kv {

// Starts the password check of a SQLite log-on to `target` in a copy of the process (its 64 MB in an address
// space of their own), so that the hash, slow by design, is worked out while the main window is built; call it
// early, before the process maps much. The log-on to that target takes the verdict only when it reads the same
// stored hash and is given the same password; otherwise (the copy ended without a verdict too), and for every
// later log-on, it checks as always. The stored hash is read now, on the caller's thread. Nothing starts for
// another engine, a missing file or user, a password the gate does not release for the target, or while
// another check waits for its log-on.
void StartSqlitePasswordCheck(const TLogonSecret &secret, const TLogonTarget &target);

} // namespace kv
