#pragma once
// The stored versions of one task: the current text and the dated earlier ones, with the version facts
// and change comment of the selected one; an earlier version can be deleted or made current again
// (the restored text gets the next version number).
#include "components/BaseForms.h"

namespace kv {

class TAction;
class TDbSession;
class TListBox;
class TMemo;
class TMNetScapePanel;
class TMToolBar;

class THistoryDialog : public TMDialog {
    Q_OBJECT
public:
    // session: the session the task was read from.
    THistoryDialog(TComponent *owner, TDbSession *session);

    TAction *DeleteAction = nullptr;
    TAction *ReplaceAction = nullptr;
    TMNetScapePanel *LeftPanel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TListBox *ListBox = nullptr;
    TMemo *Memo = nullptr;

    // Fills the list for the task's kv.list ID (selecting the first line) and shows it modally; true
    // when a version was restored.
    bool Execute(const QString &listId);
    void Prepare(const QString &listId);
    // Refills the list and selects the line (clamped to the list).
    void Fill(int index);
    void ShowSelected();
    // Both ask first (Yes/No); false when the user said no or nothing is selected.
    bool DeleteSelected();
    bool RestoreSelected();
    bool Restored() const { return m_restored; }
    QString SelectedText() const { return m_text; }
    // The kv.script id of each line, in list order.
    const QList<qint64> &Ids() const { return m_ids; }

private:
    bool CanChange() const;
    // The selected line when it may change and the user said yes to the question (%1: the line); else -1.
    int ConfirmSelected(const QString &question);
    TDbSession *m_session;
    QString m_listId;
    QString m_text;
    QByteArray m_read; // the current version as the list shows it
    QList<qint64> m_ids;
    QStringList m_replaced; // per line: when that version was replaced (empty for the current one)
    bool m_restored = false;
};

} // namespace kv
