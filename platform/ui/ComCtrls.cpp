/*
 * Adapts Qt's tree, tab, tool button, progress bar and plain widgets to a component-style control
 * interface, calling handler properties from Qt signals and events. The list view keeps its items
 * in a QTreeWidget and, for the icon styles, lays a second view over it that shares model and
 * selection. The page control and the tool bar keep their own ordered lists, from which tabs and
 * positions are rebuilt, and flags hold back the echo of those rebuilds. Image lists and menus are
 * referenced only: setters ask for a free notification, and Notification clears the pointer when
 * the component goes.
 */
#include "platform/ui/ComCtrls.h"
#include "platform/core/Exceptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace kv {

// ---- TListItem ----

QStringList TListItem::SubItems() const
{
    QStringList out;
    // Column 0 holds the caption, so the sub items start at column 1; an item with a caption alone
    // gives an empty list.
    for (int i = 1; i < columnCount(); ++i)
        out << text(i);
    return out;
}

void TListItem::SetSubItems(const QStringList &items)
{
    // Blanked first, so that a shorter new list leaves no old text behind. The cells stay, though:
    // after "a", "b" is replaced by "x", SubItems() gives "x" and an empty string.
    for (int i = 1; i < columnCount(); ++i)
        setText(i, QString());
    for (int i = 0; i < items.size(); ++i)
        setText(i + 1, items[i]);
}

// columnCount() is the number of cells this item has, not the number of columns of the view. An
// item with a caption has 1, so the first sub item lands in column 1; the max keeps column 0 free
// for the caption while the item has no cells at all.
void TListItem::AddSubItem(const QString &s) { setText(std::max(columnCount(), 1), s); }

void TListItem::SetImageIndex(int i)
{
    // The index is kept even when there is no list view or image list yet; RefreshImages later
    // feeds it back through this method to fetch the icon. An index the list does not have shows
    // no icon.
    m_imageIndex = i;
    TListView *lv = ListView();
    TCustomImageList *images = lv ? lv->CurrentImages() : nullptr;
    setIcon(0, images && images->HasImage(i) ? images->GetIcon(i) : QIcon());
}

TListView *TListItem::ListView() const { return dynamic_cast<TListView *>(TControl::FromWidget(treeWidget())); }

int TListItem::Index() const
{
    TListView *lv = ListView();
    return lv ? lv->IndexOf(this) : -1;
}

void TListItem::SetGroupID(int id)
{
    // The id alone moves nothing. Switching the group view to its present state makes SetGroupView
    // take the items out and put them back under their headers.
    m_groupId = id;
    if (TListView *lv = ListView())
        lv->SetGroupView(lv->GroupView()); // re-files the items
}

// ---- TListView ----

// The icon styles: items left to right, wrapping to the width. Shows the list view's own model and
// selection; its input goes to the list view as if the rows had received it.
class TListIconView : public QListView {
public:
    explicit TListIconView(TListView *owner) : QListView(owner), m_owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(owner->selectionMode());
        // The order matters: setModel gives the view a fresh selection model of its own, which the
        // next line replaces by the owner's. The other way round the two views would select apart.
        setModel(owner->model());
        setSelectionModel(owner->selectionModel());
        viewport()->setAttribute(Qt::WA_Hover);
        const auto item = [owner](const QModelIndex &i) { return owner->ItemOf(i); };
        // Clicks on this view are emitted again as the owner's item signals, with column 0.
        // Handlers connected to the tree widget, such as the one that runs Click(), thus work the
        // same in both layouts.
        connect(this, &QListView::clicked, owner, [owner, item](const QModelIndex &i) {
            if (TListItem *li = item(i))
                emit owner->itemClicked(li, 0);
        });
        connect(this, &QListView::doubleClicked, owner, [owner, item](const QModelIndex &i) {
            if (TListItem *li = item(i))
                emit owner->itemDoubleClicked(li, 0);
        });
        connect(this, &QListView::pressed, owner, [owner, item](const QModelIndex &i) {
            if (TListItem *li = item(i))
                emit owner->itemPressed(li, 0);
        });
        connect(this, &QListView::activated, owner, [owner, item](const QModelIndex &i) {
            if (TListItem *li = item(i))
                emit owner->itemActivated(li, 0);
        });
        connect(this, &QListView::entered, owner, [owner, item](const QModelIndex &i) {
            if (TListItem *li = item(i))
                emit owner->itemEntered(li, 0);
        });
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        QListView::mousePressEvent(e);
        // QWidget's default double click handler passes its event on to mousePressEvent. The type
        // test keeps such an event from being reported as a press; mouseDoubleClickEvent reports
        // it itself.
        if (e->type() == QEvent::MouseButtonPress)
            SafeCall([&] { m_owner->WidgetMouse(e); });
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The base handler emits clicked, and a handler of that may delete the list view and this
        // child with it. The guard is on the stack, so it can still be asked when m_owner no
        // longer can.
        QPointer<QWidget> guard(m_owner);
        QListView::mouseReleaseEvent(e);
        if (guard)
            SafeCall([&] { m_owner->WidgetMouse(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QListView::mouseDoubleClickEvent(e);
        SafeCall([&] { m_owner->WidgetMouse(e); });
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QListView::mouseMoveEvent(e);
        SafeCall([&] { m_owner->WidgetMouse(e); });
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        bool done = false;
        QPointer<QWidget> guard(this);
        // The list view sees the key first and may consume it. The default handling runs only if
        // it did not, and if the key handler has not destroyed this view meanwhile.
        SafeCall([&] { done = m_owner->WidgetKey(e, true); });
        if (!done && guard)
            QListView::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        bool done = false;
        QPointer<QWidget> guard(this);
        SafeCall([&] { done = m_owner->WidgetKey(e, false); });
        if (!done && guard)
            QListView::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QListView::focusInEvent(e);
        SafeCall([&] { m_owner->WidgetFocus(true); });
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QListView::focusOutEvent(e);
        SafeCall([&] { m_owner->WidgetFocus(false); });
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        bool done = false;
        SafeCall([&] { done = m_owner->WidgetContextMenu(e); });
        if (!done)
            QListView::contextMenuEvent(e);
    }

private:
    // The owner is also the Qt parent and deletes this view in its own destructor, so the pointer
    // holds for the view's whole life.
    TListView *m_owner;
};

TListView::TListView(TComponent *owner) : TControlT<QTreeWidget>(owner)
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    setColumnCount(1);
    // Comes after the column is set up, because it goes through RefreshImages and UpdateIconView,
    // and the latter creates the icon view from this widget's model and selection.
    SetViewStyle(vsIcon);
    // The icon view uses the same selection model, so this one connection reports selection
    // changes made in either view.
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (OnChange)
            SafeCall([this] { OnChange(Widget()); });
    });
    QObject::connect(this, &QTreeWidget::itemClicked, this, [this] { SafeCall([this] { Click(); }); });
}

TListView::~TListView()
{
    // the icon view shares the model and selection: it goes while they are whole
    setFocusProxy(nullptr);
    delete m_iconView;
    m_iconView = nullptr;
}

int TListView::AddColumn(const QString &caption, int width, TAlignment alignment)
{
    // m_columns is the record from which ApplyColumns sets up the header; the caller gets the
    // index of the new column.
    m_columns.append({caption, width, alignment});
    ApplyColumns();
    return int(m_columns.size()) - 1;
}

