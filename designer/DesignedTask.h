#pragma once
// The task a designer window edits, as the one owner of its changes. Every gesture that changes the task's
// objects comes here: an object placed, removed, moved under another parent or among its siblings, renamed.
// Each first has the open editor write its pending edits back (a rebuilt centre would lose them), and each
// counts as a change that a save writes and a cancel asks about. The window, its tree and its surface follow
// the task document's row signals and this owner's own.
#include <QObject>
#include <QString>
#include <functional>

namespace kv {

class TTask;
class TTaskCollectionObject;

class TDesignedTask : public QObject {
    Q_OBJECT
public:
    explicit TDesignedTask(TTask *task, QObject *parent = nullptr);

    TTask *Task() const { return m_task; }

    // What the open editor does before the task changes: with leaving true the centre goes (its editor is
    // checked and written back; false keeps the user there, told why by the editor), else only the value
    // left typed in the inspector is taken. Unset: nothing to write.
    std::function<bool(bool leaving)> WriteBack;

    // The object selected in the window (0: none). Selecting takes the value left typed in the inspector; the
    // editor being left is checked by the tree's selection change itself.
    int SelectedID() const { return m_selected; }
    TTaskCollectionObject *Selected() const;
    void Select(int id);

    // A new object of the type under the parent (0: the top level) with that caption, under the next free ID.
    // prepare runs first with that ID (a status bar's buttons chosen; false: cancelled, nothing placed); text
    // makes the stored text once the row stands (null: none). A form gets its data container. Null when the
    // open editor keeps the user or prepare cancelled.
    TTaskCollectionObject *Place(int type, int parentId, const QString &caption,
                                 const std::function<QString(TTaskCollectionObject *row)> &text = {},
                                 const std::function<bool(int id)> &prepare = {});
    // Rows inserted together (a copy, an object file): insert adds them and gives the first new ID.
    int PlaceRows(const std::function<int()> &insert);
    // The data container "Данные" under the object (a new task's main form, a new form).
    TTaskCollectionObject *AddDataContainer(int parentId);
    // The object with its subtree; false when the editor keeps the user or there is no such object. leaving:
    // the centre is rebuilt afterwards (the surface deleting its own components keeps it).
    bool Remove(int id, bool leaving = true);
    // Under another parent, noted among the changes; leaving: the centre is rebuilt afterwards.
    bool Move(TTaskCollectionObject *row, int parentId, bool leaving = true);
    // One place up or down past the sibling (null: none to pass, only noted).
    bool MoveAmongSiblings(TTaskCollectionObject *row, TTaskCollectionObject *sibling);
    // The object's name in the tree and the task text; its own properties stay.
    bool Rename(TTaskCollectionObject *row, const QString &caption);

signals:
    void Placed(kv::TTaskCollectionObject *row);
    // A change after which the centre's editor no longer stands for the rows: it is rebuilt at the next selection.
    void CentreLeft();
    // The selected object's row changed its caption or text: the title shows it anew.
    void SelectedChanged(kv::TTaskCollectionObject *row);

private:
    bool Leave(bool leaving);
    void Left(bool leaving);
    TTask *m_task = nullptr;
    int m_selected = 0;
};

} // namespace kv
