/*
 * Draws and runs a mouse-driven tool button. Mouse events and Click change m_state and the hover
 * and press flags, and Paint turns these into borders, fill, image, caption and arrows.
 * CurrentLayout gathers the button's size, image and measured caption for CalcButtonLayout, which
 * is plain arithmetic and touches no button. The file-wide g_hot names the hot button, so that
 * entering one can send the former one out. An ordinary click runs on release, a drop-down click
 * already on the press. Handlers may delete the button, so the code after them checks a QPointer
 * first.
 */
#include "components/SpeedButton.h"

#include "platform/ui/Graphics.h"

#include <QPainter>
#include <qdrawutil.h>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>

namespace kv {

namespace {
QPointer<TMSpeedButton> g_hot;
}

// Works from zero and adds client.topLeft() at the end; -1 for margin or spacing asks for an
// automatic value. Example: client 20x21 at (1,1), a 16x16 image on the left, no caption, no
// arrow, margin -1. Spacing becomes 0, margin (20 - 16 + 1) / 2 = 2, the image's y (21 - 16 + 1) /
// 2 = 3, so ImagePos is (3,4).
TButtonGlyphLayout CalcButtonLayout(const QRect &client, QSize imageSize, QSize captionSize,
                                    TMSpeedButton::TButtonLayout layout, int margin, int spacing, bool inlineArrow)
{
    using B = TMSpeedButton;
    TButtonGlyphLayout out;
    const int W = client.width(), H = client.height();
    const bool hasImage = imageSize.width() > 0 && imageSize.height() > 0;
    const int w = hasImage ? imageSize.width() : 0, h = hasImage ? imageSize.height() : 0;
    const int A = inlineArrow ? B::ArrowWidth : 0;
    // Without an image there is nothing to stack; as the left layout, the arrow follows the
    // caption.
    if (!hasImage && (layout == B::blGlyphTop || layout == B::blGlyphBottom))
        layout = B::blGlyphLeft;
    const bool horizontal = layout == B::blGlyphLeft || layout == B::blGlyphRight;
    const int cw = captionSize.width(), ch = captionSize.height();
    QPoint img, cap, arrow;
    if (horizontal) {
        img.setY((H - h + 1) / 2);
        cap.setY((H - ch + 1) / 2);
    } else {
        img.setX((W - w - A + 1) / 2);
        cap.setX((W - cw + 1) / 2);
    }
    // Must come before the -1 tests: with one element alone, an automatic spacing counts as 0 and
    // an automatic margin centres that element.
    if (captionSize.isEmpty() || !hasImage)
        spacing = 0;
    // The free room is cut into three parts. With W 100, image 16, caption 40 and arrow 7, total
    // is 37, so margin and spacing are both 12.
    if (margin == -1 && spacing == -1) {
        const int total = horizontal ? W - (w + cw + A) : H - (h + ch);
        margin = spacing = total / 3;
    } else if (margin == -1) {
        margin = horizontal ? (W - (w + spacing + cw + A) + 1) / 2 : (H - (h + spacing + ch) + 1) / 2;
    } else if (spacing == -1) {
        // The caption is centred in the room left beside the image: with W 100, margin 4, image
        // 16, arrow 7 and caption 40 this gives (73 - 40) / 2 = 16.
        spacing = horizontal ? ((W - (margin + w + A)) - cw) / 2 : ((H - (margin + h)) - ch) / 2;
    }
    switch (layout) {
    case B::blGlyphLeft:
        img.setX(margin);
        cap.setX(margin + w + spacing);
        arrow.setX(cap.x() + cw);
        break;
    case B::blGlyphRight:
        // Placed from the right edge inwards, so margin is the distance to that edge.
        arrow.setX(W - margin - A);
        img.setX(arrow.x() - w);
        cap.setX(img.x() - spacing - cw);
        break;
    case B::blGlyphTop:
        img.setY(margin);
        cap.setY(margin + h + spacing);
        arrow.setX(img.x() + w);
        break;
    case B::blGlyphBottom:
        img.setY(H - margin - h);
        cap.setY(img.y() - spacing - ch);
        arrow.setX(img.x() + w);
        break;
    }
    arrow.setX(arrow.x() + 1);
    // The triangle is three rows high; beside a 16-pixel image it starts 6 below the image's top.
    arrow.setY(hasImage ? img.y() + (h - 3) / 2 : cap.y() + (ch - 3) / 2);
    const QPoint o = client.topLeft();
    out.ImagePos = img + o;
    out.TextRect = QRect(cap + o, captionSize);
    out.ArrowPos = arrow + o;
    out.HasArrow = inlineArrow;
    return out;
}

TMSpeedButton::TMSpeedButton(TComponent *owner) : TGraphicControlT<QWidget>(owner), m_gradient(new TGradientColor(this))
{
    SetOwnPaint(true);
    SetBounds(Left(), Top(), 22, 23);
    InitColor(clBtnFace, false);
    m_gradient->OnChange = [this] { Invalidate(); };
    setMouseTracking(true);
}

// The change link holds a lambda with this button's pointer; left in place, a later change of the
// list would call into a destroyed object.
TMSpeedButton::~TMSpeedButton()
{
    if (m_images)
        m_images->RemoveChangeLink(this);
}

TMSpeedButton *TMSpeedButton::ButtonMouseInControl() { return g_hot; }

void TMSpeedButton::SetState(TButtonState s)
{
    if (m_state == s)
        return;
    m_state = s;
    Invalidate();
}

// A disabled button records the value but stays bsDisabled; EnabledChanged later derives the state
// from m_down. A hot button goes to bsUp, yet keeps its border because Paint looks at m_mouseIn.
void TMSpeedButton::SetDown(bool v)
{
    m_down = v;
    SetState(!Enabled() ? bsDisabled : (v ? bsExclusive : bsUp));
    Invalidate();
}

void TMSpeedButton::SetDropdownAlways(bool v)
{
    const bool before = UsesDropDown();
    m_dropdownAlways = v;
    if (before != UsesDropDown() && (m_dropdownArrow || m_dropdownCombo))
        Invalidate();
}

void TMSpeedButton::SetDropdownMenu(TPopupMenu *m)
{
    const bool before = UsesDropDown();
    m_menu = m;
    if (m)
        m->FreeNotification(this);
    if (before != UsesDropDown() && (m_dropdownArrow || m_dropdownCombo))
        Invalidate();
}

// The width changes by the arrow part, so the main part keeps its size: 22 becomes 31 and returns
// to 22. While loading, the width is left as it is.
void TMSpeedButton::SetDropdownCombo(bool v)
{
    if (v == m_dropdownCombo)
        return;
    m_dropdownCombo = v;
    if (!IsLoading())
        SetWidth(std::max(1, Width() + (v ? ArrowWidth + 2 : -(ArrowWidth + 2))));
    Invalidate();
}

void TMSpeedButton::SetMargin(int v)
{
    if (v < -1)
        return;
    SetRepaint(m_margin, v);
}

// The index is not checked here but in CurrentLayout and Paint, so index and list may be set in
// either order.
void TMSpeedButton::SetImageIndex(int v)
{
    if (v == m_imageIndex)
        return;
    m_imageIndex = v;
    Invalidate();
}

// The old list is unlinked while m_images still points to it, or its changes would go on
// repainting this button. Null only detaches.
void TMSpeedButton::SetImages(TCustomImageList *list)
{
    if (list == m_images)
        return;
    if (m_images)
        m_images->RemoveChangeLink(this);
    m_images = list;
    if (list) {
        list->AddChangeLink(this, [this] { Invalidate(); });
        list->FreeNotification(this);
    }
    Invalidate();
}

void TMSpeedButton::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        if (component == m_images)
            m_images = nullptr;
        if (m_menu && static_cast<TComponent *>(m_menu.data()) == component)
            m_menu = nullptr;
    }
    TGraphicControlT<QWidget>::Notification(component, operation);
}

