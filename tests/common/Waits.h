#pragma once
// Waits by condition, with limits that hold on a machine busy with other builds: a process that must
// start, or work that runs beside the test, gets a minute.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

namespace kvtest {

inline constexpr int kProcessStartMs = 60000;
inline constexpr int kBusyMachineMs = 60000;

// Handles events until done() holds or the limit passes; whether it holds.
template <class F>
bool WaitUntil(F done, int ms = kBusyMachineMs)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The first line the process prints, read within the limit; empty when none came (the process ended or
// the time ran out).
inline QString FirstLineOf(QProcess &process, int ms = kProcessStartMs)
{
    if (process.state() == QProcess::Starting && !process.waitForStarted(ms))
        return QString();
    const QDeadlineTimer deadline(ms);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return QString();
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace kvtest
