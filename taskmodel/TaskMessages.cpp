/*
 * Runs a statement whose answer decides whether the user sees a message box, then turns the box
 * type and the button pressed into task events and a cancel flag. Execute fires etBeforeExecute,
 * declares the output variables and binds, runs the query and reads title, text and type back by
 * the same names. A failure is reported as a task message with etException instead of
 * etAfterExecute.
 */
#include "taskmodel/TaskMessages.h"

#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbErrors.h"

namespace kv {

TTaskMessagesBinds::TTaskMessagesBinds(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskMessagesBind>(), owner) {}

TTaskMessages::TTaskMessages(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_sql(DefaultSQLText()), m_binds(new TTaskMessagesBinds(this)),
      m_events(new TTaskEvents(this))
{
}

// The output columns name the three values; the comments list the message types for the designer.
QString TTaskMessages::DefaultSQLText()
{
    return QString::fromUtf8("select 'Внимание!' as TITLE,\r\n"
                             "       0 as TYPE, /*0 ошибка, 1 предупреждение, 2 информация,\r\n"
                             "                    3 предупреждение Да/Нет, 4 предупреждение ОК/Отмена*/\r\n"
                             "       'Сообщение' as MESSAGE");
}

void TTaskMessages::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    // Binds and events are both created in the constructor, so neither needs a null check.
    m_binds->SetOID(oid);
    m_events->SetOID(oid);
}

void TTaskMessages::CallFunction(const QString &function, bool &cancel)
{
    if (function == QLatin1String("Execute"))
        Execute(cancel);
}

void TTaskMessages::Execute(bool &cancel)
{
    // A cancel here stops the calling list before any query is built, and no later event fires.
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    // The object's own session wins; m_session turns null when that session is destroyed, and the
    // host's is then used.
    TOQuery oq(m_sql, m_session ? m_session.data() : Host() ? Host()->Session() : nullptr);
    TDbQuery *q = oq.GetQuery();
    q->DeclareVariable(m_titleName, otString);
    q->DeclareVariable(m_messageName, otString);
    q->DeclareVariable(m_typeName, otInteger);
    for (int i = 0; i < m_binds->Count(); ++i) {
        TTaskMessagesBind *b = m_binds->GetItem(i);
        if (OnBindIn)
            OnBindIn(this, q, b);
        else
            q->DeclareVariable(b->Name(), otString); // no supplier: the bind is NULL
    }
    try {
        q->Execute();
        Fire(etExecute);
        const QVariant title = q->GetVariable(m_titleName);
        const QVariant message = q->GetVariable(m_messageName);
        const QString titleText = IsNullOrUnassigned(title) ? QString() : title.toString();
        const QString text = IsNullOrUnassigned(message) ? QString() : message.toString();
        const qint64 type = q->GetVariableAsInteger(m_typeName);
        // Empty text means there is nothing to say: the type is ignored, cancel stays as it was
        // and etAfterExecute still fires.
        if (!text.isEmpty()) {
            switch (type) {
            case 0:
                HostMessageBox(Host(), text, titleText, TBoxIcon::Error, TBoxButtons::Ok);
                Fire(etError);
                // Errors and warnings stop the caller's list whatever their event handlers return;
                // type 2 leaves cancel alone.
                cancel = true;
                break;
            case 1:
                HostMessageBox(Host(), text, titleText, TBoxIcon::Warning, TBoxButtons::Ok);
                Fire(etWarning);
                cancel = true;
                break;
            case 2:
                HostMessageBox(Host(), text, titleText, TBoxIcon::Information, TBoxButtons::Ok);
                Fire(etInformation);
                break;
            case 3:
                if (HostMessageBox(Host(), text, titleText, TBoxIcon::Question, TBoxButtons::YesNo) == mrYes) {
                    // Yes lets the list go on unless an etYes handler cancels, while any other
                    // answer cancels regardless of etNo. Type 4 works the same way with etOK and
                    // etCancel.
                    if (Fire(etYes))
                        cancel = true;
                } else {
                    Fire(etNo);
                    cancel = true;
                }
                break;
            case 4:
                if (HostMessageBox(Host(), text, titleText, TBoxIcon::Question, TBoxButtons::OkCancel) == mrOk) {
                    if (Fire(etOK))
                        cancel = true;
                } else {
                    Fire(etCancel);
                    cancel = true;
                }
                break;
            // A type outside 0 to 4, such as 7, shows no box but is reported and cancels;
            // etAfterExecute still follows.
            default:
                HostTaskMessage(Host(), this, OID(), QString::fromUtf8("Неверный тип сообщения - %1").arg(type),
                                tmkError, QString());
                cancel = true;
                break;
            }
        }
    } catch (const EAbort &) {
        // An abort goes on to the caller without a task message or etException, so this handler
        // has to come before the general one.
        throw;
    } catch (const std::exception &e) {
        QString details = m_sql;
        const QString text = ErrorText(e, details);
        HostTaskMessage(Host(), this, OID(), text, tmkError, details);
        Fire(etException);
        // Event handlers run inside the try too, so an exception thrown by one also ends here and
        // cancels.
        cancel = true;
        return;
    }
    Fire(etAfterExecute);
}

} // namespace kv
