#pragma once
// The sqlite3 shell as a second program on a test's database file: statements run as a user runs them (and read
// back), and the file's write lock held while the program under test works.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QThread>
#include <sqlite3.h>

namespace kvtest {

// The shell run on the file, waiting at most waitMs for its write lock: its output, then its errors.
inline QString Shell(const QString &db, const QString &sql, int waitMs = 20000)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout %1").arg(waitMs), db, sql});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<shell hung>");
    return (QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError())).trimmed();
}

// Whether another connection holds the file's write lock now: a begin immediate that may not wait fails.
inline bool WriteLockHeld(const QString &db)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return false;
    }
    const int rc = sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
    return (rc & 0xff) == SQLITE_BUSY;
}

// The shell holding the file's write lock ("begin immediate" left open) from its start until Release, its end, or
// holdSeconds when given; made once the lock is held (Held false when it never was).
class TShellHoldingTheFile {
public:
    explicit TShellHoldingTheFile(const QString &db, double holdSeconds = 0)
    {
        if (holdSeconds > 0) {
            m_shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("(echo 'begin immediate;'; sleep %1; "
                                                                                       "echo 'rollback;') | sqlite3 -cmd '.timeout 20000' '%2'")
                                                                            .arg(holdSeconds)
                                                                            .arg(db)});
        } else {
            m_shell.start(QStringLiteral("sqlite3"), {db});
            m_shell.waitForStarted(20000);
            m_shell.write(".timeout 20000\nbegin immediate;\n");
            m_shell.waitForBytesWritten(20000); // no event loop runs meanwhile to hand the keys over
            m_released = false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!WriteLockHeld(db) && clock.elapsed() < 20000)
            QThread::msleep(10);
        m_held = WriteLockHeld(db);
    }
    ~TShellHoldingTheFile()
    {
        Release();
        m_shell.waitForFinished(30000);
    }
    TShellHoldingTheFile(const TShellHoldingTheFile &) = delete;
    TShellHoldingTheFile &operator=(const TShellHoldingTheFile &) = delete;
    bool Held() const { return m_held; }
    // Lets the file go (a shell started without a time only).
    void Release()
    {
        if (m_released || m_shell.state() == QProcess::NotRunning)
            return;
        m_released = true;
        m_shell.write("rollback;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(20000);
    }

private:
    QProcess m_shell;
    bool m_held = false;
    bool m_released = true;
};

} // namespace kvtest
