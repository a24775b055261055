#include "app/SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kv {

namespace {

// The machine's ID as libdbus reads it for the autolaunch; empty when it has none (libdbus then gives up at once).
QByteArray MachineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.read(64).trimmed();
        if (id.size() == 32)
            return id;
    }
    return {};
}

// The address dbus-launch answers the autolaunch with (its binary syntax: the address up to a NUL, then its process
// and window IDs), started as libdbus starts it but by posix_spawn, which copies nothing of the program; empty when
// it is not there, fails or gives no answer within a while.
QByteArray AutolaunchAddress(const char *dbusLaunch, const QByteArray &machineId)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    QByteArray autolaunch = "--autolaunch=" + machineId;
    char program[] = "dbus-launch", binary[] = "--binary-syntax", closeStderr[] = "--close-stderr";
    char *argv[] = {program, autolaunch.data(), binary, closeStderr, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, dbusLaunch, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray answer;
    if (spawned == 0) {
        // a bus started for the session takes a moment; one that never answers is given up on
        pollfd p{out[0], POLLIN, 0};
        char buf[512];
        for (;;) {
            const int ready = ::poll(&p, 1, 10000);
            if (ready < 0 && errno == EINTR)
                continue;
            const ssize_t n = ready > 0 ? ::read(out[0], buf, sizeof buf) : -1;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (ready <= 0)
                    ::kill(pid, SIGKILL);
                break;
            }
            answer.append(buf, n);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            answer.clear();
    }
    ::close(out[0]);
    const qsizetype end = answer.indexOf('\0');
    return end > 0 ? answer.left(end) : QByteArray();
}

// The user bus libdbus takes when none is named: a socket of this user's at $XDG_RUNTIME_DIR/bus.
bool HasUserBus()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::getuid();
}

} // namespace

TSessionBusStart PrepareSessionBus(const char *dbusLaunch)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return TSessionBusStart::Given;
    // without an X display libdbus autolaunches nothing, and a user bus it takes by itself
    if (qEnvironmentVariableIsEmpty("DISPLAY") || HasUserBus())
        return TSessionBusStart::Given;
    const QByteArray id = MachineId();
    if (id.isEmpty())
        return TSessionBusStart::Given;
    const QByteArray address = AutolaunchAddress(dbusLaunch, id);
    if (!address.isEmpty()) {
        // the programs started later share it, as they would have found it
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return TSessionBusStart::Found;
    }
    // no bus to be had: Qt's connection (kept for the program's life) is made now to an address that fails at once
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QDBusConnection::sessionBus();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return TSessionBusStart::None;
}

} // namespace kv