void TListView::SetColumnWidth(int index, int width)
{
    if (index < 0 || index >= m_columns.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_columns[index].Width = width;
    setColumnWidth(index, width);
}

int TListView::ColumnWidth(int index) const
{
    if (index < 0 || index >= m_columns.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Asks the header and not m_columns, so a width the user has dragged is seen. Outside the
    // report style the columns after the first are hidden, and Qt reports 0 for those.
    return columnWidth(index);
}

void TListView::ClearColumns()
{
    m_columns.clear();
    ApplyColumns();
}

void TListView::ApplyColumns()
{
    // One column stays even when none is defined, because the captions of the items live in column
    // 0.
    const int n = std::max<int>(1, int(m_columns.size()));
    setColumnCount(n);
    QStringList labels;
    for (const auto &c : m_columns)
        labels << c.Caption;
    setHeaderLabels(labels);
    for (int i = 0; i < m_columns.size(); ++i) {
        setColumnWidth(i, m_columns[i].Width);
        const Qt::Alignment a = m_columns[i].Alignment == taRightJustify ? Qt::AlignRight
                                : m_columns[i].Alignment == taCenter     ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft;
        headerItem()->setTextAlignment(i, a | Qt::AlignVCenter);
    }
}

// Gives the list order that the index-based methods share. A top-level row that is not a TListItem
// is a group header and is replaced by its children: header G with x and y, followed by an
// ungrouped z, gives x, y, z at 0, 1, 2. The list is built anew at every call, so a loop over
// Items(i) costs quadratic time.
QList<TListItem *> TListView::AllItems() const
{
    QList<TListItem *> out;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *t = topLevelItem(i);
        if (auto *li = dynamic_cast<TListItem *>(t))
            out << li;
        else
            for (int j = 0; j < t->childCount(); ++j)
                if (auto *c = dynamic_cast<TListItem *>(t->child(j)))
                    out << c;
    }
    return out;
}

int TListView::ItemCount() const { return int(AllItems().size()); }

TListItem *TListView::Items(int index) const
{
    const QList<TListItem *> all = AllItems();
    if (index < 0 || index >= all.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return all[index];
}

TListItem *TListView::AddItem(const QString &caption) { return InsertItem(ItemCount(), caption); }

TListItem *TListView::InsertItem(int index, const QString &caption)
{
    // The item is completed before it joins the tree, so the view never shows it without its
    // caption or check box.
    auto *item = new TListItem;
    item->SetCaption(caption);
    if (m_checkboxes)
        item->setCheckState(0, Qt::Unchecked);
    // Without groups the items are the top level; with groups new items go to the end of the list.
    if (m_groupView && !m_groups.isEmpty())
        addTopLevelItem(item);
    else
        insertTopLevelItem(std::clamp(index, 0, topLevelItemCount()), item);
    return item;
}

// Items() throws for a bad index before anything is deleted. Deleting a QTreeWidgetItem also takes
// it out of its tree.
void TListView::DeleteItem(int index) { delete Items(index); }

void TListView::ClearItems()
{
    // Works on a copy of the list, since each delete changes the tree. The tree's own clear() will
    // not do here: it would delete the group headers that m_groups still points to.
    const QList<TListItem *> all = AllItems();
    for (TListItem *i : all)
        delete i;
}

int TListView::IndexOf(const TListItem *item) const { return int(AllItems().indexOf(const_cast<TListItem *>(item))); }

TListItem *TListView::Selected() const
{
    // With several items selected this is the first in list order, which need not be the current
    // one.
    for (TListItem *i : AllItems())
        if (i->isSelected())
            return i;
    return nullptr;
}

void TListView::SetSelected(TListItem *item)
{
    // Needed for multiple selection, where selecting one item does not deselect the others. With a
    // null item the method ends here and leaves nothing selected.
    clearSelection();
    if (item) {
        item->setSelected(true);
        setCurrentItem(item);
    }
}

int TListView::SelCount() const
{
    int n = 0;
    for (TListItem *i : AllItems())
        n += i->isSelected();
    return n;
}

// Asks isHidden() and not isVisible(): the icon layout counts as in use even while the window
// around it has not been shown yet.
bool TListView::IconLayout() const { return m_iconView && !m_iconView->isHidden(); }

TListItem *TListView::ItemAt(const QPoint &p) const
{
    // The point is in the coordinates of the tree's viewport. A group header is not a TListItem,
    // so a point on one gives null, as does empty space.
    if (!IconLayout())
        return dynamic_cast<TListItem *>(itemAt(p));
    // both views take their events in the same place (no header in the icon styles), but map anyway
    const QPoint q = m_iconView->viewport()->mapFrom(this, viewport()->mapTo(this, p));
    return ItemOf(m_iconView->indexAt(q));
}

QRect TListView::ItemRect(TListItem *item) const
{
    // The result is in the coordinates of the whole widget, unlike the point ItemAt takes. In the
    // report style with a 1-pixel frame and a 24-pixel header, the row at viewport position 0, 0
    // starts at 1, 25. A null item or one from another tree gives an empty rectangle.
    if (!item || item->treeWidget() != this)
        return {};
    if (!IconLayout())
        return visualItemRect(item).translated(viewport()->mapTo(this, QPoint(0, 0)));
    const QRect r = m_iconView->visualRect(indexFromItem(item));
    return r.isValid() ? r.translated(m_iconView->viewport()->mapTo(this, QPoint(0, 0))) : QRect();
}

void TListView::UpdateIconView()
{
    // Groups need the tree to draw their headers, so an icon style with groups in view still uses
    // the tree. This is why SetGroupView has to end with a call to this method.
    const bool icon = (m_viewStyle == vsIcon || m_viewStyle == vsSmallIcon) && !(m_groupView && !m_groups.isEmpty());
    if (!icon) {
        if (!m_iconView || m_iconView->isHidden())
            return;
        // Read before hide(), which takes the focus away. The proxy must go before setFocus() too,
        // or the focus would be sent to the view just hidden.
        const bool hadFocus = m_iconView->hasFocus();
        setFocusProxy(nullptr);
        m_iconView->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (hadFocus)
            setFocus();
        return;
    }
    // Created at the first use of an icon style and kept afterwards; later changes of style show
    // or hide it.
    if (!m_iconView)
        m_iconView = new TListIconView(this);
    auto *v = m_iconView;
    const bool large = m_viewStyle == vsIcon;
    TCustomImageList *images = CurrentImages();
    // Without an image list the usual sizes hold the place: 32 by 32 for large icons, 16 by 16 for
    // small ones.
    const QSize iconSize = images ? QSize(images->Width(), images->Height()) : large ? QSize(32, 32) : QSize(16, 16);
    v->setIconSize(iconSize);
    v->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    // IconMode turns these to its own defaults: the layout stays fixed, left to right
    v->setFlow(QListView::LeftToRight);
    v->setWrapping(true);
    v->setResizeMode(QListView::Adjust);
    v->setMovement(QListView::Static);
    v->setWordWrap(large);
    v->setSpacing(large ? 0 : 2);
    if (large) {
        const int line = fontMetrics().height();
        // A cell holds the icon, two lines of wrapped text and 10 pixels of space. With a 32-pixel
        // icon and a line height of 15 it is max(48, 76) = 76 wide and 32 + 30 + 10 = 72 high.
        v->setGridSize(QSize(std::max(iconSize.width() + 16, 76), iconSize.height() + 2 * line + 10));
    } else {
        // An empty size switches the grid off, so the small icons take the width of their text.
        v->setGridSize(QSize());
    }
    v->setSelectionMode(selectionMode());
    v->setMouseTracking(m_hotTrack);
    v->setFocusPolicy(focusPolicy());
    // The tree lies underneath and still holds the same rows; its scroll bars would compete with
    // those of the icon view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setGeometry(contentsRect());
    if (v->isHidden()) {
        // Must be asked before the proxy is set, because from then on hasFocus() answers for the
        // proxy.
        const bool hadFocus = hasFocus();
        v->show();
        v->raise();
        setFocusProxy(v);
        if (hadFocus)
            v->setFocus();
    }
    v->doItemsLayout();
}

void TListView::resizeEvent(QResizeEvent *e)
{
    TControlT<QTreeWidget>::resizeEvent(e);
    // The icon view stands in no layout, so it has to follow the size by hand. SetBorderStyle does
    // the same, since the frame changes contentsRect().
    if (m_iconView)
        m_iconView->setGeometry(contentsRect());
}

void TListView::SetBorderStyle(TBorderStyle v)
{
    setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    if (m_iconView)
        m_iconView->setGeometry(contentsRect());
}

void TListView::SetHotTrack(bool v)
{
    m_hotTrack = v;
    if (m_iconView)
        m_iconView->setMouseTracking(v);
}

bool TListView::AnyChecked() const
{
    for (TListItem *i : AllItems())
        if (i->Checked())
            return true;
    return false;
}

void TListView::CheckAll(bool v)
{
    for (TListItem *i : AllItems())
        i->SetChecked(v);
}

void TListView::AddGroup(int id, const QString &header)
{
    auto *g = new QTreeWidgetItem(QStringList(header));
    // Enabled but not selectable, so a header cannot become part of the selection.
    g->setFlags(Qt::ItemIsEnabled);
    QFont f = font();
    f.setBold(true);
    g->setFont(0, f);
    // While the group view is off, the headers live in m_groups alone and not in the tree. They
    // are therefore deleted by ClearGroups and not by clearing the tree.
    m_groups.insert(id, g);
    SetGroupView(m_groupView);
}

void TListView::ClearGroups()
{
    // Has to come first: it moves the items from the headers to the top level. Deleting a header
    // that still had children would delete those items too.
    SetGroupView(false);
    for (QTreeWidgetItem *g : m_groups) {
        const int i = indexOfTopLevelItem(g);
        if (i >= 0)
            takeTopLevelItem(i);
        delete g;
    }
    m_groups.clear();
}

void TListView::SetGroupView(bool v)
{
    m_groupView = v;
    // The items are listed before anything is detached, so they go back in the order they had.
    QList<TListItem *> items = AllItems();
    for (TListItem *i : items) {
        if (QTreeWidgetItem *p = i->parent())
            p->removeChild(i);
        else
            takeTopLevelItem(indexOfTopLevelItem(i));
    }
    for (QTreeWidgetItem *g : m_groups) {
        // Headers are in the tree only if the group view was on before; otherwise the index is -1
        // and there is nothing to take out.
        const int gi = indexOfTopLevelItem(g);
        if (gi >= 0)
            takeTopLevelItem(gi);
    }
    if (v && !m_groups.isEmpty()) {
        for (QTreeWidgetItem *g : m_groups)
            addTopLevelItem(g);
        for (TListItem *i : items) {
            // An id without a header gives null. With groups 1 and 2, an item of group 5 goes to
            // the top level, below the headers, and stays reachable through AllItems.
            if (QTreeWidgetItem *g = m_groups.value(i->GroupID()))
                g->addChild(i);
            else
                addTopLevelItem(i);
        }
        expandAll();
        setRootIsDecorated(false);
    } else {
        for (TListItem *i : items)
            addTopLevelItem(i);
    }
    // Turning groups on or off may change which of the two views has to be in front.
    UpdateIconView();
}

void TListView::SetItemCount(int count)
{
    // The items are made anew and filled through OnData right away, not when they come into view.
    // The item is already in the list when the handler gets it, so its Index() is valid there.
    ClearItems();
    for (int i = 0; i < count; ++i) {
        TListItem *item = AddItem();
        if (OnData)
            SafeCall([&] { OnData(Widget(), item); });
    }
}

void TListView::SetSmallImages(TCustomImageList *l)
{
    // Small and large images may be the same list, which then serves both with one notification.
    // It is given up only when the other property does not use that list; otherwise its removal
    // would go unnoticed there. SetLargeImages mirrors this.
    if (m_smallImages && m_smallImages != m_largeImages)
        m_smallImages->RemoveFreeNotification(this);
    m_smallImages = l;
    if (l)
        l->FreeNotification(this);
    RefreshImages();
}

void TListView::SetLargeImages(TCustomImageList *l)
{
    if (m_largeImages && m_largeImages != m_smallImages)
        m_largeImages->RemoveFreeNotification(this);
    m_largeImages = l;
    if (l)
        l->FreeNotification(this);
    RefreshImages();
}

TCustomImageList *TListView::CurrentImages() const
{
    // Large icons fall back to the small list, but the other styles do not use the large list.
    return m_viewStyle == vsIcon ? (m_largeImages ? m_largeImages : m_smallImages) : m_smallImages;
}

void TListView::RefreshImages()
{
    if (TCustomImageList *l = CurrentImages())
        setIconSize(QSize(l->Width(), l->Height()));
    // Setting the index to itself fetches the icon again from the list now in force, or clears it
    // if there is none.
    for (TListItem *i : AllItems())
        i->SetImageIndex(i->ImageIndex());
    if (m_iconView && !m_iconView->isHidden())
        UpdateIconView(); // icon size and grid follow the images
}

void TListView::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        // Two separate tests and no else, because one list can stand in both places.
        if (component == static_cast<TComponent *>(m_smallImages))
            m_smallImages = nullptr;
        if (component == static_cast<TComponent *>(m_largeImages))
            m_largeImages = nullptr;
    }
    TControlT<QTreeWidget>::Notification(component, operation);
}

