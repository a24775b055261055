/*
 * Makes one dump of a database and then clears out the user's old ones. RunBackup creates empty
 * ".part" files, lets the engine's own step fill them (BackupSqliteDatabase, or the pg_dump
 * program through PgDump) and renames them to their final names on success. The engine steps
 * report failure as text in the result's Error. Everything runs in the calling thread and waits
 * for pg_dump without a time limit. The names BackupFileName builds and the pattern in
 * IsBackupFileOf belong together: change one and the clean-up no longer finds the dumps.
 */
#include "app/BackupRunner.h"

#include "platform/core/Exceptions.h"
#include "platform/db/DbBackup.h"
#include "platform/db/DbSession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace kv {

// User "sales" on 5 March 2024 gives "sales_05032024.dmp"; "../x" becomes "__x". The name holds
// the day only, so a second run that day gets the same name.
QString BackupFileName(const QString &user, const QDate &date)
{
    // a user name never leads out of the backup folder
    QString name = user;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1String(".."), QLatin1String("_"));
    return QStringLiteral("%1_%2.dmp").arg(name, date.toString(QStringLiteral("ddMMyyyy")));
}

// Passes on only what the two lists name exactly, so abbreviated long options and bare words throw
// too. Empty input gives an empty list.
QStringList PgDumpOptions(const QString &extra)
{
    // what a backup may choose: which objects, ownership and rights, compression, encoding;
    // never where to connect, as whom, or where to write
    static const QStringList withValue = {
        QStringLiteral("--schema"), QStringLiteral("--exclude-schema"), QStringLiteral("--table"),
        QStringLiteral("--exclude-table"), QStringLiteral("--exclude-table-data"), QStringLiteral("--compress"),
        QStringLiteral("--encoding"), QStringLiteral("--lock-wait-timeout"), QStringLiteral("-n"), QStringLiteral("-N"),
        QStringLiteral("-t"), QStringLiteral("-T"), QStringLiteral("-Z"), QStringLiteral("-E")};
    static const QStringList flags = {
        QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"), QStringLiteral("--no-acl"),
        QStringLiteral("--blobs"), QStringLiteral("--no-blobs"), QStringLiteral("--data-only"),
        QStringLiteral("--schema-only"), QStringLiteral("--no-comments"), QStringLiteral("--verbose"),
        QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-tablespaces"),
        QStringLiteral("--no-unlogged-table-data"), QStringLiteral("--quote-all-identifiers"),
        QStringLiteral("--no-security-labels"), QStringLiteral("--no-publications"),
        QStringLiteral("--no-subscriptions"), QStringLiteral("-O"), QStringLiteral("-x"), QStringLiteral("-b"),
        QStringLiteral("-B"), QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-v"), QStringLiteral("-c")};
    // Splits at spaces but keeps double-quoted text together, so a table name with a space stays
    // one argument.
    const QStringList tokens = QProcess::splitCommand(extra);
    QStringList out;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens[i];
        if (flags.contains(t)) {
            out << t;
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // "--schema=sales" is looked up as "--schema"; a token without "=" is looked up whole.
        const QString name = t.startsWith(QLatin1String("--")) && eq > 0 ? t.left(eq) : t;
        if (withValue.contains(name)) {
            if (name != t) {
                out << t; // --name=value
            } else if (i + 1 < tokens.size()) {
                // The next token is the value whatever it looks like, and the increment keeps the
                // loop from checking it as an option.
                out << t << tokens[++i];
            } else {
                throw Exception(QStringLiteral("Параметр pg_dump \"%1\" без значения").arg(t));
            }
            continue;
        }
        // short options with the value attached (-nsales)
        if (t.size() > 2 && !t.startsWith(QLatin1String("--")) && withValue.contains(t.left(2))) {
            out << t;
            continue;
        }
        // Also reached by joined short flags such as "-Oa" and by a flag given a value, such as
        // "--clean=1".
        throw Exception(QStringLiteral("Недопустимый параметр pg_dump: \"%1\" (сервер, пользователь и файл задаёт "
                                       "программа)").arg(t));
    }
    return out;
}

QString BackupKvFileName(const QString &dumpFile) { return TDbSession::SqliteKvFilePath(dumpFile); }

// What follows the user name must be the date tail and nothing else: for "ann", "ann_05032024.dmp"
// matches, but "ann_b_05032024.dmp" does not, as it belongs to "ann_b".
bool IsBackupFileOf(const QString &fileName, const QString &user)
{
    // the dump, or the system-table file of a SQLite dump
    static const QRegularExpression tail(QStringLiteral("^_\\d{8}(\\.kv)?\\.dmp$"));
    return !user.isEmpty() && fileName.startsWith(user) && tail.match(fileName.mid(user.size())).hasMatch();
}

// Age is the file's modification time, not the date in its name. A period of zero or less keeps
// everything; a file that cannot be deleted is just left out of the returned list.
QStringList RemoveOldBackups(const QString &folder, const QString &user, int periodDays, const QDateTime &now)
{
    QStringList removed;
    if (periodDays <= 0)
        return removed;
    const QDateTime limit = now.addDays(-periodDays);
    // Hidden files are listed too, because a user name that starts with a dot makes a hidden dump
    // on Unix.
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
    // the tool logs on to the target the gate checked, every part of it given
    const TLogonTarget to = TLogonTarget::Of(r.Database, r.User);
    if (to.Engine != TDbEngine::PostgreSQL || !to.IsValid()) {
        error = QStringLiteral("Не PostgreSQL: %1").arg(r.Database);
        return false;
    }
    QString password;
    try {
        password = OpenLogonGate(r.Password, to);
    } catch (const Exception &e) {
        error = e.Message();
        return false;
    }
    QStringList extra;
    try {
        extra = PgDumpOptions(r.DopParam);
    } catch (const Exception &e) {
        error = e.Message();
        return false;
    }
    // one connection string of quoted values: the server, the database and the user are ours
    auto quoted = [](QString v) {
        // Backslashes go first, otherwise those added before the quotes would be doubled and the
        // quote would end the value. O'Neil becomes 'O\'Neil'.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    const int port = to.Port;
    // The values go in with one arg call, so a "%2" inside a name is not taken for a placeholder.
    // The single port applies to every host in the list.
    QString conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                           .arg(quoted(to.Hosts.join(u',')), QString::number(port), quoted(to.Database), quoted(to.User));
    if (!to.HostAddrs.isEmpty())
        conninfo += QStringLiteral(" hostaddr=") + quoted(to.HostAddrs.join(u','));
    // With --no-password pg_dump fails instead of prompting; a prompt would leave the endless wait
    // below hanging.
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=") + target};
    args << extra << QStringLiteral("--dbname=") + conninfo;
    // the password in a private password file that names this server, port and user only
    QTemporaryFile passFile(QDir(QDir::tempPath()).filePath(QStringLiteral("kv-pgpass-XXXXXX")));
    // Colons separate the fields of a password file, so a:b is written as a\:b; backslashes again
    // go first.
    auto field = [](QString v) {
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char(':'), QLatin1String("\\:"));
        return v;
    };
    QString lines;
    // One line per host, as libpq looks the password up by host name.
    for (const QString &host : to.Hosts)
        lines += QStringLiteral("%1:%2:*:%3:%4\n").arg(field(host), QString::number(port), field(to.User), field(password));
    // On Unix libpq ignores a password file that others can read. The flush puts the lines on disk
    // before pg_dump opens the file, which is deleted when passFile goes out of scope, after the
    // process has ended.
    if (!passFile.open() || !passFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        passFile.write(lines.toUtf8()) < 0 || !passFile.flush()) {
        error = QStringLiteral("Файл паролей не записан: %1").arg(passFile.errorString());
        return false;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq would take PGPASSWORD before the file, and fill whatever the connection string leaves
    // out, such as hostaddr, from these variables.
    for (const char *name : {"PGPASSWORD", "PGHOST", "PGHOSTADDR", "PGPORT", "PGSERVICE", "PGSERVICEFILE", "PGUSER",
                             "PGDATABASE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("PGPASSFILE"), passFile.fileName());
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
        // The tool wrote nothing to its error output, so the exit code is given instead.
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
    // Leftovers of an interrupted run must go, because NewOnly below refuses a file that exists.
    QFile::remove(part);
    QFile::remove(kvPart);
    // dumps are the whole database: only their owner reads them (the files exist before anything
    // is written into them, with that mode)
    for (const QString &f : {part, kvPart}) {
        QFile created(f);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !created.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            result.Error = QStringLiteral("Файл не записан: %1").arg(f);
            QFile::remove(part);
            QFile::remove(kvPart);
            return result;
        }
    }
    const bool sqlite = TDbSession::EngineOf(r.Database) == TDbEngine::SQLite;
    bool ok = false;
    switch (TDbSession::EngineOf(r.Database)) {
    case TDbEngine::SQLite:
        try {
            // no password goes to a file, but the account is the one it was released for
            OpenLogonGate(r.Password, TLogonTarget::Of(r.Database, r.User));
            ok = BackupSqliteDatabase(TDbSession::SqliteFilePath(r.Database), part, kvPart, result.Error);
        } catch (const Exception &e) {
            result.Error = e.Message();
        }
        break;
    case TDbEngine::PostgreSQL:
        ok = PgDump(r, part, result.Error);
        break;
    default:
        result.Error = QStringLiteral("Неизвестная база данных: %1").arg(r.Database);
        break;
    }
    // Both part files were created before the engine was looked at; only SQLite fills this one.
    if (!sqlite)
        QFile::remove(kvPart);
    if (ok && sqlite) {
        // QFile::rename does not overwrite, so the old file is removed first. The system-table
        // file moves before the dump, and if that fails the dump is not moved.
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
    // Reached only with the new dump in place, so a run of failed backups never deletes the older
    // ones.
    result.Removed = RemoveOldBackups(r.Folder, r.User, r.PeriodDays, r.Now);
    return result;
}

} // namespace kv
