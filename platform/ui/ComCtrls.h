#pragma once
// Common controls: list view, tree view, page control and tab sheets, status bar, tool bar and
// tool buttons, progress bar.
#include "platform/core/Collection.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <QListView>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace kv {

// ---- list view ----

class TListView;

class TListColumn {
public:
    QString Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
};

// One row: caption in the first column, sub-items in the next ones.
class TListItem : public QTreeWidgetItem {
public:
    TListItem() : QTreeWidgetItem(UserType + 1) {}
    QString Caption() const { return text(0); }
    void SetCaption(const QString &c) { setText(0, c); }
    QStringList SubItems() const;
    void SetSubItems(const QStringList &items);
    void AddSubItem(const QString &s);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    void *Data() const { return m_data; }
    void SetData(void *d) { m_data = d; }
    bool Checked() const { return checkState(0) == Qt::Checked; }
    void SetChecked(bool v) { setCheckState(0, v ? Qt::Checked : Qt::Unchecked); }
    bool Selected() const { return isSelected(); }
    void SetSelected(bool v) { setSelected(v); }
    int GroupID() const { return m_groupId; }
    void SetGroupID(int id);
    int Index() const;
    TListView *ListView() const;

private:
    friend class TListView;
    int m_imageIndex = -1;
    void *m_data = nullptr;
    int m_groupId = -1;
};

using TLVOwnerDataEvent = std::function<void(QObject *Sender, TListItem *Item)>;

class TListView : public TControlT<QTreeWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool Checkboxes READ Checkboxes WRITE SetCheckboxes)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(bool GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(bool GroupView READ GroupView WRITE SetGroupView)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool OwnerData READ OwnerData WRITE SetOwnerData)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
    KV_P_ShowHint KV_P_TabOrder KV_P_TabStop
    Q_PROPERTY(kv::ui::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    KV_P_Visible
public:
    explicit TListView(TComponent *owner = nullptr);
    ~TListView() override;
    KV_CONTROL_STORED_TESTS

    // Columns.
    int ColumnCount() const { return int(m_columns.size()); }
    TListColumn Column(int index) const { return m_columns.value(index); }
    int AddColumn(const QString &caption, int width, TAlignment alignment = taLeftJustify);
    void SetColumnWidth(int index, int width);
    int ColumnWidth(int index) const;
    // Widens each column narrower than its title or widest item (with its picture) to show them whole, a
    // column at most to bound pixels; restored widths do not cut the texts. Never narrows.
    void WidenColumnsToContent(int bound);
    void ClearColumns();

    // Items (in display order, groups not counted).
    int ItemCount() const;
    TListItem *Items(int index) const;
    TListItem *AddItem(const QString &caption = QString());
    TListItem *InsertItem(int index, const QString &caption = QString());
    void DeleteItem(int index);
    void ClearItems();
    int IndexOf(const TListItem *item) const;
    TListItem *Selected() const;
    void SetSelected(TListItem *item);
    int SelCount() const;
    TListItem *ItemFocused() const { return Selected(); }
    // p in the coordinates of the mouse events (the items area).
    TListItem *ItemAt(const QPoint &p) const;
    // Where the item is drawn by the active view, in this widget's coordinates; empty when not shown.
    QRect ItemRect(TListItem *item) const;
    // The view showing the items: the icon layout for vsIcon/vsSmallIcon without groups, else the rows.
    bool IconLayout() const;
    bool AnyChecked() const;
    void CheckAll(bool v);

    // Groups shown as headers when GroupView is on.
    void AddGroup(int id, const QString &header);
    void ClearGroups();

    // Virtual mode: the list holds count rows and asks OnData for their content.
    bool OwnerData() const { return m_ownerData; }
    void SetOwnerData(bool v) { m_ownerData = v; }
    void SetItemCount(int count);
    TLVOwnerDataEvent OnData;

    TCustomImageList *SmallImages() const { return m_smallImages; }
    void SetSmallImages(TCustomImageList *l);
    TCustomImageList *LargeImages() const { return m_largeImages; }
    void SetLargeImages(TCustomImageList *l);
    TCustomImageList *CurrentImages() const;

    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNone : bsSingle; }
    void SetBorderStyle(TBorderStyle v);
    bool Checkboxes() const { return m_checkboxes; }
    void SetCheckboxes(bool v);
    bool GridLines() const { return m_gridLines; }
    void SetGridLines(bool v) { m_gridLines = v; }
    bool GroupView() const { return m_groupView; }
    void SetGroupView(bool v);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool v) { m_hideSelection = v; }
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool v);
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool v);
    bool ShowColumnHeaders() const { return !isHeaderHidden(); }
    void SetShowColumnHeaders(bool v) { setHeaderHidden(!v || m_viewStyle != vsReport); m_showHeaders = v; }
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool v);
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle v);

    TNotifyEvent OnChange; // selection changed
    void Notification(TComponent *component, TOperation operation) override;
    void RefreshImages();

