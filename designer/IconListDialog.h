#pragma once
// The task's own icon lists in the designer: lists made and deleted, icons added, replaced, deleted and
// saved as ".ico" files, whole lists exchanged with other tasks as icon library files (".ikvn").
#include "designer/DesignerDialogs.h"

namespace kv {

class TAction;
class TBaseEdit;
class TCustomImageList;
class TImageListItem;
class TImageListItems;
class TLabel;
class TListBox;
class TMListView;
class TMNetScapePanel;
class TMSpeedButton;
class TMToolBar;
class TPanel;

// The name and icon size of a new list.
class TAddImageListDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TAddImageListDialog(TComponent *owner = nullptr);
    bool Execute();
    bool CloseQuery() override;

    TLabel *LabelName = nullptr;
    TBaseEdit *EditName = nullptr;
    TLabel *LabelWidth = nullptr;
    TBaseEdit *EditWidth = nullptr;
    TLabel *LabelHeight = nullptr;
    TBaseEdit *EditHeight = nullptr;
};

class TTaskImageListDialog : public TPropertiesDialog {
    Q_OBJECT
public:
    explicit TTaskImageListDialog(TComponent *owner = nullptr);

    // Shows the lists (changed in place: there is no cancel); the modal result.
    int Execute(TImageListItems *lists);
    void Resizing(TWindowState state) override;

    void FillLists(int index);
    void SelectList();
    void ShowIcons(int index);
    void AddList();
    void DeleteList();
    void SaveList();
    void LoadList();
    void LoadIcon(int index);
    void DeleteIcon();
    void SaveIcon();
    void ArrangeButton();

    TImageListItem *CurrentList() const { return m_current; }
    // The position of the selected icon, -1 for none.
    int SelectedIcon() const;

    TAction *AddListAction = nullptr;
    TAction *DeleteListAction = nullptr;
    TAction *SaveListAction = nullptr;
    TAction *OpenListAction = nullptr;
    TAction *AddIconAction = nullptr;
    TAction *DeleteIconAction = nullptr;
    TAction *ReplaceIconAction = nullptr;
    TAction *SaveIconAction = nullptr;
    TMNetScapePanel *LeftPanel = nullptr;
    TMToolBar *ListToolBar = nullptr;
    TListBox *List = nullptr;
    TPanel *Panel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TMListView *ItemListView = nullptr;
    TPanel *BPanel = nullptr;
    TMSpeedButton *OKButton = nullptr;

private:
    QString ReadFolder(const QString &ident);
    void WriteFolder(const QString &ident, const QString &fileName);
    TImageListItems *m_lists = nullptr;
    TImageListItem *m_current = nullptr;
    TCustomImageList *m_icons = nullptr;
    QString m_saveKey;
};

} // namespace kv