void TListView::SetCheckboxes(bool v)
{
    m_checkboxes = v;
    for (TListItem *i : AllItems()) {
        if (v)
            i->setCheckState(0, Qt::Unchecked);
        else
            i->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TListView::SetMultiSelect(bool v)
{
    setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // The views share the selection but not the mode, so the icon view has to be told separately.
    if (m_iconView)
        m_iconView->setSelectionMode(selectionMode());
}

void TListView::SetRowSelect(bool v)
{
    m_rowSelect = v;
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(v);
}

void TListView::SetColumnClick(bool v)
{
    m_columnClick = v;
    header()->setSectionsClickable(v);
}

void TListView::SetViewStyle(TViewStyle v)
{
    // Stored first, because CurrentImages() and UpdateIconView() below both choose by it.
    m_viewStyle = v;
    // Report shows the columns; the icon styles show the first column only.
    setHeaderHidden(v != vsReport || !m_showHeaders);
    for (int i = 1; i < columnCount(); ++i)
        setColumnHidden(i, v != vsReport);
    RefreshImages();
    UpdateIconView();
}

// ---- TTreeNode ----

void TTreeNode::SetImageIndex(int i)
{
    m_imageIndex = i;
    TTreeView *tv = TreeView();
    TCustomImageList *images = tv ? tv->Images() : nullptr;
    setIcon(0, images && images->HasImage(i) ? images->GetIcon(i) : QIcon());
}

void TTreeNode::Expand(bool recurse)
{
    setExpanded(true);
    // Goes down through the whole subtree. Without recurse, the nodes below keep their own
    // expanded state and show up as they were left; Collapse works the same way.
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    setExpanded(false);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Collapse(true);
}

int TTreeNode::Index() const
{
    // The position among the siblings, counted from 0. A node in no tree gives -1, which the
    // sibling methods rely on.
    if (parent())
        return parent()->indexOfChild(const_cast<TTreeNode *>(this));
    return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode *>(this)) : -1;
}

int TTreeNode::Level() const
{
    int l = 0;
    // Counts the ancestors: 0 for a top-level node, 1 for its children.
    for (QTreeWidgetItem *p = parent(); p; p = p->parent())
        ++l;
    return l;
}

TTreeNode *TTreeNode::GetNextSibling() const
{
    const int i = Index();
    // The casts to TTreeNode here and in the other tree methods hold because NewNode makes the
    // nodes. A plain QTreeWidgetItem put into the tree would break them.
    if (parent())
        return i + 1 < parent()->childCount() ? static_cast<TTreeNode *>(parent()->child(i + 1)) : nullptr;
    QTreeWidget *tw = treeWidget();
    return tw && i + 1 < tw->topLevelItemCount() ? static_cast<TTreeNode *>(tw->topLevelItem(i + 1)) : nullptr;
}

TTreeNode *TTreeNode::GetPrevSibling() const
{
    const int i = Index();
    // Covers both the first sibling and a node that is in no tree.
    if (i <= 0)
        return nullptr;
    if (parent())
        return static_cast<TTreeNode *>(parent()->child(i - 1));
    return treeWidget() ? static_cast<TTreeNode *>(treeWidget()->topLevelItem(i - 1)) : nullptr;
}

TTreeNode *TTreeNode::GetNext() const
{
    // Visits the tree from top to bottom, children before siblings, whether expanded or not. With
    // A holding B and D, and B holding C, the order is A, B, C, D. From C there is neither child
    // nor sibling, so the loop climbs to B and finds D. The loops over the whole tree are built on
    // this.
    if (childCount())
        return Item(0);
    for (const TTreeNode *n = this; n; n = n->Parent())
        if (TTreeNode *s = n->GetNextSibling())
            return s;
    return nullptr;
}

TTreeNode *TTreeNode::GetPrev() const
{
    TTreeNode *prev = GetPrevSibling();
    if (!prev)
        return Parent();
    // The reverse of GetNext: the node before this one is the last, deepest descendant of the
    // previous sibling, or the parent if there is none. In the tree A(B(C), D), D goes back to C,
    // and B to A.
    while (prev->childCount())
        prev = prev->GetLastChild();
    return prev;
}

void TTreeNode::EditText()
{
    TTreeView *tv = TreeView();
    if (!tv || tv->ReadOnly())
        return;
    // editItem() needs the flag, but not the edit triggers, so this starts the editor even while
    // the tree has the triggers switched off.
    setFlags(flags() | Qt::ItemIsEditable);
    tv->setCurrentItem(this);
    tv->editItem(this, 0);
}

void TTreeNode::MoveTo(TTreeNode *dest, TNodeAttachMode mode)
{
    if (!dest || dest == this)
        return;
    // Checked before the node is taken out. Moving it below one of its own descendants would cut
    // that branch off from the tree in a ring.
    for (TTreeNode *p = dest; p; p = p->Parent())
        if (p == this)
            return; // not under itself
    // Tree and state are read now, since a detached node has no tree, and the view forgets whether
    // it was expanded or selected.
    QTreeWidget *tw = treeWidget();
    const bool expanded = isExpanded();
    const bool selected = isSelected();
    if (parent())
        parent()->removeChild(this);
    else if (tw)
        tw->takeTopLevelItem(tw->indexOfTopLevelItem(this));
    auto insertAt = [&](QTreeWidgetItem *parentItem, int index) {
        if (parentItem)
            parentItem->insertChild(index, this);
        else if (tw)
            tw->insertTopLevelItem(index, this);
    };
    switch (mode) {
    // dest->Index() is asked after this node has left, so it is already the right place. Moving A
    // before C in A, B, C: C has slid to 1, A goes in there, and the result is B, A, C.
    case naInsert: insertAt(dest->parent(), dest->Index()); break;
    case naAdd: insertAt(dest->parent(), dest->parent() ? dest->parent()->childCount() : tw->topLevelItemCount()); break;
    case naAddFirst: insertAt(dest->parent(), 0); break;
    case naAddChild: insertAt(dest, dest->childCount()); break;
    case naAddChildFirst: insertAt(dest, 0); break;
    }
    setExpanded(expanded);
    if (selected && tw)
        tw->setCurrentItem(this);
}

TTreeView *TTreeNode::TreeView() const { return dynamic_cast<TTreeView *>(TControl::FromWidget(treeWidget())); }

// Deletes the whole subtree and takes it out of the tree widget. The pointer must not be used
// afterwards.
void TTreeNode::Delete() { delete this; }

// ---- TTreeView ----

namespace {
// Lets handlers of the tree take part in two steps of Qt's item handling: the look of a row before
// it is drawn, and the text of an edit before it is stored. Without a handler both steps stay as
// Qt does them.
class TreeDrawDelegate : public QStyledItemDelegate {
public:
    explicit TreeDrawDelegate(TTreeView *tv) : QStyledItemDelegate(tv), m_tv(tv) {}
    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        if (!m_tv->OnCustomDrawItem)
            return;
        auto *node = static_cast<TTreeNode *>(m_tv->itemFromIndex(index));
        TOwnerDrawState st;
        if (opt->state & QStyle::State_Selected)
            st |= odSelected;
        if (opt->state & QStyle::State_HasFocus)
            st |= odFocused;
        TCanvas *c = m_tv->Canvas();
        // The canvas carries the font to the handler and back. It is reset to the tree's font for
        // each row, or a change made for one node would show on the next ones.
        c->Font()->Assign(m_tv->Font());
        bool def = true;
        SafeCall([&] { m_tv->OnCustomDrawItem(m_tv, node, st, def); });
        // Font and text colour are what is read back from the canvas; the row itself is still
        // drawn by the delegate.
        opt->font = c->Font()->ToQFont();
        opt->palette.setColor(QPalette::Text, ColorToQColor(c->Font()->Color()));
    }
    // The edited text goes through OnEdited, which may change it.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || !m_tv->OnEdited) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        auto *node = static_cast<TTreeNode *>(m_tv->itemFromIndex(index));
        QString text = line->text();
        SafeCall([&] { m_tv->OnEdited(m_tv, node, text); });
        // The variable and not the editor's text is stored, so whatever the handler left in it
        // becomes the node's text.
        model->setData(index, text, Qt::EditRole);
    }

private:
    TTreeView *m_tv;
};
} // namespace

