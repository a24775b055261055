#include "platform/core/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <sys/file.h>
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

bool Errno(QString *error) { return Fail(error, ErrnoSentence(errno)); }

bool WriteAll(int fd, const char *data, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The bytes of the file: held whole, or read from a device to its end in pieces.
struct TSource {
    const QByteArray *Bytes = nullptr;
    QIODevice *Device = nullptr;
    bool WriteTo(int fd) const
    {
        if (Bytes)
            return WriteAll(fd, Bytes->constData(), Bytes->size());
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = Device->read(chunk.data(), chunk.size());
            if (n < 0) {
                errno = EIO;
                return false;
            }
            if (n == 0)
                return true;
            if (!WriteAll(fd, chunk.constData(), n))
                return false;
        }
    }
};

// The user's own folder: the whole file replaced through a temporary copy that reaches the disk before
// the rename, and the rename made durable by syncing the folder: after a crash the file is the old one
// or the new one, whole. One data sync and one folder sync per replace.
bool ReplaceInOwnFolder(const QString &path, const TSource &bytes, QString *error, QFileDevice::Permissions permissions)
{
    // a link of one's own is followed, as an editor does: its target is replaced
    const QFileInfo info(path);
    const QString finalPath = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QByteArray finalName = QFile::encodeName(finalPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(finalPath).absolutePath());
    mode_t mode = ModeOf(permissions);
    bool setMode = permissions != QFileDevice::Permissions();
    struct stat old {};
    if (!setMode && ::stat(finalName.constData(), &old) == 0) {
        mode = old.st_mode & 07777; // a replaced file keeps its permissions
        setMode = true;
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = finalName + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        // created with the umask's permissions; no other user can reach the file while it is written
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, setMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return Errno(error);
    }
    if (fd < 0)
        return Errno(error);
    const auto fail = [&] {
        const bool r = Errno(error);
        ::close(fd);
        ::unlink(temp.constData());
        return r;
    };
    if ((setMode && ::fchmod(fd, mode) != 0) || !bytes.WriteTo(fd) || ::fdatasync(fd) != 0)
        return fail();
    if (::close(fd) != 0) {
        const bool r = Errno(error);
        ::unlink(temp.constData());
        return r;
    }
    if (::rename(temp.constData(), finalName.constData()) != 0) {
        const bool r = Errno(error);
        ::unlink(temp.constData());
        return r;
    }
    // the new name is on disk only once the folder is
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return Errno(error);
    const int synced = ::fsync(dir);
    const int savedErrno = errno;
    ::close(dir);
    if (synced != 0) {
        errno = savedErrno;
        return Errno(error);
    }
    return true;
}

} // namespace

QString ErrnoSentence(int code)
{
    switch (code) {
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EISDIR: return QStringLiteral("на месте файла стоит папка");
    case ENOTDIR: return QStringLiteral("в пути стоит файл на месте папки");
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case ELOOP: return QStringLiteral("имя является символической ссылкой");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("файл занят");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    default: return QStringLiteral("ошибка %1 (%2)").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
    }
}

bool IsOwnFolder(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

bool WriteNoLinks(const QString &path, const TSource &bytes, QString *error, QFileDevice::Permissions permissions)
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
    if (!bytes.WriteTo(fd)) {
        const bool r = Errno(error);
        ::close(fd);
        return r;
    }
    if (::close(fd) != 0)
        return Errno(error);
    return true;
}

} // namespace

bool WriteFileNoLinks(const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions)
{
    return WriteNoLinks(path, TSource{&bytes, nullptr}, error, permissions);
}

bool WriteFileNoLinks(const QString &path, QIODevice &source, QString *error, QFileDevice::Permissions permissions)
{
    return WriteNoLinks(path, TSource{nullptr, &source}, error, permissions);
}

TFileLock::TFileLock(const QString &lockPath) : m_path(QFile::encodeName(lockPath)) {}

TFileLock::~TFileLock() { Unlock(); }

bool TFileLock::TryLock(int timeoutMs, QString *error, bool *busy)
{
    if (busy)
        *busy = false;
    if (m_fd >= 0)
        return true;
    QElapsedTimer waited;
    waited.start();
    int pause = 1;
    for (;;) {
        // without blocking: a pipe or device planted under the name must not hold the caller
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0)
            return Errno(error);
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return Fail(error, QStringLiteral("имя файла блокировки занято не файлом"));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // the holder before may have removed the file after this one opened it: the lock counts
            // only on the file that the name still gives
            struct stat named {};
            if (::stat(m_path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR) {
            errno = err;
            return Errno(error);
        }
        if (waited.elapsed() >= timeoutMs) {
            if (busy)
                *busy = true;
            return Fail(error, QStringLiteral("файл занят другим процессом"));
        }
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
}

void TFileLock::Unlock()
{
    if (m_fd < 0)
        return;
    // removed while still held, so that nobody takes a lock on a name about to disappear
    ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kv
