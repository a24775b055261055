/*
 * Asks whether an unknown value should be added to a lookup list, inserts it, and refreshes the
 * lookup data set so that the new row can be found. A given insert statement takes its other
 * variables from the fields of the current row; without one, the value becomes a row of kv.dics.
 * Both ways run in the caller's session, and the commit is left to the caller.
 */
#include "taskmodel/LookupInsert.h"

#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"

namespace kv {

int AddLookupValue(TField *lookupField, const QString &value, const QString &insertSQL, TDbSession *session)
{
    THost *host = lookupField ? HostOf(static_cast<const QObject *>(lookupField->DataSet())) : nullptr;
    const int answer =
        HostMessageBox(host, QString::fromUtf8("Введенное значение <%1> в справочнике не найдено. Добавить?").arg(value),
                       QString::fromUtf8("Внимание"), TBoxIcon::Question, TBoxButtons::YesNoCancel, mrCancel);
    // No and Cancel go back unchanged, so the caller can tell them apart.
    if (answer != mrYes)
        return answer;
    auto *ds = lookupField ? qobject_cast<TTaskDataSet *>(lookupField->DataSet()) : nullptr;
    if (!ds)
        return answer;
    if (!insertSQL.isEmpty()) {
        try {
            TOQuery oq(insertSQL, session);
            TDbQuery *q = oq.GetQuery();
            q->DeclareVariable(QStringLiteral("NEW_VALUE"), otString);
            q->SetVariable(QStringLiteral("NEW_VALUE"), value);
            // The statement's own variables decide which fields are read. With :NEW_VALUE and
            // :DEPT_ID, the first is the typed text and the second comes from the field DEPT_ID.
            const std::unique_ptr<TStringList> names = GetSQLVariables(insertSQL, SqlEngineOf(oq.GetSession()), false);
            for (int i = 0; i < names->Count(); ++i) {
                const QString name = names->Get(i);
                // Already declared and set above; it is not a field name.
                if (name == QLatin1String("NEW_VALUE"))
                    continue;
                TField *f = ds->FindField(name);
                if (!f) {
                    HostMessageBox(host, QString::fromUtf8("Имя поля <%1> в наборе данных не найдено").arg(name),
                                   QString::fromUtf8("Внимание"), TBoxIcon::Error, TBoxButtons::Ok);
                    // Leaves before Execute, so nothing has been inserted.
                    return 0;
                }
                switch (f->DataType()) {
                case ftString:
                case ftWideString:
                    q->DeclareVariable(name, otString);
                    // A null field is bound as a database null, not as an empty string.
                    q->SetVariable(name, f->IsNull() ? DbNull() : QVariant(f->AsString()));
                    break;
                case ftFloat:
                case ftCurrency:
                    q->DeclareVariable(name, otFloat);
                    q->SetVariable(name, f->IsNull() ? DbNull() : f->AsVariant());
                    break;
                case ftDate:
                case ftDateTime:
                    q->DeclareVariable(name, otDate);
                    q->SetVariable(name, f->IsNull() ? DbNull() : f->AsVariant());
                    break;
                default:
                    // Every type not listed above is bound as an integer, so a field of another
                    // kind needs a case of its own.
                    q->DeclareVariable(name, otInteger);
                    q->SetVariable(name, f->IsNull() ? DbNull() : f->AsVariant());
                    break;
                }
            }
            q->Execute();
        } catch (const EAbort &) {
            // EAbort passes through without a message box; other exceptions are shown and answered
            // as Cancel.
            throw;
        } catch (const std::exception &e) {
            HostMessageBox(host, QString::fromUtf8(e.what()), QString::fromUtf8("Ошибка"), TBoxIcon::Error,
                           TBoxButtons::Ok);
            return mrCancel;
        }
    } else {
        // The lookup number tells which dictionary within kv.dics the new name belongs to.
        const TLookupFieldInfo info = ds->GetLookupInfo(lookupField, true);
        TOQuery oq(QStringLiteral("insert into %1\n(dic, name)\nvalues\n(:DIC, :NAME)").arg(QStringLiteral("kv.dics")), session);
        oq.DeclareAndSet(QStringLiteral("DIC"), otInteger, info.LookupNumber);
        oq.DeclareAndSet(QStringLiteral("NAME"), otString, value);
        oq.GetQuery()->Execute();
    }
    if (TDataSet *lookup = lookupField->LookupDataSet())
        lookup->Refresh();
    return mrYes;
}

} // namespace kv
