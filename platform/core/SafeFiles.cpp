#include "platform/core/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

mode_t ModeOf(QFileDevice::Permissions p)
{
    if (p == QFileDevice::Permissions())
        return 0666; // the umask decides, as for any new file
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner)
        m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner)
        m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner)
        m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        m |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        m |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        m |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        m |= S_IXOTH;
    return m;
}

bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool Errno(QString *error) { return Fail(error, QString::fromLocal8Bit(std::strerror(errno))); }

// The user's own folder: the whole file replaced through a temporary copy.
bool ReplaceInOwnFolder(const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions)
{
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly) || (permissions != QFileDevice::Permissions() && !f.setPermissions(permissions)) ||
        f.write(bytes) != bytes.size() || !f.commit())
        return Fail(error, f.errorString());
    if (permissions != QFileDevice::Permissions() && !QFile::setPermissions(path, permissions))
        return Fail(error, QStringLiteral("права файла не установлены"));
    return true;
}

} // namespace

bool IsOwnFolder(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool WriteFileNoLinks(const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions)
{
    if (IsOwnFolder(QFileInfo(path).absolutePath()))
        return ReplaceInOwnFolder(path, bytes, error, permissions);
    const QByteArray name = QFile::encodeName(path);
    const mode_t mode = ModeOf(permissions);
    // without blocking: a pipe or a device planted under the name must not hold the writer until someone reads
    int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        // one's own plain file with this one name only: another user's file, or a hard link to a file
        // elsewhere, is not written through
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return Fail(error, QStringLiteral("в общей папке имя занято не файлом (канал или устройство)"));
        }
        if (st.st_uid != ::geteuid() || st.st_nlink != 1) {
            ::close(fd);
            return Fail(error, QStringLiteral("в общей папке файл с этим именем принадлежит не вам"));
        }
        if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
            const bool r = Errno(error);
            ::close(fd);
            return r;
        }
    } else if (errno == ENOENT) {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return errno == EEXIST ? Fail(error, QStringLiteral("в общей папке имя занято ссылкой или другим файлом"))
                                   : Errno(error);
    } else if (errno == ENXIO) {
        // a named pipe nobody reads
        return Fail(error, QStringLiteral("в общей папке имя занято не файлом (канал или устройство)"));
    } else if (errno == ELOOP) {
        return Fail(error, QStringLiteral("в общей папке имя файла является символической ссылкой"));
    } else {
        return Errno(error);
    }
    if (permissions != QFileDevice::Permissions() && ::fchmod(fd, mode) != 0) {
        const bool r = Errno(error);
        ::close(fd);
        return r;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const bool r = Errno(error);
            ::close(fd);
            return r;
        }
        done += n;
    }
    if (::close(fd) != 0)
        return Errno(error);
    return true;
}

} // namespace kv
