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
    // the same password writes the same text, so saves do not differ by a fresh nonce; an inherited
    // log-on is the user's, not the task's
    if (m_inherited || (LogonSecret() == m_storedSecret && (LogonSecret().IsBound() || m_storedTarget == LogonTarget())))
        return m_stored;
    try {
        m_stored = SealLogonPassword(LogonSecret(), TSealPurpose::TaskSession, LogonDatabase(), LogonUsername());
    } catch (const Exception &) {
        m_stored.clear();
    }
    m_storedSecret = LogonSecret();
    m_storedTarget = LogonTarget();
    return m_stored;
}

void TTaskSession::SetSealedPassword(const QString &stored)
{
    TLogonSecret secret;
    try {
        secret = OpenSealedLogon(stored, TSealPurpose::TaskSession);
    } catch (const EConvertError &e) {
        // the task still builds; its session asks for the password at log-on, and the text stays as read
        NotifyWarning(QStringLiteral("Пароль сеанса задачи не открыт: %1").arg(e.Message()));
    }
    SetLogonSecret(secret);
    m_stored = IsSealedPassword(stored) ? stored : QString();
    m_storedSecret = secret;
    m_storedTarget = LogonTarget();
    m_inherited = false;
}

void TTaskSession::ReadingDone()
{
    TLogonSecret secret = LogonSecret();
    if (secret.IsBound() || secret.IsEmpty())
        return;
    secret.Bind(LogonTarget());
    const bool unchanged = LogonSecret() == m_storedSecret;
    SetLogonSecret(secret);
    if (unchanged)
        m_storedSecret = secret;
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
            // the user's log-on, released for his own server and user only
            if (TDbSession *current = m_host ? m_host->Session() : nullptr) {
                CopyLogonFrom(*current);
                m_inherited = true;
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