void TTreeView::updateGeometries()
{
    // Resizing the section makes the view compute its geometry again and come back here; the flag
    // ends that recursion.
    if (!m_fittingColumn && columnCount() == 1) {
        m_fittingColumn = true;
        // The column fills the viewport or takes the widest row if that needs more. In a viewport
        // of 200, rows up to 150 wide give a column of 200, and a row of 260 gives 260 and a
        // horizontal scroll bar.
        const int wanted = std::max(viewport()->width(), sizeHintForColumn(0));
        if (header()->sectionSize(0) != wanted)
            header()->resizeSection(0, wanted);
        m_fittingColumn = false;
    }
    // Runs last, so that the scroll bar ranges are worked out from the new column width.
    QTreeWidget::updateGeometries();
}

TTreeView::TTreeView(TComponent *owner) : TControlT<QTreeWidget>(owner)
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    setHeaderHidden(true);
    setColumnCount(1);
    // a name wider than the tree scrolls sideways instead of losing its end (the column is fitted once the rows
    // are laid out: a header sized to its contents would measure rows in the middle of an expand)
    header()->setStretchLastSection(false);
    setItemDelegate(new TreeDrawDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *prev) {
        // Going back to the previous node after a refusal changes the current item again and
        // re-enters this handler. That second change must not ask or report anything.
        if (m_vetoing)
            return;
        // OnChanging may refuse: the old node stays current.
        if (OnChanging && cur) {
            bool allow = true;
            SafeCall([&] { OnChanging(Widget(), static_cast<TTreeNode *>(cur), allow); });
            if (!allow) {
                m_vetoing = true;
                setCurrentItem(prev);
                m_vetoing = false;
                return;
            }
        }
        if (cur) {
            auto *n = static_cast<TTreeNode *>(cur);
            // The selected image follows the image unless set apart.
            const int sel = n->SelectedIndex() >= 0 ? n->SelectedIndex() : n->ImageIndex();
            if (m_images && m_images->HasImage(sel))
                n->setIcon(0, m_images->GetIcon(sel));
        }
        // The node left behind gets its ordinary image back; SetImageIndex does not look at the
        // selected index.
        if (prev && prev != cur)
            static_cast<TTreeNode *>(prev)->SetImageIndex(static_cast<TTreeNode *>(prev)->ImageIndex());
        m_lastCurrent = cur;
        // The node can be null here, when the tree has no current node left, for instance after it
        // is cleared.
        if (OnChange)
            SafeCall([&] { OnChange(Widget(), static_cast<TTreeNode *>(cur)); });
    });
    QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *i) {
        if (OnExpanded)
            SafeCall([&] { OnExpanded(Widget(), static_cast<TTreeNode *>(i)); });
    });
    QObject::connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *i) {
        if (OnCollapsed)
            SafeCall([&] { OnCollapsed(Widget(), static_cast<TTreeNode *>(i)); });
    });
}

TTreeView::~TTreeView()
{
    // Clearing changes the current item. With the signals blocked, no handler is called for a tree
    // that is going away.
    QSignalBlocker b(this);
    clear();
}

TTreeNode *TTreeView::NewNode(const QString &text, void *data)
{
    auto *n = new TTreeNode;
    n->SetText(text);
    n->SetData(data);
    // The node belongs to no tree yet; the caller must insert it at once. It follows the read-only
    // state of this moment, and SetReadOnly updates the nodes that already exist.
    if (!m_readOnly)
        n->setFlags(n->flags() | Qt::ItemIsEditable);
    return n;
}

TTreeNode *TTreeView::Add(TTreeNode *sibling, const QString &text, void *data)
{
    TTreeNode *n = NewNode(text, data);
    // The sibling chooses the level, not the place: the new node goes to the end of that level. A
    // null or top-level sibling means the top level.
    if (sibling && sibling->Parent())
        sibling->Parent()->addChild(n);
    else
        addTopLevelItem(n);
    return n;
}

