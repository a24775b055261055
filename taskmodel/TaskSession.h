#pragma once
// A database session of a task (object type 17): logs on with its own values or, when it names no
// database, with those of its host's session; fires its log-on and transaction events. Its own password
// is released for the target its sealed box names; one typed in the designer is kept only once the
// session names a whole target and, once written, goes only there; one from an older box that names no
// purpose only for the log-on the program itself is on (the one it was made for), bound to it from then
// on, and it is dropped when the task names another; one it inherits stays released for the user's own
// server and user. A task that points the session elsewhere at run time logs on without either.
#include "foundation/Host.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

class TTaskSession : public TDbSession, public THostHolder, public ITaskObject {
    Q_OBJECT
    // The password is carried sealed in the task text and never shown: the published LogonPassword, the name
    // task texts store it under, is the sealed text; LogonPassword() stays the plain one the session inherits.
    Q_PROPERTY(QString LogonUsername READ LogonUsername WRITE SetLogonUsername)
    Q_PROPERTY(QString LogonPassword READ SealedLogonPassword WRITE SetSealedLogonPassword)
    Q_PROPERTY(QString LogonDatabase READ LogonDatabase WRITE SetLogonDatabase)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    // host: the program's host (none given: the owner's, when the owner is a component).
    explicit TTaskSession(QObject *owner = nullptr, THost *host = nullptr);
    ~TTaskSession() override;
    THost *Host() const override { return m_host; }

    Q_INVOKABLE bool IsLogonUsernameStored() const { return !LogonUsername().isEmpty(); }
    // whether the text writes a password (one held, or a box kept as read): asked without opening it
    Q_INVOKABLE bool IsLogonPasswordStored() const { return HasLogonPassword() || !m_stored.isEmpty(); }
    Q_INVOKABLE bool IsLogonDatabaseStored() const { return !LogonDatabase().isEmpty(); }

    // The password as the task text stores it (sealed for the session's target), and its reading.
    QString SealedLogonPassword() const;
    void SetSealedLogonPassword(const QString &stored);
    // The reading of the task ended: a password entered without a target is released for the target the
    // session names now; one from an older box without purpose only when that is the host's own log-on,
    // else it is dropped with a warning naming the object (objectName).
    void ReadingDone(const QString &objectName = QString());

    TTaskEvents *Events() const { return m_events; }
    void SetOID(int oid);
    int OID() const { return m_oid; }
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    const TTaskEventSink &Sink() const { return m_sink; }

    // "LogOn", "LogOff", "Commit", "Rollback" (exact case); other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;

protected:
    void DoBeforeLogon() override;
    void DoAfterLogon() override;

private:
    THost *m_host;
    TTaskEvents *m_events;
    int m_oid = 0;
    TTaskEventSink m_sink;
    // the text as read or last written, written again while the password and its target are the same
    mutable QString m_stored;
    mutable TLogonSecret m_storedSecret;
    mutable TLogonTarget m_storedTarget;
    bool m_inherited = false; // the host's log-on: never written into the task
    bool m_purposeLess = false; // the password came from an older box that names no purpose
};

} // namespace kv
