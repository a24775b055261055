#pragma once
// The transducer's serial line: 9600 baud, 8 data bits, no parity, one stop bit, DTR on, RTS off,
// no flow control. The port lives in a thread of its own: received bytes go through the frame
// reader there, commands handed over from any thread are queued to it and written one by one.
#include "weighing/Protocols.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

class QSerialPort;

namespace wgt {

class TPortWorker;

class TTransducerPort : public QObject {
    Q_OBJECT
public:
    TTransducerPort(const TProtocolSettings &s, TSharedResults &results, TLogFn log, QObject *parent = nullptr);
    ~TTransducerPort() override; // closes the port and ends its thread

    // Opens and configures the device (a path such as /dev/ttyS0); the text of the failure otherwise.
    bool Open(const QString &device, QString *error);
    void Close();
    bool IsOpen() const { return m_open; }
    // Hands one command to the port; only the bytes before a zero byte are written. With a log
    // code the exchange log gets the command once it has gone out.
    void SendCommand(const QByteArray &command, int logCode = -1);

signals:
    // The device went away while open (unplugged adapter, hung-up line): the port is closed and
    // nothing more is read.
    void PortLost(const QString &message);

private:
    friend class TPortWorker;
    QThread m_thread;
    TPortWorker *m_worker = nullptr;
    std::atomic<bool> m_open{false};
};

// Device path of a port number when the settings name none: COM1 is /dev/ttyS0.
QString DefaultDeviceOfPort(int portNumber);

} // namespace wgt
