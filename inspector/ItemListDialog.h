#pragma once
// The dialog shape the bind and legend lists share: the items of a collection as rows of a list, an
// inspector on the current item in a panel at the right with a tool bar (add, delete, move), and the
// dialog's OK and Cancel. It edits the collection it is given (the editors give it a copy and apply the copy
// on OK, so Cancel and the close box change nothing).
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TAction;
class TClassInspector;
class TCollection;
class TCollectionItem;
class TListItem;
class TMDialog;
class TMListView;
class TMNetScapePanel;
class TMToolBar;
class TTask;

class TItemListDialog {
public:
    struct TColumn {
        QString Caption;
        int Width;
    };
    // name: the dialog's component name (its settings key); panelName/inspectorName/listName likewise.
    TItemListDialog(const QString &name, const QString &caption, int width, int height);
    ~TItemListDialog();
    TItemListDialog(const TItemListDialog &) = delete;
    TItemListDialog &operator=(const TItemListDialog &) = delete;

    // Builds the controls; moves: with the move-up and move-down actions. Hints name the commands.
    void Build(TCollection *items, const QString &panelName, const QString &inspectorName, const QString &listName,
               int panelWidth, const QList<TColumn> &columns, const QStringList &hints, bool moves);
    // Shows the dialog modally; true on OK (after CanClose allowed it).
    bool Run();

    TMDialog *Dialog = nullptr;
    TMNetScapePanel *Panel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TClassInspector *Inspector = nullptr;
    TMListView *List = nullptr;
    TAction *AddAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *MoveUpAction = nullptr;
    TAction *MoveDownAction = nullptr;
    TCollection *Items = nullptr;
    // The task whose objects the items' editors name (the opening editor's); set before Build.
    TTask *Task = nullptr;
    int Current = -1;
    bool Modified = false;

    // What a row shows (caption, sub-items, icon, colours).
    std::function<void(TCollectionItem *item, TListItem *row)> FillRow;
    // A new item was added (defaults).
    std::function<void(TCollectionItem *item)> InitNew;
    // Whether the item may be deleted (a question); unset: always.
    std::function<bool(TCollectionItem *item)> AskDelete;
    // The check on OK; false keeps the dialog open.
    std::function<bool()> CanClose;
    // The inspector's read-only rows for the current item.
    std::function<void(TCollectionItem *item, QStringList &names)> ReadOnly;

    void FillList(int select);
    void Inspect();
    void Add();
    void Delete();
    void Move(int delta);
    void UpdateActions();
    // The text of a row's columns, as shown.
    QStringList RowTexts(int index) const;

private:
    // Each column as wide as its title and texts need (never narrower).
    void FitColumns();
    // Before it is shown: the dialog wider by what the list's columns lack, as far as the screen allows.
    void GrowToColumns();
    bool m_reload = true;
};

} // namespace kv
