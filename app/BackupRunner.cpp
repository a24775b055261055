#include "app/BackupRunner.h"

#include "platform/db/DbSession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>

namespace kv {

QString BackupFileName(const QString &user, const QDate &date)
{
    return QStringLiteral("%1_%2.dmp").arg(user, date.toString(QStringLiteral("ddMMyyyy")));
}

bool IsBackupFileOf(const QString &fileName, const QString &user)
{
    static const QRegularExpression tail(QStringLiteral("^_\\d{8}\\.dmp$"));
    return !user.isEmpty() && fileName.startsWith(user) && tail.match(fileName.mid(user.size())).hasMatch();
}

QStringList RemoveOldBackups(const QString &folder, const QString &user, int periodDays, const QDateTime &now)
{
    QStringList removed;
    if (periodDays <= 0)
        return removed;
    const QDateTime limit = now.addDays(-periodDays);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : files) {
        if (!IsBackupFileOf(fi.fileName(), user) || fi.lastModified() >= limit)
            continue;
        if (QFile::remove(fi.filePath()))
            removed << fi.fileName();
    }
    return removed;
}

namespace {

bool SqliteBackup(const QString &source, const QString &target, QString &error)
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    const QByteArray s = source.toUtf8(), t = target.toUtf8();
    auto fail = [&](sqlite3 *db) {
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sqlite3: out of memory");
        return false;
    };
    bool ok = false;
    if (sqlite3_open_v2(s.constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail(src);
    } else if (sqlite3_open_v2(t.constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        fail(dst);
    } else if (sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main"); !b) {
        fail(dst);
    } else {
        int rc;
        // pages in steps so that writers of the live database are not kept out for the whole copy
        while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(rc == SQLITE_OK ? 0 : 20);
        sqlite3_backup_finish(b);
        ok = rc == SQLITE_DONE && sqlite3_errcode(dst) == SQLITE_OK;
        if (!ok)
            error = QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3_close(src);
    sqlite3_close(dst);
    return ok;
}

bool PgDump(const TBackupRequest &r, const QString &target, QString &error)
{
    const QUrl url(r.Database.trimmed());
    if (url.scheme().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) != 0 || url.path().size() < 2) {
        error = QStringLiteral("Не PostgreSQL: %1").arg(r.Database);
        return false;
    }
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                     QStringLiteral("--file=") + target, QStringLiteral("--username=") + r.User,
                     QStringLiteral("--host=") + url.host()};
    if (url.port() > 0)
        args << QStringLiteral("--port=%1").arg(url.port());
    args << QProcess::splitCommand(r.DopParam);
    args << QStringLiteral("--dbname=") + url.path().mid(1);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), r.Password); // the child's environment only
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(r.Folder);
    p.start(QStringLiteral("pg_dump"), args);
    if (!p.waitForStarted(-1)) {
        error = QStringLiteral("%1 - %2").arg(int(p.error())).arg(p.errorString());
        return false;
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("pg_dump: %1").arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        if (error == QLatin1String("pg_dump: "))
            error += QStringLiteral("код завершения %1").arg(p.exitCode());
        return false;
    }
    return true;
}

} // namespace

TBackupResult RunBackup(const TBackupRequest &r)
{
    TBackupResult result;
    QDir().mkpath(r.Folder);
    result.FileName = QDir(r.Folder).filePath(BackupFileName(r.User, r.Now.date()));
    // a dump of the same day is replaced, but only by one that was completed
    const QString part = result.FileName + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = false;
    switch (TDbSession::EngineOf(r.Database)) {
    case TDbEngine::SQLite:
        ok = SqliteBackup(TDbSession::SqliteFilePath(r.Database), part, result.Error);
        break;
    case TDbEngine::PostgreSQL:
        ok = PgDump(r, part, result.Error);
        break;
    default:
        result.Error = QStringLiteral("Неизвестная база данных: %1").arg(r.Database);
        break;
    }
    if (ok) {
        QFile::remove(result.FileName);
        ok = QFile::rename(part, result.FileName);
        if (!ok)
            result.Error = QStringLiteral("Файл не записан: %1").arg(result.FileName);
    }
    if (!ok) {
        QFile::remove(part);
        return result;
    }
    result.Ok = true;
    result.Removed = RemoveOldBackups(r.Folder, r.User, r.PeriodDays, r.Now);
    return result;
}

} // namespace kv
