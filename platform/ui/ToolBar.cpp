/*
 * Lays out tool buttons and other controls in wrapping rows or in one column, and keeps the look
 * of each button in step with its bar. The bar's m_order holds the children in display order:
 * ControlsChanged and ChildBoundsChanged keep it up to date from the children's Left, and Arrange
 * walks it to place them. Buttons read images and caption settings from the parent bar in
 * RefreshLook and ask for a new Arrange when their width may differ. While m_arranging is set,
 * bounds given by Arrange are not taken for moves made by code.
 */
#include "platform/ui/ComCtrls.h"
#include "platform/core/Exceptions.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

namespace kv {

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
    // Qt does not check a button that isn't checkable, so a button of another style becomes
    // checkable for as long as it is down.
    setCheckable(m_style == tbsCheck || v);
    QSignalBlocker b(this);
    setChecked(v);
}

void TToolButton::SetDropdownMenu(TPopupMenu *m)
{
    // A menu that is also this button's PopupMenu keeps its free notification, because that other
    // use still depends on it.
    if (m_dropdownMenu && m_dropdownMenu != PopupMenu())
        m_dropdownMenu->RemoveFreeNotification(this);
    m_dropdownMenu = m;
    if (m)
        m->FreeNotification(this);
    const QToolButton::ToolButtonPopupMode mode =
        m && m_style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup;
    if (mode != popupMode()) {
        setPopupMode(mode);
        // the arrow changes the button's width in its row
        if (TToolBar *bar = ToolBar())
            bar->Arrange();
    }
    // Qt's button shows a menu of its own; it takes the popup menu's items as they are when it opens
    // (the popup menu's OnPopup fills them then)
    if (!m) {
        setMenu(nullptr);
        return;
    }
    if (!m_shownMenu) {
        m_shownMenu = new QMenu(this);
        QObject::connect(m_shownMenu, &QMenu::aboutToShow, this, [this] {
            // addActions does not take ownership, so clear() only takes the popup menu's actions
            // off this menu and leaves them alive for the next opening.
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
    // The popup mode depends on the style as well as the menu, so the same menu is set again to
    // work it out anew.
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
    // A button without a picture shows its caption even when the bar hides captions; otherwise it
    // would be blank.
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
        // Qt has already switched the checked state when its clicked signal arrives, so m_down is
        // read back here and not toggled. A grouped button going down then releases the other
        // grouped buttons of the whole bar; SetDown does not send them through Click.
        m_down = isChecked();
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
        // The action's picture and checked state replace the button's own. Actions that are not a
        // TCustomAction leave both alone.
        m_imageIndex = a->ImageIndex();
        if (a->Checked() != m_down)
            SetDown(a->Checked());
        RefreshLook();
    }
}

void TToolButton::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_dropdownMenu)) {
        // m_shownMenu stays allocated and is used again by the next SetDropdownMenu with a menu.
        m_dropdownMenu = nullptr;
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
    int n = 0;
    for (TControl *c : m_order)
        n += dynamic_cast<TToolButton *>(c) != nullptr;
    return n;
}

// The index counts tool buttons only. With a label, button A, an edit box and button B in the bar,
// Buttons(1) is B. A negative index or one past the last button throws.
TToolButton *TToolBar::Buttons(int index) const
{
    int n = 0;
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c)) {
            if (n == index)
                return b;
            ++n;
        }
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Brings m_order in line with ControlList. The removal loop runs backwards so that taking one out
// does not shift the places still to be looked at.
void TToolBar::ControlsChanged()
{
    // Drop the ones that left; place new ones by their Left among the others.
    for (int i = int(m_order.size()) - 1; i >= 0; --i)
        if (!ControlList().contains(m_order[i]))
            m_order.removeAt(i);
    for (TControl *c : ControlList()) {
        if (m_order.contains(c))
            continue;
        // The new control goes before the first one whose Left is not smaller, or to the end if
        // there is none. With Lefts 0, 23 and 46, a newcomer at 23 gets place 1.
        int pos = int(m_order.size());
        for (int i = 0; i < m_order.size(); ++i)
            if (c->Left() <= m_order[i]->Left()) {
                pos = i;
                break;
            }
        m_order.insert(pos, c);
        if (auto *b = dynamic_cast<TToolButton *>(c))
            b->RefreshLook();
    }
    if (!IsDestroying())
        Arrange();
}

void TToolBar::ChildBoundsChanged(TControl *child)
{
    if (m_arranging)
        return;
    // A child moved by code takes its place by the new Left.
    const int cur = int(m_order.indexOf(child));
    if (cur >= 0) {
        m_order.removeAt(cur);
        int pos = int(m_order.size());
        // The child is out of the list here, so places below cur hold what stood before it. On an
        // equal Left it stays behind those and ahead of the ones that followed it. With Lefts 0,
        // 23 and 46, moving the last one to 23 leaves it last, and moving the first one to 23
        // leaves it first.
        for (int i = 0; i < m_order.size(); ++i)
            if (child->Left() <= m_order[i]->Left() && (i >= cur || child->Left() < m_order[i]->Left())) {
                pos = i;
                break;
            }
        m_order.insert(pos, child);
    }
    Arrange();
}

