#pragma once
// Backups of a domain's database: pg_dump (custom format) for PostgreSQL, the SQLite online backup
// for SQLite, into "<user>_<DDMMYYYY>.dmp" in the backup folder; a SQLite dump has the system tables
// in "<user>_<DDMMYYYY>.kv.dmp" beside it, so the pair opens again as the database "sqlite:<dump>".
// The password reaches pg_dump only through a private password file bound to the server and port;
// extra options may not name the server, the user, the database or the file. Dumps are mode 0600. Old dumps of exactly that
// user's pattern are removed only after a new dump was written successfully.
#include "platform/db/DbLogonTarget.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv {

struct TBackupRequest {
    QString Database; // database text of the export account (SQLite file or postgresql:// address)
    QString User;
    TLogonSecret Password; // the tool gets it only for the target it was released for
    QString DopParam; // further pg_dump options, split like a command line, never through a shell
    QString Folder;
    int PeriodDays = 0; // 0 keeps every old dump
    QDateTime Now = QDateTime::currentDateTime();
};

struct TBackupResult {
    bool Ok = false;
    QString FileName;   // full path of the dump
    QString KvFileName; // SQLite: the dump of the attached kv file, beside the dump
    QString Error;
    QStringList Removed; // old dumps deleted
};

// Extra pg_dump options of a domain, checked: raises Exception for anything but the options a backup
// chooses (objects, ownership, rights, compression, encoding).
QStringList PgDumpOptions(const QString &extra);
// "%s_%s.dmp" of the user and the date as DDMMYYYY (path separators and ".." of the name replaced).
QString BackupFileName(const QString &user, const QDate &date);
// The kv file of a SQLite dump: "<user>_<DDMMYYYY>.kv.dmp".
QString BackupKvFileName(const QString &dumpFile);
// True when the name is exactly "<user>_<8 digits>.dmp" or "<user>_<8 digits>.kv.dmp".
bool IsBackupFileOf(const QString &fileName, const QString &user);
// Deletes the user's dumps in the folder older than now minus the days; the names deleted.
QStringList RemoveOldBackups(const QString &folder, const QString &user, int periodDays, const QDateTime &now);
// Writes the dump and, when it succeeded, removes the old ones. Runs in any thread.
TBackupResult RunBackup(const TBackupRequest &request);

} // namespace kv
