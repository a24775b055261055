#pragma once
// The exchange log "ErrorConnectPribor.log": one entry per noteworthy exchange with the transducer,
// appended whole (open, append, close under one lock) while the operator has logging on.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>

namespace wgt {

class TExchangeLog {
public:
    explicit TExchangeLog(QString path = QString());
    static QString DefaultPath(); // the user's data folder
    static QString Message(int code); // text of a message code, ending in a line feed; empty for unknown
    // The data of these codes is text already; the others are written as hexadecimal pairs.
    static bool DataIsText(int code);

    const QString &Path() const { return m_path; }
    void SetPath(const QString &path);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    void Write(int code, const QByteArray &data);

private:
    QMutex m_lock;
    QString m_path;
    std::atomic<bool> m_enabled{false};
};

} // namespace wgt
