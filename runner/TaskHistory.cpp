/*
 * Shows the stored versions of one task in a modal window, where an earlier version can be deleted
 * or made current again. Execute fills the list, and each selection loads that version's text into
 * m_text and its facts into the memo. The list box, m_ids and m_replaced run in parallel, one
 * entry a row, with the current version last. Deleting and restoring both confirm first, commit
 * and fill the list anew; Execute's result tells the caller whether a restore took place.
 */
#include "runner/TaskHistory.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "foundation/Host.h"
#include "foundation/TaskScripts.h"
#include "platform/core/ErrorLog.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "runner/ShowSqlDialog.h"
#include "taskmodel/Task.h"

namespace kv {

THistoryDialog::THistoryDialog(TComponent *owner, TDbSession *session) : TMDialog(owner), m_session(session)
{
    CancelButton->SetVisible(false);
    SetBounds(Left(), Top(), 750, 450);
    SetBorderStyle(bsSizeToolWin);
    SetName(QStringLiteral("HistoryDialog"));
    SetCaption(QStringLiteral("История изменений"));
    Constraints()->SetMinHeight(300);
    Constraints()->SetMinWidth(500);
    SetTag(1111);

    // Both actions share one rule, so they are enabled and disabled together.
    auto update = [this](QObject *) {
        const bool can = CanChange();
        DeleteAction->SetEnabled(can);
        ReplaceAction->SetEnabled(can);
    };
    // Mind the order of the handlers: here the work comes before the update, in CreateAction below
    // the update comes first. Both have the same shape, so swapped ones would still compile.
    DeleteAction = CreateDeleteAction(this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить версию задачи"),
                                      [this](QObject *) { DeleteSelected(); }, update);
    ReplaceAction = CreateAction(this, QStringLiteral("ReplaceAction"), QStringLiteral("Восстановить версию задачи"),
                                 update, [this](QObject *) { RestoreSelected(); }, 50,
                                 QStringLiteral("Восстановить версию задачи"));

    LeftPanel = CreateLeftPanel(this, 250);
    ToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), LeftPanel, alTop);
    ToolBar->SetImages(GetImageList(16));
    ToolBar->SetAutoSize(true);
    ToolBar->AddToolButton(DeleteAction, nullptr, tbsButton);
    ToolBar->AddToolButton(ReplaceAction, nullptr, tbsButton);
    ListBox = SetupControl(new TListBox(this), QStringLiteral("ListBox"), LeftPanel, alClient);
    QObject::connect(ListBox, &QListWidget::currentRowChanged, this, [this](int) { ShowSelected(); });
    Memo = SetupControl(new TMemo(this), QStringLiteral("Memo"), this, alClient);
    Memo->SetScrollBars(ssBoth);
    Memo->SetReadOnly(true);
}

// The last row is the current text, which may be neither deleted nor restored. Of 4 rows, 0 to 2
// pass and 3 does not; a single row never passes.
bool THistoryDialog::CanChange() const
{
    const int index = ListBox->ItemIndex();
    return ListBox->Count() > 0 && index >= 0 && index < ListBox->Count() - 1;
}

// Gives the index of the confirmed row, or -1 when the row may not be changed or the answer is not
// Yes. The row's caption replaces %1 in the question.
int THistoryDialog::ConfirmSelected(const QString &question)
{
    if (!CanChange())
        return -1;
    const int index = ListBox->ItemIndex();
    const QString text = question.arg(ListBox->Items()->Get(index));
    return HostMessageBox(HostOf(this), text, QStringLiteral("Внимание"), TBoxIcon::Question, TBoxButtons::YesNo,
                          mrNo) == mrYes
               ? index
               : -1;
}

void THistoryDialog::Prepare(const QString &listId)
{
    m_listId = listId;
    // Cleared for each showing, so an earlier restore is not reported again.
    m_restored = false;
    Fill(0);
}

bool THistoryDialog::Execute(const QString &listId)
{
    Prepare(listId);
    ShowModal();
    return m_restored;
}

void THistoryDialog::Fill(int index)
{
    // Clearing and adding rows would fire the selection signal and run ShowSelected while the list
    // and m_ids are still being filled.
    QSignalBlocker quiet(ListBox);
    ListBox->Items()->Clear();
    m_ids.clear();
    m_replaced.clear();
    // earlier versions oldest first, the current text (no date) last
    TDbQuery q(m_session, QStringLiteral("select t.id, t.date_history, t.script\nfrom kv.script t\nwhere t.list_id = :ID\n"
                                         "order by t.date_history nulls last, t.id"));
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("ID"), m_listId.toLongLong());
    q.Execute();
    for (; !q.Eof(); q.Next()) {
        m_ids << q.FieldAsInteger(0);
        const QVariant date = q.Field(1);
        if (!date.isValid() || date.isNull()) {
            // The empty entry keeps m_replaced in step with m_ids and tells ShowSelected that this
            // text was not replaced.
            m_replaced << QString();
            ListBox->Items()->Add(QStringLiteral("Текущая версия"));
            continue;
        }
        // a kept version goes by the time it was made, as its text says (a text without that stamp by the
        // time it was replaced); the time it was replaced is in its text too
        const QString replaced = q.FieldAsDate(1).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QString made = TextSaverOf(q.FieldAsBytes(2)).When;
        m_replaced << replaced;
        ListBox->Items()->Add(made.isEmpty() ? replaced : made);
    }
    q.Close();
    m_read = StoredTaskScript(m_listId, m_session); // what a restore may replace
    // The wanted row is held within the list: index 5 among 3 rows selects row 2.
    if (ListBox->Count() > 0)
        ListBox->SetItemIndex(qBound(0, index, ListBox->Count() - 1));
    quiet.unblock();
    // The selection was made with signals blocked, so the text has to be loaded by a direct call.
    ShowSelected();
}

