// A start from an X session that names no session bus makes no copy of the program (libdbus's autolaunch forks
// it, and the log-on's password check then pays a fault for every page it writes): dbus-launch is asked without
// one, and the bus it names, or none, is what the program's D-Bus users get.
#include "app/SessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv;

namespace {

std::atomic<int> g_forks{0};

enum class TLaunch { Answers, Fails, Missing };

struct TBusCase {
    const char *name;
    bool display;         // an X display named
    const char *address;  // the session bus named, or none
    bool runtimeBus;      // a user bus at $XDG_RUNTIME_DIR/bus
    bool prepared;        // the start's preparation made (false: the way before it, for the contrast)
    TLaunch launch;
    int forks;            // copies of the program made by the start and the first user of D-Bus
    const char *addressAfter; // the address the environment names afterwards; null: none
    const char *launchArgs;   // what dbus-launch was asked; null: it was not started
};

// dbus-launch as a stand-in that writes down what it was asked and answers as the case says.
QString FakeDbusLaunch(const QString &dir, TLaunch launch)
{
    const QString path = dir + QStringLiteral("/dbus-launch");
    if (launch == TLaunch::Missing)
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
    f.write(launch == TLaunch::Answers ? "printf 'unix:path=/nonexistent/kv-test-bus\\000\\001\\000\\000\\000'\nexit 0\n"
                                       : "exit 1\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs one case in a process of its own (the session bus connection is made once a process); exits with a bit
// set for each thing that went otherwise than the case says.
[[noreturn]] void RunCase(const TBusCase &c, const QString &dir)
{
    pthread_atfork(nullptr, [] { ++g_forks; }, nullptr);
    const QString launch = FakeDbusLaunch(dir, c.launch);
    const QString runtime = dir + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    if (c.runtimeBus) {
        // a listening socket nobody answers on: libdbus takes it and fails to talk, without a fork
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(runtime + QStringLiteral("/bus"));
        std::memcpy(where.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof where.sun_path - 1)));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where);
    }
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (c.display)
        qputenv("DISPLAY", ":97");
    else
        qunsetenv("DISPLAY");
    if (c.address)
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const int before = g_forks;
    if (c.prepared)
        PrepareSessionBus(launch.toLocal8Bit().constData());
    // the first user of D-Bus, as the main window's menu bar is
    const bool connected = QDBusConnection::sessionBus().isConnected();
    int failed = 0;
    if (g_forks - before != c.forks)
        failed |= 1;
    const QByteArray after = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.addressAfter ? after != c.addressAfter : qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        failed |= 2;
    QFile args(launch + QStringLiteral(".args"));
    const bool asked = args.open(QIODevice::ReadOnly);
    if (asked != (c.launchArgs != nullptr))
        failed |= 4;
    if (asked && args.readAll().trimmed() != QByteArray(c.launchArgs))
        failed |= 8;
    if (connected)
        failed |= 16; // none of the buses named here is there
    _exit(failed);
}

QByteArray MachineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed();
    }
    return {};
}

} // namespace

TEST(SessionBus, AStartWithoutABusMakesNoCopyOfTheProgram)
{
    const QByteArray id = MachineId();
    if (id.size() != 32)
        GTEST_SKIP() << "the machine has no ID: libdbus autolaunches nothing";
    const QByteArray asked = "--autolaunch=" + id + " --binary-syntax --close-stderr";
    const QByteArray named = "unix:path=/nonexistent/kv-test-bus";
    const std::vector<TBusCase> cases = {
        // libdbus alone forks for its autolaunch: what the start avoids
        {"before: no bus named, an X display", true, nullptr, false, false, TLaunch::Missing, 1, nullptr, nullptr},
        {"dbus-launch names the session's bus", true, nullptr, false, true, TLaunch::Answers, 0, named.constData(), asked.constData()},
        {"dbus-launch fails", true, nullptr, false, true, TLaunch::Fails, 0, nullptr, asked.constData()},
        {"no dbus-launch", true, nullptr, false, true, TLaunch::Missing, 0, nullptr, nullptr},
        {"a bus named", true, "unix:path=/nonexistent/kv-named-bus", false, true, TLaunch::Answers, 0,
         "unix:path=/nonexistent/kv-named-bus", nullptr},
        {"a user bus in the runtime folder", true, nullptr, true, true, TLaunch::Answers, 0, nullptr, nullptr},
        {"no X display", false, nullptr, false, true, TLaunch::Answers, 0, nullptr, nullptr},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TBusCase &c : cases) {
        QTemporaryDir dir;
        EXPECT_EXIT(RunCase(c, dir.path()), testing::ExitedWithCode(0), "") << c.name;
    }
}