protected:
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class TListIconView;
    void ApplyColumns();
    QList<TListItem *> AllItems() const;
    // Shows or hides the icon layout after a change of style, groups or images.
    void UpdateIconView();
    TListItem *ItemOf(const QModelIndex &index) const { return dynamic_cast<TListItem *>(itemFromIndex(index)); }
    QList<TListColumn> m_columns;
    QListView *m_iconView = nullptr; // same model and selection as the rows
    QMap<int, QTreeWidgetItem *> m_groups;
    bool m_ownerData = false;
    bool m_checkboxes = false;
    bool m_gridLines = false;
    bool m_groupView = false;
    bool m_hideSelection = true;
    bool m_hotTrack = false;
    bool m_readOnly = false;
    bool m_rowSelect = false;
    bool m_showHeaders = true;
    bool m_columnClick = true;
    TViewStyle m_viewStyle = vsIcon;
    TCustomImageList *m_smallImages = nullptr;
    TCustomImageList *m_largeImages = nullptr;
};

// ---- tree view ----

class TTreeView;

// Where a point of a tree view lies (GetHitTestInfoAt); several may hold at once.
enum THitTest : unsigned {
    htAbove = 1,
    htBelow = 2,
    htNowhere = 4,
    htOnItem = 8, // on the icon or the label
    htOnButton = 16,
    htOnIcon = 32,
    htOnIndent = 64,
    htOnLabel = 128,
    htOnRight = 256, // on the node's line, right of its label
};
using THitTests = unsigned;

class TTreeNode : public QTreeWidgetItem {
public:
    TTreeNode() : QTreeWidgetItem(UserType + 2) {}
    ~TTreeNode() override;
    QString Text() const { return text(0); }
    void SetText(const QString &t) { setText(0, t); }
    void *Data() const { return m_data; }
    void SetData(void *d) { m_data = d; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    // The same for a node not on a tree yet, from the images of the tree it is about to join.
    void SetImageIndex(int i, const TCustomImageList *images);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int i) { m_selectedIndex = i; }
    int StateIndex() const { return m_stateIndex; }
    void SetStateIndex(int i) { m_stateIndex = i; }
    bool Expanded() const { return isExpanded(); }
    void SetExpanded(bool v) { setExpanded(v); }
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const { return isSelected(); }
    TTreeNode *Parent() const { return static_cast<TTreeNode *>(parent()); }
    int Count() const { return childCount(); }
    bool HasChildren() const { return childCount() > 0; }
    TTreeNode *Item(int index) const { return static_cast<TTreeNode *>(child(index)); }
    int Index() const;
    int Level() const;
    TTreeNode *GetFirstChild() const { return childCount() ? Item(0) : nullptr; }
    TTreeNode *GetLastChild() const { return childCount() ? Item(childCount() - 1) : nullptr; }
    TTreeNode *GetNextSibling() const;
    TTreeNode *GetPrevSibling() const;
    // The next node in display order (children first), expanded or not.
    TTreeNode *GetNext() const;
    // The node before this one in display order (a previous sibling's last descendant, else the parent).
    TTreeNode *GetPrev() const;
    // Starts the in-place edit of the text (a tree that is not read-only); OnEdited takes the result.
    void EditText();
    // Moves the node (with its children) in front of dest, or as dest's last child.
    enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };
    void MoveTo(TTreeNode *dest, TNodeAttachMode mode);
    TTreeView *TreeView() const;
    // Frees the node and its children.
    void Delete();

private:
    void *m_data = nullptr;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    int m_stateIndex = -1;
};

using TTVChangedEvent = std::function<void(QObject *Sender, TTreeNode *Node)>;
using TTVChangingEvent = std::function<void(QObject *Sender, TTreeNode *Node, bool &AllowChange)>;
// An in-place edit ends with S as the node's new text; the handler may change S.
using TTVEditedEvent = std::function<void(QObject *Sender, TTreeNode *Node, QString &S)>;
using TTVExpandingEvent = std::function<void(QObject *Sender, TTreeNode *Node, bool &AllowExpansion)>;
// Custom drawing: change Canvas()->Font() (colour, style) before the default drawing.
using TTVCustomDrawItemEvent = std::function<void(QObject *Sender, TTreeNode *Node, TOwnerDrawState State,
                                                  bool &DefaultDraw)>;

