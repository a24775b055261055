/*
 * Runs the serial port on a thread of its own: TTransducerPort is the handle for other threads,
 * and the worker it creates does the reading and writing. Open and Close block until the worker
 * has run them, so calling them from the worker's thread would deadlock; SendCommand only queues,
 * and the event loop keeps the order. Incoming bytes go from readyRead into the frame reader,
 * while outgoing commands wait in m_pending until bytesWritten accounts for them. Both sides touch
 * m_open, which is atomic.
 */
#include "weighing/SerialPort.h"

#include <QSerialPort>
#include <QMetaObject>

#include <deque>
#include <poll.h>

namespace wgt {

class TPortWorker : public QObject {
public:
    // m_reader is declared before m_log, so it gets its copy of log before the move empties it;
    // the order of the two fields matters.
    TPortWorker(TTransducerPort *owner, const TProtocolSettings &s, TSharedResults &r, TLogFn log)
        : m_owner(owner), m_reader(s, r, log), m_log(std::move(log))
    {
    }
    ~TPortWorker() override { Close(); }

    bool Open(const QString &device, QString *error)
    {
        Close();
        m_lost = false;
        // Created here because the constructor runs on the owner's thread: the port must belong to
        // the worker's thread for its notifications to arrive there.
        m_port = new QSerialPort(this);
        m_port->setPortName(device);
        if (!m_port->open(QIODevice::ReadWrite)) {
            *error = QStringLiteral("Не удалось открыть ") + device;
            if (!m_port->errorString().isEmpty())
                *error += QStringLiteral(" (") + m_port->errorString() + QLatin1Char(')');
            Close();
            return false;
        }
        const bool ok = m_port->setBaudRate(QSerialPort::Baud9600) && m_port->setDataBits(QSerialPort::Data8) &&
                        m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
                        m_port->setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) {
            *error = QStringLiteral("Не удалось установить DCB");
            Close();
            return false;
        }
        // modem lines: a pseudo-terminal or a bare adapter has none, which is no reason to fail
        m_port->setDataTerminalReady(true);
        m_port->setRequestToSend(false);
        // A failed modem-line call leaves its error code in the port; it is wiped while
        // errorOccurred is still unconnected.
        m_port->clearError();
        m_port->setReadBufferSize(2000);
        m_port->clear(QSerialPort::Input);
        connect(m_port, &QSerialPort::readyRead, this, [this] { ReadAll(); });
        connect(m_port, &QSerialPort::bytesWritten, this, [this](qint64 n) { Written(n); });
        connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (m_lost)
                return;
            if (e == QSerialPort::ResourceError || e == QSerialPort::PermissionError)
                Lost(QStringLiteral("Порт %1 закрыт: %2").arg(m_port->portName(), m_port->errorString()));
            else if ((e == QSerialPort::ReadError || e == QSerialPort::WriteError) && HungUp())
                // a hung-up terminal reads nothing for ever and stays readable: reading must stop
                Lost(QStringLiteral("Порт %1 закрыт: линия разорвана").arg(m_port->portName()));
        });
        m_owner->m_open = true;
        return true;
    }

    void Close()
    {
        m_owner->m_open = false;
        m_pending.clear(); // what did not go out is not logged as sent
        if (!m_port)
            return;
        // Handlers are cut off first, so closing the port cannot call back into this object.
        m_port->disconnect(this);
        if (m_port->isOpen())
            m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }

    // Commands go out in the order given, each whole: a command is never purged by the next one
    // (a zero command followed at once by the poll would otherwise never reach the transducer).
    void Write(const QByteArray &bytes, int logCode)
    {
        if (!m_port || m_lost || !m_port->isOpen() || bytes.isEmpty())
            return;
        if (m_port->write(bytes) != bytes.size())
            return;
        m_pending.push_back({bytes, logCode, bytes.size()});
    }

private:
    struct TPending {
        QByteArray Bytes;
        int LogCode;
        // Bytes of this command that bytesWritten has not reported yet.
        qint64 Left;
    };

    // The exchange log gets a command when its last byte has gone to the line.
    void Written(qint64 n)
    {
        // One report may cover part of a command or several. With 5 and 3 bytes waiting, a report
        // of 6 logs and drops the first command and leaves the second with 2 to go.
        while (n > 0 && !m_pending.empty()) {
            TPending &p = m_pending.front();
            const qint64 k = std::min(n, p.Left);
            p.Left -= k;
            n -= k;
            if (p.Left > 0)
                break;
            if (p.LogCode >= 0 && m_log)
                m_log(p.LogCode, p.Bytes);
            m_pending.pop_front();
        }
    }

    bool HungUp() const
    {
        // The zero timeout samples the state without waiting; poll reports hang-up and error flags
        // even though just POLLIN is asked for.
        pollfd p{int(m_port->handle()), POLLIN, 0};
        return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

    void Lost(const QString &msg)
    {
        // Stops Write, ReadAll and further error handling at once, although the port stays open
        // until the queued call below runs.
        m_lost = true;
        qWarning("%s", qPrintable(msg));
        // the error may come from inside a read or write of the port: close it afterwards
        QMetaObject::invokeMethod(this, [this, msg] {
            Close();
            emit m_owner->PortLost(msg);
        }, Qt::QueuedConnection);
    }

    void ReadAll()
    {
        // Both flags are tested again on each turn, because a read can itself raise the error that
        // sets m_lost.
        while (m_port && !m_lost && m_port->bytesAvailable() > 0) {
            const QByteArray chunk = m_port->read(255);
            if (chunk.isEmpty())
                break;
            m_reader.Feed(chunk);
        }
    }

    TTransducerPort *m_owner;
    TFrameReader m_reader;
    TLogFn m_log;
    std::deque<TPending> m_pending;
    QSerialPort *m_port = nullptr;
    bool m_lost = false;
};

TTransducerPort::TTransducerPort(const TProtocolSettings &s, TSharedResults &results, TLogFn log, QObject *parent)
    : QObject(parent)
{
    m_worker = new TPortWorker(this, s, results, std::move(log));
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread as that thread ends, so its destructor closes the
    // port where it was used.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("TransducerPort"));
    m_thread.start();
}

TTransducerPort::~TTransducerPort()
{
    m_thread.quit();
    // The worker's destructor still writes m_open of this object, so the thread must have ended
    // before the members go.
    m_thread.wait();
}

bool TTransducerPort::Open(const QString &device, QString *error)
{
    bool ok = false;
    QString err;
    // Capturing locals by reference works because this call blocks until the lambda has finished.
    QMetaObject::invokeMethod(m_worker, [&] { ok = m_worker->Open(device, &err); }, Qt::BlockingQueuedConnection);
    if (error)
        *error = err;
    return ok;
}

void TTransducerPort::Close()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->Close(); }, Qt::BlockingQueuedConnection);
}

void TTransducerPort::SendCommand(const QByteArray &command, int logCode)
{
    const QByteArray bytes = SentBytes(command);
    // The bytes are captured by value, since this method returns before the worker writes them.
    QMetaObject::invokeMethod(m_worker, [w = m_worker, bytes, logCode] { w->Write(bytes, logCode); }, Qt::QueuedConnection);
}

QString DefaultDeviceOfPort(int portNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(portNumber > 0 ? portNumber - 1 : 0);
}

} // namespace wgt
