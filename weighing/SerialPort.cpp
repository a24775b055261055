#include "weighing/SerialPort.h"

#include <QSerialPort>
#include <QMetaObject>

namespace wgt {

class TPortWorker : public QObject {
public:
    TPortWorker(TTransducerPort *owner, const TProtocolSettings &s, TSharedResults &r, TLogFn log)
        : m_owner(owner), m_reader(s, r, std::move(log))
    {
    }
    ~TPortWorker() override { Close(); }

    bool Open(const QString &device, QString *error)
    {
        Close();
        m_lost = false;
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
        m_port->clearError();
        m_port->setReadBufferSize(2000);
        m_port->clear(QSerialPort::Input);
        connect(m_port, &QSerialPort::readyRead, this, [this] { ReadAll(); });
        connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (e != QSerialPort::ResourceError && e != QSerialPort::PermissionError)
                return;
            if (m_lost)
                return;
            m_lost = true;
            const QString msg = QStringLiteral("Порт %1 закрыт: %2").arg(m_port->portName(), m_port->errorString());
            qWarning("%s", qPrintable(msg));
            // the error may come from inside a read or write of the port: close it afterwards
            QMetaObject::invokeMethod(this, [this, msg] {
                Close();
                emit m_owner->PortLost(msg);
            }, Qt::QueuedConnection);
        });
        m_owner->m_open = true;
        return true;
    }

    void Close()
    {
        m_owner->m_open = false;
        if (!m_port)
            return;
        m_port->disconnect(this);
        if (m_port->isOpen())
            m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }

    void Write(const QByteArray &bytes)
    {
        if (!m_port || m_lost || !m_port->isOpen() || bytes.isEmpty())
            return;
        m_port->clear(QSerialPort::Output);
        m_port->write(bytes);
    }

private:
    void ReadAll()
    {
        while (m_port && !m_lost && m_port->bytesAvailable() > 0) {
            const QByteArray chunk = m_port->read(255);
            if (chunk.isEmpty())
                break;
            m_reader.Feed(chunk);
        }
    }

    TTransducerPort *m_owner;
    TFrameReader m_reader;
    QSerialPort *m_port = nullptr;
    bool m_lost = false;
};

TTransducerPort::TTransducerPort(const TProtocolSettings &s, TSharedResults &results, TLogFn log, QObject *parent)
    : QObject(parent)
{
    m_worker = new TPortWorker(this, s, results, std::move(log));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("TransducerPort"));
    m_thread.start();
}

TTransducerPort::~TTransducerPort()
{
    m_thread.quit();
    m_thread.wait();
}

bool TTransducerPort::Open(const QString &device, QString *error)
{
    bool ok = false;
    QString err;
    QMetaObject::invokeMethod(m_worker, [&] { ok = m_worker->Open(device, &err); }, Qt::BlockingQueuedConnection);
    if (error)
        *error = err;
    return ok;
}

void TTransducerPort::Close()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->Close(); }, Qt::BlockingQueuedConnection);
}

void TTransducerPort::SendCommand(const QByteArray &command)
{
    const QByteArray bytes = SentBytes(command);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, bytes] { w->Write(bytes); }, Qt::QueuedConnection);
}

QString DefaultDeviceOfPort(int portNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(portNumber > 0 ? portNumber - 1 : 0);
}

} // namespace wgt
