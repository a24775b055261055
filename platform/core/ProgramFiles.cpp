#include "platform/core/ProgramFiles.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kv {

int WriteNewProgramFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // the copy: a copy of a process with threads may only make calls that are safe in a signal handler
        int e = 0;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            e = errno;
        } else {
            const char *data = bytes.constData();
            size_t left = size_t(bytes.size());
            while (left > 0 && e == 0) {
                const ssize_t n = ::write(fd, data, left);
                if (n > 0) {
                    data += n;
                    left -= size_t(n);
                } else if (n == 0 || errno != EINTR) {
                    e = n == 0 ? EIO : errno;
                }
            }
            // the mode as asked, whatever the umask took away
            if (e == 0 && ::fchmod(fd, mode) != 0)
                e = errno;
            if (e == 0 && ::fsync(fd) != 0)
                e = errno;
            if (::close(fd) != 0 && e == 0)
                e = errno;
            if (e != 0)
                ::unlink(name.constData());
        }
        ::_exit(e > 0 && e < 255 ? e : e == 0 ? 0 : 255);
    }
    if (pid < 0)
        return errno;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 255)
        return WEXITSTATUS(status);
    return EIO; // the copy was killed
}

pid_t StartDetachedProgram(const QString &program, const QStringList &arguments, const QString &folder, int *error)
{
    const QByteArray file = QFile::encodeName(program);
    QByteArrayList args{file};
    for (const QString &a : arguments)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // its own session, so the end of this program (or of its terminal) never reaches it, and signals as a program
    // started afresh has them, whatever this one blocks or ignores
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        *error = rc;
    return rc == 0 ? pid : 0;
}

} // namespace kv
