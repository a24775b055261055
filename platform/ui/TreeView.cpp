/*
 * Gives QTreeWidget a node interface: adding, moving and walking nodes, pictures, hit tests and
 * event callbacks. The nodes are the widget's own items and are cast to TTreeNode unchecked, so
 * items of another class must not be put in the view. Whole-tree work starts at GetFirstNode and
 * follows GetNext. The constructor ties Qt's signals to the change and expand callbacks, while the
 * item delegate serves OnCustomDrawItem and OnEdited; these handlers run inside SafeCall.
 */
#include "platform/ui/ComCtrls.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace kv {

// ---- TTreeNode ----

void TTreeNode::SetImageIndex(int i)
{
    // A node outside a view has no image list to ask: the index is kept, but the icon stays empty
    // until it is set again inside one.
    const TTreeView *tv = TreeView();
    SetImageIndex(i, tv ? tv->Images() : nullptr);
}

void TTreeNode::SetImageIndex(int i, const TCustomImageList *images)
{
    m_imageIndex = i;
    setIcon(0, images && images->HasImage(i) ? images->GetIcon(i) : QIcon());
}

void TTreeNode::Expand(bool recurse)
{
    setExpanded(true);
    // childCount() is read on every pass, so children that an OnExpanded handler adds on the way
    // are expanded too.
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

// The place among the siblings, or among the top-level nodes; -1 for a node that is in no tree.
int TTreeNode::Index() const
{
    if (parent())
        return parent()->indexOfChild(const_cast<TTreeNode *>(this));
    return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode *>(this)) : -1;
}

int TTreeNode::Level() const
{
    int l = 0;
    for (QTreeWidgetItem *p = parent(); p; p = p->parent())
        ++l;
    return l;
}

TTreeNode *TTreeNode::GetNextSibling() const
{
    const int i = Index();
    if (parent())
        return i + 1 < parent()->childCount() ? static_cast<TTreeNode *>(parent()->child(i + 1)) : nullptr;
    QTreeWidget *tw = treeWidget();
    return tw && i + 1 < tw->topLevelItemCount() ? static_cast<TTreeNode *>(tw->topLevelItem(i + 1)) : nullptr;
}

TTreeNode *TTreeNode::GetPrevSibling() const
{
    const int i = Index();
    // Covers the first sibling (0) as well as a node outside a tree (-1).
    if (i <= 0)
        return nullptr;
    if (parent())
        return static_cast<TTreeNode *>(parent()->child(i - 1));
    return treeWidget() ? static_cast<TTreeNode *>(treeWidget()->topLevelItem(i - 1)) : nullptr;
}

TTreeNode *TTreeNode::GetNext() const
{
    if (childCount())
        return Item(0);
    // Without children, the next node is the next sibling of this node or of the nearest ancestor
    // that has one. For A with children B and C, followed by D, the walk is A, B, C, D and then
    // null. Collapsed nodes are walked as well.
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
    // The exact reverse of GetNext: the node before D is not its sibling A but the last node deep
    // inside A.
    while (prev->childCount())
        prev = prev->GetLastChild();
    return prev;
}

void TTreeNode::EditText()
{
    TTreeView *tv = TreeView();
    if (!tv || tv->ReadOnly())
        return;
    // Qt opens no editor on an item without this flag.
    setFlags(flags() | Qt::ItemIsEditable);
    tv->setCurrentItem(this);
    tv->editItem(this, 0);
}

void TTreeNode::MoveTo(TTreeNode *dest, TNodeAttachMode mode)
{
    if (!dest || dest == this)
        return;
    for (TTreeNode *p = dest; p; p = p->Parent())
        if (p == this)
            return; // not under itself
    // The view and the two states are read first, because a node taken out of the tree no longer
    // has them.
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
    // The index of dest is read after this node has left, so it already allows for the gap. With
    // A, B, C, moving A before C finds C at 1 and gives B, A, C; the old index 2 would have put A
    // last.
    case naInsert: insertAt(dest->parent(), dest->Index()); break;
    case naAdd: insertAt(dest->parent(), dest->parent() ? dest->parent()->childCount() : tw->topLevelItemCount()); break;
    case naAddFirst: insertAt(dest->parent(), 0); break;
    case naAddChild: insertAt(dest, dest->childCount()); break;
    case naAddChildFirst: insertAt(dest, 0); break;
    }
    // The expanded state belongs to the view, so it can only be put back once the node is in the
    // tree again.
    setExpanded(expanded);
    if (selected && tw)
        tw->setCurrentItem(this);
}

TTreeView *TTreeNode::TreeView() const { return dynamic_cast<TTreeView *>(treeWidget()); }

// The pointer is dead after this call, and so are the pointers to the node's children, which are
// freed with it.
void TTreeNode::Delete() { delete this; }

TTreeNode::~TTreeNode()
{
    // out of the tree while the node is whole: the view names it as the previous current item on the way
    // (a node freed with its parent has left the tree already)
    if (QTreeWidgetItem *p = parent())
        p->removeChild(this);
    else if (QTreeWidget *tw = treeWidget())
        tw->takeTopLevelItem(tw->indexOfTopLevelItem(this));
}

// ---- TTreeView ----

namespace {
// Lets the view's handlers act on Qt's own drawing and editing. The draw handler sets the font on
// the view's canvas, and that font and its colour are then copied into the options Qt paints the
// row with.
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
        // The same canvas serves row after row, so the font starts from the view's own each time;
        // otherwise one row's bold or colour would carry over to the next.
        c->Font()->Assign(m_tv->Font());
        bool def = true;
        SafeCall([&] { m_tv->OnCustomDrawItem(m_tv, node, st, def); });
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
        // The handler changes this copy, and what it leaves there is written to the model. The
        // node itself still has its old text while the handler runs.
        QString text = line->text();
        SafeCall([&] { m_tv->OnEdited(m_tv, node, text); });
        model->setData(index, text, Qt::EditRole);
    }

