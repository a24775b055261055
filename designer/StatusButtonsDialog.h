#pragma once
// The standard buttons of a new status bar: the person placing a status bar chooses which of them the bar
// gets, their order and the data set they act on; on OK each becomes an action object under the bar.
#include "components/BaseForms.h"

#include <functional>
#include <map>

namespace kv {

class TAction;
class TBaseTreeView;
class TLabel;
class TMToolBar;
class TObjectComboBox;
class TPanel;
class TTask;
class TTreeNode;

class TStatusBarButtonDialog : public TMDialog {
    Q_OBJECT
public:
    struct TListAction {
        QString Function; // the data set's function word the button calls
        int ImageIndex = -1;
        QString Caption;
        QString Hint;
    };

    explicit TStatusBarButtonDialog(TComponent *owner = nullptr);

    // The task and the ID reserved for the new status bar (its row is added by the caller after true).
    // True after OK, with one action row per entry left in the tree; false after cancel, nothing added.
    bool Execute(TTask *task, int statusBarId);
    // Called when the dialog is cancelled: the caller resets the class chosen on the palette.
    std::function<void()> OnCancelled;

    // The offered entries by key (1, 2, ... in the order of adding); the tree decides what is made.
    std::map<int, TListAction> Items;
    TTreeNode *AddItem(TTreeNode *parent, const QString &function, const QString &hint, const QString &caption,
                       int imageIndex);
    // The eight standard entries, "Cancel" under "Post".
    void LoadDefaults();
    // One action row for the entry under parentId; its ID (the largest ID + 2, the one after the
    // reserved status bar's), 0 when nothing was made.
    int AddActionObject(TTask *task, int key, int parentId);

    TAction *DefaultAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *UpMoveAction = nullptr;
    TAction *DownMoveAction = nullptr;
    TMToolBar *ButtonToolBar = nullptr;
    TPanel *ToolBar = nullptr;
    TLabel *Label = nullptr;
    TObjectComboBox *ListDataSet = nullptr;
    TBaseTreeView *TreeView = nullptr;

    void Resizing(TWindowState state) override;

private:
    void BuildControls(TTask *task);
    // The box of data sets from the label's end to the bar's, beside the column of buttons.
    void PlaceDataBox();
    // The data set chosen in the box, 0 for "(None)".
    int ChosenDataSet() const;
};

} // namespace kv