class TTreeView : public TControlT<QTreeWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool ShowButtons READ ShowButtons WRITE SetShowButtons)
    KV_P_ShowHint
    Q_PROPERTY(bool ShowLines READ ShowLines WRITE SetShowLines)
    Q_PROPERTY(bool ShowRoot READ ShowRoot WRITE SetShowRoot)
    KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TTreeView(TComponent *owner = nullptr);
    ~TTreeView() override;
    KV_CONTROL_STORED_TESTS

    // Items: a new top-level node after sibling's level (sibling null: top level).
    TTreeNode *Add(TTreeNode *sibling, const QString &text, void *data = nullptr);
    TTreeNode *AddFirst(TTreeNode *sibling, const QString &text, void *data = nullptr);
    TTreeNode *AddChild(TTreeNode *parent, const QString &text, void *data = nullptr);
    TTreeNode *AddChildFirst(TTreeNode *parent, const QString &text, void *data = nullptr);
    // A node of this tree's kind (editable unless the tree is read-only), not on it yet: a branch made off
    // the tree joins it whole, where each node added under one on the tree has its model and view told.
    TTreeNode *NewNode(const QString &text, void *data);
    TTreeNode *Insert(TTreeNode *sibling, const QString &text, void *data = nullptr);
    void ClearNodes();
    int NodeCount() const;
    TTreeNode *GetFirstNode() const;
    TTreeNode *TopItem(int index) const { return static_cast<TTreeNode *>(topLevelItem(index)); }
    int TopCount() const { return topLevelItemCount(); }
    TTreeNode *GetNodeAt(int x, int y) const;
    // What lies at (x, y) of the viewport, as GetNodeAt reads the point.
    THitTests GetHitTestInfoAt(int x, int y) const;
    void FullExpand();
    void FullCollapse();

    TTreeNode *Selected() const;
    void SetSelected(TTreeNode *node);

    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *l);
    TCustomImageList *StateImages() const { return m_stateImages; }
    void SetStateImages(TCustomImageList *l);
    void RefreshImages();

    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNone : bsSingle; }
    void SetBorderStyle(TBorderStyle v) { setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel); }
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool v) { m_hideSelection = v; }
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool v);
    int Indent() const { return indentation(); }
    void SetIndent(int v) { setIndentation(v); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool v) { m_rowSelect = v; }
    bool ShowButtons() const { return m_showButtons; }
    void SetShowButtons(bool v);
    bool ShowLines() const { return m_showLines; }
    void SetShowLines(bool v) { m_showLines = v; }
    bool ShowRoot() const { return rootIsDecorated(); }
    void SetShowRoot(bool v) { setRootIsDecorated(v); }

    TTVChangedEvent OnChange, OnExpanded, OnCollapsed;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding, OnCollapsing;
    TTVCustomDrawItemEvent OnCustomDrawItem;
    TTVEditedEvent OnEdited;

    // Scrolls one line up (-1) or down (+1).
    void ScrollLines(int delta);
    void Notification(TComponent *component, TOperation operation) override;

protected:
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    // A tree that drags its nodes itself keeps its selection while the mouse drags.
    void mouseMoveEvent(QMouseEvent *e) override;
    // The column as wide as the widest shown name, at least the view: a longer name scrolls sideways.
    void updateGeometries() override;

private:
    bool m_fittingColumn = false;
    TCustomImageList *m_images = nullptr;
    TCustomImageList *m_stateImages = nullptr;
    bool m_hideSelection = true;
    bool m_hotTrack = false;
    bool m_readOnly = true;
    bool m_rowSelect = false;
    bool m_showButtons = true;
    bool m_showLines = true;
    bool m_vetoing = false;
    QTreeWidgetItem *m_lastCurrent = nullptr;
};

// ---- page control ----

class TPageControl;

class TTabSheet : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Caption KV_P_Enabled KV_P_Font
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex STORED false)
    KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    KV_P_Visible
public:
    explicit TTabSheet(TComponent *owner = nullptr);
    ~TTabSheet() override;
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsTabVisibleStored() const { return !m_tabVisible; }

    TPageControl *PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl *pc);
    void SetParent(TWinControl *parent) override;
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    int PageIndex() const;
    void SetPageIndex(int i);
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool v);
    int TabIndex() const; // among the visible tabs, -1 when hidden

    TNotifyEvent OnShow, OnHide;
    virtual void DoShow();
    virtual void DoHide();

