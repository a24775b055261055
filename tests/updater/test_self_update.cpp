// The update as a user meets it, with the real programs: an administrator publishes a build with
// the batch mode; another user's start installs it through kolvaren-updater and the program comes
// back logged on, its password taken from the desktop keyring, never from a command line. A
// damaged stored build is refused and the old program goes on.
#include "components/LogonDialog.h"
#include "foundation/Archive.h"
#include "foundation/Versions.h"
#include "tests/common/OutOfBuildTree.h"
#include "updater_test_env.h"

#include <QDirIterator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <optional>

using namespace kv;
using namespace kvtest;

namespace {

const QString AdminPassword = QStringLiteral("Adm1n-Secret-71");

struct ProcInfo {
    int Pid = 0;
    QStringList Args;
    QString Exe;
};

std::vector<ProcInfo> Processes()
{
    std::vector<ProcInfo> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        const QByteArray raw = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (raw.isEmpty())
            continue;
        ProcInfo p;
        p.Pid = pid;
        for (const QByteArray &a : raw.split('\0'))
            if (!a.isEmpty())
                p.Args << QString::fromLocal8Bit(a);
        p.Exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        out.push_back(p);
    }
    return out;
}

// A session bus with the desktop keyring on it, for this process and the programs it starts.
class KeyringBus {
public:
    explicit KeyringBus(const QString &home)
    {
        QProcess bus;
        // sessions of their own: their ends never reach this test's process group
        bus.start(QStringLiteral("setsid"), {QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--fork"),
                                             QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000))
            return;
        const QStringList lines = QString::fromLocal8Bit(bus.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 2)
            return;
        Address = lines[0].trimmed();
        m_busPid = lines[1].trimmed().toLongLong();
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address);
        Env.insert(QStringLiteral("HOME"), home);
        Env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        Env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile(home + QStringLiteral("/run")).setPermissions(QFile::Permissions(0x7700));
        QProcess keyring;
        keyring.setProcessEnvironment(Environment());
        keyring.start(QStringLiteral("setsid"), {QStringLiteral("gnome-keyring-daemon"), QStringLiteral("--unlock"),
                                                 QStringLiteral("--components=secrets")});
        keyring.write("keyring-pw");
        keyring.closeWriteChannel();
        keyring.waitForFinished(10000);
        qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toLocal8Bit());
        // The keyring client of this process ends the whole process when its bus goes, so the bus
        // and the keyring end only after this process has ended.
        QStringList pids{QString::number(m_busPid)};
        for (const ProcInfo &p : Processes())
            if (p.Args.value(0).endsWith(QLatin1String("gnome-keyring-daemon")) &&
                ReadFile(QStringLiteral("/proc/%1/environ").arg(p.Pid)).contains(Address.toLocal8Bit()))
                pids << QString::number(p.Pid);
        QProcess::startDetached(QStringLiteral("setsid"),
                                {QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; kill %2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(pids.join(QLatin1Char(' ')))});
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &k : Env.keys())
            env.insert(k, Env.value(k));
        return env;
    }
    QString Address;
    QProcessEnvironment Env;

private:
    qint64 m_busPid = 0;
};

struct Installation {
    QTemporaryDir temp;
    QString home, tmp, appDir, program, db, kvFile, buildB;
    QByteArray bytesA, bytesB;
    QString versionA, versionB;