TTreeNode *TTreeView::AddFirst(TTreeNode *sibling, const QString &text, void *data)
{
    TTreeNode *n = NewNode(text, data);
    if (sibling && sibling->Parent())
        sibling->Parent()->insertChild(0, n);
    else
        insertTopLevelItem(0, n);
    return n;
}

TTreeNode *TTreeView::AddChild(TTreeNode *parent, const QString &text, void *data)
{
    if (!parent)
        return Add(nullptr, text, data);
    TTreeNode *n = NewNode(text, data);
    parent->addChild(n);
    return n;
}

TTreeNode *TTreeView::AddChildFirst(TTreeNode *parent, const QString &text, void *data)
{
    if (!parent)
        return AddFirst(nullptr, text, data);
    TTreeNode *n = NewNode(text, data);
    parent->insertChild(0, n);
    return n;
}

TTreeNode *TTreeView::Insert(TTreeNode *sibling, const QString &text, void *data)
{
    if (!sibling)
        return Add(nullptr, text, data);
    TTreeNode *n = NewNode(text, data);
    // The new node takes the sibling's index and pushes it down by one: before a sibling at 2 the
    // new node becomes 2 and the sibling 3.
    if (sibling->Parent())
        sibling->Parent()->insertChild(sibling->Index(), n);
    else
        insertTopLevelItem(sibling->Index(), n);
    return n;
}

void TTreeView::ClearNodes()
{
    clear();
    // The nodes are deleted, so the remembered one must not be kept.
    m_lastCurrent = nullptr;
}

int TTreeView::NodeCount() const
{
    int n = 0;
    for (TTreeNode *x = GetFirstNode(); x; x = x->GetNext())
        ++n;
    return n;
}

TTreeNode *TTreeView::GetFirstNode() const { return topLevelItemCount() ? TopItem(0) : nullptr; }

TTreeNode *TTreeView::GetNodeAt(int x, int y) const { return static_cast<TTreeNode *>(itemAt(x, y)); }

THitTests TTreeView::GetHitTestInfoAt(int x, int y) const
{
    // The point is in viewport coordinates. The row is tested from left to right: indent, button,
    // icon, label, rest. Above and below are noted first and combine with the result for no node.
    THitTests result = 0;
    const QRect client = viewport()->rect();
    if (y < client.top())
        result |= htAbove;
    if (y > client.bottom())
        result |= htBelow;
    auto *node = static_cast<TTreeNode *>(itemAt(x, y));
    if (!node)
        return result | htNowhere;
    const QRect row = visualItemRect(node);
    // The row's rectangle begins after its indentation. With an indentation of 20 and a row
    // starting at 40, x = 25 is on the button if the node has children, while x = 10 is indent in
    // any case.
    if (x < row.left())
        return result | (node->childCount() && x >= row.left() - indentation() ? htOnButton : htOnIndent);
    int left = row.left() + 2;
    if (!node->icon(0).isNull()) {
        // With the row at 40 and icons 16 wide, left is 42 and the icon zone ends before 42 + 16 +
        // 2 = 60. A label 50 wide then reaches to 60 + 50 + 6 = 116, and from there on the point
        // is to the right of the item.
        const int iconRight = left + iconSize().width() + 2;
        if (x < iconRight)
            return result | htOnItem | htOnIcon;
        left = iconRight;
    }
    const int labelRight = left + fontMetrics().horizontalAdvance(node->Text()) + 6;
    if (x < labelRight)
        return result | htOnItem | htOnLabel;
    return result | htOnRight;
}

void TTreeView::FullExpand() { expandAll(); }

void TTreeView::FullCollapse() { collapseAll(); }

// This is the node with the focus, which is what currentItemChanged reports on, not a search for
// selected rows.
TTreeNode *TTreeView::Selected() const { return static_cast<TTreeNode *>(currentItem()); }

void TTreeView::SetSelected(TTreeNode *node)
{
    setCurrentItem(node);
    if (node)
        node->setSelected(true);
}

void TTreeView::SetImages(TCustomImageList *l)
{
    // One list may serve for both images and state images with a single notification, so it is
    // given up only when the other property does not hold it.
    if (m_images && m_images != m_stateImages)
        m_images->RemoveFreeNotification(this);
    m_images = l;
    if (l) {
        l->FreeNotification(this);
        setIconSize(QSize(l->Width(), l->Height()));
    }
    RefreshImages();
}

void TTreeView::SetStateImages(TCustomImageList *l)
{
    if (m_stateImages && m_stateImages != m_images)
        m_stateImages->RemoveFreeNotification(this);
    m_stateImages = l;
    if (l)
        l->FreeNotification(this);
}

void TTreeView::RefreshImages()
{
    for (TTreeNode *n = GetFirstNode(); n; n = n->GetNext())
        n->SetImageIndex(n->ImageIndex());
}

void TTreeView::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        if (component == static_cast<TComponent *>(m_images))
            m_images = nullptr;
        if (component == static_cast<TComponent *>(m_stateImages))
            m_stateImages = nullptr;
    }
    TControlT<QTreeWidget>::Notification(component, operation);
}

void TTreeView::SetHotTrack(bool v)
{
    m_hotTrack = v;
    setMouseTracking(v);
}