protected:
    void CaptionChanged() override;
    void ApplyGeometry() override;
    bool FillsBackground() const override { return false; }

private:
    friend class TPageControl;
    TPageControl *m_pageControl = nullptr;
    int m_imageIndex = -1;
    bool m_tabVisible = true;
};

class TPageControl : public TControlT<QTabWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TPageControl(TComponent *owner = nullptr);
    ~TPageControl() override;
    KV_CONTROL_STORED_TESTS

    int PageCount() const { return int(m_pages.size()); }
    TTabSheet *Pages(int index) const { return m_pages.value(index); }
    TTabSheet *ActivePage() const;
    void SetActivePage(TTabSheet *page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    // The next visible page after (or before) current, wrapping.
    TTabSheet *FindNextPage(TTabSheet *current, bool forward) const;
    void SelectNextPage(bool forward);

    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *l);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool v) { m_hotTrack = v; }
    bool MultiLine() const { return !usesScrollButtons(); }
    void SetMultiLine(bool v) { setUsesScrollButtons(!v); }

    TNotifyEvent OnChange;
    using TTabChangingEvent = std::function<void(QObject *Sender, bool &AllowChange)>;
    TTabChangingEvent OnChanging;

    QRect AlignRect() const override;
    void Notification(TComponent *component, TOperation operation) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet *page);
    void RemovePage(TTabSheet *page);
    void SyncTabs();
    void CurrentChanged();
    QList<TTabSheet *> m_pages;
    TCustomImageList *m_images = nullptr;
    bool m_hotTrack = false;
    bool m_syncing = false;
    QPointer<QWidget> m_shownPage;
};

// ---- status bar ----

class TStatusBar;

class TStatusPanel : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(kv::ui::TStatusPanelBevel Bevel READ Bevel WRITE SetBevel)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    explicit TStatusPanel(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TStatusPanelBevel Bevel() const { return m_bevel; }
    void SetBevel(TStatusPanelBevel v);
    QString Text() const { return m_text; }
    void SetText(const QString &t);
    int Width() const { return m_width; }
    void SetWidth(int w);

private:
    void Changed();
    TAlignment m_alignment = taLeftJustify;
    TStatusPanelBevel m_bevel = pbLowered;
    QString m_text;
    int m_width = 50;
};

class TStatusPanels : public TCollection {
    Q_OBJECT
public:
    explicit TStatusPanels(TStatusBar *bar);
    TStatusPanel *Add() { return static_cast<TStatusPanel *>(TCollection::Add()); }
    TStatusPanel *Items(int i) const { return static_cast<TStatusPanel *>(TCollection::Items(i)); }

protected:
    void Update(TCollectionItem *item) override;

private:
    TStatusBar *m_bar;
};

class TStatusBar : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_AutoSize KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(kv::TStatusPanels *Panels READ Panels)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
    Q_PROPERTY(bool SizeGrip READ SizeGrip WRITE SetSizeGrip)
    KV_P_Visible
public:
    explicit TStatusBar(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TStatusPanels *Panels() const { return m_panels; }
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool v);
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString &t);
    bool SizeGrip() const { return m_sizeGrip; }
    void SetSizeGrip(bool v);
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *l);
    // Rectangle of panel i in client coordinates (the last panel takes the rest).
    QRect PanelRect(int index) const;
    void Notification(TComponent *component, TOperation operation) override;

    TNotifyEvent OnImagesChanged;

protected:
    void Paint() override;
    bool FillsBackground() const override { return true; }

private:
    TStatusPanels *m_panels;
    bool m_simplePanel = false;
    QString m_simpleText;
    bool m_sizeGrip = true;
    TCustomImageList *m_images = nullptr;
};

// ---- tool bar ----

class TToolBar;

