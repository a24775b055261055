/*
 * Checks that a worker's end is handled on the main thread, that an exception is kept or handed
 * back to the worker, and that self-freeing threads go away. Tests of self-freeing threads run an
 * event loop, which serves the calls made to the main thread, and quit it on the destroyed signal.
 * The other workers live on the stack and are joined with WaitFor before their results are read.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {
class Worker : public TThread {
public:
    explicit Worker(std::function<void(Worker *)> body) : TThread(true), m_body(std::move(body)) {}
    void Execute() override { m_body(this); }
    int result = 0;

private:
    std::function<void(Worker *)> m_body;
};
} // namespace

TEST(Threads, FinishedCallIsSynchronizedAndSelfFreeing)
{
    QEventLoop loop;
    int handedOver = 0;
    bool onMainThread = false;
    auto *w = new Worker([](Worker *self) {
        int sum = 0;
        for (int i = 1; i <= 100 && !self->Terminated(); ++i)
            sum += i;
        self->result = sum;
    });
    // QPointer turns null when the object is destroyed, so it can be asked after w itself may no
    // longer be used.
    QPointer<QObject> alive(w);
    w->SetFreeOnTerminate(true);
    w->OnTerminate = [&](TThread *t) {
        onMainThread = QThread::currentThread() == qApp->thread();
        // The result is copied out here, while the worker still exists: 1 + 2 + ... + 100 = 5050.
        handedOver = static_cast<Worker *>(t)->result;
    };
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Ends the loop after ten seconds, so that a thread that never goes away fails the checks
    // below instead of hanging the run.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    w->Start();
    loop.exec();
    EXPECT_EQ(handedOver, 5050);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(alive.isNull());

    // An exception in Execute is kept, not thrown across threads.
    Worker failing([](Worker *) { throw Exception("boom"); });
    failing.Start();
    failing.WaitFor();
    EXPECT_TRUE(failing.FatalException() != nullptr);

    // Terminate is a request the worker reads.
    Worker stopping([](Worker *self) {
        while (!self->Terminated())
            QThread::msleep(1);
        self->result = -1;
    });
    stopping.Start();
    // The request may come before the body's first check; the result is -1 either way.
    stopping.Terminate();
    stopping.WaitFor();
    EXPECT_EQ(stopping.result, -1);
}


TEST(Threads, SynchronizedFailureReturnsToTheWorkerAndAnonymousThreadsFreeThemselves)
{
    // What the main thread's part throws comes back to the worker that asked for it.
    QEventLoop loop;
    bool caught = false;
    bool ranOnMain = false;
    TThread *t = TThread::CreateAnonymousThread([&] {
        try {
            TThread::Synchronize([&] {
                ranOnMain = QThread::currentThread() == qApp->thread();
                throw Exception("no");
            });
        } catch (const Exception &e) {
            caught = e.Message() == "no";
        }
    });
    QPointer<QObject> alive(t);
    QObject::connect(t, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    t->Start();
    loop.exec();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(caught);
    EXPECT_TRUE(alive.isNull());
}
