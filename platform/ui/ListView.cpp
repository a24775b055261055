/*
 * Shows a list with columns, groups and icon styles on top of a tree widget. List items are
 * top-level nodes, or children of group header nodes when group view is on, and an item's index is
 * its place in a walk over both levels. For the icon styles a second view lies over the tree,
 * sharing its model and selection and passing its mouse, key and focus events to the list view.
 * Changes of style, groups or images lead to UpdateIconView, which decides which of the two views
 * is seen, so the state it reads has to be set before it is called.
 */
#include "platform/ui/ComCtrls.h"
#include "platform/core/Exceptions.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>

namespace kv {

// ---- TListItem ----

QStringList TListItem::SubItems() const
{
    // Column 0 holds the caption, so sub item 0 lives in column 1, sub item 1 in column 2, and so
    // on.
    QStringList out;
    for (int i = 1; i < columnCount(); ++i)
        out << text(i);
    return out;
}

void TListItem::SetSubItems(const QStringList &items)
{
    // The old texts are blanked first, or a shorter list would leave some behind: with 4 columns
    // and one new text, column 1 gets the text and columns 2 and 3 end up empty.
    for (int i = 1; i < columnCount(); ++i)
        setText(i, QString());
    for (int i = 0; i < items.size(); ++i)
        setText(i + 1, items[i]);
}

// The new text goes behind the last column the item has data for, blanked ones included. The lower
// bound of 1 keeps column 0 for the caption on an item that has no data yet.
void TListItem::AddSubItem(const QString &s) { setText(std::max(columnCount(), 1), s); }

void TListItem::SetImageIndex(int i)
{
    // The index is kept even when no picture can be shown for it now; RefreshImages applies it
    // again once the list view has other images or another style. Without a matching picture the
    // icon is emptied.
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
    // The id alone moves nothing: an item already in a list view is filed under its header by
    // running SetGroupView with the unchanged setting, which takes out and puts back the whole
    // list.
    m_groupId = id;
    if (TListView *lv = ListView())
        lv->SetGroupView(lv->GroupView()); // re-files the items
}

// ---- TListView ----

// The rows of small pictures: every item as large as the largest one, so that the items stand in a regular
// grid whatever the length of their captions (captions of unequal length would shift each row differently).
class TUniformCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // While this is invalid, as a default QSize is, each item gets its natural size; FitCells
    // relies on that to measure.
    QSize Cell;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return Cell.isValid() ? Cell : QStyledItemDelegate::sizeHint(option, index);
    }
};

// The icon styles: items left to right, wrapping to the width. Shows the list view's own model and
// selection; its input goes to the list view as if the rows had received it.
class TListIconView : public QListView {
public:
    // Sets up a second view on the owner's data. setModel gives a view a fresh selection model, so
    // the shared one must be set after it; from then on a selection made in either view is the
    // selection of both.
    explicit TListIconView(TListView *owner) : QListView(owner), m_owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(owner->selectionMode());
        setModel(owner->model());
        setSelectionModel(owner->selectionModel());
        setItemDelegate(m_cells = new TUniformCellDelegate(this));
        viewport()->setAttribute(Qt::WA_Hover);
        const auto item = [owner](const QModelIndex &i) { return owner->ItemOf(i); };
        // The owner's own signals are emitted, so whatever listens to the tree works the same in
        // the icon styles. The column is always 0, the only one shown here, and an index without a
        // list item is dropped.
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
        // captions change: the cells follow their words
        QAbstractItemModel *m = model();
        // All three go through the delayed fit, as filling a list raises one signal or more per
        // item.
        connect(m, &QAbstractItemModel::rowsInserted, this, &TListIconView::FitCellsLater);
        connect(m, &QAbstractItemModel::dataChanged, this, &TListIconView::FitCellsLater);
        connect(m, &QAbstractItemModel::modelReset, this, &TListIconView::FitCellsLater);
    }

    // The cell of the large pictures, or an empty size for rows of small ones. A caption wraps between its
    // words under its picture: a cell is as wide as the widest word of the captions needs (the usual width
    // in a wide font would cut a common name to "…"), from the size given up to twice its width. A small
    // picture's cell is as large as the largest item with its whole caption.
    void SetCells(QSize base)
    {
        // An invalid size is the sign for rows of small pictures; FitCells chooses its branch by
        // it.
        m_baseCell = base;
        FitCells();
    }

