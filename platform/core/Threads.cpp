/*
 * Runs a worker's Execute on a QThread and brings results and exceptions back to the application's
 * thread. Start leads to run, which calls Execute and then DoTerminate, and that passes
 * OnTerminate through Synchronize. Synchronize blocks the worker until the event loop has run the
 * call, whereas Queue returns at once and has failures shown.
 */
#include "platform/core/Threads.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kv {

namespace {

// What escapes a queued call has nobody to go back to: it is shown, EAbort silently.
void ShowEscaped(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        if (!e.isSilent())
            NotifyError(e.Message());
    } catch (const std::exception &e) {
        NotifyError(QString::fromUtf8(e.what()));
    } catch (...) {
        NotifyError(QStringLiteral("Unknown exception"));
    }
}

class TAnonymousThread : public TThread {
public:
    explicit TAnonymousThread(std::function<void()> body) : TThread(true), m_body(std::move(body)) {}

protected:
    void Execute() override { m_body(); }

private:
    std::function<void()> m_body;
};

} // namespace

TThread::TThread(bool createSuspended)
{
    Q_UNUSED(createSuspended);
    // Self-freeing threads go on the main thread once the worker has finished.
    QObject::connect(this, &QThread::finished, this, [this] {
        // The flag is read when the signal is handled, so it can still be set after construction,
        // as CreateAnonymousThread does.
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
    // Qt changes the priority only of a running thread, so a value stored earlier is applied here.
    SetPriority(m_priority);
}

void TThread::SetPriority(TThreadPriority p)
{
    m_priority = p;
    if (!isRunning())
        return;
    // Indexed by TThreadPriority, so the order must match the enum: tpNormal is 3 and picks
    // NormalPriority.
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
    std::exception_ptr failed;
    // The reference captures hold because the caller stays blocked until the lambda ends. On the
    // application's own thread that blocking would deadlock, hence the direct call above.
    QMetaObject::invokeMethod(app, [&f, &failed] {
        try {
            f();
        } catch (...) {
            failed = std::current_exception();
        }
    }, Qt::BlockingQueuedConnection);
    if (failed)
        std::rethrow_exception(failed);
}

void TThread::Queue(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object the call is dropped, while Synchronize runs it in place.
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [f = std::move(f)] { ShowEscaped(f); }, Qt::QueuedConnection);
}

TThread *TThread::CreateAnonymousThread(std::function<void()> body)
{
    auto *t = new TAnonymousThread(std::move(body));
    t->SetFreeOnTerminate(true);
    return t;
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
        // An exception from Execute takes precedence over one from the hand-over.
        if (!m_fatal)
            m_fatal = std::current_exception();
    }
}

} // namespace kv
