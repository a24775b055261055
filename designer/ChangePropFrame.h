#pragma once
// The editor of a change-of-properties object in the designer's centre: its ordered list of changes, each
// a target object, one of its property paths and where the new value comes from.
#include "designer/BaseDesignFrame.h"

namespace kv {

class TAction;
class TChangePropItem;
class TComboBox;
class TGroupBox;
class TMListView;
class TMNetScapePanel;
class TMToolBar;
class TObjectComboBox;
class TPropMeaningFrame;
class TTaskChangeProp;

class TDesignChangePropFrame : public TBaseDesignFrame {
    Q_OBJECT
public:
    explicit TDesignChangePropFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    bool Check() override { return true; }

    TTaskChangeProp *ChangeProp() const { return m_object; }
    int CurrentIndex() const { return m_current; }
    // Rows of the list show the change at the same index; refilled after every add, delete and move.
    void FillList(int select);
    // Takes the selected row as the current change and shows its editors.
    void SelectItem();

    TAction *AddAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *UpMoveAction = nullptr;
    TAction *DownMoveAction = nullptr;
    TMNetScapePanel *ItemPanel = nullptr;
    TGroupBox *ObjectGroupBox = nullptr;
    TObjectComboBox *ObjectComboBox = nullptr;
    TComboBox *PropComboBox = nullptr;
    TMToolBar *LeftToolBar = nullptr;
    TMListView *ItemListView = nullptr;
    TPropMeaningFrame *MeaningFrame = nullptr;

private:
    TChangePropItem *Current() const;
    void UpdateListItem(int row, TChangePropItem *change);
    void FillProperties(TChangePropItem *change);
    void ShowMeaningFrame(TChangePropItem *change);
    void AddChange();
    void DeleteChange();
    void MoveItem(int step);
    void SizeBoxes();
    // The list above keeps a third of the frame's height whatever the panel below was given.
    void KeepListRoom();

    TTaskChangeProp *m_object = nullptr;
    int m_ownId = 0;
    int m_current = -1;
    bool m_selecting = true;
};

} // namespace kv