private:
    TTreeView *m_tv;
};
} // namespace

void TTreeView::updateGeometries()
{
    if (!m_fittingColumn && columnCount() == 1) {
        m_fittingColumn = true;
        // At least the width of the view, and more if a row needs it. With a view 200 wide, a
        // widest row of 260 makes the column 260 and it scrolls, while one of 120 leaves it at
        // 200. Resizing the section can lead back into this method, which m_fittingColumn stops.
        const int wanted = std::max(viewport()->width(), sizeHintForColumn(0));
        if (header()->sectionSize(0) != wanted)
            header()->resizeSection(0, wanted);
        m_fittingColumn = false;
    }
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
        if (m_vetoing)
            return;
        // OnChanging may refuse: the old node stays current.
        if (OnChanging && cur) {
            bool allow = true;
            SafeCall([&] { OnChanging(Widget(), static_cast<TTreeNode *>(cur), allow); });
            if (!allow) {
                m_vetoing = true;
                // Going back fires currentItemChanged once more; m_vetoing makes that inner call
                // return before it asks OnChanging again or reports a change.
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
        // The node left behind gets its plain image back, since it may still show its selected
        // one.
        if (prev && prev != cur)
            static_cast<TTreeNode *>(prev)->SetImageIndex(static_cast<TTreeNode *>(prev)->ImageIndex());
        m_lastCurrent = cur;
        // cur is null when no node is current any more. OnChanging is skipped in that case but
        // OnChange is not, so its handlers must expect a null node.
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
    // The nodes are freed here while the view is still whole, with signals blocked so that no
    // handler is called from a view being destroyed.
    QSignalBlocker b(this);
    clear();
}

// The node belongs to no tree yet; the caller has to insert it, or nobody frees it.
TTreeNode *TTreeView::NewNode(const QString &text, void *data)
{
    auto *n = new TTreeNode;
    n->SetText(text);
    n->SetData(data);
    if (!m_readOnly)
        n->setFlags(n->flags() | Qt::ItemIsEditable);
    return n;
}

// The sibling only picks the level: the node goes to the end of that sibling's parent, not next to
// it. A null or top-level sibling puts it at the end of the top level.
TTreeNode *TTreeView::Add(TTreeNode *sibling, const QString &text, void *data)
{
    TTreeNode *n = NewNode(text, data);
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

// The new node takes the sibling's place: with the sibling at 1, the node becomes 1 and the
// sibling 2. Without a sibling it goes to the end of the top level.
TTreeNode *TTreeView::Insert(TTreeNode *sibling, const QString &text, void *data)
{
    if (!sibling)
        return Add(nullptr, text, data);
    TTreeNode *n = NewNode(text, data);
    if (sibling->Parent())
        sibling->Parent()->insertChild(sibling->Index(), n);
    else
        insertTopLevelItem(sibling->Index(), n);
    return n;
}

void TTreeView::ClearNodes()
{
    clear();
    // The node it pointed to was freed by clear().
    m_lastCurrent = nullptr;
}

// Walks the whole tree on each call, collapsed branches included, so it is better not used as a
// loop condition.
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
    // The strip one indentation wide just left of the row holds the expand button, if the node has
    // children. With the row starting at 40 and an indentation of 20, x 25 is on the button and x
    // 10 on the indent.
    if (x < row.left())
        return result | (node->childCount() && x >= row.left() - indentation() ? htOnButton : htOnIndent);
    // The parts are worked out from sizes, not asked of the style. For a row starting at 20 with a
    // 16 wide icon, the icon reaches to 40; a text 50 wide then ends the label at 96, and from
    // there on it is htOnRight.
    int left = row.left() + 2;
    if (!node->icon(0).isNull()) {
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

TTreeNode *TTreeView::Selected() const { return static_cast<TTreeNode *>(currentItem()); }

void TTreeView::SetSelected(TTreeNode *node)
{
    setCurrentItem(node);
    if (node)
        node->setSelected(true);
}

void TTreeView::SetImages(TCustomImageList *l)
{
    // One list may serve as both images and state images. Its notification is removed only when
    // the other role doesn't use it, or that pointer would be left hanging once the list is freed.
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
    // Setting the same index again fetches the icon from the present list; with no list the icons
    // are cleared.
    for (TTreeNode *n = GetFirstNode(); n; n = n->GetNext())
        n->SetImageIndex(n->ImageIndex());
}

void TTreeView::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        // Two separate tests, because the same list can fill both roles and both pointers must go.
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
    // The flag sits on each node, so existing ones are changed here, while later ones get it from
    // NewNode by m_readOnly.
    for (TTreeNode *n = GetFirstNode(); n; n = n->GetNext())
        n->setFlags(v ? n->flags() & ~Qt::ItemIsEditable : n->flags() | Qt::ItemIsEditable);
    // Once editing is allowed, the edit key or a click on the node already selected opens the
    // editor.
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
        // Only moves with the left button down are kept from Qt; the others go on to the base
        // class.
        SafeCall([&] { WidgetMouse(e); });
        return;
    }
    TControlT<QTreeWidget>::mouseMoveEvent(e);
}

void TTreeView::ScrollLines(int delta)
{
    QScrollBar *sb = verticalScrollBar();
    // A positive delta scrolls down. setValue keeps to the bar's range, so a large delta stops at
    // the end.
    sb->setValue(sb->value() + delta * sb->singleStep());
}

} // namespace kv
