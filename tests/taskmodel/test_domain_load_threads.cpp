// Download threads: the result reaches its owner on the main thread (or is dropped when the owner is
// gone), the progress bar follows the transfer from the main thread, the abort flag stops the
// transfer, and remote names never place a file outside the target folder.
#include "taskmodel/LoadThreads.h"
#include "taskmodel/VersionCheck.h"
#include "tests/platform/net/LocalServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Loads one address into folder/name, as the program's download threads do.
class TTestLoadThread : public TBaseLoadThread {
public:
    // The bar goes to the base class, which drives the progress; the owner stays here, where
    // SyncResult needs it.
    TTestLoadThread(QObject *owner, QObject *bar, QString url, QString folder, QString name)
        : TBaseLoadThread(bar), Owner(owner), Url(std::move(url)), Folder(std::move(folder)), Name(std::move(name))
    {
    }
    // Becomes null by itself when the owner is destroyed, which is how SyncResult learns that
    // nobody waits for the result.
    QPointer<QObject> Owner;
    QString Url, Folder, Name;
    std::function<void(const TLoadVersionInfo &, bool onMainThread)> OnResult;

protected:
    // Runs on the worker thread and leaves its outcome in Result: 2 for a saved file, 0 for a
    // stopped transfer, 1 with a message for an error. The owner is not touched here.
    void Execute() override
    {
        try {
            // The name is checked before the request, so a refused one costs no transfer and
            // creates no file.
            const QString path = SafeLocalPath(Folder, Name);
            TBaseIdHTTP http;
            // Has to come before Get, which returns only when the transfer is over: progress and
            // the abort flag must be connected by then.
            WatchTransfer(http);
            const QByteArray data = http.Get(Url);
            // The file is opened after the whole answer has arrived, so a stopped or failed
            // transfer leaves no partial file behind.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
                throw EFileError(f.errorString());
            Result.FilePath = path;
            Result.Status = 2;
        } catch (const EAbort &) {
            // Stands ahead of the general handler, so that a stop is reported as 0 and not as an
            // error.
            Result.Status = 0;
        } catch (const Exception &e) {
            Result.Status = 1;
            Result.Message = e.Message();
        }
    }
    void SyncResult() override
    {
        // Owner is tested on the thread that also deletes it in these tests, so it cannot vanish
        // between the test and the call.
        if (Owner && OnResult)
            OnResult(Result, QThread::currentThread() == QCoreApplication::instance()->thread());
    }
};

// Runs the event loop until the thread object is gone (it deletes itself after SyncResult).
bool WaitGone(const QPointer<TBaseLoadThread> &thread)
{
    QElapsedTimer t;
    t.start();
    // The result and the deletion of the thread object arrive as events of the main thread, so
    // merely sleeping here would wait for nothing. After 60 seconds the function gives up and
    // returns false.
    while (thread && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !thread;
}

class LoadThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two folders keep the served original apart from the downloaded copy of the same name.
        ASSERT_TRUE(served.isValid());
        ASSERT_TRUE(target.isValid());
        QFile f(served.filePath(QStringLiteral("build.bin")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size comes back twice in the progress test: as the length of the saved file and as
        // the maximum of the bar.
        f.write(QByteArray(70000, 'k'));
    }
    QTemporaryDir served, target;
};

} // namespace

TEST(SafeLocalPath, RemoteNamesStayInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QDir(dir.path()).absolutePath();
    struct Case {
        QString name;
        QString expected; // empty: refused
    };
    // Backslashes count as separators, so "sub\a.dkvn" lands in sub and "..\..\a.dkvn" is refused
    // like its slash form. "sub/../../a.dkvn" enters sub, returns to the folder and then climbs
    // out of it. "." names the folder itself and no file.
    const std::vector<Case> cases = {
        {QStringLiteral("kolvaren.gz"), base + QStringLiteral("/kolvaren.gz")},
        {QStringLiteral("sub/a.dkvn"), base + QStringLiteral("/sub/a.dkvn")},
        {QStringLiteral("sub\\a.dkvn"), base + QStringLiteral("/sub/a.dkvn")},
        {QStringLiteral("./a.dkvn"), base + QStringLiteral("/a.dkvn")},
        {QStringLiteral("../a.dkvn"), QString()},
        {QStringLiteral("sub/../../a.dkvn"), QString()},
        {QStringLiteral("..\\..\\a.dkvn"), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("\\\\server\\share\\a"), QString()},
        {QStringLiteral("C:\\Windows\\a.exe"), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        if (c.expected.isEmpty()) {
            EXPECT_THROW(SafeLocalPath(dir.path(), c.name), EFileError) << c.name.toStdString();
        } else {
            EXPECT_EQ(SafeLocalPath(dir.path(), c.name), c.expected) << c.name.toStdString();
        }
    }
}

TEST_F(LoadThreadTest, ResultOnMainThreadWithProgress)
{
    KV_START_SERVER(http, QStringLiteral("http"), served.path());
    QObject owner;
    QProgressBar bar;
    int maximum = -1, values = 0;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int) { ++values; });
    TLoadVersionInfo result;
    bool mainThread = false;
    int calls = 0;
    // The address answers with a redirect, so the size and the bytes must come from the final
    // answer. The thread object deletes itself, hence the plain new without a matching delete.
    auto *thread = new TTestLoadThread(&owner, &bar, http.Http(QStringLiteral("redirect/build.bin")), target.path(),
                                       QStringLiteral("build.bin"));
    thread->OnResult = [&](const TLoadVersionInfo &r, bool onMain) {
        result = r;
        mainThread = onMain;
        maximum = bar.maximum();
        ++calls;
    };
    // Taken before Start, because the raw pointer must not be used once WaitGone has run; the
    // guard turns null instead.
    QPointer<TBaseLoadThread> guard(thread);
    thread->Start();
    ASSERT_TRUE(WaitGone(guard));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(mainThread);
    EXPECT_EQ(result.Status, 2) << result.Message.toStdString();
    EXPECT_EQ(QFileInfo(result.FilePath).size(), 70000);
    EXPECT_EQ(maximum, 70000);
    EXPECT_GT(values, 0);
    EXPECT_EQ(bar.value(), 0); // reset at the end of the transfer
}