// Only a TCustomAction supplies checked state and image index. OnVisible is then called each time,
// whether or not the visibility changed.
void TMSpeedButton::ActionChanged()
{
    TGraphicControlT<QWidget>::ActionChanged();
    auto *a = dynamic_cast<TCustomAction *>(Action());
    if (!a)
        return;
    if (a->Checked() != m_down)
        SetDown(a->Checked());
    if (m_imageIndex != a->ImageIndex())
        SetImageIndex(a->ImageIndex());
    if (OnVisible)
        OnVisible(this);
}

void TMSpeedButton::AssignTo(TCustomAction *action) const
{
    if (action)
        action->SetChecked(m_down);
}

// On a split button only the main part counts: at width 31 the last accepted x is 21, so a press
// begun there and released over the arrow does not click.
bool TMSpeedButton::PointInButton(int x, int y) const
{
    const int right = (m_dropdownCombo && UsesDropDown()) ? Width() - (ArrowWidth + 2) : Width();
    return x >= 0 && x < right && y >= 0 && y < Height();
}

// Only bsUp turns into bsMouseIn; a pressed or held-down look stays. The m_mouseIn test keeps a
// repeated call from firing OnMouseEnter again.
void TMSpeedButton::MouseEntered()
{
    if (!Enabled() || m_mouseIn)
        return;
    if (g_hot && g_hot != this)
        g_hot->MouseLeft();
    g_hot = this;
    m_mouseIn = true;
    if (m_state == bsUp)
        m_state = bsMouseIn;
    Invalidate();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

// Ignored while a left press waits for its release, so whoever ends the press must clear
// m_mouseDown first. g_hot is cleared only if it still names this button, as another may have
// taken it over.
void TMSpeedButton::MouseLeft()
{
    if (!Enabled() || !m_mouseIn || m_mouseDown)
        return;
    m_mouseIn = false;
    if (g_hot == this)
        g_hot = nullptr;
    // During Click the pressed look stays even if the pointer leaves for the opened menu; Click
    // resets it at its end.
    if (m_state == bsMouseIn || (m_state == bsDown && !m_inClick))
        m_state = m_down ? bsExclusive : bsUp;
    Invalidate();
    if (OnMouseExit)
        OnMouseExit(this);
}

void TMSpeedButton::enterEvent(QEnterEvent *e)
{
    TGraphicControlT<QWidget>::enterEvent(e);
    MouseEntered();
}

void TMSpeedButton::leaveEvent(QEvent *e)
{
    TGraphicControlT<QWidget>::leaveEvent(e);
    MouseLeft();
}

void TMSpeedButton::mousePressEvent(QMouseEvent *e)
{
    if (!Enabled()) {
        TGraphicControlT<QWidget>::mousePressEvent(e);
        return;
    }
    // Click ends with MouseLeft, so a second press with the pointer unmoved finds the button no
    // longer hot; this makes it hot again.
    MouseEntered();
    if (e->button() != Qt::LeftButton) {
        TGraphicControlT<QWidget>::mousePressEvent(e);
        return;
    }
    const int x = int(e->position().x());
    // On a plain drop-down button each left press is a menu press, on a split one only those in
    // the right 9 pixels, from x 22 at width 31.
    m_menuDown = UsesDropDown() && (!m_dropdownCombo || x >= Width() - ArrowWidth - 2);
    if (!m_down)
        SetState(bsDown);
    // A menu press clicks right below; leaving m_mouseDown unset keeps its release from clicking a
    // second time.
    if (!m_menuDown)
        m_mouseDown = true;
    QPointer<QWidget> guard(this);
    TGraphicControlT<QWidget>::mousePressEvent(e);
    if (guard && m_menuDown)
        Click();
    if (guard)
        m_menuDown = false;
}

void TMSpeedButton::mouseMoveEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mouseMoveEvent(e);
    if (!m_mouseDown)
        return;
    const QPoint p = e->position().toPoint();
    SetState(m_down ? bsExclusive : (PointInButton(p.x(), p.y()) ? bsDown : bsUp));
}

void TMSpeedButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (Enabled() && e->button() == Qt::RightButton) {
        // Cleared first, because MouseLeft returns at once while it is set. This also cancels a
        // left press still held, whose release then does nothing.
        m_mouseDown = false;
        MouseLeft();
    }
    QPointer<QWidget> guard(this);
    TGraphicControlT<QWidget>::mouseReleaseEvent(e);
    if (!guard || e->button() != Qt::LeftButton || !m_mouseDown)
        return;
    m_mouseDown = false;
    const QPoint p = e->position().toPoint();
    if (PointInButton(p.x(), p.y()))
        Click();
    else
        MouseLeft();
}

// On a split button this is an ordinary click unless a press on the arrow set m_menuDown, and then
// the menu comes alone. A plain drop-down button runs the ordinary click first and the menu after
// it.
void TMSpeedButton::Click()
{
    m_inClick = true;
    const bool dropClick = UsesDropDown() && (!m_dropdownCombo || m_menuDown);
    if (m_state == bsUp || m_state == bsMouseIn)
        m_state = bsDown;
    QPointer<QWidget> guard(this);
    if (!dropClick) {
        TGraphicControlT<QWidget>::Click();
    } else {
        if (!m_dropdownCombo)
            TGraphicControlT<QWidget>::Click();
        if (!guard)
            return;
        // The handler may veto the menu through showMenu. It may also assign one, since m_menu is
        // read again afterwards, but must then set showMenu to true, as it came in false.
        bool showMenu = m_menu != nullptr, removeClicks = true;
        if (OnDropdown)
            OnDropdown(this, showMenu, removeClicks);
        if (guard && m_menu && showMenu) {
            const TPopupAlignment oldAlign = m_menu->Alignment();
            m_menu->SetAlignment(paLeft);
            m_menu->SetPopupComponent(this);
            const QPoint at = mapToGlobal(QPoint(0, Height()));
            m_menu->Popup(at.x(), at.y());
            m_menu->SetAlignment(oldAlign);
        }
    }
    if (!guard)
        return;
    m_inClick = false;
    if (m_state == bsDown)
        m_state = m_down ? bsExclusive : bsUp;
    Invalidate();
    MouseLeft();
}

