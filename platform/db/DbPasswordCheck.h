#pragma once
#include "platform/db/DbLogonTarget.h"

namespace kv {

// Starts the password check of a SQLite log-on to `target` on a thread of its own, so that the hash, slow by
// design (a fifth of a second), is worked out while the main window is built. The log-on to that target takes
// the verdict only when it reads the same stored hash and is given the same password; otherwise, and for
// every later log-on, it checks as always. The stored hash is read now, on the caller's thread. Nothing starts
// for another engine, a missing file or user, a password the gate does not release for the target, or while
// another check waits for its log-on.
void StartSqlitePasswordCheck(const TLogonSecret &secret, const TLogonTarget &target);

} // namespace kv