void THistoryDialog::ShowSelected()
{
    const int index = ListBox->ItemIndex();
    // Without a selected row the text is emptied too, so m_text does not keep that of a row shown
    // before.
    if (index < 0 || index >= m_ids.size()) {
        m_text.clear();
        Memo->SetText(QString());
        return;
    }
    TDbQuery q(m_session, QStringLiteral("select t.script\nfrom kv.script t\nwhere t.id = :ID"));
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("ID"), m_ids[index]);
    q.Execute();
    m_text = q.Eof() ? QString() : TStrings::DecodeFileText(q.FieldAsBytes(0));
    TTask task;
    task.LoadFromText(m_text);
    const QString replaced = m_replaced.value(index);
    // The number goes in first, then the three strings in one call, so a percent sign in the
    // comment is not read as a placeholder. For the current version the replacement line stays
    // empty.
    Memo->SetText(QStringLiteral("Версия: %1\nДата изменения: %2\n%3\n%4")
                      .arg(task.Options()->Version())
                      .arg(task.Options()->DateTime(),
                           replaced.isEmpty() ? QString() : QStringLiteral("Заменена: %1\n").arg(replaced),
                           task.Options()->Comment()));
}

bool THistoryDialog::DeleteSelected()
{
    const int index = ConfirmSelected(QStringLiteral("Удалить версию задачи сохраненную %1"));
    if (index < 0)
        return false;
    // The condition on the date protects the current text in the database itself, whatever the
    // list showed.
    TDbQuery q(m_session, QStringLiteral("delete from kv.script where id = :ID and date_history is not null"));
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("ID"), m_ids[index]);
    q.Execute();
    m_session->Commit();
    // Selects the row before the deleted one; after deleting row 0 the new oldest version is
    // selected.
    Fill(index > 0 ? index - 1 : 0);
    return true;
}

bool THistoryDialog::RestoreSelected()
{
    const int index = ConfirmSelected(QStringLiteral("Восстановить версию задачи сохраненную %1"));
    if (index < 0)
        return false;
    // Loads the text of the confirmed row again, so what is written below is what the database
    // holds for it now.
    ShowSelected();
    try {
        // the restored text is the next version, stamped by the restoring user, its comment kept
        int version = 0;
        {
            TTask current;
            current.LoadFromText(LoadTaskScript(m_listId, m_session));
            version = current.Options()->Version();
        }
        TTask task;
        task.LoadFromText(m_text);
        // Numbering goes on from the current text, not from the old one: when version 3 is
        // restored while 9 is current, 9 is the number set here.
        task.Options()->SetVersion(version);
        task.Options()->UpdateStamp(QString(), m_session);
        TDbQuery name(m_session, QStringLiteral("select name from kv.list where id = :ID"));
        name.DeclareVariable(QStringLiteral("ID"), otInteger);
        name.SetVariable(QStringLiteral("ID"), m_listId.toLongLong());
        name.Execute();
        const QString what = QStringLiteral("Задачу <%1>").arg(name.Eof() ? m_listId : name.FieldAsString(0));
        name.Close();
        // written only over the version this list showed as current; the replaced one stays in the list
        m_read = SaveTaskScriptChecked(m_listId, task.SaveToText(true), m_read, true, m_session, what);
        m_session->Commit();
    } catch (const std::exception &e) {
        // The rollback may fail as well; its error is only logged, so the user still sees the one
        // that stopped the restore.
        try {
            m_session->Rollback();
        } catch (const std::exception &) {
            LogCurrentException("history: undoing a refused restore");
        }
        HostMessageBox(HostOf(this), QString::fromUtf8(e.what()), QStringLiteral("Внимание"), TBoxIcon::Warning,
                       TBoxButtons::Ok);
        // Reads the list and m_read afresh, so another attempt is compared with the version that
        // is current by then.
        Fill(index);
        return false;
    }
    // Set only after the commit, and not cleared by a later refusal in the same showing, because
    // the task's text has changed all the same.
    m_restored = true;
    // the list shows the version the restore kept
    Fill(index);
    return true;
}

} // namespace kv
