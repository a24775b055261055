#pragma once
// The mail object: one mail with one attached file, its subject, text, sender and recipients taken from
// SQL-valued texts of the task, the attachment from the data and name held by other task objects. It
// goes out by SMTP, or opens in the desktop's mail program for the user to check and send.
#include "controls/TaskSqlEdit.h"
#include "services/ObjectComponents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kv {

class TStrings;

class TTaskSendMail : public TBaseObjectComponent, public ITaskObject {
    Q_OBJECT
    Q_CLASSINFO("kv.NamesFiles", "RecipsSQL,RecipsCopySQL,RecipsHideSQL")
    Q_PROPERTY(kv::TTaskSQLEdit *SubjectSQL READ SubjectSQL)
    Q_PROPERTY(kv::TTaskSQLEdit *NoteTextSQL READ NoteTextSQL)
    Q_PROPERTY(kv::TTaskSQLEdit *OriginatorSQL READ OriginatorSQL)
    Q_PROPERTY(kv::TTaskSQLEdit *RecipsSQL READ RecipsSQL)
    Q_PROPERTY(kv::TTaskSQLEdit *RecipsCopySQL READ RecipsCopySQL)
    Q_PROPERTY(kv::TTaskSQLEdit *RecipsHideSQL READ RecipsHideSQL)
    Q_PROPERTY(bool ShowDialog READ ShowDialog WRITE SetShowDialog)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetData", bool(OnGetData)}, {"OnSetData", bool(OnSetData)}, {"OnGetSQLValue", bool(OnGetSQLValue)}});
    }
    explicit TTaskSendMail(TComponent *owner = nullptr, THost *host = nullptr);
    ~TTaskSendMail() override;

    TTaskSQLEdit *SubjectSQL() const { return m_subject; }
    TTaskSQLEdit *NoteTextSQL() const { return m_note; }
    TTaskSQLEdit *OriginatorSQL() const { return m_originator; }
    TTaskSQLEdit *RecipsSQL() const { return m_recips; }
    TTaskSQLEdit *RecipsCopySQL() const { return m_recipsCopy; }
    TTaskSQLEdit *RecipsHideSQL() const { return m_recipsHide; }
    bool ShowDialog() const { return m_showDialog; }
    void SetShowDialog(bool v) { m_showDialog = v; }
    Q_INVOKABLE bool IsShowDialogStored() const { return !m_showDialog; }
    void SetOID(int oid) override;

    TGetSQLValueEvent OnGetSQLValue;

    // "Execute" sends the mail; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The three recipient texts as one list: main recipients (tag 0), copies (1), hidden copies (2), each
    // text split at ";", "," and blanks ("..." may hold blanks).
    static void AddRecipients(TStrings &list, const QString &text, int kind);

private:
    QString Value(TTaskSQLEdit *edit);
    TTaskSQLEdit *m_subject, *m_note, *m_originator, *m_recips, *m_recipsCopy, *m_recipsHide;
    bool m_showDialog = true;
    // Attachments handed to the desktop's mail program, which reads them after it has been started: kept
    // in private folders until the object goes.
    std::vector<std::unique_ptr<QTemporaryDir>> m_handedOver;
};

} // namespace kv
