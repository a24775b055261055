#include "taskmodel/TaskSession.h"

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "foundation/PasswordSeal.h"

namespace kv {

TTaskSession::TTaskSession(QObject *owner, THost *host)
    : TDbSession(owner), m_host(host ? host : HostOf(dynamic_cast<TComponent *>(owner))), m_events(new TTaskEvents(this))
{
}

TTaskSession::~TTaskSession() = default;

QString TTaskSession::SealedPassword() const
{
    // sealed once: the same password writes the same text, so saves do not differ by a fresh nonce
    if (m_sealed.isEmpty() || m_sealedFor != LogonPassword()) {
        m_sealed = SealPassword(LogonPassword());
        m_sealedFor = LogonPassword();
    }
    return m_sealed;
}

void TTaskSession::SetSealedPassword(const QString &stored)
{
    QString clear;
    try {
        clear = UnsealPassword(stored);
    } catch (const EConvertError &e) {
        // the task still builds; its session asks for the password at log-on, and the text stays as read
        NotifyWarning(QStringLiteral("Пароль сеанса задачи не открыт: %1").arg(e.Message()));
    }
    SetLogonPassword(clear);
    m_sealed = IsSealedPassword(stored) ? stored : QString();
    m_sealedFor = clear;
}

void TTaskSession::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
}

void TTaskSession::DoBeforeLogon()
{
    if (FireTaskEvent(this, m_events, etBeforeLogon, m_sink))
        throw EAbort();
    TDbSession::DoBeforeLogon();
}

void TTaskSession::DoAfterLogon()
{
    TDbSession::DoAfterLogon();
    FireTaskEvent(this, m_events, etAfterLogon, m_sink);
}

void TTaskSession::CallFunction(const QString &function, bool &cancel)
{
    static const QString notConnected = QString::fromUtf8("Сессия не подключена к БД");
    if (function == QLatin1String("LogOn")) {
        if (Connected())
            return;
        if (LogonDatabase().isEmpty()) {
            if (TDbSession *current = m_host ? m_host->Session() : nullptr) {
                SetLogonDatabase(current->LogonDatabase());
                SetLogonUsername(current->LogonUsername());
                SetLogonPassword(current->LogonPassword());
            }
        }
        LogOn();
    } else if (function == QLatin1String("LogOff")) {
        if (Connected())
            LogOff();
    } else if (function == QLatin1String("Commit") || function == QLatin1String("Rollback")) {
        if (!Connected()) {
            HostTaskMessage(m_host, this, m_oid, notConnected, tmkError, QString());
            cancel = true;
            return;
        }
        if (function == QLatin1String("Commit")) {
            Commit();
            FireTaskEvent(this, m_events, etAfterCommit, m_sink);
        } else {
            Rollback();
            FireTaskEvent(this, m_events, etAfterRollback, m_sink);
        }
    }
}

} // namespace kv