void TTreeView::SetReadOnly(bool v)
{
    m_readOnly = v;
    // The flag sits on each node, so the existing ones have to be changed one by one.
    for (TTreeNode *n = GetFirstNode(); n; n = n->GetNext())
        n->setFlags(v ? n->flags() & ~Qt::ItemIsEditable : n->flags() | Qt::ItemIsEditable);
    setEditTriggers(v ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TTreeView::SetShowButtons(bool v)
{
    m_showButtons = v;
    setItemsExpandable(true);
}

void TTreeView::mouseMoveEvent(QMouseEvent *e)
{
    // Qt would move the current node along with the mouse; the drag of the node is the control's own
    if (DragMode() == dmAutomatic && (e->buttons() & Qt::LeftButton)) {
        SafeCall([&] { WidgetMouse(e); });
        return;
    }
    TControlT<QTreeWidget>::mouseMoveEvent(e);
}

void TTreeView::ScrollLines(int delta)
{
    QScrollBar *sb = verticalScrollBar();
    // A positive delta scrolls down. The scroll bar keeps the value within its range, so a large
    // delta stops at the end.
    sb->setValue(sb->value() + delta * sb->singleStep());
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent *owner) : TControlT<QWidget>(owner)
{
    SetCaptionFromName(false);
    InitColor(clBtnFace, true);
}

TTabSheet::~TTabSheet()
{
    // Leaves the page list before the page is gone. If the page control went first, its destructor
    // has already cleared this pointer.
    if (m_pageControl)
        m_pageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl *pc) { SetParent(pc); }

void TTabSheet::SetParent(TWinControl *parent)
{
    auto *pc = dynamic_cast<TPageControl *>(parent);
    // Leaves the old control first; RemovePage also clears m_pageControl. InsertPage comes after
    // the base call because adding the tab puts the page into the tab widget's own stack, and a
    // later reparenting would pull it out again. A parent that is no page control just takes the
    // page out of its tabs.
    if (m_pageControl && m_pageControl != pc)
        m_pageControl->RemovePage(this);
    TControlT<QWidget>::SetParent(parent);
    if (pc && m_pageControl != pc)
        pc->InsertPage(this);
}

void TTabSheet::ApplyGeometry()
{
    // Inside a page control the page host decides the geometry.
    if (!m_pageControl)
        TControlT<QWidget>::ApplyGeometry();
}

void TTabSheet::SetImageIndex(int i)
{
    m_imageIndex = i;
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

int TTabSheet::PageIndex() const { return m_pageControl ? int(m_pageControl->m_pages.indexOf(const_cast<TTabSheet *>(this))) : -1; }

void TTabSheet::SetPageIndex(int i)
{
    if (!m_pageControl)
        return;
    QList<TTabSheet *> &pages = m_pageControl->m_pages;
    const int cur = int(pages.indexOf(this));
    // An index outside the range means the nearest end: with three pages, 7 becomes 2. The move is
    // made in the control's own list, and SyncTabs carries it over to the tabs.
    i = std::clamp(i, 0, int(pages.size()) - 1);
    if (cur < 0 || cur == i)
        return;
    pages.move(cur, i);
    m_pageControl->SyncTabs();
}

void TTabSheet::SetTabVisible(bool v)
{
    m_tabVisible = v;
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

int TTabSheet::TabIndex() const { return m_pageControl ? m_pageControl->indexOf(const_cast<TTabSheet *>(this)) : -1; }

void TTabSheet::CaptionChanged()
{
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

void TTabSheet::DoShow()
{
    if (OnShow)
        OnShow(Widget());
}

void TTabSheet::DoHide()
{
    if (OnHide)
        OnHide(Widget());
}

// ---- TPageControl ----

TPageControl::TPageControl(TComponent *owner) : TControlT<QTabWidget>(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
    QObject::connect(this, &QTabWidget::currentChanged, this, [this] {
        // Rebuilding the tabs switches pages in passing. These changes are swallowed, and the code
        // that set the flag calls CurrentChanged itself afterwards if needed.
        if (!m_syncing)
            SafeCall([this] { CurrentChanged(); });
    });
    QObject::connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        // The signal comes before the tab bar switches, so currentIndex() is still the page being
        // left. A page switched by code does not come through here.
        if (!OnChanging || index == currentIndex())
            return;
        bool allow = true;
        SafeCall([&] { OnChanging(Widget(), allow); });
        if (!allow) {
            // Keep the current page: restore it once the bar has switched.
            const int cur = currentIndex();
            QMetaObject::invokeMethod(this, [this, cur] { setCurrentIndex(cur); }, Qt::QueuedConnection);
        }
    });
}

TPageControl::~TPageControl()
{
    // The pages are child widgets and are destroyed after this body. Without the link they do not
    // call back into a control that is already partly gone.
    for (TTabSheet *p : m_pages)
        p->m_pageControl = nullptr;
    m_pages.clear();
}

void TPageControl::InsertPage(TTabSheet *page)
{
    page->m_pageControl = this;
    m_pages.append(page);
    SyncTabs();
}

void TPageControl::RemovePage(TTabSheet *page)
{
    // List and link are cleared before the tab goes, so that CurrentChanged no longer finds the
    // page in m_pages and sends it no DoHide. removeTab only takes the page out; it does not
    // delete the widget.
    m_pages.removeAll(page);
    page->m_pageControl = nullptr;
    const int i = indexOf(page);
    if (i >= 0) {
        m_syncing = true;
        removeTab(i);
        m_syncing = false;
    }
    // Pages going away with their form tell nobody.
    if (!IsDestroying() && !page->IsDestroying())
        CurrentChanged();
}

void TPageControl::SyncTabs()
{
    // The tabs are thrown away and built again from m_pages, so any change of order, caption,
    // image or state can use this one method. The current page is remembered, because emptying the
    // tab widget loses it.
    QWidget *current = currentWidget();
    m_syncing = true;
    while (count() > 0)
        removeTab(0);
    for (TTabSheet *p : m_pages) {
        const int i = addTab(p, p->Caption());
        if (m_images && m_images->HasImage(p->ImageIndex()))
            setTabIcon(i, m_images->GetIcon(p->ImageIndex()));
        setTabToolTip(i, GetShortHint(p->Hint()));
        setTabVisible(i, p->TabVisible());
        setTabEnabled(i, p->Enabled());
    }
    if (current && indexOf(current) >= 0)
        setCurrentWidget(current);
    m_syncing = false;
    // Compared with the last page reported, so a rebuild that ends on the same page tells nobody.
    // When the first page is added, m_shownPage is still empty and the page gets its DoShow.
    if (currentWidget() != m_shownPage)
        CurrentChanged();
}

void TPageControl::CurrentChanged()
{
    QWidget *now = currentWidget();
    if (now == m_shownPage)
        return;
    QPointer<QWidget> before = m_shownPage;
    // Recorded before the handlers run: a handler that leads back here finds nothing changed and
    // does not report twice. The old page is held by a guarded pointer, as it may be gone already.
    m_shownPage = now;
    if (before)
        if (auto *p = dynamic_cast<TTabSheet *>(TControl::FromWidget(before)); p && m_pages.contains(p))
            p->DoHide();
    if (auto *p = dynamic_cast<TTabSheet *>(TControl::FromWidget(now)))
        p->DoShow();
    if (OnChange)
        OnChange(Widget());
}

TTabSheet *TPageControl::ActivePage() const { return dynamic_cast<TTabSheet *>(TControl::FromWidget(currentWidget())); }

void TPageControl::SetActivePage(TTabSheet *page)
{
    // A null page or a page of another control is ignored. SelectNextPage depends on this when no
    // tab is visible.
    if (page && page->m_pageControl == this)
        setCurrentWidget(page);
}

int TPageControl::ActivePageIndex() const
{
    TTabSheet *p = ActivePage();
    return p ? p->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int i)
{
    if (i >= 0 && i < m_pages.size())
        SetActivePage(m_pages[i]);
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *current, bool forward) const
{
    const int n = int(m_pages.size());
    if (!n)
        return nullptr;
    int start = current ? int(m_pages.indexOf(current)) : -1;
    // Without a valid start the search is placed so that its first step lands on an end: n - 1
    // going forward leads to page 0, and 0 going back leads to the last page.
    if (start < 0)
        start = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The extra + n is for going back, since % keeps the sign in C++. With three pages, one
        // step back from 0 is -1 % 3 = -1, then + 3 gives 2. The last step, n, returns to the
        // start, so a single visible page finds itself.
        const int i = ((start + (forward ? step : -step)) % n + n) % n;
        if (m_pages[i]->TabVisible())
            return m_pages[i];
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool forward) { SetActivePage(FindNextPage(ActivePage(), forward)); }

void TPageControl::SetImages(TCustomImageList *l)
{
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = l;
    if (l)
        l->FreeNotification(this);
    SyncTabs();
}

void TPageControl::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TControlT<QTabWidget>::Notification(component, operation);
}

QRect TPageControl::AlignRect() const
{
    QWidget *page = currentWidget();
    // Children are aligned in the area of the page shown; without a page the control's own client
    // area stands in.
    return page ? QRect(QPoint(0, 0), page->size()) : ClientRect();
}

// ---- TStatusBar ----

void TStatusPanel::Changed()
{
    // A panel outside a collection has nothing to repaint. Otherwise the way to the bar leads
    // through the collection's owner.
    if (Collection())
        if (auto *bar = qobject_cast<TStatusPanels *>(Collection()))
            if (QWidget *w = qobject_cast<QWidget *>(bar->GetOwner()))
                w->update();
}

void TStatusPanel::SetAlignment(TAlignment v)
{
    m_alignment = v;
    Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v)
{
    m_bevel = v;
    Changed();
}

void TStatusPanel::SetText(const QString &t)
{
    // Setting the same text again costs no repaint.
    if (m_text == t)
        return;
    m_text = t;
    Changed();
}

void TStatusPanel::SetWidth(int w)
{
    m_width = w;
    Changed();
}

TStatusPanels::TStatusPanels(TStatusBar *bar)
    : TCollection(TCollectionItemClass::Of<TStatusPanel>(), bar), m_bar(bar)
{
}

void TStatusPanels::Update(TCollectionItem *)
{
    if (m_bar)
        m_bar->Invalidate();
}

TStatusBar::TStatusBar(TComponent *owner) : TControlT<QWidget>(owner), m_panels(new TStatusPanels(this))
{
    SetOwnPaint(true);
    InitColor(clBtnFace, false);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool v)
{
    m_simplePanel = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const QString &t)
{
    m_simpleText = t;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool v)
{
    m_sizeGrip = v;
    Invalidate();
}

void TStatusBar::SetImages(TCustomImageList *l)
{
    const auto refresh = [this] {
        Invalidate();
        if (OnImagesChanged)
            OnImagesChanged(Widget());
    };
    TCustomImageList::Link(m_images, l, this, this, refresh);
    refresh();
}

void TStatusBar::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TControlT<QWidget>::Notification(component, operation);
}

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    const int n = m_panels->Count();
    for (int i = 0; i < n; ++i) {
        // The last panel takes what is left, whatever its own width. In a bar 200 wide with panels
        // of 50, 60 and 30, the last starts at 110 and gets 90. If the others already fill the bar
        // it gets 0, not a negative width.
        const int w = (i == n - 1) ? std::max(Width() - x, 0) : m_panels->Items(i)->Width();
        if (i == index)
            return QRect(x, 0, w, Height());
        x += w;
    }
    return QRect();
}