private:
    void FitCellsLater()
    {
        // Joins a burst of changes into one fit: 500 items inserted in a row start one timer, and
        // the cells are measured once when the event loop runs again. The timer is bound to this
        // view and does not fire after its end.
        if (m_fitPending)
            return;
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] { FitCells(); });
    }
    void FitCells()
    {
        // Cleared first, so that a change after this point can ask for another fit.
        m_fitPending = false;
        if (!m_baseCell.isValid()) {
            setGridSize(QSize());
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QSize before = m_cells->Cell;
            // The common size is taken away while measuring, or sizeHint would return the old cell
            // for every row and the cells could never shrink.
            m_cells->Cell = QSize();
            // Starts invalid and grows to the largest width and the largest height met, which may
            // come from different rows. With no rows it stays invalid and the delegate falls back
            // to natural sizes.
            QSize cell;
            for (int row = 0, rows = model()->rowCount(rootIndex()); row < rows; ++row)
                cell = cell.expandedTo(m_cells->sizeHint(option, model()->index(row, modelColumn(), rootIndex())));
            m_cells->Cell = cell;
            // A new layout is asked for only when the size really changed.
            if (cell != before)
                scheduleDelayedItemsLayout();
            return;
        }
        // Large pictures are spaced by the grid of the view, so the delegate's common size is
        // switched off.
        m_cells->Cell = QSize();
        const QFontMetricsF fm(font());
        // the delegate's text margins on both sides, and a pixel each: its text layout may round a word up
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2);
        // With a base width of 76 the limit is 152. If the margins come to 10, a word 90.2 pixels
        // wide needs 91 + 10 = 101, which becomes the cell width; one needing 170 is cut to 152.
        // The loop over the rows stops once the limit is reached, as further captions could not
        // change the result.
        const int most = 2 * m_baseCell.width();
        int width = m_baseCell.width();
        for (int row = 0, rows = model()->rowCount(rootIndex()); row < rows && width < most; ++row) {
            // The words are views into this string, so it has to be a named local that lives
            // through the inner loop.
            const QString caption = model()->index(row, modelColumn(), rootIndex()).data(Qt::DisplayRole).toString();
            for (const QStringView word : QStringView(caption).split(u' ', Qt::SkipEmptyParts))
                width = std::max(width, int(std::ceil(fm.horizontalAdvance(word.toString()))) + margins);
        }
        const QSize cell(std::min(width, most), m_baseCell.height());
        if (gridSize() != cell)
            setGridSize(cell);
    }

    // The cell size asked for by SetCells, before widening; kept so that later fits start from it
    // and not from an already widened cell.
    QSize m_baseCell;
    bool m_fitPending = false;
    TUniformCellDelegate *m_cells = nullptr;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // The view handles the press first, so the owner's handler already sees the new selection.
        // An event of another type that arrives here is not reported as a press; double clicks
        // have their own handler below.
        QListView::mousePressEvent(e);
        if (e->type() == QEvent::MouseButtonPress)
            SafeCall([&] { m_owner->WidgetMouse(e); });
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Releasing the button can emit clicked, and a handler of the owner may destroy the list
        // view and this view with it. The guard is a local, so it can be asked even when both are
        // gone.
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
        // Keys go the other way round from the mouse: the owner sees them first and can use them
        // up by returning true. Its handler may destroy this view, hence the guard before the base
        // class is called.
        bool done = false;
        QPointer<QWidget> guard(this);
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
        // While shown, this view is the list view's focus proxy, so the focus arrives here and the
        // owner has to be told.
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
        // The view's own handling follows only when the owner did not take the event.
        bool done = false;
        SafeCall([&] { done = m_owner->WidgetContextMenu(e); });
        if (!done)
            QListView::contextMenuEvent(e);
    }

