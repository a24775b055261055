/*
 * Asks the transducer for its weight at the rhythm of its type and passes the result on for
 * display. TPollThread opens the port, hands a TPollCycle its send, pause and show links, then
 * calls Begin once and Cycle until a pause reports a stop. A normal device cycle clears the shared
 * AnswerReceived flag, sends a poll if the type has one, pauses, and learns from the flag whether
 * the frame decoding stored a weight meanwhile. Type 0 needs no port and shows fixed weights.
 */
#include "weighing/Poller.h"

#include "weighing/SerialPort.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace wgt {

TPollCycle::TPollCycle(const TProtocolSettings &s, TSharedResults &results, TPollLink link, std::atomic<bool> *zeroRequested,
                       std::atomic<bool> *testSwitch)
    : m_s(s), m_r(results), m_link(std::move(link)), m_zero(zeroRequested), m_test(testSwitch)
{
}

void TPollCycle::Send(const QByteArray &command, int logCode)
{
    if (m_link.Send)
        m_link.Send(command, logCode);
}

void TPollCycle::SendPoll()
{
    // The type is tested first so that other types do not use up the request here; Cycle takes it
    // for those with a zero command.
    const bool zero = m_s.Type == 1 && TakeZeroRequest();
    Send(SentBytes(PollCommand(m_s, zero)), 12);
}

bool TPollCycle::SendType1Init()
{
    Send(Type1InitCommand(m_s.Address));
    // While this is set, the frame reader takes a finished frame as the identification reply;
    // Cycle clears it before polling for weights.
    m_r.InitPending = true;
    return m_link.Pause(100);
}

bool TPollCycle::SendInit()
{
    Send(Type2InitFirst());
    if (!m_link.Pause(100))
        return false;
    Send(Type2InitSecond());
    return true;
}

bool TPollCycle::TakeZeroRequest()
{
    // The exchange reads and clears in one step, so one request gives one zero command. A null
    // pointer means there are no requests.
    return m_zero && m_zero->exchange(false);
}

void TPollCycle::TakeAnswer()
{
    const auto [w, s] = m_r.Weight();
    m_weight = w;
    m_stable = s;
}

bool TPollCycle::Begin()
{
    switch (m_s.Type) {
    case 1:
        m_misses = 0;
        // Mode 0 means not identified: Cycle shows no connection and repeats the init command
        // until a reply sets another mode.
        m_r.Type1Mode = 0;
        return SendType1Init() && m_link.Pause(500);
    case 2:
        return SendInit() && m_link.Pause(200);
    case 10:
        m_weight = kNoConnection;
        m_misses = 0;
        return true;
    case 12:
        m_weight = kWaitStable;
        m_misses = 0;
        return true;
    default:
        return true;
    }
}