void TStatusBar::Paint()
{
    QPainter &p = *Canvas()->Painter();
    p.fillRect(ClientRect(), ColorToQColor(Color()));
    p.setFont(Font()->ToQFont());
    const QPalette pal = QApplication::palette();
    auto drawText = [&](const QRect &r, const QString &t, TAlignment a) {
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine |
                          (a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
        p.setPen(ColorToQColor(Font()->Color()));
        p.drawText(r.adjusted(3, 0, -3, 0), flags, t);
    };
    // The simple text replaces the panels altogether: none of them is drawn while it is on.
    if (m_simplePanel) {
        drawText(ClientRect(), m_simpleText, taLeftJustify);
        return;
    }
    for (int i = 0; i < m_panels->Count(); ++i) {
        TStatusPanel *sp = m_panels->Items(i);
        // Leaves 2 pixels free at the top and between neighbours: a panel of 50 by 19 is drawn as
        // 48 by 17.
        const QRect r = PanelRect(i).adjusted(0, 2, -2, 0);
        if (sp->Bevel() != pbNone) {
            // The light seems to come from the top left, so a lowered panel has dark edges there
            // and light ones opposite; a raised one has them swapped.
            p.setPen(pal.color(sp->Bevel() == pbLowered ? QPalette::Dark : QPalette::Light));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(pal.color(sp->Bevel() == pbLowered ? QPalette::Light : QPalette::Dark));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        drawText(r, sp->Text(), sp->Alignment());
    }
}

// ---- TToolButton ----

TToolButton::TToolButton(TComponent *owner) : TControlT<QToolButton, TControl>(owner)
{
    SetBounds(0, 0, 23, 22);
    setAutoRaise(true);
    QObject::connect(this, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

TToolButton::~TToolButton() = default;

TToolBar *TToolButton::ToolBar() const { return dynamic_cast<TToolBar *>(Parent()); }

void TToolButton::SetDown(bool v)
{
    m_down = v;
    // Qt ignores setChecked(true) on a button that is not checkable, so a button of another style
    // is made checkable for as long as it is down. The signals are blocked below so that setting
    // the state by code does not look like the user's toggle.
    setCheckable(m_style == tbsCheck || v);
    QSignalBlocker b(this);
    setChecked(v);
}

void TToolButton::SetDropdownMenu(TPopupMenu *m)
{
    // The same menu may also be the control's popup menu, which needs the notification too; it is
    // then left in place.
    if (m_dropdownMenu && m_dropdownMenu != PopupMenu())
        m_dropdownMenu->RemoveFreeNotification(this);
    m_dropdownMenu = m;
    if (m)
        m->FreeNotification(this);
    // With the drop-down style an arrow beside the button opens the menu. In the other styles Qt
    // opens it when the button is held down.
    setPopupMode(m && m_style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    // Qt's button shows a menu of its own; it takes the popup menu's items as they are when it opens
    // (the popup menu's OnPopup fills them then)
    if (!m) {
        setMenu(nullptr);
        return;
    }
    if (!m_shownMenu) {
        m_shownMenu = new QMenu(this);
        QObject::connect(m_shownMenu, &QMenu::aboutToShow, this, [this] {
            // Emptied and filled at each opening. The actions belong to the popup menu, so clear()
            // only takes them out of this one. m_dropdownMenu is read at that moment, so another
            // menu set later needs no new connection.
            m_shownMenu->clear();
            if (m_dropdownMenu)
                SafeCall([this] { m_shownMenu->addActions(m_dropdownMenu->Prepare()->actions()); });
        });
    }
    setMenu(m_shownMenu);
}

void TToolButton::SetImageIndex(int i)
{
    m_imageIndex = i;
    RefreshLook();
}

void TToolButton::SetStyle(TToolButtonStyle s)
{
    m_style = s;
    setCheckable(s == tbsCheck);
    if (s == tbsSeparator || s == tbsDivider) {
        setEnabled(false);
        SetWidth(s == tbsSeparator ? 6 : 2);
    }
    // The popup mode depends on the style, so the menu is set again to itself.
    SetDropdownMenu(m_dropdownMenu);
    RefreshLook();
    if (TToolBar *bar = ToolBar())
        bar->Arrange();
}

void TToolButton::RefreshLook()
{
    if (m_style == tbsSeparator || m_style == tbsDivider) {
        setIcon(QIcon());
        setText(QString());
        return;
    }
    TToolBar *bar = ToolBar();
    TCustomImageList *images = bar ? bar->Images() : nullptr;
    setIcon(images && images->HasImage(m_imageIndex) ? images->GetIcon(m_imageIndex) : QIcon());
    if (images)
        setIconSize(QSize(images->Width(), images->Height()));
    // Must follow setIcon above: a button without a picture shows its caption even if the bar
    // hides captions, or it would be blank.
    const bool captions = !bar || bar->ShowCaptions() || icon().isNull();
    const QSize before = sizeHint();
    setText(captions ? Caption() : QString());
    setToolButtonStyle(!captions      ? Qt::ToolButtonIconOnly
                       : icon().isNull() ? Qt::ToolButtonTextOnly
                       : bar && bar->List() ? Qt::ToolButtonTextBesideIcon
                                            : Qt::ToolButtonTextUnderIcon);
    // a new text or picture may need another width in a column; a row keeps its places (a task's tool bar
    // stores where its filters stand)
    if (bar && bar->Vertical() && sizeHint() != before)
        bar->Arrange();
}

void TToolButton::Click()
{
    if (m_style == tbsSeparator || m_style == tbsDivider)
        return;
    if (m_style == tbsCheck) {
        // Qt has toggled the button before it emits clicked, so this is already the new state. It
        // is stored before TControl::Click runs the handler.
        m_down = isChecked();
        // Pressing one grouped button releases the other grouped ones on the same bar. SetDown
        // blocks their signals, so they get no click of their own.
        if (m_grouped && m_down)
            if (TToolBar *bar = ToolBar())
                for (TControl *c : bar->RowOrder())
                    if (auto *b = dynamic_cast<TToolButton *>(c); b && b != this && b->m_grouped)
                        b->SetDown(false);
    }
    TControl::Click();
}

void TToolButton::ActionChanged()
{
    TControl::ActionChanged();
    if (auto *a = dynamic_cast<TCustomAction *>(Action())) {
        m_imageIndex = a->ImageIndex();
        if (a->Checked() != m_down)
            SetDown(a->Checked());
        RefreshLook();
    }
}

void TToolButton::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_dropdownMenu)) {
        m_dropdownMenu = nullptr;
        // The button's own menu would open empty without its source, so it is detached as well.
        setMenu(nullptr);
    }
    TControlT<QToolButton, TControl>::Notification(component, operation);
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent *owner) : TControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const
{
    // m_order holds other controls too, such as an edit field between buttons; they are not
    // counted.
    int n = 0;
    for (TControl *c : m_order)
        n += dynamic_cast<TToolButton *>(c) != nullptr;
    return n;
}

TToolButton *TToolBar::Buttons(int index) const
{
    int n = 0;
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c)) {
            // The index counts buttons only: in the order button, edit field, button, index 1 is
            // the third control. A negative index never matches and ends in the exception.
            if (n == index)
                return b;
            ++n;
        }
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TToolBar::ControlsChanged()
{
    // Drop the ones that left; place new ones by their Left among the others.
    for (int i = int(m_order.size()) - 1; i >= 0; --i)
        if (!ControlList().contains(m_order[i]))
            m_order.removeAt(i);
    for (TControl *c : ControlList()) {
        if (m_order.contains(c))
            continue;
        int pos = int(m_order.size());
        for (int i = 0; i < m_order.size(); ++i)
            if (c->Left() <= m_order[i]->Left()) {
                pos = i;
                break;
            }
        m_order.insert(pos, c);
        // Now that the button is on the bar, the bar's images and caption setting apply to it.
        if (auto *b = dynamic_cast<TToolButton *>(c))
            b->RefreshLook();
    }
    if (!IsDestroying())
        Arrange();
}

void TToolBar::ChildBoundsChanged(TControl *child)
{
    // Arrange moves the children itself; those moves must not change the order or start another
    // pass.
    if (m_arranging)
        return;
    // A child moved by code takes its place by the new Left.
    const int cur = int(m_order.indexOf(child));
    if (cur >= 0) {
        m_order.removeAt(cur);
        int pos = int(m_order.size());
        for (int i = 0; i < m_order.size(); ++i)
            if (child->Left() <= m_order[i]->Left() && (i >= cur || child->Left() < m_order[i]->Left())) {
                pos = i;
                break;
            }
        m_order.insert(pos, child);
    }
    Arrange();
}

QRect TToolBar::AlignRect() const
{
    // 2 pixels for each edge border, which is the height of the pair of lines Paint draws at the
    // top and bottom. AdjustSize adds the same amounts back.
    QRect r = ClientRect();
    if (m_edgeBorders & ebTop)
        r.setTop(r.top() + 2);
    if (m_edgeBorders & ebBottom)
        r.setBottom(r.bottom() - 2);
    if (m_edgeBorders & ebLeft)
        r.setLeft(r.left() + 2);
    if (m_edgeBorders & ebRight)
        r.setRight(r.right() - 2);
    return r;
}

QSize TToolBar::ButtonExtent(TToolButton *b) const
{
    if (b->Style() == tbsSeparator)
        return {6, m_buttonHeight};
    if (b->Style() == tbsDivider)
        return {2, m_buttonHeight};
    // what the button shows (its picture, its text, or both) is never cut
    const QSize hint = b->sizeHint();
    // In a row, a button with text grows to its hint, while one with a picture alone keeps the
    // size set for the bar: with a button width of 23 and a hint of 61, it is 61 with text and 23
    // without. In a column the hint always counts.
    const bool text = b->toolButtonStyle() != Qt::ToolButtonIconOnly && !b->text().isEmpty();
    if (m_vertical)
        return {std::max(m_buttonWidth, hint.width()), std::max(m_buttonHeight, hint.height())};
    return {text ? std::max(m_buttonWidth, hint.width()) : m_buttonWidth,
            text ? std::max(m_buttonHeight, hint.height()) : m_buttonHeight};
}

bool TToolBar::event(QEvent *e)
{
    const bool done = TControlT<QWidget>::event(e);
    // In a column one button's new size hint can change the width of the others, so the layout
    // request that Qt sends for it starts a new pass.
    if (m_vertical && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show))
        Arrange();
    return done;
}