TEST_F(LoadThreadTest, AbortedTransferIsReportedAsStopped)
{
    KV_START_SERVER(http, QStringLiteral("http"), served.path());
    QObject owner;
    QProgressBar bar;
    TLoadVersionInfo result;
    // A new record already has status 0, the very value expected below. Starting from -1 proves
    // that the thread reported it.
    result.Status = -1;
    auto *thread = new TTestLoadThread(&owner, &bar, http.Http(QStringLiteral("slow/5000000")), target.path(),
                                       QStringLiteral("slow.bin"));
    thread->OnResult = [&](const TLoadVersionInfo &r, bool) { result = r; };
    // the cancel command: the flag set by the main thread once bytes arrive
    QObject::connect(&bar, &QProgressBar::valueChanged, [thread](int v) {
        // The bar goes back to 0 when a transfer ends. Acting on values above 0 keeps that reset
        // from using the thread pointer.
        if (v > 0)
            thread->Aborted = true;
    });
    QPointer<TBaseLoadThread> guard(thread);
    thread->Start();
    ASSERT_TRUE(WaitGone(guard));
    EXPECT_EQ(result.Status, 0);
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("slow.bin"))));
}

TEST_F(LoadThreadTest, GoneOwnerAndBarAndRefusedNames)
{
    KV_START_SERVER(http, QStringLiteral("http"), served.path());
    struct Case {
        QString path, name;
        bool deleteOwner, deleteBar, withBar;
        int status; // -1: the owner never hears
    };
    // The first case deletes the owner and keeps -1; the second and third lose the bar or have
    // none and still save. A refused name and a missing page both end with 1.
    const std::vector<Case> cases = {
        {QStringLiteral("build.bin"), QStringLiteral("a.bin"), true, false, true, -1},
        {QStringLiteral("build.bin"), QStringLiteral("b.bin"), false, true, true, 2},
        {QStringLiteral("build.bin"), QStringLiteral("c.bin"), false, false, false, 2},
        {QStringLiteral("build.bin"), QStringLiteral("../escape.bin"), false, false, true, 1},
        {QStringLiteral("missing.bin"), QStringLiteral("d.bin"), false, false, true, 1},
    };
    for (const Case &c : cases) {
        auto owner = std::make_unique<QObject>();
        auto bar = std::make_unique<QProgressBar>();
        int status = -1;
        auto *thread = new TTestLoadThread(owner.get(), c.withBar ? bar.get() : nullptr, http.Http(c.path),
                                           target.path(), c.name);
        // Holds a reference to a variable of this round of the loop, which is valid because
        // WaitGone returns before the round ends.
        thread->OnResult = [&](const TLoadVersionInfo &r, bool) { status = r.Status; };
        QPointer<TBaseLoadThread> guard(thread);
        thread->Start();
        // No events have been processed since Start, so the result cannot have been delivered yet:
        // owner and bar are gone before anything reaches the main thread.
        if (c.deleteOwner)
            owner.reset();
        if (c.deleteBar)
            bar.reset();
        ASSERT_TRUE(WaitGone(guard)) << c.name.toStdString();
        EXPECT_EQ(status, c.status) << c.name.toStdString();
    }
    // "../escape.bin" would have landed beside the target folder, so the parent is where to look.
    EXPECT_FALSE(QFile::exists(QFileInfo(target.path()).dir().filePath(QStringLiteral("escape.bin"))));
}

// Status 0 means both "not started" and "stopped", so a caller cannot tell the two apart by the
// number.
TEST(LoadRecords, StartEmpty)
{
    const TLoadVersionInfo load;
    EXPECT_EQ(load.Status, 0);
    EXPECT_TRUE(load.Message.isEmpty() && load.FilePath.isEmpty());
    const TSendFileInfo send;
    EXPECT_EQ(send.Status, 0);
    EXPECT_TRUE(send.Answer.isEmpty());
}