    Installation()
    {
        home = temp.filePath(QStringLiteral("home"));
        tmp = temp.filePath(QStringLiteral("tmp"));
        appDir = temp.filePath(QStringLiteral("app"));
        for (const QString &d : {home, tmp, appDir})
            QDir().mkpath(d);
        program = QDir(appDir).filePath(QStringLiteral("kolvaren"));
        db = temp.filePath(QStringLiteral("work.sqlite"));
        kvFile = temp.filePath(QStringLiteral("work.kv.sqlite"));
        // the test build without its debugging information: the same program, a fifth of the bytes to store
        QProcess strip;
        strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), QStringLiteral(KV_KOLVAREN_EXE), program});
        if (!strip.waitForFinished(60000) || strip.exitCode() != 0)
            WriteFile(program, ReadFile(QStringLiteral(KV_KOLVAREN_EXE)), QFile::Permissions(0x7755));
        WriteFile(program, Signed(ReadFile(program)), QFile::Permissions(0x7755)); // stripping drops the signature
        bytesA = ReadFile(program);
        versionA = TMVersions(program).FileVersion;
        // build B: the same program with another version in its block
        bytesB = bytesA;
        const QByteArray key = "FileVersion=" + versionA.toUtf8() + "\n";
        const qsizetype at = bytesB.indexOf(key);
        if (at >= 0) {
            const qsizetype last = at + key.size() - 2;
            bytesB[last] = bytesB[last] == '7' ? '8' : '7';
        }
        bytesB = Signed(bytesB);
        buildB = QDir(temp.filePath(QStringLiteral("publish"))).filePath(QStringLiteral("kolvaren"));
        QDir().mkpath(QFileInfo(buildB).path());
        WriteFile(buildB, bytesB, QFile::Permissions(0x7755));
        versionB = TMVersions(buildB).FileVersion;
    }

    QProcessEnvironment Env(const KeyringBus &bus) const
    {
        QProcessEnvironment env = bus.Environment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The administrator stores build B (the batch mode, as an administrator does it).
    bool Publish(const KeyringBus &bus)
    {
        QProcess p;
        p.setProcessEnvironment(Env(bus));
        p.start(program, {QStringLiteral("user:admin"), QStringLiteral("pass:") + AdminPassword, QStringLiteral("host:") + db,
                          QStringLiteral("load_file:") + buildB});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

    // A second user with the administrator's password hash, no roles.
    bool AddUser(const QString &name)
    {
        QSqlDatabase kv = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kv_selfupdate"));
        kv.setDatabaseName(kvFile);
        bool ok = kv.open();
        if (ok) {
            QSqlQuery q(kv);
            ok = q.exec(QStringLiteral("insert into users (name, password_hash) select '%1', password_hash from users").arg(name));
        }
        kv.close();
        kv = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("kv_selfupdate"));
        return ok;
    }

    bool DamageStoredBuild()
    {
        QSqlDatabase kv = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kv_damage"));
        kv.setDatabaseName(kvFile);
        bool ok = kv.open();
        if (ok) {
            QSqlQuery q(kv);
            ok = q.exec(QStringLiteral("update file_items set item = substr(item, 1, 5000) || x'00ff00ff' || substr(item, 5005) "
                                       "where item_num = 0"));
            ok = ok && q.numRowsAffected() == 1;
        }
        kv.close();
        kv = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("kv_damage"));
        return ok;
    }

    QStringList UpdateFolders() const
    {
        return QDir(tmp).entryList({QStringLiteral("kolvaren-update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Our processes: whatever runs from this installation's folders.
    std::vector<ProcInfo> Ours() const
    {
        std::vector<ProcInfo> out;
        for (const ProcInfo &p : Processes())
            if (p.Exe.startsWith(temp.path()) || p.Args.join(QLatin1Char(' ')).contains(temp.path()))
                out.push_back(p);
        return out;
    }
};

QByteArray MountNamespace(const QString &process)
{
    char target[128] = {};
    const ssize_t n = ::readlink(QStringLiteral("/proc/%1/ns/mnt").arg(process).toLocal8Bit().constData(), target,
                                 sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

void EndProcesses(const Installation &inst)
{
    for (const ProcInfo &p : inst.Ours())
        ::kill(p.Pid, SIGKILL);
}

} // namespace

// One session bus and keyring for the whole suite: the test process keeps its bus connection.
class SelfUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        home = new QTemporaryDir;
        bus = new KeyringBus(home->path());
    }
    static void TearDownTestSuite()
    {
        delete bus;
        delete home;
        bus = nullptr;
        home = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(bus, nullptr) << "the desktop keyring (gnome-keyring, dbus) is not installed: scripts/packages.txt";
        ASSERT_FALSE(bus->Address.isEmpty());
        ASSERT_NE(inst.versionA, inst.versionB);
        // the sanitizers' build of the program is some 470 MB even without its debugging information: more than
        // any stored file may be, so the program rightly refuses to fetch it
        if (inst.bytesB.size() > kv::MaxUnpackedSize())
            GTEST_SKIP() << "the program under test (" << inst.bytesB.size() << " bytes) is larger than a stored file may be";
        ASSERT_TRUE(inst.Publish(*bus));
        ASSERT_TRUE(inst.AddUser(QStringLiteral("BOB")));
        // BOB ticked "Запомнить пароль" once (other suites of this program switch the keyring off)
        Keyring::SetDisabled(false);
        ASSERT_TRUE(Keyring::Available());
        ASSERT_TRUE(Keyring::Store(LogonKeyringKey(QStringLiteral("BOB"), inst.db), AdminPassword));
    }
    void TearDown() override { EndProcesses(inst); }
    Installation inst;
    static inline QTemporaryDir *home = nullptr;
    static inline KeyringBus *bus = nullptr;
};

namespace {

// What a start that updates shows: the updater and its arguments, the program started again from the same path,
// and the private folder left by the update, removed by the restarted program once it logged on.
struct UpdateSeen {
    bool Updater = false, Folder = false;
    std::optional<ProcInfo> Restarted;
};

UpdateSeen WatchUpdate(const Installation &inst, qint64 firstPid)
{
    UpdateSeen seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 90000) {
        for (const ProcInfo &p : inst.Ours()) {
            for (const QString &a : p.Args)
                EXPECT_FALSE(a.contains(AdminPassword)) << "a password on a command line: " << p.Args.join(' ').toStdString();
            if (p.Args.value(0).endsWith(QLatin1String("/kolvaren-updater"))) {
                seen.Updater = true;
                EXPECT_EQ(p.Args.size(), 6);
                EXPECT_EQ(p.Args.value(1), inst.program);
                EXPECT_TRUE(p.Args.value(4).startsWith(QLatin1String("sha256:")));
            }
            if (p.Exe == inst.program && p.Pid != firstPid && !p.Args.value(0).endsWith(QLatin1String("updater")) &&
                !p.Args.value(0).endsWith(QLatin1String("unshare")))
                seen.Restarted = p;
        }
        seen.Folder = seen.Folder || !inst.UpdateFolders().isEmpty();
        // the restarted program logged on: its own update check removed the leftovers
        if (seen.Restarted && seen.Folder && inst.UpdateFolders().isEmpty())
            break;
        QThread::msleep(100);
    }
    return seen;
}

} // namespace

TEST_F(SelfUpdate, StartInstallsTheStoredBuildAndComesBackLoggedOn)
{
    QProcess first;
    first.setProcessEnvironment(inst.Env(*bus));
    first.setProgram(inst.program);
    first.setArguments({QStringLiteral("user:bob"), QStringLiteral("pass:"), QStringLiteral("host:") + inst.db});
    first.start();
    ASSERT_TRUE(first.waitForStarted());

    const UpdateSeen seen = WatchUpdate(inst, first.processId());
    EXPECT_TRUE(seen.Updater);
    ASSERT_TRUE(seen.Restarted) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(seen.Folder);
    EXPECT_TRUE(inst.UpdateFolders().isEmpty()) << "the restarted program did not log on and clean up";
    EXPECT_EQ(TMVersions(inst.program).FileVersion, inst.versionB);
    EXPECT_EQ(ReadFile(inst.program), inst.bytesB);
    EXPECT_EQ(seen.Restarted->Args.mid(1), (QStringList{QStringLiteral("user:BOB"), QStringLiteral("host:") + inst.db}));
    EXPECT_TRUE(first.waitForFinished(60000)) << "the old program ends after handing over";
}

// A desk's folder as an older build left it, its views module beside the program: the update installs the whole
// build, one file, and the program started again reads the remembered password through the views module it carries
// (never the stray module, never the build folder, which the programs here cannot see), has the charts', the
// printer's and the SQL editor's libraries with it, and removes the stray module.
TEST_F(SelfUpdate, AnOlderBuildsFolderGetsTheWholeBuildWithTheBuildTreeOutOfReach)
{
    ASSERT_FALSE(PlantViewsModuleOfAnotherBuild(inst.appDir, QStringLiteral(KV_KOLVAREN_EXE)).isEmpty());
    QProcess first;
    first.setProcessEnvironment(inst.Env(*bus));
    const auto [program, args] =
        WithFolderHidden(BuildFolderOf(QStringLiteral(KV_KOLVAREN_EXE)), inst.program,
                         {QStringLiteral("user:bob"), QStringLiteral("pass:"), QStringLiteral("host:") + inst.db});
    first.start(program, args);
    ASSERT_TRUE(first.waitForStarted());

    const UpdateSeen seen = WatchUpdate(inst, first.processId());
    EXPECT_TRUE(seen.Updater);
    ASSERT_TRUE(seen.Restarted) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(inst.UpdateFolders().isEmpty()) << "the restarted program did not log on and clean up";
    EXPECT_EQ(ReadFile(inst.program), inst.bytesB);
    EXPECT_EQ(QDir(inst.appDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kolvaren")})
        << "nothing but the program is installed, nothing is left half way, the older build's module is gone";
    if (CanHideFolders()) {
        EXPECT_NE(MountNamespace(QString::number(seen.Restarted->Pid)), MountNamespace(QStringLiteral("self")))
            << "the restarted program sees the build folder";
    }
    const QByteArray maps = ReadFile(QStringLiteral("/proc/%1/maps").arg(seen.Restarted->Pid));
    for (const char *library : {"/memfd:libkolvaren-views.so", "/libQt6Charts.so", "/libQt6PrintSupport.so",
                                "/libqscintilla2_qt6.so", "/libqt6keychain.so"})
        EXPECT_TRUE(maps.contains(library)) << library << " not loaded:\n" << maps.toStdString();
    for (const QByteArray &line : maps.split('\n'))
        EXPECT_FALSE(MapsViewsModuleFromFile(line)) << line.toStdString();
    EXPECT_TRUE(first.waitForFinished(60000)) << "the old program ends after handing over";
}

TEST_F(SelfUpdate, DamagedStoredBuildIsRefusedAndTheOldProgramRuns)
{
    ASSERT_TRUE(inst.DamageStoredBuild());
    QProcess first;
    first.setProcessEnvironment(inst.Env(*bus));
    first.start(inst.program, {QStringLiteral("user:bob"), QStringLiteral("pass:"), QStringLiteral("host:") + inst.db});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && !err.contains("отклонено")) {
        first.waitForReadyRead(200);
        err += first.readAllStandardError();
        for (const ProcInfo &p : inst.Ours())
            EXPECT_FALSE(p.Args.value(0).endsWith(QLatin1String("kolvaren-updater"))) << "no updater for a damaged build";
    }
    EXPECT_TRUE(err.contains(QStringLiteral("Обновление Kolvaren до версии %1 отклонено").arg(inst.versionB).toUtf8()))
        << err.toStdString();
    QThread::msleep(500);
    EXPECT_EQ(first.state(), QProcess::Running) << "the old program goes on";
    EXPECT_EQ(ReadFile(inst.program), inst.bytesA);
    EXPECT_TRUE(inst.UpdateFolders().isEmpty());
    first.kill();
    first.waitForFinished(5000);
}