int TToolBar::ColumnWidth() const
{
    int w = m_buttonWidth;
    for (TControl *c : m_order)
        if (c->Visible()) {
            auto *b = dynamic_cast<TToolButton *>(c);
            if (!b)
                w = std::max(w, c->Width());
            else if (b->Style() != tbsSeparator && b->Style() != tbsDivider)
                w = std::max(w, ButtonExtent(b).width());
        }
    return w;
}

void TToolBar::Arrange()
{
    if (m_arranging || IsDestroying())
        return;
    // Placing a child can come back through ChildBoundsChanged, which does nothing while this is
    // set.
    m_arranging = true;
    const QRect area = AlignRect();
    // The buttons stand side by side without gaps. With no indent or borders and buttons of 23, a
    // button, a separator and a button are placed at 0, 23 and 29. Hidden controls take no room.
    int x = area.left() + m_indent;
    int column = area.top() + m_indent;
    // a bar standing at a side gives its buttons one width, the widest one's
    const int columnWidth = m_vertical ? ColumnWidth() : 0;
    for (TControl *c : m_order) {
        if (!c->Visible())
            continue;
        auto *b = dynamic_cast<TToolButton *>(c);
        int w = c->Width(), h = c->Height();
        int y = area.top();
        if (b) {
            const QSize extent = ButtonExtent(b);
            w = extent.width();
            h = extent.height();
        } else {
            // Other controls are centred in the button row.
            y = area.top() + std::max(0, (m_buttonHeight - h) / 2);
        }
        if (m_vertical) {
            if (b && (b->Style() == tbsSeparator || b->Style() == tbsDivider))
                std::swap(w, h);
            if (b)
                w = columnWidth;
            c->SetBoundsFromParent(QRect(area.left(), column, w, h));
            column += h;
            continue;
        }
        c->SetBoundsFromParent(QRect(x, y, w, h));
        x += w;
    }
    // Cleared before AdjustSize(), which returns at once while it is set.
    m_arranging = false;
    if (AutoSize())
        AdjustSize();
}

void TToolBar::AdjustSize()
{
    if (m_arranging)
        return;
    int h = m_buttonHeight;
    // The tallest visible control decides the height of a row, but never less than the button
    // height. With buttons of 22 and borders at top and bottom the bar is 26 high.
    for (TControl *c : m_order)
        if (c->Visible())
            h = std::max(h, c->Height());
    if (m_vertical) {
        SetWidth(ColumnWidth() + ((m_edgeBorders & ebLeft) ? 2 : 0) + ((m_edgeBorders & ebRight) ? 2 : 0));
        return;
    }
    const int edges = ((m_edgeBorders & ebTop) ? 2 : 0) + ((m_edgeBorders & ebBottom) ? 2 : 0);
    // A bar aligned in another way leaves its height alone, since the alignment in the parent
    // decides that side.
    if (Align() == alTop || Align() == alBottom || Align() == alNone)
        SetHeight(h + edges);
}

void TToolBar::SetVertical(bool v)
{
    m_vertical = v;
    Arrange();
}

void TToolBar::SetButtonHeight(int v)
{
    m_buttonHeight = v;
    Arrange();
}

void TToolBar::SetButtonWidth(int v)
{
    m_buttonWidth = v;
    Arrange();
}

void TToolBar::SetEdgeBorders(TEdgeBorders v)
{
    m_edgeBorders = v;
    Arrange();
    Invalidate();
}

void TToolBar::SetFlat(bool v)
{
    m_flat = v;
    Invalidate();
}

void TToolBar::SetImages(TCustomImageList *l)
{
    const auto refresh = [this] {
        for (TControl *c : m_order)
            if (auto *b = dynamic_cast<TToolButton *>(c))
                b->RefreshLook();
    };
    TCustomImageList::Link(m_images, l, this, this, refresh);
    refresh();
    // The refresh gives the buttons new pictures, and a row does not arrange itself for that, so
    // it is done here once for the whole bar.
    Arrange();
}

void TToolBar::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TControlT<QWidget>::Notification(component, operation);
}

void TToolBar::SetIndent(int v)
{
    m_indent = v;
    Arrange();
}

void TToolBar::SetList(bool v)
{
    m_list = v;
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c))
            b->RefreshLook();
}

void TToolBar::SetShowCaptions(bool v)
{
    m_showCaptions = v;
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c))
            b->RefreshLook();
    // Buttons with text are wider than those with a picture alone, so the places have to be worked
    // out again.
    Arrange();
}

void TToolBar::Paint()
{
    QPainter &p = *Canvas()->Painter();
    const QPalette pal = QApplication::palette();
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    if (m_edgeBorders & ebTop) {
        // A dark line with a light one right below it looks like a groove; the bottom edge is
        // drawn the same way.
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
    }
    if (m_edgeBorders & ebBottom) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    // Separators and dividers.
    p.setPen(pal.color(QPalette::Dark));
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c); b && b->Visible() && b->Style() == tbsDivider)
            p.drawLine(b->Left(), b->Top() + 2, b->Left(), b->Top() + b->Height() - 3);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent *owner) : TControlT<QProgressBar>(owner)
{
    SetBounds(0, 0, 150, 16);
    setRange(0, 100);
    // A new QProgressBar stands below its minimum, as if not started; this puts it at the
    // beginning of the range.
    setValue(0);
    setTextVisible(false);
}

} // namespace kv
