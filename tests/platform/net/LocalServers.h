#pragma once
// Local HTTP, proxy and FTP servers for transfer tests: a python script started on a free port
// (it prints the port), killed when the object goes.
#include "../../common/Waits.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace kvtest {

inline const QString kServerPython = QStringLiteral("/usr/bin/python3");

class LocalServer {
public:
    // mode: "http" DIR | "proxy" USER PASS | "ftp" DIR USER PASS | "https" DIR CERT KEY HTTP_BASE.
    // Empty Error() when it runs.
    explicit LocalServer(const QStringList &args)
    {
        if (!QFileInfo::exists(kServerPython)) {
            m_error = QStringLiteral("%1 is not installed").arg(kServerPython);
            m_absent = true;
            return;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(kServerPython);
        m_process->setArguments(QStringList{QStringLiteral(KV_SOURCE_DIR "/tests/platform/net/data/local_servers.py")} +
                                args);
        m_process->start();
        if (!m_process->waitForStarted(kProcessStartMs)) {
            m_error = QStringLiteral("the server script did not start");
            return;
        }
        const QString line = FirstLineOf(*m_process);
        if (line.isEmpty()) {
            m_error = QStringLiteral("the server script printed no port: %1")
                          .arg(QString::fromUtf8(m_process->readAllStandardError()));
            m_absent = m_process->state() == QProcess::NotRunning && m_process->exitCode() == 3;
            return;
        }
        bool ok = false;
        m_port = line.toInt(&ok);
        if (!ok) {
            m_absent = line == QStringLiteral("pyftpdlib missing");
            m_error = line;
        }
    }
    ~LocalServer()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    int Port() const { return m_port; }
    QString Error() const { return m_error; }
    // The server program itself is missing (the only reason to skip).
    bool Absent() const { return m_absent; }
    QString Http(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    QString Https(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(path); }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    bool m_absent = false;
    int m_port = 0;
};

// A certificate of 127.0.0.1 and its key for an https server (openssl); empty text when made, else the error.
inline QString MakeLocalCertificate(const QString &cert, const QString &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QString::fromLocal8Bit(openssl.readAllStandardError()) + QStringLiteral(" (openssl)");
    return QString();
}

} // namespace kvtest

// Starts a server into the variable, skipping the test only when the server program is absent.
#define KV_START_SERVER(var, ...)                                                                          \
    kvtest::LocalServer var(QStringList{__VA_ARGS__});                                                     \
    if (var.Absent())                                                                                      \
        GTEST_SKIP() << "local server program absent: " << var.Error().toStdString();                     \
    ASSERT_TRUE(var.Error().isEmpty()) << var.Error().toStdString()
