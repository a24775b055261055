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

QString TTaskSession::SealedLogonPassword() const
{
    // the same password writes the same text, so saves do not differ by a fresh nonce; an inherited
    // log-on is the user's, not the task's; one from an older box without purpose is written as it was
    // read, never sealed again for whatever target the session names by then
    if (m_inherited || m_purposeLess ||
        (LogonSecret() == m_storedSecret && (LogonSecret().IsBound() || m_storedTarget == LogonTarget())))
        return m_stored;
    TLogonSecret secret = LogonSecret();
    try {
        m_stored = SealLogonPassword(secret, TSealPurpose::TaskSession, LogonDatabase(), LogonUsername());
    } catch (const Exception &) {
        m_stored.clear(); // no whole target: the designer asks for it first, a text keeps no password
    }
    // a password typed in the designer goes, from now on, only where the session named as it was written:
    // a server, port, database or user changed later does not take it along
    if (!m_stored.isEmpty() && !secret.IsBound()) {
        secret.Bind(LogonTarget());
        const_cast<TTaskSession *>(this)->SetLogonSecret(secret);
    }
    m_storedSecret = secret;
    m_storedTarget = LogonTarget();
    return m_stored;
}

void TTaskSession::SetSealedLogonPassword(const QString &stored)
{
    TLogonSecret secret;
    try {
        secret = OpenSealedLogon(stored, TSealPurpose::TaskSession);
    } catch (const EConvertError &e) {
        // the task still builds; its session asks for the password at log-on, and the text stays as read
        NotifyWarning(QStringLiteral("Пароль сеанса задачи не открыт: %1").arg(e.Message()));
    }
    SetLogonSecret(secret);
    m_inherited = false;
    m_purposeLess = !secret.IsEmpty() && IsPurposeLessPassword(stored);
    // one typed just now (the designer's password row) is written sealed for the session's target, never as given;
    // one that fewer users could open than the task key's (a backup's) is not written at all
    const bool typed = !secret.IsEmpty() && !secret.IsBound() && !m_purposeLess;
    const bool refused = !PasswordRefusal(stored, TSealPurpose::TaskSession).isEmpty();
    m_stored = IsSealedPassword(stored) && !typed && !refused ? stored : QString();
    m_storedSecret = typed ? TLogonSecret() : secret;
    m_storedTarget = LogonTarget();
}

void TTaskSession::ReadingDone(const QString &objectName)
{
    TLogonSecret secret = LogonSecret();
    if (secret.IsBound() || secret.IsEmpty())
        return;
    const TLogonTarget named = LogonTarget();
    if (m_purposeLess) {
        // an older box says neither what it is for nor where it goes: it was made for the log-on the
        // program is on, and goes nowhere else, whatever server this task names
        TDbSession *own = m_host ? m_host->Session() : nullptr;
        const TLogonTarget ownTarget = own ? own->LogonTarget() : TLogonTarget();
        if (!ownTarget.IsValid() || ownTarget != named) {
            SetLogonSecret(TLogonSecret());
            m_stored.clear();
            m_storedSecret = TLogonSecret();
            m_purposeLess = false;
            NotifyWarning(QStringLiteral("Пароль сеанса задачи %1 не используется: он сохранён прежней версией программы "
                                         "без привязки к серверу, а сеанс называет вход %2, не вход программы %3.\n"
                                         "Введите пароль сеанса заново в дизайнере задачи.")
                              .arg(objectName.isEmpty() ? QStringLiteral("(ID = %1)").arg(m_oid) : objectName,
                                   named.Text(), own ? ownTarget.Text() : QStringLiteral("(нет)")));
            return;
        }
    }
    secret.Bind(named);
    const bool unchanged = LogonSecret() == m_storedSecret;
    SetLogonSecret(secret);
    if (m_purposeLess) {
        // bound once to the log-on it was made for: the next save writes it with its purpose and target
        m_purposeLess = false;
        m_storedSecret = TLogonSecret();
        return;
    }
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
