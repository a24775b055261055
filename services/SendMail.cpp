/*
 * Sends one mail per "Execute": BeginExecute supplies the attachment's bytes and name, Value
 * fetches the six texts through OnGetSQLValue, and the bytes are written to a temporary folder
 * whose path goes to the mail call with the tagged recipients. The return code then picks the
 * event to fire. Folders that the desktop's mail program still needs are kept in the object.
 */
#include "services/SendMail.h"

#include "controls/MessageDialog.h"
#include "foundation/Files.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/mail/Mail.h"
#include "services/FileObjects.h"

#include <QDir>

namespace kv {

TTaskSendMail::TTaskSendMail(TComponent *owner, THost *host)
    : TBaseObjectComponent(owner, host), m_subject(new TTaskSQLEdit(this)), m_note(new TTaskSQLEdit(this)),
      m_originator(new TTaskSQLEdit(this)), m_recips(new TTaskSQLEdit(this)), m_recipsCopy(new TTaskSQLEdit(this)),
      m_recipsHide(new TTaskSQLEdit(this))
{
}

TTaskSendMail::~TTaskSendMail() = default;

void TTaskSendMail::SetOID(int oid)
{
    TBaseObjectComponent::SetOID(oid);
    // Each text carries its own OID, so a new one has to reach all six as well as the base.
    for (TTaskSQLEdit *e : {m_subject, m_note, m_originator, m_recips, m_recipsCopy, m_recipsHide})
        e->SetOID(oid);
}

QString TTaskSendMail::Value(TTaskSQLEdit *edit)
{
    QString value;
    // An empty SQL text or an unset handler gives an empty string and no error, so a task may
    // leave out copies or a sender.
    if (!edit->SQLText().isEmpty() && OnGetSQLValue)
        OnGetSQLValue(this, edit, value);
    return value;
}

void TTaskSendMail::AddRecipients(TStrings &list, const QString &text, int kind)
{
    // Semicolons become commas before the split: "anna;boris" with kind 1 adds two entries, both
    // tagged 1. Entries are appended, so repeated calls build up one list.
    for (const QString &entry : TStrings::FromCommaText(QString(text).replace(QLatin1Char(';'), QLatin1Char(','))))
        list.AddObjectInt(entry, kind);
}

void TTaskSendMail::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    QBuffer data, name;
    if (!BeginExecute(cancel, data, name))
        return;
    int rc = 0;
    try {
        const QString subject = Value(m_subject);
        const QString note = Value(m_note);
        const QString originator = Value(m_originator);
        const QString recips = Value(m_recips);
        const QString copies = Value(m_recipsCopy);
        const QString hidden = Value(m_recipsHide);

        // the attachment keeps its name in a folder of its own that only this user may read; a name
        // from the task never reaches another folder
        const QString fileName = QString::fromUtf8(name.data());
        // Deleting this pointer removes the folder with the file in it, on a throw too, unless it
        // is moved to m_handedOver below.
        auto folder = std::make_unique<QTemporaryDir>(GetTempDir() + QStringLiteral("kolvaren-mail-XXXXXX"));
        if (!folder->isValid())
            throw EFileError(QStringLiteral("Не удалось создать временную папку для вложения: %1").arg(folder->errorString()));
        const QString plain = QDir::fromNativeSeparators(fileName);
        if (plain.isEmpty() || plain.contains(QLatin1Char('/')) || plain == QLatin1String(".") || plain == QLatin1String(".."))
            throw EFileError(QStringLiteral("Недопустимое имя вложения <%1>").arg(fileName));
        const QString attachment = folder->filePath(plain);
        WriteWholeFile(attachment, data.data());

        TStringList recipients;
        AddRecipients(recipients, recips, 0);
        AddRecipients(recipients, copies, 1);
        AddRecipients(recipients, hidden, 2);
        TStringList attachments;
        attachments.Add(attachment);
        // Without the dialog the folder goes at the end of this try block, so the file exists just
        // for the length of this call.
        rc = SendMapiMail(subject, note, originator, &recipients, &attachments, m_showDialog);
        // the desktop's mail program reads the file after it has been started
        if (m_showDialog && rc == MAPI_SUCCESS)
            m_handedOver.push_back(std::move(folder));
    } catch (const EAbort &) {
        // An abort passes on to the caller unreported; this handler must stay ahead of the general
        // one, which would treat it as a failure.
        throw;
    } catch (const std::exception &e) {
        Failed(e, cancel);
        return;
    }
    // Success leaves cancel as it was; the user's abort and errors both reach the last line, which
    // sets it.
    if (rc == MAPI_SUCCESS) {
        Fire(etAfterExecute);
        return;
    }
    if (rc == MAPI_USER_ABORT) {
        Fire(etCancel);
    } else {
        ShowTaskMessage(this, OID(), QStringLiteral("[%1] %2").arg(rc).arg(MapiErrorText(rc)), msgError, QString());
        Fire(etException);
    }
    cancel = true;
}

} // namespace kv
