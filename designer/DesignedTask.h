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

    // What a new object of the type needs before its row stands, with the ID it gets (a status bar's buttons
    // chosen); false cancels the placement. Unset: nothing.
    std::function<bool(int type, int id)> Prepare;

    // The one object selected in the window (0: none): the tree's node, the surface's selection, the
    // inspector and the remembered choice follow it (SelectionChanged). Selecting takes the value left typed
    // in the inspector; the editor being left is checked by the tree's selection change itself.
    int SelectedID() const { return m_selected; }
    TTaskCollectionObject *Selected() const;
    void Select(int id);

    // The placement rule over the rows: whether an object of the type may stand under the parent (0 or an ID
    // without a row: the top level).
    bool CanPlaceUnder(int parentId, int type) const;
    // Whether the object may go under the target: never under itself or an object below it, else as an object
    // of its type may stand there.
    bool CanMoveUnder(int id, int targetId) const;
    // Where a gesture pointing at an object (0: the top level) puts a new object of the type. From the tree:
    // the pointed object, its data container, then the same up its parents, the top level last; a bar that
    // lays out its own objects takes no control pointed onto it. On the surface an object stands in the
    // pointed object or nowhere (a bar takes filters only).
    // -1 when it may stand nowhere near: HolderFor tells the refusal (Refused), Holder only answers (a drag
    // passing over).
    enum TPointing { FromTree, OnSurface };
    int Holder(int type, int pointedId, TPointing pointing) const;
    int HolderFor(int type, int pointedId, TPointing pointing);
    // Tells that an object of the type does not stand where a gesture put it.
    void Refuse(int type);

    // A new object of the type under the parent (0: the top level) with that caption, under the next free ID,
    // where the rule lets it stand (else refused and told). Prepare runs first with that ID; text makes the
    // stored text once the row stands (null: none). A form gets its data container. Null when refused, when
    // the open editor keeps the user or Prepare cancelled. leaving: the centre is rebuilt afterwards (the
    // surface placing its own component keeps it).
    TTaskCollectionObject *Place(int type, int parentId, const QString &caption,
                                 const std::function<QString(TTaskCollectionObject *row)> &text = {},
                                 bool leaving = true);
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
    // The selected object is another (or chosen again): the views show it.
    void SelectionChanged(int id);
    // A placement the rule refuses, with the status line's word on where such an object stands.
    void Refused(const QString &why);
    // A change after which the centre's editor no longer stands for the rows: it is rebuilt at the next selection.
    void CentreLeft();
    // The selected object's row changed its caption or text: the title shows it anew.
    void SelectedChanged(kv::TTaskCollectionObject *row);

private:
    bool Leave(bool leaving);
    void Left(bool leaving);
    int TypeOf(int id) const;
    // The nearest object from the pointed one that may hold the type (0: the top level, -1: none).
    int NearestHolder(int type, int pointedId) const;
    TTask *m_task = nullptr;
    int m_selected = 0;
};

} // namespace kv
