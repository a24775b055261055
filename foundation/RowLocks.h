#pragma once
// Waits for locks other sessions hold: each has a limit and a message, never a hang.
#include "platform/db/DbSession.h"

#include <QString>

namespace kv {

class TDbQuery;
class TDbSession;

// How long the program waits for a lock another session holds: the one wait of every write.
constexpr int kLockWaitMs = kDbBusyWaitMs;

// Runs the statement that takes a lock inside the session's open transaction, waiting at most
// kLockWaitMs (PostgreSQL: a lock time-out for this statement alone; SQLite: the busy time-out). A
// lock still held then raises EDbError with `busy` as its message.
void RunLockStatement(TDbQuery &q, const QString &busy);

// Runs a statement that writes the row `id` of `table` (a dictionary, constant or tree row), waiting as
// RunLockStatement does. A row still held then raises EDbError that names who holds it (PostgreSQL:
// the user whose open transaction wrote, deleted or refers to it; SQLite: another user's write).
void RunRowWrite(TDbQuery &q, const QString &table, qint64 id);

// Takes the program's lock `name` (a row of kv.locks on PostgreSQL, which only the kv roles that
// change tasks may lock; SQLite: the database's one write lock) until the transaction ends, opening
// the transaction when none is; waits as RunLockStatement does.
void TakeProgramLock(TDbSession &session, const QString &name, const QString &busy);

} // namespace kv