private:
    // The list view that made this view and is its parent; it deletes this view in its destructor
    // and so outlives it.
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
    // The control starts in the icon style, so the icon view is already made here; the column and
    // the header settings come before it.
    SetViewStyle(vsIcon);
    // This signal comes for selections made by code as well as by the user, and from the icon view
    // too, because the selection is shared.
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (OnChange)
            SafeCall([this] { OnChange(Widget()); });
    });
    QObject::connect(this, &QTreeWidget::itemClicked, this, [this] { SafeCall([this] { Click(); }); });
}

TListView::~TListView()
{
    // a group taken out of the view (group view off) is no item of the tree: the tree would not free it
    for (QTreeWidgetItem *g : std::as_const(m_groups))
        if (!g->treeWidget())
            delete g;
    m_groups.clear();
    // the icon view shares the model and selection: it goes while they are whole
    setFocusProxy(nullptr);
    delete m_iconView;
    m_iconView = nullptr;
}

int TListView::AddColumn(const QString &caption, int width, TAlignment alignment)
{
    // The column list is the record and the header is rebuilt from it as a whole. The result is
    // the new column's index, 0 for the first.
    m_columns.append({caption, width, alignment});
    ApplyColumns();
    return int(m_columns.size()) - 1;
}

void TListView::SetColumnWidth(int index, int width)
{
    if (index < 0 || index >= m_columns.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Written in both places: ApplyColumns restores the widths from m_columns, while ColumnWidth
    // reads the live header, which the user can drag.
    m_columns[index].Width = width;
    setColumnWidth(index, width);
}

int TListView::ColumnWidth(int index) const
{
    if (index < 0 || index >= m_columns.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return columnWidth(index);
}

void TListView::WidenColumnsToContent(int bound)
{
    for (int i = 0; i < m_columns.size(); ++i) {
        // Columns grow and never shrink, and the bound limits only the growth. With a bound of
        // 120, a column 50 wide that needs 180 becomes 120, while one already 150 wide stays at
        // 150.
        const int need = std::max(sizeHintForColumn(i), header()->sectionSizeHint(i));
        if (columnWidth(i) < need)
            SetColumnWidth(i, std::max(columnWidth(i), std::min(need, bound)));
    }
}

void TListView::ClearColumns()
{
    m_columns.clear();
    ApplyColumns();
}

void TListView::ApplyColumns()
{
    // One column remains even when none is defined, because column 0 carries the captions.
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

QList<TListItem *> TListView::AllItems() const
{
    // This walk defines the index of an item. With a group of 2 items, then one of 3, then one
    // item outside the groups, the indexes are 0-1, 2-4 and 5; the headers are not list items and
    // do not count. The list is built anew at each call, so a loop over many items should fetch it
    // once rather than call Items(i) each time.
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
    // The item is filled before it enters the tree, so that it arrives complete with its caption
    // and check box. The tree owns it afterwards; the pointer returned is for use only. Without
    // groups an index out of range is moved to the nearest end, so -3 inserts at the top.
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

// An item removes itself from its tree when deleted. Items throws on a bad index before anything
// is deleted.
void TListView::DeleteItem(int index) { delete Items(index); }

void TListView::ClearItems()
{
    // The pointers are collected first because each deletion changes the tree. Items go one by one
    // rather than by clearing the tree, since that would delete the group headers m_groups points
    // to.
    const QList<TListItem *> all = AllItems();
    for (TListItem *i : all)
        delete i;
}

int TListView::IndexOf(const TListItem *item) const { return int(AllItems().indexOf(const_cast<TListItem *>(item))); }

TListItem *TListView::Selected() const
{
    // With several items selected this is the first in index order, not the one chosen last.
    for (TListItem *i : AllItems())
        if (i->isSelected())
            return i;
    return nullptr;
}

void TListView::SetSelected(TListItem *item)
{
    // Signals are not blocked here, so OnChange runs, and may do so twice: for the clearing and
    // for the new selection. Null only clears.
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

// isHidden tells whether this view itself was hidden, not whether it is on the screen, so the
// answer also holds before the window is first shown.
bool TListView::IconLayout() const { return m_iconView && !m_iconView->isHidden(); }

TListItem *TListView::ItemAt(const QPoint &p) const
{
    // The point counts from the tree's viewport. A group header under it is no list item and gives
    // null.
    if (!IconLayout())
        return dynamic_cast<TListItem *>(itemAt(p));
    // both views take their events in the same place (no header in the icon styles), but map anyway
    const QPoint q = m_iconView->viewport()->mapFrom(this, viewport()->mapTo(this, p));
    return ItemOf(m_iconView->indexAt(q));
}

QRect TListView::ItemRect(TListItem *item) const
{
    // No rectangle for null or for an item that is not in this list.
    if (!item || item->treeWidget() != this)
        return {};
    // The views give rectangles relative to their viewports, but the result is relative to the
    // control. Without a frame and with a header 24 pixels high, a first row at y 0 is returned at
    // y 24.
    if (!IconLayout())
        return visualItemRect(item).translated(viewport()->mapTo(this, QPoint(0, 0)));
    const QRect r = m_iconView->visualRect(indexFromItem(item));
    return r.isValid() ? r.translated(m_iconView->viewport()->mapTo(this, QPoint(0, 0))) : QRect();
}

void TListView::UpdateIconView()
{
    // Existing groups in group view force the tree even in an icon style: the icon view shows one
    // flat level and would list the headers instead of their items.
    const bool icon = (m_viewStyle == vsIcon || m_viewStyle == vsSmallIcon) && !(m_groupView && !m_groups.isEmpty());
    if (!icon) {
        if (!m_iconView || m_iconView->isHidden())
            return;
        // The focus is noted before hiding, which takes it away, and the proxy is removed before
        // setFocus, which would otherwise pass the focus on to the hidden view.
        const bool hadFocus = m_iconView->hasFocus();
        setFocusProxy(nullptr);
        m_iconView->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (hadFocus)
            setFocus();
        return;
    }
    if (!m_iconView)
        m_iconView = new TListIconView(this);
    auto *v = m_iconView;
    const bool large = m_viewStyle == vsIcon;
    TCustomImageList *images = CurrentImages();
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
    const int line = fontMetrics().height();
    // The cell leaves room for two lines of caption. Pictures of 32 by 32 with a line height of 16
    // give max(48, 76) = 76 by 32 + 32 + 10 = 74; pictures of 64 by 64 give 80 by 106.
    static_cast<TListIconView *>(v)->SetCells(large ? QSize(std::max(iconSize.width() + 16, 76), iconSize.height() + 2 * line + 10)
                                                    : QSize());
    v->setSelectionMode(selectionMode());
    v->setMouseTracking(m_hotTrack);
    v->setFocusPolicy(focusPolicy());
    // The tree lies underneath and must show no scroll bars of its own; the icon view brings its
    // own.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setGeometry(contentsRect());
    // A newly made child counts as hidden too, so this covers the first use. The focus is asked
    // for before the proxy is set, because hasFocus then answers for the proxy; raise puts the
    // view above the tree's viewport.
    if (v->isHidden()) {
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
    // The icon view is in no layout, so it has to be fitted by hand whenever the inner area
    // changes.
    if (m_iconView)
        m_iconView->setGeometry(contentsRect());
}

void TListView::SetBorderStyle(TBorderStyle v)
{
    // Another frame changes the contents rectangle, and the icon view has to follow it.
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
    // Enabled but not selectable, so a header never becomes part of the selection.
    g->setFlags(Qt::ItemIsEnabled);
    QFont f = font();
    f.setBold(true);
    g->setFont(0, f);
    m_groups.insert(id, g);
    // Files the items again with the setting unchanged: those that already carry this id move
    // under the new header. With group view off, the header waits outside the tree.
    SetGroupView(m_groupView);
}

void TListView::ClearGroups()
{
    // This must come first: it moves the items out of the groups, and deleting a header would
    // delete the items still under it. Group view stays off afterwards.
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
    // Rebuilds the tree: items out, headers out, then everything back in the new arrangement.
    // Between these steps the items belong to no tree, so each must be put back below. They return
    // in the order read here, so after groups are switched off the items stay in the order the
    // groups showed them. The selection goes with the removed rows.
    QList<TListItem *> items = AllItems();
    for (TListItem *i : items) {
        if (QTreeWidgetItem *p = i->parent())
            p->removeChild(i);
        else
            takeTopLevelItem(indexOfTopLevelItem(i));
    }
    for (QTreeWidgetItem *g : m_groups) {
        const int gi = indexOfTopLevelItem(g);
        if (gi >= 0)
            takeTopLevelItem(gi);
    }
    if (v && !m_groups.isEmpty()) {
        for (QTreeWidgetItem *g : m_groups)
            addTopLevelItem(g);
        for (TListItem *i : items) {
            // An id without a header gives null; such items stay at the top level, behind all the
            // groups.
            if (QTreeWidgetItem *g = m_groups.value(i->GroupID()))
                g->addChild(i);
            else
                addTopLevelItem(i);
        }
        // Headers put back into the tree start collapsed, and without root decoration there is no
        // arrow to open them.
        expandAll();
        setRootIsDecorated(false);
    } else {
        for (TListItem *i : items)
            addTopLevelItem(i);
    }
    // Turning groups on or off can change which of the two views has to be shown.
    UpdateIconView();
}

void TListView::SetItemCount(int count)
{
    // Nothing is fetched on demand: the old items are deleted and OnData fills each new one at
    // once. A count of 0 or less leaves the list empty.
    ClearItems();
    for (int i = 0; i < count; ++i) {
        TListItem *item = AddItem();
        if (OnData)
            SafeCall([&] { OnData(Widget(), item); });
    }
}

void TListView::SetSmallImages(TCustomImageList *l)
{
    // The same list may serve as small and large images. The notification is then kept, or the
    // list's end would leave the other pointer dangling.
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
    // Large icons make do with the small pictures when no large list is set; the other styles
    // never fall back to the large ones.
    return m_viewStyle == vsIcon ? (m_largeImages ? m_largeImages : m_smallImages) : m_smallImages;
}

void TListView::RefreshImages()
{
    if (TCustomImageList *l = CurrentImages())
        setIconSize(QSize(l->Width(), l->Height()));
    // Setting the same index again makes each item fetch its icon from the list now in force.
    for (TListItem *i : AllItems())
        i->SetImageIndex(i->ImageIndex());
    if (m_iconView && !m_iconView->isHidden())
        UpdateIconView(); // icon size and grid follow the images
}

void TListView::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        // Two separate tests, as one list may be held in both places and both pointers must then
        // be cleared.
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
    // A box is drawn when the item holds a check state, so an empty value removes it. Turning
    // boxes on, even when they are on already, resets every item to unchecked.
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
    // The views share the selection but not the mode, which has to be set on each.
    if (m_iconView)
        m_iconView->setSelectionMode(selectionMode());
}

void TListView::SetRowSelect(bool v)
{
    m_rowSelect = v;
    // Whole rows are selected either way, as the selection here belongs to items and not to cells;
    // v changes only how far the focus frame reaches.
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
    // The style is stored first because CurrentImages and UpdateIconView read it. The icons are
    // renewed before the icon view is shown or hidden, so it appears with the pictures of the new
    // style.
    m_viewStyle = v;
    // Report shows the columns; the icon styles show the first column only.
    setHeaderHidden(v != vsReport || !m_showHeaders);
    for (int i = 1; i < columnCount(); ++i)
        setColumnHidden(i, v != vsReport);
    RefreshImages();
    UpdateIconView();
}

} // namespace kv
