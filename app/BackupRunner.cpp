#include "app/BackupRunner.h"

#include "platform/db/DbBackup.h"
#include "platform/db/DbSession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace kv {

QString BackupFileName(const QString &user, const QDate &date)
{
    return QStringLiteral("%1_%2.dmp").arg(user, date.toString(QStringLiteral("ddMMyyyy")));
}

QString BackupKvFileName(const QString &dumpFile) { return TDbSession::SqliteKvFilePath(dumpFile); }

bool IsBackupFileOf(const QString &fileName, const QString &user)
{
    // the dump, or the system-table file of a SQLite dump
    static const QRegularExpression tail(QStringLiteral("^_\\d{8}(\\.kv)?\\.dmp$"));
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
    const QString kvFile = BackupKvFileName(result.FileName);
    const QString kvPart = kvFile + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(kvPart);
    const bool sqlite = TDbSession::EngineOf(r.Database) == TDbEngine::SQLite;
    bool ok = false;
    switch (TDbSession::EngineOf(r.Database)) {
    case TDbEngine::SQLite:
        ok = BackupSqliteDatabase(TDbSession::SqliteFilePath(r.Database), part, kvPart, result.Error);
        break;
    case TDbEngine::PostgreSQL:
        ok = PgDump(r, part, result.Error);
        break;
    default:
        result.Error = QStringLiteral("Неизвестная база данных: %1").arg(r.Database);
        break;
    }
    if (ok && sqlite) {
        QFile::remove(kvFile);
        ok = QFile::rename(kvPart, kvFile);
        if (!ok)
            result.Error = QStringLiteral("Файл не записан: %1").arg(kvFile);
        else
            result.KvFileName = kvFile;
    }
    if (ok) {
        QFile::remove(result.FileName);
        ok = QFile::rename(part, result.FileName);
        if (!ok)
            result.Error = QStringLiteral("Файл не записан: %1").arg(result.FileName);
    }
    if (!ok) {
        QFile::remove(part);
        QFile::remove(kvPart);
        return result;
    }
    result.Ok = true;
    result.Removed = RemoveOldBackups(r.Folder, r.User, r.PeriodDays, r.Now);
    return result;
}

} // namespace kv
