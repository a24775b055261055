/*
 * Compares the running build with the one stored in the database and replaces the program when
 * they differ. CheckUpdate clears the remains of earlier updates, asks DecideUpdate and passes on
 * to InstallStoredBuild, which downloads and checks the new build, writes it with the embedded
 * updater into a private temporary folder, starts the updater and ends the program. The updater's
 * log in that folder is picked up by the cleaning at a later start. PublishModule is the opposite
 * direction: it uploads the running program as the stored build.
 */
#include "app/SelfUpdate.h"

#include "app/DataModules.h"
#include "app/MainForm.h"
#include "components/LogonDialog.h"
#include "components/Splash.h"
#include "components/StorageProgress.h"
#include "foundation/BuildCheck.h"
#include "foundation/FileStorage.h"
#include "foundation/Files.h"
#include "foundation/IniStore.h"
#include "foundation/OracleQuery.h"
#include "platform/core/Notifier.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ViewsModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>

// The updater's bytes, linked into kolvaren only (weak: other programs and tests have none).
extern "C" {
extern const char kv_updater_module_begin[] __attribute__((weak));
extern const char kv_updater_module_end[] __attribute__((weak));
}

namespace kv {

namespace {

// Stands for "no version": GetServerVersion returns it for a missing row or an empty version,
// DecideUpdate then does nothing, and PublishModule refuses to upload under it.
const QString NoBuild = QStringLiteral("0.0.0.0");
const QString UpdaterName = QStringLiteral("kolvaren-updater");

// Folds a list into one string, so that it travels as a single program argument.
QString CommaText(const QStringList &items)
{
    TStringList list;
    for (const QString &item : items)
        list.Add(item);
    return list.CommaText();
}

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The program is about to end on its own: nothing typed or left uncommitted goes without the user's word, asked
// as at his own close. When he stays, the update waits for the next start and he is told so.
bool MayEndForUpdate(const QString &build)
{
    if (SettleWorkBeforeProgramEnds())
        return true;
    Notify(NotifyKind::Information,
           QStringLiteral("Обновление Kolvaren до версии %1 отложено: в программе остались несохранённые данные.\n"
                          "Обновление будет выполнено при следующем запуске программы.")
               .arg(build));
    return false;
}

} // namespace

// The order of the tests matters: the user is asked only when the builds differ, and space is
// judged only after he agreed. With ask set but no askUser given, the answer is Declined. A free
// space of 0, which FreeMegabytes returns when the volume cannot be read, does not block the
// update.
TUpdateDecision DecideUpdate(const QString &storedBuild, const QString &currentBuild, bool ask, int freeMegabytes,
                             const std::function<bool()> &askUser)
{
    // any difference counts, an older stored build too: the database decides the build
    if (storedBuild.isEmpty() || storedBuild == NoBuild || storedBuild == currentBuild)
        return TUpdateDecision::None;
    if (ask && !(askUser && askUser()))
        return TUpdateDecision::Declined;
    if (freeMegabytes > 0 && freeMegabytes < MinFreeMegabytes)
        return TUpdateDecision::LowSpace;
    return TUpdateDecision::Update;
}

// Rounds down to whole megabytes (1,572,864 bytes give 1) and caps at INT_MAX, so a huge volume
// cannot overflow the int. It counts the space available to the current user, not all the free
// space.
int FreeMegabytes(const QString &path)
{
    const QStorageInfo info(path);
    if (!info.isValid() || info.bytesAvailable() < 0)
        return 0;
    return int(std::min<qint64>(info.bytesAvailable() / 1024 / 1024, INT_MAX));
}

// InstallStoredBuild names its folder with this prefix and DeleteUpdateLeftovers searches by it;
// the two must agree, or old folders would stay behind.
QString UpdateFolderPrefix() { return QStringLiteral("kolvaren-update-"); }

QString LastUpdaterLogPath()
{
    return QuillmarConfigFolder() + QStringLiteral("/kolvaren-updater.log");
}

namespace {

// Newest first, so first() is the latest log. An empty list means that no updater has yet finished
// in the folder.
QFileInfoList UpdaterLogs(const QDir &folder)
{
    return folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
}

// The updater writes its log beside itself in the private folder when it ends; the newest one outlives the folder.
void KeepUpdaterLog(const QDir &folder)
{
    const QFileInfoList logs = UpdaterLogs(folder);
    // Without a log of this folder, the one kept from an earlier update stays. A symbolic link is
    // not followed.
    if (logs.isEmpty() || logs.first().isSymLink())
        return;
    const QString target = LastUpdaterLogPath();
    // QFile::rename does not overwrite, so the old log has to go first. The copy is the fallback
    // when the move fails; the source disappears with its folder afterwards.
    QFile::remove(target);
    if (!QFile::rename(logs.first().absoluteFilePath(), target))
        QFile::copy(logs.first().absoluteFilePath(), target);
}

} // namespace

// Returns how many files and folders were removed. Both passes skip symbolic links and anything
// owned by another user, since the temporary folder is shared; an item that cannot be deleted is
// left and not counted.
int DeleteUpdateLeftovers(const QString &programPath)
{
    int removed = 0;
    const uint me = ::getuid();
    // beside the program first (the private folders going tell that the update is over): copies of a replace that
    // was cut short, and the views module older builds installed there (a build carries its own and never opens it)
    const QFileInfo program(programPath);
    const QDir folder = program.absoluteDir();
    // The copies have names starting with a dot, such as ".kolvaren.update-1" for a program named
    // kolvaren, so they are listed only with QDir::Hidden.
    for (const QFileInfo &fi : folder.entryInfoList(
             {QStringLiteral(".%1.update-*").arg(program.fileName()), views::ModuleFileName()},
             QDir::Files | QDir::Hidden | QDir::System)) {
        if (!fi.isSymLink() && fi.ownerId() == me && QFile::remove(fi.absoluteFilePath()))
            ++removed;
    }
    if (const QString temp = GetTempDir(); !temp.isEmpty()) {
        const QDir dir(temp);
        for (const QFileInfo &fi :
             dir.entryInfoList({UpdateFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isSymLink() || fi.ownerId() != me)
                continue;
            // without the updater's log a young folder is an update under way, of another of the user's programs
            // (another desk's folder, the same temporary folder): its files are not pulled from under it
            if (UpdaterLogs(QDir(fi.absoluteFilePath())).isEmpty() &&
                fi.lastModified().secsTo(QDateTime::currentDateTime()) < UpdateUnderWaySeconds)
                continue;
            // The log must be saved before the folder that holds it is removed. Folders get here
            // with a log at any age, or without one when old enough; a folder dated in the future
            // has a negative age and counts as young.
            KeepUpdaterLog(QDir(fi.absoluteFilePath()));
            if (QDir(fi.absoluteFilePath()).removeRecursively())
                ++removed;
        }
    }
    return removed;
}

// The arguments are positional, so their order is part of the contract with the updater. Users and
// databases are parallel lists: the same index in both belongs to one session.
QStringList UpdaterArguments(const QString &programPath, const QString &buildPath, const QStringList &users,
                             const QString &stamp, const QStringList &databases)
{
    return {programPath, buildPath, CommaText(users), stamp, CommaText(databases)};
}

// Returns an empty string on success and the reason otherwise. On failure the files already
// written stay in privateDir, and removing the folder is up to the caller. The build is stored
// under the program's own file name, beside the updater.
QString StartUpdater(const QString &privateDir, const QString &programPath, const QByteArray &build,
                     const QByteArray &updater, const QStringList &users, const QStringList &databases, pid_t *pid)
{
    const QString buildPath = QDir(privateDir).filePath(QFileInfo(programPath).fileName());
    const QString updaterPath = QDir(privateDir).filePath(UpdaterName);
    // written by a copy of the program: a child that another thread forks meanwhile never holds the updater open
    // for writing, which would keep it from starting ("text file busy")
    for (const auto &[path, bytes] : {std::pair{buildPath, build}, std::pair{updaterPath, updater}})
        if (const int e = WriteNewProgramFile(path, bytes, 0700); e != 0)
            return QStringLiteral("файлы обновления не записаны: %1").arg(ErrnoText(e));
    // The stamp is made from the hash and the length of the bytes just written, so it describes
    // exactly this build.
    const QStringList args =
        UpdaterArguments(programPath, buildPath, users, BuildStampText(Sha256Hex(build), build.size()), databases);
    int e = 0;
    const pid_t started = StartDetachedProgram(updaterPath, args, QFileInfo(programPath).absolutePath(), &e);
    if (pid)
        *pid = started;
    return started > 0 ? QString() : QStringLiteral("программа обновления не запущена: %1").arg(ErrnoText(e));
}

// Weak symbols that were not linked have a null address; the result is then empty, and
// InstallStoredBuild refuses the update. The end symbol lies one past the last byte.
QByteArray UpdaterModule()
{
    const char *begin = kv_updater_module_begin, *end = kv_updater_module_end;
    if (!begin || !end || end <= begin)
        return QByteArray();
    return QByteArray(begin, end - begin);
}

// ---- the data module's part ---------------------------------------------------------------------

QString TBaseOracleDModule::GetServerVersion(const QString &fileName)
{
    // Several rows may carry the same file name; the one with the highest id is the current one,
    // and only that first row is read.
    TOQuery q(QStringLiteral("select version from kv.file_header\nwhere upper(file_name) = upper(:NAME)\norder by id desc"),
              GetSession());
    q.DeclareAndSet(QStringLiteral("NAME"), otString, fileName);
    q.GetQuery()->Execute();
    if (q.GetQuery()->Eof())
        return NoBuild;
    const QString version = q.GetQuery()->FieldAsString(0);
    return version.isEmpty() ? NoBuild : version;
}

// Refuses a program without a build number and one whose build is already stored, both before
// anything is uploaded.
bool TBaseOracleDModule::PublishModule()
{
    if (CurrentBuild == NoBuild) {
        Notify(NotifyKind::Error, QStringLiteral("Публикация модуля с CurrentBuild = %1 запрещена").arg(NoBuild));
        return false;
    }
    const QString program = QCoreApplication::applicationFilePath();
    if (GetServerVersion(QFileInfo(program).fileName()) == CurrentBuild) {
        Notify(NotifyKind::Error, QStringLiteral("На сервере уже находится модуль со сборкой [%1]").arg(CurrentBuild));
        return false;
    }
    TSplash splash;
    TOCommit guard(GetSession());
    TOracleFileStorage storage(GetSession(), 1, 500000);
    ShowStorageProgress(storage, splash.AddStep(QFileInfo(program).fileName(), nullptr, 54));
    if (storage.UploadFile(program) != 1)
        return false;
    // Reached only when UploadFile reported exactly one file; the other path leaves the guard
    // without a commit.
    guard.Commit();
    return true;
}

// True means that the program is ending, so the caller should not go on with its start.
bool TBaseOracleDModule::CheckUpdate(bool ask)
{
    const QString program = QCoreApplication::applicationFilePath();
    // Cleaning comes before the space is measured, so what old folders occupied already counts as
    // free.
    DeleteUpdateLeftovers(program);
    const QString stored = GetServerVersion(QFileInfo(program).fileName());
    const int free = FreeMegabytes(GetTempDir());
    const auto askUser = [&] {
        return Notify(NotifyKind::Question, QStringLiteral("Обновить Kolvaren на версию: %1").arg(stored),
                      QStringLiteral("Kolvaren %1 ").arg(LogonBuildString));
    };
    switch (DecideUpdate(stored, CurrentBuild, ask, free, askUser)) {
    case TUpdateDecision::None:
    case TUpdateDecision::Declined:
        return false;
    case TUpdateDecision::LowSpace:
        Notify(NotifyKind::Error, QStringLiteral("На диске свободно: %1 mb, для обновления приложения\n"
                                                 "необходимо наличие >= %2 mb свободного места")
                                      .arg(free)
                                      .arg(MinFreeMegabytes));
        // Low space ends the program too, with nothing installed, unless the user stays because of
        // unsaved work. Only then is the result false.
        if (!MayEndForUpdate(stored))
            return false;
        Updating = true;
        Application()->Terminate();
        return true;
    case TUpdateDecision::Update:
        break;
    }
    return InstallStoredBuild(stored);
}

// Each step can refuse, and all the refusals before StartUpdater leave the running program
// untouched. Cheap checks (folder rights, embedded updater, header row) come before the download,
// and the bytes are verified before anything is written to disk.
bool TBaseOracleDModule::InstallStoredBuild(const QString &storedBuild)
{
    // asked before the download: "stay" costs the user nothing but the wait for the next start
    if (!MayEndForUpdate(storedBuild))
        return false;
    const QString program = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(program).fileName();
    const QString folder = QFileInfo(program).absolutePath();
    QString privateDir;
    // Captures privateDir by reference: while it is empty there is nothing to delete, and once the
    // folder exists each refusal removes it. It returns false so that a caller can leave with it
    // in one statement.
    auto refuse = [&](const QString &why) {
        if (!privateDir.isEmpty())
            QDir(privateDir).removeRecursively();
        const QString text = QStringLiteral("Обновление Kolvaren до версии %1 отклонено: %2").arg(storedBuild, why);
        std::fprintf(stderr, "kolvaren: %s\n", text.toLocal8Bit().constData());
        Notify(NotifyKind::Error, text);
        return false;
    };
    // a system install is never half replaced: the user must be able to write the folder
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return refuse(QStringLiteral("нет права записи в папку программы \"%1\"").arg(folder));
    const QByteArray updater = UpdaterModule();
    if (updater.isEmpty())
        return refuse(QStringLiteral("программа не содержит программы обновления"));

    TOQuery header(QStringLiteral("select file_size, sha256, version from kv.file_header\n"
                                  "where upper(file_name) = upper(:NAME)\norder by id desc"),
                   GetSession());
    header.DeclareAndSet(QStringLiteral("NAME"), otString, name);
    header.GetQuery()->Execute();
    if (header.GetQuery()->Eof())
        return refuse(QStringLiteral("файл \"%1\" не найден в базе данных").arg(name));
    const qint64 size = header.GetQuery()->FieldAsInteger(0);
    const QString sha256 = header.GetQuery()->FieldAsString(1);
    const QString version = header.GetQuery()->FieldAsString(2);
    header.GetQuery()->Close();
    if (version != storedBuild)
        return refuse(QStringLiteral("версия в базе данных изменилась (%1)").arg(version));

    QByteArray bytes;
    {
        TSplash splash(QStringLiteral("Подготовка к обновлению"));
        TTreeNode *line = splash.AddStep(name, nullptr, 54);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TOracleFileStorage storage(GetSession(), 1, 500000);
        ShowStorageProgress(storage, line);
        // the storage's own complaints become part of the one refusal message
        QStringList complaints;
        int rc = TOracleFileStorage::Failed;
        {
            // Diverts notifications into complaints for the length of the download; the destructor
            // restores the old notifier even when Download throws. The block has to end before
            // refuse is called, or its own message would land in the list instead of reaching the
            // user.
            struct TKeepNotifier {
                NotifierFn kept;
                ~TKeepNotifier() { SetNotifier(kept); }
            } keep{SetNotifier([&complaints](NotifyKind, const QString &, const QString &text) {
                complaints << text;
                // Any question asked during the download is thereby answered with no.
                return false;
            })};
            rc = storage.Download(name, buffer);
        }
        if (rc == TOracleFileStorage::Failed)
            return refuse(QStringLiteral("файл \"%1\" не прочитан из базы данных или повреждён (%2)")
                              .arg(name, complaints.join(QStringLiteral("; "))));
        bytes = buffer.data();
    }
    if (const QString why = CheckBuildBytes(bytes, sha256, size, storedBuild); !why.isEmpty())
        return refuse(why);
    // The program's folder needs room for twice the build: for 50 MB, 99 MB free is refused and
    // 100 passes. The product is computed in qint64 because it would overflow an int from 2048 MB
    // on. An unknown free space (0) skips the check.
    if (const int free = FreeMegabytes(folder); free > 0 && qint64(free) * 1024 * 1024 < 2 * size)
        return refuse(QStringLiteral("в папке программы \"%1\" мало свободного места").arg(folder));

    privateDir = MakePrivateTempDir(UpdateFolderPrefix());
    if (privateDir.isEmpty())
        return refuse(QStringLiteral("не создана временная папка"));
    QStringList users, databases;
    // Both lists grow together and only for connected sessions, which keeps their indexes matched.
    for (int index : SessionIndexes()) {
        TDbSession *s = GetSessionByIndex(index);
        if (s && s->Connected()) {
            users << s->LogonUsername();
            databases << s->LogonDatabase();
        }
    }
    // Set before the updater starts and taken back before refuse shows its message, so a failed
    // start leaves the program in normal running state. Terminate follows only a successful start.
    Updating = true;
    if (const QString why = StartUpdater(privateDir, program, bytes, updater, users, databases); !why.isEmpty()) {
        Updating = false;
        return refuse(why);
    }
    Application()->Terminate();
    return true;
}

} // namespace kv
