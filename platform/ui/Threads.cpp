/*
 * Runs Execute on a worker thread and carries callbacks over to the application object's thread.
 * run() keeps the first exception in m_fatal, then DoTerminate sends OnTerminate through
 * Synchronize, so the worker waits until the handler is done. Synchronize blocks its caller; Queue
 * returns at once and drops the call when no application object exists.
 */
#include "platform/ui/Threads.h"
#include "platform/ui/Controls.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kv {

TThread::TThread(bool createSuspended)
{
    Q_UNUSED(createSuspended);
    // Self-freeing threads go on the main thread once the worker has finished.
    QObject::connect(this, &QThread::finished, this, [this] {
        if (m_freeOnTerminate)
            deleteLater();
    });
}

TThread::~TThread()
{
    if (isRunning() && QThread::currentThread() != this) {
        m_terminated = true;
        wait();
    }
}

void TThread::Start()
{
    start();
    // SetPriority reaches only a running thread, so the stored priority is applied again after
    // start().
    SetPriority(m_priority);
}

void TThread::SetPriority(TThreadPriority p)
{
    m_priority = p;
    if (!isRunning())
        return;
    static const QThread::Priority map[] = {QThread::IdlePriority,   QThread::LowestPriority, QThread::LowPriority,
                                            QThread::NormalPriority, QThread::HighPriority,   QThread::HighestPriority,
                                            QThread::TimeCriticalPriority};
    setPriority(map[int(p)]);
}

int TThread::WaitFor()
{
    wait();
    return m_returnValue;
}

void TThread::Synchronize(const std::function<void()> &f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // Holding f by reference works because the blocking call returns only after f has run.
    QMetaObject::invokeMethod(app, [&f] { SafeCall(f); }, Qt::BlockingQueuedConnection);
}

void TThread::Queue(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The functor owns f, as the caller may be gone when it runs.
    QMetaObject::invokeMethod(app, [f = std::move(f)] { SafeCall(f); }, Qt::QueuedConnection);
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

void TThread::run()
{
    try {
        Execute();
    } catch (...) {
        m_fatal = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        if (!m_fatal)
            m_fatal = std::current_exception();
    }
}

} // namespace kv