class TToolButton : public TControlT<QToolButton, TControl> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::TBasicAction *Action READ Action WRITE SetAction)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    KV_P_AutoSize KV_P_Caption
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(kv::TPopupMenu *DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
    KV_P_Enabled
    Q_PROPERTY(bool Grouped READ Grouped WRITE SetGrouped)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(kv::ui::TToolButtonStyle Style READ Style WRITE SetStyle)
    KV_P_Visible
    Q_PROPERTY(bool Wrap READ Wrap WRITE SetWrap)
public:
    explicit TToolButton(TComponent *owner = nullptr);
    ~TToolButton() override;
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsDownStored() const { return !Action(); }
    Q_INVOKABLE bool IsImageIndexStored() const { return !Action(); }

    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool v) { m_allowAllUp = v; }
    bool Down() const { return m_down; }
    void SetDown(bool v);
    TPopupMenu *DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TPopupMenu *m);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool v) { m_grouped = v; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle s);
    bool Wrap() const { return m_wrap; }
    void SetWrap(bool v) { m_wrap = v; }
    TToolBar *ToolBar() const;
    // Picture and caption from the bar (images, captions shown or not).
    void RefreshLook();

    void Click() override;
    bool HandlesClickItself() const override { return true; }
    void ActionChanged() override;
    void Notification(TComponent *component, TOperation operation) override;

protected:
    void CaptionChanged() override { RefreshLook(); }

private:
    bool m_allowAllUp = false;
    bool m_down = false;
    QMenu *m_shownMenu = nullptr; // what Qt's button shows: the drop-down menu's items
    TPopupMenu *m_dropdownMenu = nullptr;
    bool m_grouped = false;
    int m_imageIndex = -1;
    TToolButtonStyle m_style = tbsButton;
    bool m_wrap = false;
};

// Children sit in a row, left to right in the bar's own order, going on in a row below where the bar's
// width ends; a control inserted with Left at or before an existing one's goes in front of it (Left 0:
// first).
class TToolBar : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_AutoSize
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    KV_P_Caption KV_P_Color KV_P_Constraints
    Q_PROPERTY(kv::ui::TEdgeBorders EdgeBorders READ EdgeBorders WRITE SetEdgeBorders)
    KV_P_Enabled
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    KV_P_Font
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    Q_PROPERTY(bool List READ List WRITE SetList)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    KV_P_ShowHint KV_P_TabOrder KV_P_TabStop
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KV_P_Visible
public:
    explicit TToolBar(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    int ButtonCount() const;
    TToolButton *Buttons(int index) const;
    // Children in bar order.
    const QList<TControl *> &RowOrder() const { return m_order; }

    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int v);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int v);
    TEdgeBorders EdgeBorders() const { return m_edgeBorders; }
    void SetEdgeBorders(TEdgeBorders v);
    bool Flat() const { return m_flat; }
    void SetFlat(bool v);
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *l);
    int Indent() const { return m_indent; }
    void SetIndent(int v);
    bool List() const { return m_list; }
    void SetList(bool v);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool v);
    // Buttons stacked top to bottom (a bar standing at the left or right edge); the width follows them.
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool v);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v) { m_transparent = v; }

    // Lays the row out again.
    void Arrange();
    // Aligned children stand in the row too, as a tool bar keeps them.
    void AlignControls(TControl *) override { Arrange(); }
    void DoAdjustSize() override;
    QRect AlignRect() const override;
    void Notification(TComponent *component, TOperation operation) override;
    void ChildBoundsChanged(TControl *child) override;

protected:
    void ControlsChanged() override;
    void Paint() override;
    bool FillsBackground() const override { return !m_transparent; }
    // A button of a column whose text, picture or style changed asks for a new column.
    bool event(QEvent *e) override;

private:
    // The size a button takes in the row (in a column, its own need; the column is the widest need).
    QSize ButtonExtent(TToolButton *b) const;
    int ColumnWidth() const;
    QList<TControl *> m_order;
    int m_buttonHeight = 22;
    int m_buttonWidth = 23;
    TEdgeBorders m_edgeBorders = TEdgeBorders(ebTop);
    bool m_flat = false;
    TCustomImageList *m_images = nullptr;
    int m_indent = 0;
    bool m_list = false;
    bool m_showCaptions = false;
    bool m_vertical = false;
    bool m_transparent = false;
    bool m_arranging = false;
};

// ---- progress bar ----

class TProgressBar : public TControlT<QProgressBar> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Constraints KV_P_Enabled
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    KV_P_ShowHint
    Q_PROPERTY(int Step READ Step WRITE SetStep)
    KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TProgressBar(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    int Min() const { return minimum(); }
    void SetMin(int v) { setMinimum(v); }
    int Max() const { return maximum(); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    void SetPosition(int v) { setValue(std::clamp(v, minimum(), maximum())); }
    int Step() const { return m_step; }
    void SetStep(int v) { m_step = v; }
    void StepIt() { SetPosition(Position() + m_step); }
    void StepBy(int delta) { SetPosition(Position() + delta); }

private:
    int m_step = 10;
};

} // namespace kv
