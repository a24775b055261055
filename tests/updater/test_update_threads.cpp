// The update downloads against a local HTTP peer: the program build (size reuse, packed builds,
// not-a-build, 404, abort, proxy) stored in a real SQLite database, the domain's file (size reuse,
// redirect), and the program's version check.
#include "app/DataModules.h"
#include "components/LogonDialog.h"
#include "app/UpdateThreads.h"
#include "foundation/Archive.h"
#include "foundation/FileStorage.h"
#include "foundation/OracleQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Domain.h"
#include "tests/platform/net/LocalServers.h"
#include "tests/foundation/NotifyCapture.h"
#include "updater_test_env.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// Gives each test its own temporary folder, with one subfolder the local HTTP peer serves from and
// one the threads download into, and a logged-in session on a new SQLite file in the same folder.
// Nothing is stored at the start, which is why the failure tests can expect the server version to
// still read 0.0.0.0.
class UpdateThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keyring::SetDisabled(true);
        ASSERT_TRUE(temp.isValid());
        served = temp.filePath(QStringLiteral("served"));
        downloads = temp.filePath(QStringLiteral("downloads"));
        QDir().mkpath(served);
        QDir().mkpath(downloads);
        dm = kv::Create<TDM>(nullptr);
        odm = kv::Create<TOracleDModule>(nullptr);
        odm->AddSession(QString());
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(odm->Logon(temp.filePath(QStringLiteral("db.sqlite")), QStringLiteral("admin"), QStringLiteral("pw")));
    }
    void TearDown() override
    {
        // The proxy options do not belong to the fixture, so a test that set them would otherwise
        // send the next test's downloads through a proxy that has gone.
        SetProxyOptions(0, {});
        kv::Free(odm);
        kv::Free(dm);
    }
    // Runs the event loop until the flag turns true or 30 seconds pass, handling events for at
    // most 50 ms between two looks at it. The flag comes by reference because a callback sets it
    // while this loop runs. A timeout is not reported, so a caller that cares checks the flag
    // afterwards.
    static void WaitFor(const bool &flag)
    {
        QElapsedTimer t;
        t.start();
        while (!flag && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    struct Run {
        TLoadVersionInfo info;
        QString stored;
        QStringList messages;
    };
    // Plays the part of a finished version check: it hands the thread a result that already says
    // an update was found, so only the download, the checks and the storing are run. The version
    // passed in is the announced one, and the build served has to carry the same.
    Run LoadProgram(const LocalServer &server, const QString &file, const QString &version, bool abort = false)
    {
        TCheckVersionInfo found;
        found.Status = 2;
        found.Host = server.Http(QString());
        found.FileUpdate = file;
        found.Version = VersionCaption(version);
        Run run;
        bool done = false;
        auto *thread = new TProjectLoadThread(
            nullptr, [&](TProjectLoadThread *, const QString &text) { run.messages << text; },
            [&](TProjectLoadThread *t, const TLoadVersionInfo &info) {
                // The outcome is copied out of the thread here, and done is set last, so whoever
                // sees it true finds the run filled in.
                run.info = info;
                run.stored = t->StoredBuild;
                done = true;
            },
            found);
        // The folder has to be set before Start, since the thread looks there for an earlier
        // download and writes there.
        thread->Folder = downloads;
        thread->Start();
        if (abort) {
            // Gives the download time to get under way, so that the stop hits a transfer in
            // progress. The sleep runs no event loop, so no events are handled on this thread
            // meanwhile.
            QThread::msleep(300);
            thread->Aborted = true;
        }
        WaitFor(done);
        EXPECT_TRUE(done);
        return run;
    }
    // Reads a stored build back from the database. A failed read gives an empty array, which can
    // never equal a real build, so the comparisons in the tests fail as they should.
    QByteArray StoredBytes(const QString &name)
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TOracleFileStorage storage(odm->GetSession());
        return storage.Download(name, b) == TOracleFileStorage::Failed ? QByteArray() : b.data();
    }

    // Removed with the fixture object, which is after TearDown has freed the session whose
    // database file lies inside.
    QTemporaryDir temp;
    QString served, downloads;
    TDM *dm = nullptr;
    TOracleDModule *odm = nullptr;
};

} // namespace

