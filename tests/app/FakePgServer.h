#pragma once
// A PostgreSQL server that only listens: what a client would send a server it was not meant for.
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <memory>

namespace kvtest {

// Speaks just enough of the PostgreSQL protocol to learn what a client sends: declines SSL and GSS
// encryption, records the start-up message (its user name), asks for the password in clear, records
// it and refuses the log-on.
class TFakePgServer : public QThread {
public:
    // Listens on that address and port (0: any free one).
    explicit TFakePgServer(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0)
        : m_address(address), m_port(port)
    {
        start();
        m_ready.acquire();
    }
    ~TFakePgServer() override
    {
        m_stop.storeRelaxed(1);
        wait();
    }
    quint16 Port() const { return m_port; }
    bool Listening() const { return m_listening; }
    QString Url() const { return QStringLiteral("postgresql://%1:%2/kvfake").arg(m_address.toString()).arg(m_port); }
    int Connections() const { return m_connections.loadRelaxed(); }
    QByteArray Received() const
    {
        QMutexLocker lock(&m_lock);
        return m_received;
    }

protected:
    void run() override
    {
        QTcpServer server;
        m_listening = server.listen(m_address, m_port);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadRelaxed()) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            m_connections.fetchAndAddRelaxed(1);
            Serve(*socket);
        }
    }

private:
    // one message: the length-prefixed start-up packet (no type byte) or a typed message
    bool ReadExactly(QTcpSocket &s, QByteArray &out, qsizetype size)
    {
        while (s.bytesAvailable() < size)
            if (!s.waitForReadyRead(5000))
                return false;
        out = s.read(size);
        QMutexLocker lock(&m_lock);
        m_received += out;
        return true;
    }
    void Serve(QTcpSocket &s)
    {
        QByteArray head, body;
        for (;;) { // encryption requests first, each answered "no"
            if (!ReadExactly(s, head, 4))
                return;
            const qint32 size = qFromBigEndian<qint32>(head.constData());
            if (size < 8 || size > 10000 || !ReadExactly(s, body, size - 4))
                return;
            const qint32 code = qFromBigEndian<qint32>(body.constData());
            if (code == 80877103 || code == 80877104) {
                s.write("N");
                s.flush();
                continue;
            }
            break;
        }
        // AuthenticationCleartextPassword
        s.write(QByteArray("R\0\0\0\x08\0\0\0\x03", 9));
        s.flush();
        if (!ReadExactly(s, head, 5))
            return;
        const qint32 size = qFromBigEndian<qint32>(head.constData() + 1);
        if (size >= 4 && size < 10000)
            ReadExactly(s, body, size - 4);
        const QByteArray fields = QByteArray("SFATAL\0C28P01\0Mpassword authentication failed\0\0", 48);
        QByteArray error("E");
        QByteArray length(4, '\0');
        qToBigEndian<qint32>(qint32(fields.size() + 4), length.data());
        s.write(error + length + fields);
        s.flush();
        s.waitForBytesWritten(1000);
    }

    QSemaphore m_ready;
    QAtomicInt m_stop, m_connections;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_listening = false;
    mutable QMutex m_lock;
    QByteArray m_received;
};

} // namespace kvtest
