/*
 * Copies a SQLite database made of two files, a main one and a second one attached under the
 * schema name kv, into two target files. One source connection attaches the second file, starts a
 * read transaction over both schemas and then feeds two backup runs, one per schema. The steps are
 * chained with &&, so the first failure stops the rest, and the rollback and the closes at the end
 * run either way.
 */
#include "platform/db/DbBackup.h"

#include "platform/db/DbLogonTarget.h"
#include "platform/db/DbSession.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace kv {

bool BackupSqliteDatabase(const QString &source, const QString &target, const QString &kvTarget, QString &error)
{
    const QString kvSource = SqliteUsersFileOf(source);
    if (!QFileInfo::exists(source) || !QFileInfo::exists(kvSource)) {
        error = QStringLiteral("Нет файла базы данных: %1").arg(QFileInfo::exists(source) ? kvSource : source);
        return false;
    }
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    sqlite3 *kvDst = nullptr;
    // Returns false so that it can end a || chain. A null handle after an open means that SQLite
    // could not allocate the connection.
    auto fail = [&](sqlite3 *db) {
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sqlite3: out of memory");
        return false;
    };
    auto open = [&](const QString &path, sqlite3 **db, int flags) {
        return sqlite3_open_v2(path.toUtf8().constData(), db, flags, nullptr) == SQLITE_OK || fail(*db);
    };
    // The path is bound as a parameter, so a quote in it needs no escaping.
    auto attachKv = [&] {
        sqlite3_stmt *st = nullptr;
        const QByteArray kv = kvSource.toUtf8();
        bool ok = sqlite3_prepare_v2(src, "attach database ?1 as kv", -1, &st, nullptr) == SQLITE_OK &&
                  sqlite3_bind_text(st, 1, kv.constData(), int(kv.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
                  sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        return ok || fail(src);
    };
    // one read transaction over both files: the pair is one state of the database
    auto snapshot = [&] {
        // A plain "begin" takes no lock yet; the two counts read both files and so fix the
        // snapshot.
        return sqlite3_exec(src, "begin; select count(*) from main.sqlite_master; select count(*) from kv.sqlite_master;",
                            nullptr, nullptr, nullptr) == SQLITE_OK ||
               fail(src);
    };
    auto copy = [&](sqlite3 *to, const char *schema) {
        sqlite3_backup *b = sqlite3_backup_init(to, "main", src, schema);
        if (!b)
            return fail(to);
        const int rc = sqlite3_backup_step(b, -1); // whole, inside the snapshot
        sqlite3_backup_finish(b);
        if (rc == SQLITE_DONE && sqlite3_errcode(to) == SQLITE_OK)
            return true;
        error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    };
    const int create = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // The targets are opened only once the snapshot stands, so a source that cannot be read leaves
    // them untouched.
    const bool ok = open(source, &src, SQLITE_OPEN_READWRITE) && sqlite3_busy_timeout(src, DbBusyWaitMs()) == SQLITE_OK &&
                    attachKv() && snapshot() && open(target, &dst, create) && open(kvTarget, &kvDst, create) &&
                    copy(dst, "main") && copy(kvDst, "kv");
    if (src)
        sqlite3_exec(src, "rollback", nullptr, nullptr, nullptr);
    // sqlite3_close accepts null, so connections that were not reached need no test.
    sqlite3_close(src);
    sqlite3_close(dst);
    sqlite3_close(kvDst);
    return ok;
}

} // namespace kv