TEST_F(UpdateThreads, ProgramBuildIsDownloadedCheckedAndStored)
{
    const QByteArray build = ScriptBuild(QStringLiteral("b"), QStringLiteral("1.0.0.9"));
    WriteFile(served + QStringLiteral("/kolvaren"), build);
    KV_START_SERVER(server, QStringLiteral("http"), served);
    const Run run = LoadProgram(server, QStringLiteral("kolvaren"), QStringLiteral("1.0.0.9"));
    // For a load, 2 means downloaded, checked and stored; 1 is a failure with a message, and 0
    // means that it stopped or had nothing to do.
    EXPECT_EQ(run.info.Status, 2) << run.info.Message.toStdString();
    EXPECT_EQ(run.stored, QStringLiteral("1.0.0.9"));
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Загрузка с %1").arg(server.Http(QStringLiteral("kolvaren")))));
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Загрузка новой версии на сервер")));
    EXPECT_EQ(odm->GetServerVersion(QStringLiteral("kolvaren")), QStringLiteral("1.0.0.9"));
    EXPECT_EQ(StoredBytes(QStringLiteral("kolvaren")), build);
}

// Only the size decides whether a local file counts as the finished download. The two builds
// differ in their tag, so the bytes in the database tell which of them was used.
TEST_F(UpdateThreads, FinishedDownloadOfTheSameSizeIsNotRepeated)
{
    const QByteArray served1 = ScriptBuild(QStringLiteral("served"), QStringLiteral("1.0.0.9"));
    QByteArray local = ScriptBuild(QStringLiteral("local!"), QStringLiteral("1.0.0.9"));
    // "served" and "local!" are both six characters long, which makes the builds equally long.
    // With different sizes the file would be downloaded again and the test would show nothing.
    ASSERT_EQ(local.size(), served1.size());
    WriteFile(served + QStringLiteral("/kolvaren"), served1);
    WriteFile(downloads + QStringLiteral("/kolvaren"), local);
    KV_START_SERVER(server, QStringLiteral("http"), served);
    const Run run = LoadProgram(server, QStringLiteral("kolvaren"), QStringLiteral("1.0.0.9"));
    EXPECT_EQ(run.info.Status, 2);
    EXPECT_FALSE(run.messages.join(QLatin1Char('\n')).contains(QStringLiteral("Загрузка с"))) << "nothing downloaded";
    // The local file still goes through the checks and is stored; it passes because it is a signed
    // build of the announced version.
    EXPECT_EQ(StoredBytes(QStringLiteral("kolvaren")), local);
}

TEST_F(UpdateThreads, PackedBuildIsComparedPackedAndUnpackedWhenLoaded)
{
    const QByteArray build = ScriptBuild(QStringLiteral("packed"), QStringLiteral("1.0.0.9"));
    QByteArray packed;
    ASSERT_TRUE(GzipPack(build, QStringLiteral("kolvaren"), packed));
    WriteFile(served + QStringLiteral("/kolvaren.gz"), packed);
    // an unpacked copy is compared with the packed length, so it does not count as the download
    WriteFile(downloads + QStringLiteral("/kolvaren"), QByteArray(build.size(), 'x'));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    const Run run = LoadProgram(server, QStringLiteral("kolvaren.gz"), QStringLiteral("1.0.0.9"));
    EXPECT_EQ(run.info.Status, 2) << run.info.Message.toStdString();
    // The x bytes have been replaced by the unpacked build. Both the file and the database entry
    // drop the ".gz" of the requested name and hold the unpacked bytes.
    EXPECT_EQ(ReadFile(downloads + QStringLiteral("/kolvaren")), build);
    EXPECT_EQ(StoredBytes(QStringLiteral("kolvaren")), build);
}

