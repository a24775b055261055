#pragma once
// The SQLite online backup of a kv database: the main file and the kv file its log-on reads (the system
// tables, SqliteUsersFileOf) are copied from one read snapshot, so that the pair opens again as a
// database: target with kvTarget (TDbSession::SqliteKvFilePath of target) beside it. Runs in any thread;
// the source may be in use meanwhile (waited for as every write waits, DbBusyWaitMs).
#include <QString>

namespace kv {

// False with error set when a file is missing or the copy failed; the targets may then be partly written.
bool BackupSqliteDatabase(const QString &source, const QString &target, const QString &kvTarget, QString &error);

} // namespace kv