// Disabling resets the flags directly, because MouseLeft refuses a disabled button. After
// enabling, hover begins with the next enter or press.
void TMSpeedButton::EnabledChanged()
{
    TGraphicControlT<QWidget>::EnabledChanged();
    if (!Enabled()) {
        m_state = bsDisabled;
        m_mouseIn = m_mouseDown = false;
        if (g_hot == this)
            g_hot = nullptr;
    } else if (m_state == bsDisabled) {
        m_state = m_down ? bsExclusive : bsUp;
    }
    Invalidate();
}

// A 0x0 result makes Paint skip the text and CalcButtonLayout drop the spacing. An inline arrow
// narrows the caption only when both share a row.
QSize TMSpeedButton::CaptionSize(const QRect &inner, QSize imageSize, bool inlineArrow) const
{
    if (Caption().isEmpty() || m_displayMode == dmGlyphOnly)
        return QSize(0, 0);
    const bool horizontal = m_layout == blGlyphLeft || m_layout == blGlyphRight || imageSize.isEmpty();
    int width = inner.width() - (horizontal && inlineArrow ? ArrowWidth : 0);
    if (m_wordWrap) {
        // The real automatic values depend on this size, so estimates stand in for them. Inner
        // width 98 less the arrow is 91; image 16, spacing 4 and margin -1 take 16 + 4 + 2 * 4 =
        // 28 and leave 63.
        if (horizontal && !imageSize.isEmpty()) {
            const int sp = m_spacing == -1 ? 4 : m_spacing;
            const int mg = m_margin != -1 ? m_margin : (m_spacing != -1 ? m_spacing : 4);
            width -= imageSize.width() + sp + 2 * mg;
        } else {
            width -= 8;
        }
    }
    const QFontMetrics fm(Font()->ToQFont());
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(width, 1), 10000),
                                    m_wordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine), Caption());
    return r.size();
}

// Takes off the split arrow part, then the border, and shifts pushed content by (1,1). A flat
// split button 31 wide keeps 20 inner pixels, like a plain one 22 wide.
TButtonGlyphLayout TMSpeedButton::CurrentLayout() const
{
    QRect inner(0, 0, Width(), Height());
    const bool split = m_dropdownCombo && UsesDropDown();
    if (split)
        inner.setRight(inner.right() - (ArrowWidth + 2));
    inner.adjust(m_flat ? 1 : 2, m_flat ? 1 : 2, m_flat ? -1 : -2, m_flat ? -1 : -2);
    const bool pushed = m_state == bsExclusive || (m_state == bsDown && !(split && m_menuDown));
    if (pushed)
        inner.translate(1, 1);
    // Stays empty when no image is to be drawn. The test must match the one before drawPixmap in
    // Paint, or an image would be drawn without room for it.
    QSize imageSize;
    if (m_images && m_displayMode != dmTextOnly && m_imageIndex >= 0 && m_imageIndex < m_images->Count())
        imageSize = QSize(m_images->Width(), m_images->Height());
    const bool inlineArrow = m_dropdownArrow && !split && UsesDropDown();
    return CalcButtonLayout(inner, imageSize, CaptionSize(inner, imageSize, inlineArrow), m_layout, m_margin,
                            m_spacing, inlineArrow);
}