// One case fails in the transfer and two only after a complete download, when the build itself is
// looked at. All three must end with status 1 and their own message.
TEST_F(UpdateThreads, FailedProgramDownloadsStoreNothing)
{
    WriteFile(served + QStringLiteral("/other"), ScriptBuild(QStringLiteral("x"), QStringLiteral("1.0.0.9"), QStringLiteral("Bolvanta")));
    WriteFile(served + QStringLiteral("/wrongversion"), ScriptBuild(QStringLiteral("x"), QStringLiteral("1.0.0.8")));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    struct Case {
        const char *file;
        int status;
        const char *message;
    };
    for (const Case &c : {Case{"status/404", 1, "Ошибка при загрузке"}, Case{"other", 1, "не является сборкой Kolvaren"},
                          Case{"wrongversion", 1, "не совпадает с объявленной"}}) {
        SCOPED_TRACE(c.file);
        const Run run = LoadProgram(server, QString::fromLatin1(c.file), QStringLiteral("1.0.0.9"));
        EXPECT_EQ(run.info.Status, c.status);
        EXPECT_TRUE(run.info.Message.contains(QString::fromUtf8(c.message))) << run.info.Message.toStdString();
        EXPECT_EQ(odm->GetServerVersion(QStringLiteral("kolvaren")), QStringLiteral("0.0.0.0"));
    }
}

// A packed build that does not unpack stores nothing, and the user is told why, not only that it stopped.
TEST_F(UpdateThreads, APackedBuildThatDoesNotUnpackIsReported)
{
    WriteFile(served + QStringLiteral("/kolvaren.gz"), QByteArray("not a gzip stream at all"));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    // Has to exist before the download starts, or the notification would not be caught.
    NotifyCapture capture;
    const Run run = LoadProgram(server, QStringLiteral("kolvaren.gz"), QStringLiteral("1.0.0.9"));
    // The same status as a stop by the user, not the 1 of a failed download; the reason arrives as
    // a notification instead.
    EXPECT_EQ(run.info.Status, 0);
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Загрузка остановлена")));
    ASSERT_EQ(capture.messages.size(), 1) << capture.messages.join(u'|').toStdString();
    EXPECT_TRUE(capture.messages[0].startsWith(QStringLiteral("Ошибка при распаковке данных из архива: ")));
    // Longer than the bare prefix, so some reason does follow the colon.
    EXPECT_GT(capture.messages[0].size(), QStringLiteral("Ошибка при распаковке данных из архива: ").size());
    EXPECT_EQ(odm->GetServerVersion(QStringLiteral("kolvaren")), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("/kolvaren")));
}

TEST_F(UpdateThreads, StoppedProgramDownloadEndsWithStatusZero)
{
    KV_START_SERVER(server, QStringLiteral("http"), served);
    // The transfer must still be running when LoadProgram sets Aborted 300 ms after the start; an
    // answer that came sooner would leave nothing to stop.
    const Run run = LoadProgram(server, QStringLiteral("slow/3000000"), QStringLiteral("1.0.0.9"), true);
    EXPECT_EQ(run.info.Status, 0);
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Загрузка остановлена")));
    EXPECT_EQ(odm->GetServerVersion(QStringLiteral("slow")), QStringLiteral("0.0.0.0"));
}

TEST_F(UpdateThreads, ProgramDownloadGoesThroughTheProxy)
{
    WriteFile(served + QStringLiteral("/kolvaren"), ScriptBuild(QStringLiteral("b"), QStringLiteral("1.0.0.9")));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    KV_START_SERVER(proxy, QStringLiteral("proxy"), QStringLiteral("pu"), QStringLiteral("pp"));
    // The wrong password comes first to prove that the proxy is really used: a download that went
    // straight to the server would succeed here with status 2.
    SetProxyOptions(1, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), QStringLiteral("wrong")});
    EXPECT_EQ(LoadProgram(server, QStringLiteral("kolvaren"), QStringLiteral("1.0.0.9")).info.Status, 1);
    SetProxyOptions(1, {QStringLiteral("127.0.0.1"), proxy.Port(), QStringLiteral("pu"), QStringLiteral("pp")});
    EXPECT_EQ(LoadProgram(server, QStringLiteral("kolvaren"), QStringLiteral("1.0.0.9")).info.Status, 2);
}

