#pragma once
// The polling of the transducer ("real_time"): per type, the poll, start-up and zero commands at the
// type's rhythm, the answers taken from the frame reader, miss counting, and the weight to show.
// TPollCycle is the logic on given send/pause/show links; TPollThread runs it against the port.
#include "weighing/Protocols.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

namespace wgt {

class TTransducerPort;

struct TPollLink {
    std::function<void(const QByteArray &, int logCode)> Send; // one command to the port; logged (code >= 0) once out
    std::function<bool(int ms)> Pause;             // false: the thread is to stop
    std::function<void(double weight, bool stable)> Show;
};

class TPollCycle {
public:
    TPollCycle(const TProtocolSettings &s, TSharedResults &results, TPollLink link, std::atomic<bool> *zeroRequested,
               std::atomic<bool> *testSwitch);
    // Before the first cycle; false when stopped during it.
    bool Begin();
    // One cycle; false when stopped during it.
    bool Cycle();
    double Weight() const { return m_weight; }
    bool Stable() const { return m_stable; }
    int Misses() const { return m_misses; }

private:
    void Send(const QByteArray &command, int logCode = -1);
    void SendPoll();
    bool SendType1Init();
    bool SendInit();
    bool TakeZeroRequest();
    void TakeAnswer();
    void ShowNow() { m_link.Show(m_weight, m_stable); }

    TProtocolSettings m_s;
    TSharedResults &m_r;
    TPollLink m_link;
    std::atomic<bool> *m_zero;
    std::atomic<bool> *m_test;
    double m_weight = 0;
    bool m_stable = false;
    int m_misses = 0;
};

// The thread: opens the port (types other than 0), then runs the cycles until Stop().
class TPollThread : public QThread {
    Q_OBJECT
public:
    TPollThread(const TProtocolSettings &s, const QString &device, TSharedResults &results, TTransducerPort *port,
                std::atomic<bool> *zeroRequested, std::atomic<bool> *testSwitch, QObject *parent = nullptr);
    ~TPollThread() override;
    void Stop();

signals:
    void WeightReady(double weight, bool stable); // queued to the window
    void PortFailed(const QString &message);

protected:
    void run() override;

private:
    bool Pause(int ms);

    TProtocolSettings m_s;
    QString m_device;
    TSharedResults &m_r;
    TTransducerPort *m_port;
    std::atomic<bool> *m_zero;
    std::atomic<bool> *m_test;
    std::atomic<bool> m_running{true};
    QMutex m_waitLock;
    QWaitCondition m_wake;
};

} // namespace wgt
