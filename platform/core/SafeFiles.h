#pragma once
// Writing files where other local users may plant names. In a folder only the user can change (his
// own, writable by nobody else) a file is replaced whole through a temporary copy, as an editor
// does. Anywhere else a name that is a symbolic link is refused, a new file is created exclusively,
// and an existing one is overwritten only when it is the user's own plain file with one name.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace kv {

// The reason of a failed file call, said in Russian (the system's own texts follow its locale, often English).
QString ErrnoSentence(int code);

// True when only the user (and root) can add, remove or rename entries of the folder.
bool IsOwnFolder(const QString &folder);

// Writes the whole file; permissions, when given, are set before anybody can open it. False with
// the reason in error when it was not written.
bool WriteFileNoLinks(const QString &path, const QByteArray &bytes, QString *error,
                      QFileDevice::Permissions permissions = {});
// The same with the bytes read from the device, from where it stands to its end, in pieces.
bool WriteFileNoLinks(const QString &path, QIODevice &source, QString *error, QFileDevice::Permissions permissions = {});

// An exclusive lock on a lock file, between processes and between threads (each lock opens the file
// anew). The kernel's flock holds it: it ends with its holder, even one that crashed, so no stale lock
// is left behind and nothing of it has to reach the disk. The holder removes the file on unlocking; a
// waiter that took the lock on a removed file takes it again on the new one.
class TFileLock {
public:
    explicit TFileLock(const QString &lockPath);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // Waits up to timeoutMs for the lock; false when another holder kept it that long (busy then true) or
    // the file could not be opened (the reason in error).
    bool TryLock(int timeoutMs, QString *error = nullptr, bool *busy = nullptr);
    void Unlock();

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace kv
