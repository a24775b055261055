#pragma once
// TThread: the one worker idiom of the program. Execute runs on the worker; when it ends, DoTerminate
// runs there and hands results to the main thread with Synchronize, which blocks the worker until the
// main thread has run the call (do not wait for the worker on the main thread then: it would deadlock).
// A FreeOnTerminate thread deletes itself on the main thread afterwards; nothing may touch it after its
// hand-over. Only flags (Terminated) cross threads otherwise.
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>

namespace kv {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public QThread {
    Q_OBJECT
public:
    // Suspended threads wait for Start; others are started by StartThread (after construction).
    explicit TThread(bool createSuspended = true);
    ~TThread() override;

    void Start();
    // Asks the worker to stop; Execute reads Terminated between steps.
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    bool FreeOnTerminate() const { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool v) { m_freeOnTerminate = v; }
    TThreadPriority Priority() const { return m_priority; }
    void SetPriority(TThreadPriority p);
    int ReturnValue() const { return m_returnValue; }
    void SetReturnValue(int v) { m_returnValue = v; }
    // What escaped Execute (or the hand-over), if anything.
    std::exception_ptr FatalException() const { return m_fatal; }
    // Waits for the worker to end (never on a thread that it synchronizes with).
    int WaitFor();

    // Runs f on the main thread and waits for it (directly when called there); what f throws is
    // thrown again on the calling thread.
    static void Synchronize(const std::function<void()> &f);
    // Runs f on the main thread later, without waiting; what escapes it is shown (EAbort silently).
    static void Queue(std::function<void()> f);

    // A suspended, self-freeing thread that runs body; start it with Start().
    static TThread *CreateAnonymousThread(std::function<void()> body);

    // Runs on the main thread after DoTerminate when assigned.
    std::function<void(TThread *)> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Runs on the worker after Execute; the default synchronizes OnTerminate.
    virtual void DoTerminate();

private:
    void run() override;
    std::atomic<bool> m_terminated{false};
    bool m_freeOnTerminate = false;
    TThreadPriority m_priority = tpNormal;
    int m_returnValue = 0;
    std::exception_ptr m_fatal;
};

// Constructs a thread and starts it, as a not-suspended thread of the class library starts once
// its construction is complete.
template <class T, class... Args> T *StartThread(Args &&...args)
{
    T *t = new T(std::forward<Args>(args)...);
    t->Start();
    return t;
}

} // namespace kv