bool TPollCycle::Cycle()
{
    const auto zeroCycle = [&](int pauseMs) {
        // the zero command takes the place of the poll; nothing is shown in this cycle
        Send(SentBytes(ZeroCommand(m_s)), m_s.Type == 10 || m_s.Type == 12 ? 15 : -1);
        // With a pause of 0 the next cycle, and its poll, follow at once.
        return pauseMs ? m_link.Pause(pauseMs) : true;
    };
    switch (m_s.Type) {
    case 0:
        m_weight = m_test && *m_test ? 10.01 : 60.02;
        m_stable = true;
        ShowNow();
        return m_link.Pause(200);
    case 1:
        if (m_r.Type1Mode == 0) {
            m_weight = kNoConnection;
            m_stable = true;
            ShowNow();
            return m_link.Pause(1000) && SendType1Init();
        }
        m_r.InitPending = false;
        // Cleared before the poll, so that an answer to an earlier poll is not counted for this
        // one.
        m_r.AnswerReceived = false;
        SendPoll();
        if (!m_link.Pause(400))
            return false;
        if (m_r.AnswerReceived) {
            TakeAnswer();
            m_misses = 0;
        } else if (m_misses >= 3) {
            // Three misses in a row keep the last weight on show; the fourth gets here.
            m_weight = kNoConnection;
            m_stable = true;
        } else {
            ++m_misses;
        }
        break;
    case 2:
        m_r.AnswerReceived = false;
        if (TakeZeroRequest())
            return zeroCycle(200);
        SendPoll();
        if (!m_link.Pause(200))
            return false;
        if (m_r.AnswerReceived) {
            m_weight = m_r.Weight().first;
            // The type-2 decoder stores a weight without a stability flag, so the flag is set
            // here.
            m_stable = true;
        } else {
            m_weight = kNoConnection;
            if (!SendInit() || !m_link.Pause(200))
                return false;
        }
        break;
    case 3: case 4: case 5: case 6: case 7: case 11: case 18: {
        // the answer is taken; a miss shows no connection at once
        m_r.AnswerReceived = false;
        if ((m_s.Type == 3 || m_s.Type == 6) && TakeZeroRequest())
            return zeroCycle(0);
        // Types 4, 7, 11 and 18 have no poll command; their cycle just listens for the length of
        // the pause.
        if (m_s.Type == 3 || m_s.Type == 5 || m_s.Type == 6)
            SendPoll();
        const int pause = m_s.Type == 4 || m_s.Type == 7 ? 1000 : m_s.Type == 5 ? 500 : 200;
        if (!m_link.Pause(pause))
            return false;
        if (m_r.AnswerReceived)
            TakeAnswer();
        else
            m_weight = kNoConnection;
        break;
    }
    case 10: case 12:
        m_r.AnswerReceived = false;
        if (TakeZeroRequest())
            return zeroCycle(0);
        SendPoll();
        if (!m_link.Pause(1000))
            return false;
        if (m_r.AnswerReceived) {
            TakeAnswer();
            m_misses = 0;
        } else if (m_s.Type == 10) {
            // Six misses in a row are tolerated; from the seventh on there is no connection.
            if (m_misses > 5)
                m_weight = kNoConnection;
            else
                ++m_misses;
        } else if (m_misses >= 20) {
            m_weight = kNoConnection;
        } else {
            // For type 12, misses 1 to 6 keep the last weight, 7 to 20 show kWaitStable, and the
            // 21st shows no connection.
            if (m_misses >= 6)
                m_weight = kWaitStable;
            ++m_misses;
        }
        break;
    default:
        return m_link.Pause(1000);
    }
    ShowNow();
    return true;
}

// ---- thread --------------------------------------------------------------------------------------

TPollThread::TPollThread(const TProtocolSettings &s, const QString &device, TSharedResults &results, TTransducerPort *port,
                         std::atomic<bool> *zeroRequested, std::atomic<bool> *testSwitch, QObject *parent)
    : QThread(parent), m_s(s), m_device(device), m_r(results), m_port(port), m_zero(zeroRequested), m_test(testSwitch)
{
}

TPollThread::~TPollThread()
{
    // A QThread must not be destroyed while it runs, so the destructor stops it and waits for run
    // to return.
    Stop();
    wait();
}

void TPollThread::Stop()
{
    m_running = false;
    // Taking the lock before waking closes the gap in Pause between its test of m_running and its
    // wait; without it the wake could be missed and the full pause would run out.
    QMutexLocker l(&m_waitLock);
    m_wake.wakeAll();
}

bool TPollThread::Pause(int ms)
{
    QMutexLocker l(&m_waitLock);
    if (!m_running)
        return false;
    m_wake.wait(&m_waitLock, QDeadlineTimer(ms));
    return m_running;
}

void TPollThread::run()
{
    if (m_s.Type != 0) {
        QString error;
        // Without a port object the message stays empty. After either failure the thread ends and
        // does not try again.
        if (!m_port || !m_port->Open(m_device, &error)) {
            emit PortFailed(error);
            emit WeightReady(kNoConnection, true);
            return;
        }
    }
    TPollLink link;
    link.Send = [this](const QByteArray &cmd, int logCode) { m_port->SendCommand(cmd, logCode); };
    link.Pause = [this](int ms) { return Pause(ms); };
    link.Show = [this](double w, bool s) { emit WeightReady(w, s); };
    TPollCycle cycle(m_s, m_r, link, m_zero, m_test);
    if (!cycle.Begin())
        return;
    // The flag is tested here too, because a zero cycle without a pause returns true even after
    // Stop.
    while (m_running)
        if (!cycle.Cycle())
            break;
}

} // namespace wgt
