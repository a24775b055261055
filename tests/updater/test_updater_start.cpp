// The hand-over to the updater starts it every time, also while other threads of the program fork children that
// live a while before running a program of their own or ending (the early password check's copy, dbus-launch): a
// child forked while the updater was being written would hold it open for writing, and a program held so cannot
// start ("text file busy").
#include "app/SelfUpdate.h"
#include "updater_test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

// Threads that fork, each child living a while with whatever the process had open, until the object goes.
class TBusyForking {
public:
    explicit TBusyForking(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load()) {
                    const pid_t pid = ::fork();
                    if (pid == 0) {
                        ::usleep(20000);
                        ::_exit(0);
                    }
                    if (pid > 0)
                        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                        }
                }
            });
    }
    ~TBusyForking()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

TEST(UpdaterStart, StartsEveryTimeWhileOtherThreadsFork)
{
    QTemporaryDir temp;
    const QString program = temp.filePath(QStringLiteral("app/kolvaren"));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("app"))));
    // a real program as the updater, ending at once whatever it is given; the bytes past its end make writing it
    // take about as long as writing the real one
    QByteArray updater = ReadFile(QStringLiteral("/bin/true"));
    ASSERT_FALSE(updater.isEmpty());
    updater.append(QByteArray(4 << 20, '\0'));
    const QByteArray build = "the new build";

    constexpr int Starts = 40;
    QStringList failures;
    {
        const TBusyForking busy(3);
        for (int i = 0; i < Starts; ++i) {
            const QString folder = temp.filePath(QString::number(i));
            ASSERT_TRUE(QDir().mkpath(folder));
            pid_t pid = 0;
            const QString why =
                StartUpdater(folder, program, build, updater, {QStringLiteral("BOB")}, {QStringLiteral("db")}, &pid);
            int status = -1;
            if (why.isEmpty())
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            if (!why.isEmpty())
                failures << QStringLiteral("%1: %2").arg(i).arg(why);
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                failures << QStringLiteral("%1: the updater ended with %2").arg(i).arg(status);
            else
                EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("kolvaren"))), build);
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << Starts << " not started:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}
