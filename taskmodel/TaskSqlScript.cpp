/*
 * Runs one SQL statement whose values come from and go back to other objects through two handlers.
 * Execute fires the before event, passes the binds to OnBindIn, runs the query behind an optional
 * wait window, fires etExecute, hands output binds to OnBindOut and fires the after event. An
 * error ends in a task message, etException and cancel.
 */
#include "taskmodel/TaskSqlScript.h"

#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbErrors.h"

#include <QCoreApplication>

namespace kv {

TTaskSQLScriptBind::TTaskSQLScriptBind(TCollection *collection) : TBaseBindItem(collection) {}

QString TTaskSQLScriptBind::GetTypeText() const
{
    return m_type == sstInput ? QString::fromUtf8("Вход") : QString::fromUtf8("Выход");
}

TTaskSQLScriptBinds::TTaskSQLScriptBinds(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TTaskSQLScriptBind>(), owner)
{
}

TTaskSQLScript::TTaskSQLScript(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_sql(DefaultSQLText()), m_binds(new TTaskSQLScriptBinds(this)),
      m_events(new TTaskEvents(this))
{
}

// A statement that does nothing, on either engine.
QString TTaskSQLScript::DefaultSQLText() { return QStringLiteral("select 1 as DONE where 1 = 0"); }

void TTaskSQLScript::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_binds->SetOID(oid);
    m_events->SetOID(oid);
}

void TTaskSQLScript::CallFunction(const QString &function, bool &cancel)
{
    if (function == QLatin1String("Execute"))
        Execute(cancel);
}

void TTaskSQLScript::Execute(bool &cancel)
{
    if (FireTaskEvent(this, m_events, etBeforeExecute, m_sink)) {
        cancel = true;
        return;
    }
    // The script's own session comes first, then the host's. m_session is a QPointer, so a session
    // destroyed meanwhile also falls back to the host's.
    TOQuery oq(m_sql, m_session ? m_session.data() : Host() ? Host()->Session() : nullptr);
    TDbQuery *q = oq.GetQuery();
    for (int i = 0; i < m_binds->Count(); ++i) {
        TTaskSQLScriptBind *b = m_binds->GetItem(i);
        if (OnBindIn)
            OnBindIn(this, q, b);
        else
            q->DeclareVariable(b->Name(), otString); // no supplier: the bind is NULL
        // Output binds pass here as well as input ones. A variable the handler left undeclared is
        // reported, but the run goes on.
        if (q->VariableIndex(b->Name()) < 0)
            HostTaskMessage(Host(), this, OID(),
                            QString::fromUtf8("У PL/SQL скрипта <%1> не определена Bind-переменная: %2")
                                .arg(Name(), b->Name()),
                            tmkError, m_sql);
    }
    std::unique_ptr<QObject> splash;
    try {
        if (!m_splash.isEmpty() && Host())
            splash = Host()->Splash(this, m_splash);
        q->Execute();
        if (splash)
            splash.reset();
        QCoreApplication::processEvents();
        FireTaskEvent(this, m_events, etExecute, m_sink);
        // Outputs are read only after etExecute has fired, so its handlers still see the old
        // values; etAfterExecute comes once they are back.
        for (int i = 0; i < m_binds->Count(); ++i) {
            TTaskSQLScriptBind *b = m_binds->GetItem(i);
            if (b->Type() == TTaskSQLScriptBind::sstOutput && OnBindOut)
                OnBindOut(this, q, b);
        }
    } catch (const EAbort &) {
        // An abort goes on to the caller with no message and no etException; unwinding closes the
        // wait window.
        throw;
    } catch (const std::exception &e) {
        // Closed before the message, or the wait window would stay up while the error is shown.
        splash.reset();
        QString details = m_sql;
        const QString text = ErrorText(e, details);
        HostTaskMessage(Host(), this, OID(), text, tmkError, details);
        FireTaskEvent(this, m_events, etException, m_sink);
        cancel = true;
        return;
    }
    FireTaskEvent(this, m_events, etAfterExecute, m_sink);
}

} // namespace kv
