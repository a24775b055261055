/*
 * Keeps the texts of a list box in the widget's own items: the strings object reads and writes
 * them there and holds no second copy. Code that changes items or the current row works under a
 * signal blocker on the widget, so listeners to the widget's own signals do not take it for an act
 * of the user. The check list adds a box to each item as it is inserted, and mutes its event with
 * a counter while code sets a check. Owner drawing goes through a delegate that lends the
 * control's canvas a painter for the length of one item.
 */
#include "platform/ui/StdCtrls.h"
#include "platform/ui/OwnerDrawDelegate.h"
#include "platform/core/Exceptions.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QSignalBlocker>

namespace kv {

// ---- list boxes ----

QString TListBoxStrings::Get(int index) const
{
    CheckIndex(index);
    return m_list->item(index)->text();
}

void TListBoxStrings::Put(int index, const QString &s)
{
    CheckIndex(index);
    m_list->item(index)->setText(s);
    Changed();
}

void TListBoxStrings::WidgetInsert(int index, const QString &s)
{
    // Blocks the widget's signals only; its model is another object and still tells the view to
    // show the new row.
    QSignalBlocker b(m_list);
    auto *item = new QListWidgetItem(s);
    m_list->insertItem(index, item);
    ItemCreated(item);
    // An item shows a box only once it holds a check state, so each one gets its state here, still
    // under the blocker: OnClickCheck does not run for an insertion.
    if (auto *clb = dynamic_cast<TCheckListBox *>(TControl::FromWidget(m_list))) {
        Q_UNUSED(clb);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TListBoxStrings::WidgetDelete(int index)
{
    QSignalBlocker b(m_list);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(index);
}

void TListBoxStrings::WidgetClear()
{
    QSignalBlocker b(m_list);
    m_list->clear();
}

TCustomListBox::TCustomListBox(TComponent *owner) : TControlT<QListWidget>(owner), m_items(new TListBoxStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click selects; the class library's list box runs OnClick on every selection by the user.
    QObject::connect(this, &QListWidget::itemClicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TCustomListBox::SetItems(TStrings *s)
{
    // The list given is only a source for Assign and never takes the place of m_items; null and
    // the box's own list are ignored.
    if (s && s != m_items)
        m_items->Assign(s);
}

void TCustomListBox::SetItemIndex(int v)
{
    // An index out of range, such as -1, means no selection. clearSelection is needed too, as with
    // multiple selection further rows may be selected besides the current one.
    QSignalBlocker b(this);
    if (v < 0 || v >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(v);
}

void TCustomListBox::SetMultiSelect(bool v)
{
    setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(int index) const
{
    const QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return i->isSelected();
}

void TCustomListBox::SetSelected(int index, bool v)
{
    QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    QSignalBlocker b(this);
    i->setSelected(v);
}

// -1 says that the box has single selection; 0 says multiple selection with nothing selected.
int TCustomListBox::SelCount() const { return MultiSelect() ? int(selectedItems().size()) : -1; }

void TCustomListBox::SetSorted(bool v)
{
    // While sorting is on, the widget places a new item by its text, whatever index was asked for.
    // Turning it off leaves the rows as they stand.
    m_sorted = v;
    setSortingEnabled(v);
    if (v)
        sortItems();
}

void TCustomListBox::SetItemHeight(int v)
{
    m_itemHeight = std::max(v, 1);
    if (m_style != lbStandard)
        doItemsLayout();
}

void TCustomListBox::SetStyle(TListBoxStyle v)
{
    m_style = v;
    if (v == lbOwnerDrawFixed || v == lbOwnerDrawVariable || v == lbVirtualOwnerDraw)
        setItemDelegate(new OwnerDrawDelegate(
            this,
            [this](QPainter *p, int i, const QRect &r, TOwnerDrawState st) {
                // The painter must be in place before the canvas is used and is valid for this one
                // call only, so it is taken away again at the end. Font and brush are set anew for
                // each item, so a handler's changes do not carry over to the next row.
                Canvas()->SetPainter(p);
                Canvas()->Font()->Assign(Font());
                Canvas()->Brush()->SetColor((st & odSelected) ? clHighlight : Color());
                Canvas()->Brush()->SetStyle(bsSolid);
                DrawItem(i, r, st);
                Canvas()->SetPainter(nullptr);
            },
            [this] { return m_itemHeight; }));
}

int TCustomListBox::TopIndex() const
{
    // A point just inside the corner of the visible area; an empty list answers 0, not -1.
    const QModelIndex i = indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : 0;
}

void TCustomListBox::SetTopIndex(int v)
{
    if (QListWidgetItem *i = item(v))
        scrollToItem(i, QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(const QPoint &p) const
{
    const QModelIndex i = indexAt(p);
    return i.isValid() ? i.row() : -1;
}

QRect TCustomListBox::ItemRect(int index) const
{
    const QListWidgetItem *i = item(index);
    return i ? visualItemRect(i) : QRect();
}

void TCustomListBox::DrawItem(int index, const QRect &rect, TOwnerDrawState state)
{
    if (OnDrawItem)
        OnDrawItem(Widget(), index, rect, state);
}

TCheckListBox::TCheckListBox(TComponent *owner) : TCustomListBox(owner)
{
    QObject::connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        if (!m_silent && OnClickCheck)
            SafeCall([this] { OnClickCheck(Widget()); });
    });
}

bool TCheckListBox::Checked(int index) const
{
    const QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return i->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool v)
{
    QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // A counter rather than a signal blocker: itemChanged still reaches other listeners, and
    // nested calls stay silent until the outermost one ends.
    ++m_silent;
    i->setCheckState(v ? Qt::Checked : Qt::Unchecked);
    --m_silent;
}

} // namespace kv