void TMSpeedButton::Paint()
{
    QPainter *p = Canvas()->Painter();
    if (!p)
        return;
    const QRect all(0, 0, Width(), Height());
    if (!(m_transparent && m_flat)) {
        p->fillRect(all, ColorToQColor(Color()));
        if (m_gradient->Enabled())
            FillGradient(p, all, m_gradient->StartColor(), m_gradient->StopColor(), m_gradient->Direction());
    }
    const bool pushedLook = m_state == bsDown || m_state == bsExclusive;
    const bool split = m_dropdownCombo && UsesDropDown();
    // Same test as pushed in CurrentLayout, so the sunken border and the shifted content go
    // together; a press on a split button's arrow sinks only the arrow part.
    const bool drawPushed = m_state == bsExclusive || (m_state == bsDown && !(split && m_menuDown));
    const bool drawBorder = IsDesigning() || !m_flat || pushedLook || (m_mouseIn && m_state != bsDisabled);
    QRect main = all;
    if (split) {
        const QRect arrowPart(all.right() - (ArrowWidth + 2) + 1, 0, ArrowWidth + 2, all.height());
        if (drawBorder)
            qDrawShadePanel(p, arrowPart, palette(), pushedLook && m_menuDown, 1);
        main.setRight(arrowPart.left() - 1);
    }
    if (drawBorder)
        qDrawShadePanel(p, main, palette(), drawPushed, m_flat ? 1 : 2);
    // The checkerboard marks a held-down button; a flat one loses it while the pointer is over it.
    if (drawPushed && m_state == bsExclusive && !(m_flat && m_mouseIn) && m_highlightWhenDown) {
        QImage pattern(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern.setPixel(x, y, ((x + y) % 2 == 0 ? ColorToQColor(clBtnHighlight) : ColorToQColor(clBtnFace)).rgb());
        p->fillRect(main.adjusted(1, 1, -1, -1), QBrush(pattern));
    }
    const TButtonGlyphLayout l = CurrentLayout();
    if (m_images && m_displayMode != dmTextOnly && m_imageIndex >= 0 && m_imageIndex < m_images->Count())
        p->drawPixmap(l.ImagePos, m_images->GetPixmap(m_imageIndex, m_state != bsDisabled));
    p->setFont(Font()->ToQFont());
    // TextRect is as wide as the measured caption, so horizontal alignment shows mainly between
    // wrapped lines.
    const int align = (m_alignment == taLeftJustify ? Qt::AlignLeft : m_alignment == taRightJustify ? Qt::AlignRight
                                                                                                      : Qt::AlignHCenter) |
                      Qt::AlignVCenter | (m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    if (!l.TextRect.isEmpty()) {
        if (m_state == bsDisabled) {
            p->setPen(ColorToQColor(clBtnHighlight));
            p->drawText(l.TextRect.translated(1, 1), align, Caption());
            p->setPen(ColorToQColor(clBtnShadow));
        } else {
            p->setPen(ColorToQColor(Font()->Color()));
        }
        p->drawText(l.TextRect, align, Caption());
    }
    const auto arrowAt = [&](int cx, int y) {
        QPolygon tri;
        tri << QPoint(cx - 2, y) << QPoint(cx + 2, y) << QPoint(cx, y + 2);
        p->setPen(Qt::NoPen);
        p->setBrush(m_state == bsDisabled ? ColorToQColor(clBtnShadow) : ColorToQColor(Font()->Color()));
        p->drawPolygon(tri);
    };
    if (l.HasArrow)
        arrowAt(l.ArrowPos.x() + ArrowWidth / 2, l.ArrowPos.y());
    // At width 31 the centre is 31 - 7 - 1 + 3 = 26, the middle of the arrow part from 22 to 30.
    if (split)
        arrowAt(Width() - ArrowWidth - 1 + ArrowWidth / 2, Height() / 2 - 1);
}

} // namespace kv