// The room for the children: each edge border that is on takes two pixels from its side.
// DoAdjustSize adds the same two pixels back, so the numbers must change together.
QRect TToolBar::AlignRect() const
{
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
    const bool text = b->toolButtonStyle() != Qt::ToolButtonIconOnly && !b->text().isEmpty();
    // In a column the size hint counts for icon-only buttons too; in a row it counts only for
    // buttons with text.
    if (m_vertical)
        return {std::max(m_buttonWidth, hint.width()), std::max(m_buttonHeight, hint.height())};
    // a drop-down button's arrow comes beside the button, not out of it: squeezed into the usual width, the
    // arrow would take the middle of the button and a click there would open the menu instead of the command
    if (b->popupMode() == QToolButton::MenuButtonPopup) {
        const int arrow = b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
        // With a button width of 23 and an arrow of 12, a button without text becomes 35 wide.
        // With text and a hint of 60 it becomes 60.
        return {std::max(text ? hint.width() : 0, m_buttonWidth + arrow),
                text ? std::max(m_buttonHeight, hint.height()) : m_buttonHeight};
    }
    return {text ? std::max(m_buttonWidth, hint.width()) : m_buttonWidth,
            text ? std::max(m_buttonHeight, hint.height()) : m_buttonHeight};
}

// The column width comes from the buttons' size hints, so a vertical bar is arranged again when Qt
// asks for a new layout or shows the bar. Rows are left as they stand.
bool TToolBar::event(QEvent *e)
{
    const bool done = TControlT<QWidget>::event(e);
    if (m_vertical && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show))
        Arrange();
    return done;
}

// The widest visible item decides, but never below m_buttonWidth. Separators and dividers don't
// count, since Arrange stretches them to the column.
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
    m_arranging = true;
    const QRect area = AlignRect();
    int x = area.left() + m_indent;
    int column = area.top() + m_indent;
    // a bar standing at a side gives its buttons one width, the widest one's
    const int columnWidth = m_vertical ? ColumnWidth() : 0;
    // a row that runs out of the bar's width goes on in a row below, as far down as its tallest item
    int rowTop = area.top(), rowHeight = m_buttonHeight;
    const auto extentOf = [this](TControl *c) {
        auto *b = dynamic_cast<TToolButton *>(c);
        return b ? ButtonExtent(b) : QSize(c->Width(), c->Height());
    };
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        TControl *c = m_order[i];
        if (!c->Visible())
            continue;
        auto *b = dynamic_cast<TToolButton *>(c);
        const QSize extent = extentOf(c);
        int w = extent.width(), h = extent.height();
        // a label names the item after it: the two go to the row below together
        int kept = w;
        if (dynamic_cast<TLabel *>(c))
            for (qsizetype j = i + 1; j < m_order.size(); ++j)
                if (m_order[j]->Visible()) {
                    kept += extentOf(m_order[j]).width();
                    break;
                }
        // right() is the last pixel inside the area, hence the + 1. In an area 150 wide starting
        // at 0, a 23 wide button at x 138 would end at 161 and goes to the next row. An item
        // already at the start of a row stays there however wide it is, as a further row would
        // give it no more room.
        if (!m_vertical && x + kept > area.right() + 1 && x > area.left() + m_indent) {
            x = area.left() + m_indent;
            rowTop += rowHeight;
            rowHeight = m_buttonHeight;
        }
        rowHeight = std::max(rowHeight, h);
        // other controls are centred in the button row
        const int y = b ? rowTop : rowTop + std::max(0, (m_buttonHeight - h) / 2);
        if (m_vertical) {
            // In a column a separator lies flat: its extent of 6 by the button height is turned,
            // which makes it 6 high, and its width then becomes that of the column.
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
    // DoAdjustSize returns at once while the flag is set, so it has to be cleared before
    // AdjustSize.
    m_arranging = false;
    if (AutoSize())
        AdjustSize();
}

void TToolBar::DoAdjustSize()
{
    if (m_arranging)
        return;
    // down to the lowest item of the last row
    int h = m_buttonHeight;
    // Tops are measured from inside the top border, and the borders are added at the end. One row
    // of 22 high buttons with top and bottom borders gives 22 + 4 = 26.
    const int top = AlignRect().top();
    for (TControl *c : m_order)
        if (c->Visible())
            h = std::max(h, c->Top() - top + c->Height());
    if (m_vertical) {
        // A vertical bar fits only its width; its height is left alone.
        SetWidth(ColumnWidth() + ((m_edgeBorders & ebLeft) ? 2 : 0) + ((m_edgeBorders & ebRight) ? 2 : 0));
        return;
    }
    const int edges = ((m_edgeBorders & ebTop) ? 2 : 0) + ((m_edgeBorders & ebBottom) ? 2 : 0);
    // With any other alignment a horizontal bar keeps the height it has.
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
    // The borders change the room for the children as well as the picture, so the bar is both
    // arranged and repainted.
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
    // refresh is handed to Link and also run directly below, so the buttons take the new pictures
    // at once.
    TCustomImageList::Link(m_images, l, this, this, refresh);
    refresh();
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
    // RefreshLook asks for a new layout only in a vertical bar, so a row is arranged here to fit
    // the new caption widths.
    Arrange();
}

void TToolBar::Paint()
{
    QPainter &p = *Canvas()->Painter();
    const QPalette pal = QApplication::palette();
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    if (m_edgeBorders & ebTop) {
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
    // Only dividers get a line; a separator stays an empty gap. In a row, a divider 22 high with
    // its top at 0 gets a line from y 2 to y 19, which leaves two pixels free at both ends.
    for (TControl *c : m_order)
        if (auto *b = dynamic_cast<TToolButton *>(c); b && b->Visible() && b->Style() == tbsDivider)
            p.drawLine(b->Left(), b->Top() + 2, b->Left(), b->Top() + b->Height() - 3);
}

} // namespace kv