TEST_F(UpdateThreads, DomainFileIsLoadedOnceAndFollowsRedirects)
{
    // Not real gzip data, and it need not be: the file is expected on disk byte for byte as
    // served, under its full name.
    WriteFile(served + QStringLiteral("/area.dkvn.gz"), QByteArray(5000, 'd'));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    TDomain domain;
    // Runs one load on the shared domain, whose version info is overwritten each time, and returns
    // the result. The status passed in is that of the version check before it: 2 for an update
    // found, 3 for none.
    auto load = [&](const QString &file, int status) {
        domain.VersionInfo = TCheckVersionInfo{status, QString(), QString(), server.Http(QString()), file, QString(), QString()};
        TLoadVersionInfo result;
        bool done = false;
        auto *thread = new TDomainLoadThread(&domain, [&](TDomainLoadThread *, const TLoadVersionInfo &info) {
            result = info;
            done = true;
        }, nullptr);
        thread->Folder = downloads;
        thread->Start();
        WaitFor(done);
        return result;
    };
    EXPECT_EQ(load(QStringLiteral("area.dkvn.gz"), 3).Status, 0) << "no update found: nothing done";
    TLoadVersionInfo r = load(QStringLiteral("redirect/area.dkvn.gz"), 2);
    EXPECT_EQ(r.Status, 2) << r.Message.toStdString();
    EXPECT_EQ(ReadFile(r.FilePath), QByteArray(5000, 'd'));
    // same size on the desktop: kept as it is
    WriteFile(downloads + QStringLiteral("/area.dkvn.gz"), QByteArray(5000, 'k'));
    r = load(QStringLiteral("area.dkvn.gz"), 2);
    EXPECT_EQ(r.Status, 2);
    // The server still holds 'd' bytes, so 'k' proves that nothing was downloaded over the local
    // file of 5000 bytes.
    EXPECT_EQ(ReadFile(r.FilePath), QByteArray(5000, 'k'));
    r = load(QStringLiteral("status/404"), 2);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Ошибка при загрузке: \""))) << r.Message.toStdString();
    // a remote name never chooses a place outside the folder
    r = load(QStringLiteral("../area.dkvn.gz"), 2);
    EXPECT_EQ(QFileInfo(r.FilePath).absolutePath(), QFileInfo(downloads).absoluteFilePath()) << r.FilePath.toStdString();
}

// The version file is written by TVersionInfo itself and then read back over HTTP, so saving and
// parsing are tested together.
TEST_F(UpdateThreads, ProgramVersionCheckReadsTheSources)
{
    TVersionInfo info;
    info.SetVersion(QStringLiteral("1.0.0.9"));
    info.SetFileUpdate(QStringLiteral("kolvaren.gz"));
    info.SetFileComment(QStringLiteral("changes.txt"));
    WriteFile(served + QStringLiteral("/version.xml"), info.SaveToText().toUtf8());
    WriteFile(served + QStringLiteral("/kolvaren.gz"), QByteArray(2048, 'z'));
    KV_START_SERVER(server, QStringLiteral("http"), served);
    struct Case {
        QString current, host;
        int status;
    };
    // An older program finds the update, an equal version finds none (3), a redirected host still
    // works, and a 404 ends in an error (1).
    for (const Case &c : {Case{QStringLiteral("1.0.0.8"), server.Http(QString()), 2},
                          Case{QStringLiteral("1.0.0.9"), server.Http(QString()), 3},
                          Case{QStringLiteral("1.0.0.8"), server.Http(QStringLiteral("redirect")), 2},
                          Case{QStringLiteral("1.0.0.8"), server.Http(QStringLiteral("status/404")), 1}}) {
        TProjectVersionThread thread(nullptr, {}, c.current, {{c.host, QStringLiteral("version.xml")}});
        // Called directly instead of through Start, so it runs on the test's own thread and the
        // result is ready on return, with no waiting.
        thread.Check();
        EXPECT_EQ(thread.Result.Status, c.status) << c.host.toStdString() << " " << thread.Result.Message.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(thread.Result.Message.startsWith(QStringLiteral("Найдено обновление:  [Версия: 1.0.0.9] - размер: ")));
            EXPECT_EQ(thread.Result.FileComment, QStringLiteral("changes.txt"));
        }
    }
}
