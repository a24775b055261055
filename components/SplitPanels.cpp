/*
 * Implements a panel with a splitter bar on its free edge, and a descendant that keeps its size
 * between runs. A press on the bar records the starting state, each move turns the mouse point
 * into a bar position limited by CheckPosition, and the release applies the size; until then an
 * overlay shows the line, unless real-time dragging resizes the panel at once. A button on the bar
 * collapses the panel and brings it back, using the closed flag and the size remembered at
 * collapse. The descendant reads its size in Load, writes it in Save before destruction, and
 * watches its parent's resizes so that it does not crowd out its neighbours.
 */
#include "components/SplitPanels.h"

#include "foundation/Save.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeView>
#include <cmath>

namespace kv {

// The drag line lives in an overlay over the top window, so nothing is drawn on the screen itself.
class TDragLineOverlay : public QWidget {
public:
    explicit TDragLineOverlay(QWidget *window) : QWidget(window)
    {
        // The overlay covers the whole window, so mouse events have to pass through it to the
        // widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        // A child widget added to a window that is already visible stays hidden until it is shown,
        // and it must lie above its siblings.
        raise();
        show();
    }
    void SetLine(const QRect &r)
    {
        m_line = r;
        // The whole overlay repaints with just the current line, which also wipes the line from
        // its previous place.
        update();
    }
    QRect Line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_line.isEmpty())
            return;
        QPainter p(this);
        // Checkered mask as on the original: every other pixel dark.
        QImage mask(8, 8, QImage::Format_ARGB32);
        // Pixels with an odd x + y are half-transparent black and the others fully clear: (0,0) is
        // clear, (1,0) dark. The brush repeats the 8 by 8 tile along the line.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                mask.setPixel(x, y, (x + y) % 2 ? qRgba(0, 0, 0, 160) : qRgba(255, 255, 255, 0));
        p.fillRect(m_line, QBrush(mask));
    }

private:
    QRect m_line;
};

namespace {
// Together with LRFrameColor this gives the relief: fsPopup is light at the upper left and dark at
// the lower right, so it looks raised, and fsStatus swaps the two and looks sunken.
TColor ULFrameColor(TFrameStyle s)
{
    switch (s) {
    case fsStatus: return clBtnShadow;
    case fsPopup: return clBtnHighlight;
    default: return clWindow;
    }
}
TColor LRFrameColor(TFrameStyle s)
{
    switch (s) {
    case fsStatus: return clBtnHighlight;
    case fsPopup: return clBtnShadow;
    default: return clWindow;
    }
}
// Half of a rounded value, rounding halves to even like the original.
int RoundEven(double v) { return int(std::nearbyint(v)); }
} // namespace

// Draws one-pixel lines on the chosen sides and returns what is left inside them. A 10 by 5
// rectangle at (0,0) has its lines at x 0 and 9 and y 0 and 4; with all four sides drawn the
// result is 8 by 3 at (1,1).
QRect DrawSides(QPainter *p, const QRect &r, TColor ul, TColor lr, int sides)
{
    // Windows rectangles: right and bottom are exclusive.
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    p->save();
    if (sides & sdLeft) {
        p->setPen(ColorToQColor(ul));
        p->drawLine(l, t, l, b);
    }
    if (sides & sdTop) {
        p->setPen(ColorToQColor(ul));
        p->drawLine(l, t, rr, t);
    }
    // Right and bottom are drawn after left and top, so the top right and bottom left corners take
    // the lr colour when all sides are on.
    if (sides & sdRight) {
        p->setPen(ColorToQColor(lr));
        p->drawLine(rr, t, rr, b);
    }
    if (sides & sdBottom) {
        p->setPen(ColorToQColor(lr));
        p->drawLine(l, b, rr, b);
    }
    p->restore();
    QRect inner = r;
    if (sides & sdLeft)
        inner.setLeft(inner.left() + 1);
    if (sides & sdTop)
        inner.setTop(inner.top() + 1);
    if (sides & sdRight)
        inner.setRight(inner.right() - 1);
    if (sides & sdBottom)
        inner.setBottom(inner.bottom() - 1);
    return inner;
}

void DrawBorderSides(QPainter *p, const QRect &r, TFrameStyle style, int sides)
{
    if (style == fsNone)
        return;
    DrawSides(p, r, ULFrameColor(style), LRFrameColor(style), sides);
}

void DrawBorder(QPainter *p, const QRect &r, TFrameStyle style)
{
    DrawBorderSides(p, r, style, sdLeft | sdTop | sdRight | sdBottom);
}

// ---- TNetScapeSplit ----

TNetScapeSplit::TNetScapeSplit(TComponent *owner) : TCustomPanel(owner)
{
    SetBevelOuter(bvNone);
    SetShowCaption(false);
    SetAlign(alLeft);
    // Without tracking, moves arrive only while a button is held, and the cursor and the hot spot
    // highlight could not follow the pointer.
    setMouseTracking(true);
}

// The overlay is a child of the top window, not of this panel, so a panel destroyed in the middle
// of a drag has to remove it itself.
TNetScapeSplit::~TNetScapeSplit() { delete m_overlay; }

void TNetScapeSplit::SetSizeBarWidth(int v)
{
    // At least one pixel remains, so the bar can still be grabbed.
    m_sizeBarWidth = std::max(1, v);
    if (Parent())
        Parent()->Realign();
    ClientResized();
    Invalidate();
}

void TNetScapeSplit::SetSizeBarStyle(TSplitterStyle v)
{
    m_sizeBarStyle = v;
    // The other styles draw two ridges of three pixels side by side, which need six pixels.
    if (v != ssStandard && m_sizeBarWidth < 6)
        SetSizeBarWidth(6);
    Invalidate();
}

void TNetScapeSplit::SetHotSpotVisible(bool v)
{
    m_hotSpotVisible = v;
    // Hiding the button clears the closed flag but leaves the panel's size as it is.
    if (!v)
        m_closed = false;
    else if (m_sizeBarWidth < 7)
        SetSizeBarWidth(7);
    Invalidate();
}

void TNetScapeSplit::SetHotSpotHighlight(TColor c)
{
    m_hotSpotHighlight = c;
    Invalidate();
}

void TNetScapeSplit::SetHotSpotSizePercent(int v)
{
    m_hotSpotSizePercent = v;
    Invalidate();
}

// The bar lies on the edge opposite the aligned one: an alLeft panel 200 wide with a bar of 7 has
// it at x 193 to 199. Other alignments give a null rectangle, which the painting and mouse code
// take as having no bar.
QRect TNetScapeSplit::GetSizeBarRect() const
{
    const int W = Width(), H = Height(), s = m_sizeBarWidth, d = 0;
    switch (Align()) {
    case alTop: return QRect(QPoint(0, H - s - d), QPoint(W - 1, H - 1));
    case alBottom: return QRect(QPoint(0, 0), QPoint(W - 1, s + d - 1));
    case alLeft: return QRect(QPoint(W - s - d, 0), QPoint(W - 1, H - 1));
    case alRight: return QRect(QPoint(0, 0), QPoint(s + d - 1, H - 1));
    default: return QRect();
    }
}

// The part of the panel outside the bar, so 0 to 192 for the same alLeft panel of 200 with a bar
// of 7.
QRect TNetScapeSplit::GetControlRect() const
{
    QRect r(0, 0, Width(), Height());
    const int s = m_sizeBarWidth;
    switch (Align()) {
    case alTop: r.setBottom(r.bottom() - s); break;
    case alBottom: r.setTop(r.top() + s); break;
    case alLeft: r.setRight(r.right() - s); break;
    case alRight: r.setLeft(r.left() + s); break;
    default: break;
    }
    return r;
}

// Area for aligned children, one pixel further from the edge than the bar itself. The limits stop
// at an empty rectangle: with a base area of x 0 to 6 and a bar of 7, the right edge becomes
// max(-1, 6 - 8) = -1, a width of 0 and not a negative one.
QRect TNetScapeSplit::AlignRect() const
{
    QRect r = TCustomPanel::AlignRect();
    const int s = m_sizeBarWidth + 1;
    switch (Align()) {
    case alTop: r.setBottom(std::max(r.top() - 1, r.bottom() - s)); break;
    case alBottom: r.setTop(std::min(r.bottom() + 1, r.top() + s)); break;
    case alLeft: r.setRight(std::max(r.left() - 1, r.right() - s)); break;
    case alRight: r.setLeft(std::min(r.right() + 1, r.left() + s)); break;
    default: break;
    }
    return r;
}

// Centres the button on the bar and gives it a percentage of the bar's length. A bar 300 long at
// 30 percent gives 90, half of it 45, so the button runs from 105 to 194. Halving in integers
// makes the length even, and a result of 0 leaves an empty rectangle that is not drawn.
QRect TNetScapeSplit::HotSpotRect() const
{
    const QRect R = GetSizeBarRect();
    if (R.isNull())
        return QRect();
    if (Align() == alTop || Align() == alBottom) {
        const int len = R.width();
        const int c = R.left() + len / 2;
        const int half = RoundEven(m_hotSpotSizePercent / 100.0 * len) / 2;
        return QRect(QPoint(c - half, R.top()), QPoint(c + half - 1, R.bottom()));
    }
    const int len = R.height();
    const int c = R.top() + len / 2;
    const int half = RoundEven(m_hotSpotSizePercent / 100.0 * len) / 2;
    return QRect(QPoint(R.left(), c - half), QPoint(R.right(), c + half - 1));
}

// What remains of the parent's client area after its visible edge-aligned controls, this panel
// included, have taken their share. Throws when there is no parent, so callers need one before
// they ask.
QRect TNetScapeSplit::GetParentWorkingRect() const
{
    TWinControl *parent = Parent();
    if (!parent)
        throw Exception(QStringLiteral("No parent specified"));
    // Windows-style rectangle (right and bottom exclusive) kept as four integers.
    QRect client = parent->ClientRect();
    int l = client.left(), t = client.top(), r = client.left() + client.width(), b = client.top() + client.height();
    for (TControl *c : parent->ControlList()) {
        if (!c->Visible())
            continue;
        switch (c->Align()) {
        case alTop: t += c->Height(); break;
        case alBottom: b -= c->Height(); break;
        case alLeft: l += c->Width(); break;
        case alRight: r -= c->Width(); break;
        default: break;
        }
    }
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Limits a bar position given in the panel's own coordinates. For alLeft and alTop it equals the
// new size; for alRight and alBottom it counts from the panel's origin and goes negative as the
// panel grows. A parent 1000 wide with a left sibling of 150 and an alRight panel of 200 at x 800
// gives a lower limit of 150 - 800 = -650, which means a width of 850.
void TNetScapeSplit::CheckPosition(int &pos) const
{
    const QRect wr = GetParentWorkingRect();
    const int wrLeft = wr.left(), wrTop = wr.top(), wrRight = wr.left() + wr.width(), wrBottom = wr.top() + wr.height();
    const int s = m_sizeBarWidth;
    int lo = 0, hi = 0;
    switch (Align()) {
    case alTop: lo = s + 1; hi = wrBottom - Top(); break;
    case alBottom: lo = wrTop - Top(); hi = Height() - s - 1; break;
    case alLeft: lo = s + 1; hi = wrRight - Left(); break;
    case alRight: lo = wrLeft - Left(); hi = Width() - s - 1; break;
    default: return;
    }
    // The upper limit is applied last, so it wins when there is too little room and the range is
    // empty.
    pos = std::max(pos, lo);
    pos = std::min(pos, hi);
}

// The largest size the panel could take in its parent. For alRight and alBottom its own size is
// added back, because the working rectangle already has it subtracted: 800 + 200 - 150 = 850 for a
// panel of 200 beside a sibling of 150 in a parent of 1000.
int TNetScapeSplit::GetMarginExtent() const
{
    const QRect wr = GetParentWorkingRect();
    const int wrLeft = wr.left(), wrTop = wr.top(), wrRight = wr.left() + wr.width(), wrBottom = wr.top() + wr.height();
    switch (Align()) {
    case alTop: return wrBottom - Top();
    case alBottom: return wrBottom + Height() - wrTop;
    case alLeft: return wrRight - Left();
    case alRight: return wrRight + Width() - wrLeft;
    default: return 0;
    }
}

void TNetScapeSplit::SetSizeFromBar(int size)
{
    if (Align() == alTop || Align() == alBottom)
        SetHeight(size);
    else
        SetWidth(size);
}

void TNetScapeSplit::CloseHotSpot()
{
    if (m_closed)
        return;
    m_closed = true;
    // The size has to be remembered before the next line shrinks the panel to its bar, or there
    // would be nothing to restore.
    m_hotSpotPosition = CurrentSize();
    SetSizeFromBar(m_sizeBarWidth + m_marginOffset);
    Invalidate();
}

void TNetScapeSplit::RestoreHotSpot()
{
    if (!m_closed)
        return;
    m_closed = false;
    // The parent may have shrunk since the collapse. For these two alignments a position equals a
    // size, so CheckPosition can limit the remembered size in place; for alRight and alBottom the
    // two differ.
    if (Align() == alTop || Align() == alLeft)
        CheckPosition(m_hotSpotPosition);
    SetSizeFromBar(m_hotSpotPosition);
    Invalidate();
}

void TNetScapeSplit::HotSpotClick()
{
    if (OnHotSpotClick)
        OnHotSpotClick(this);
}

QWidget *TNetScapeSplit::DragLine() const { return m_overlay; }

// Shows the drag line for a bar position. The overlay is made on the first call of a drag and
// reused until HideMask; real-time dragging has no line, since the panel itself moves.
void TNetScapeSplit::DrawMask(int pos)
{
    if (m_realTimeDrag)
        return;
    QWidget *window = this->window();
    if (!m_overlay)
        m_overlay = new TDragLineOverlay(window);
    const QRect bar = GetSizeBarRect();
    QPoint at;
    // The line ends just before pos for alTop and alLeft and starts just after it for the others:
    // pos 250 with a bar of 7 on an alLeft panel covers x 243 to 249.
    switch (Align()) {
    case alTop: at = QPoint(0, pos - m_sizeBarWidth); break;
    case alBottom: at = QPoint(0, pos + 1); break;
    case alLeft: at = QPoint(pos - m_sizeBarWidth, 0); break;
    case alRight: at = QPoint(pos + 1, 0); break;
    default: return;
    }
    m_overlay->setGeometry(window->rect());
    m_overlay->raise();
    m_overlay->SetLine(QRect(mapTo(window, at), bar.size()));
}

void TNetScapeSplit::HideMask()
{
    if (m_overlay) {
        m_overlay->hide();
        // The line disappears at once, while the deletion waits for the event loop; clearing the
        // pointer makes the next drag create a new overlay.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

void TNetScapeSplit::mousePressEvent(QMouseEvent *e)
{
    TCustomPanel::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || m_lockBar)
        return;
    const QPoint pt = e->position().toPoint();
    if (!GetSizeBarRect().contains(pt))
        return;
    m_resizing = true;
    // A press on the button could still become a click or a drag; the move and release handlers
    // decide which.
    m_hotSpotPress = m_hotSpotVisible && HotSpotRect().contains(pt);
    m_pressedAt = e->globalPosition().toPoint();
    const int W = Width(), H = Height();
    const bool horizontalBar = Align() == alTop || Align() == alBottom;
    // Distance of the press from the panel's middle. The move handler subtracts it again, so the
    // bar keeps its place under the pointer and does not jump to it.
    m_centerOffset = horizontalBar ? pt.y() - H / 2 : pt.x() - W / 2;
    // The starting position in the terms of CheckPosition: the full size for alLeft and alTop, and
    // 0 for the alignments whose bar lies at the panel's origin.
    switch (Align()) {
    case alLeft: m_posAtPress = W; break;
    case alTop: m_posAtPress = H; break;
    default: m_posAtPress = 0; break;
    }
    m_sizeAtPress = QSize(W, H);
    DrawMask(m_posAtPress);
    m_lastPos = m_posAtPress;
}

void TNetScapeSplit::mouseMoveEvent(QMouseEvent *e)
{
    TCustomPanel::mouseMoveEvent(e);
    const QPoint pt = e->position().toPoint();
    if (!m_resizing) {
        // Cursor and hot-spot tracking.
        const bool onHot = m_hotSpotVisible && HotSpotRect().contains(pt);
        // Repaints only when the pointer enters or leaves the button, not on each move.
        if (onHot != m_hotSpotHot) {
            m_hotSpotHot = onHot;
            update();
        }
        if (!m_lockBar && !onHot && GetSizeBarRect().contains(pt))
            setCursor(Vertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    if (m_hotSpotPress) {
        // a press on the fold button is a click until it moves past the drag distance; then it is a drag, and its
        // release does not fold the pane
        if ((e->globalPosition().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_hotSpotPress = false;
    }
    const bool horizontalBar = Align() == alTop || Align() == alBottom;
    const int coord = horizontalBar ? pt.y() : pt.x();
    const int sizeAtPress = horizontalBar ? m_sizeAtPress.height() : m_sizeAtPress.width();
    // Comes down to the starting position plus the distance moved. On an alLeft panel of 200
    // pressed at x 195 the offset is 95; at x 225 this gives 225 + 200 - 100 - 95 = 230.
    int p = coord + m_posAtPress - sizeAtPress / 2 - m_centerOffset;
    CheckPosition(p);
    if (p == m_lastPos)
        return;
    // The panel grows with a rising position for alTop and alLeft and with a falling one for the
    // others. Pulling a collapsed panel outward makes it count as open again, so the next click
    // collapses it.
    const bool outward = (Align() == alTop || Align() == alLeft) ? p > m_lastPos : p < m_lastPos;
    if (outward)
        m_closed = false;
    DrawMask(p);
    if (m_realTimeDrag) {
        const int W = Width(), H = Height();
        switch (Align()) {
        case alTop: SetHeight(p + m_marginOffset); break;
        case alBottom: SetHeight(m_posAtPress + H - p - m_marginOffset); break;
        case alLeft: SetWidth(p + m_marginOffset); break;
        case alRight: SetWidth(m_posAtPress + W - p - m_marginOffset); break;
        default: break;
        }
    }
    m_lastPos = p;
}

void TNetScapeSplit::mouseReleaseEvent(QMouseEvent *e)
{
    // Handlers run by the base class may destroy this panel, and then no member may be touched any
    // more.
    QPointer<QWidget> guard(this);
    TCustomPanel::mouseReleaseEvent(e);
    if (!guard || e->button() != Qt::LeftButton || !m_resizing)
        return;
    m_resizing = false;
    if (!m_realTimeDrag) {
        HideMask();
        const int W = Width(), H = Height();
        // Without real-time dragging this is where the new size is applied. An alRight panel of
        // 200 released at position -30 becomes 0 + 200 + 30 = 230 wide.
        switch (Align()) {
        case alTop: SetHeight(m_lastPos + m_marginOffset - 1); break;
        case alBottom: SetHeight(m_posAtPress + H - m_lastPos); break;
        case alLeft: SetWidth(m_lastPos + m_marginOffset - 1); break;
        case alRight: SetWidth(m_posAtPress + W - m_lastPos); break;
        default: break;
        }
    }
    // Still set only if the pointer stayed within the drag distance. The release must land on the
    // button too, otherwise nothing folds.
    if (m_hotSpotPress) {
        m_hotSpotPress = false;
        if (HotSpotRect().contains(e->position().toPoint())) {
            if (m_closed) {
                m_closed = false;
                if (Align() == alTop || Align() == alLeft)
                    CheckPosition(m_hotSpotPosition);
                SetSizeFromBar(m_hotSpotPosition);
            } else {
                m_closed = true;
                // As in CloseHotSpot, the size is kept before the panel shrinks.
                m_hotSpotPosition = CurrentSize();
                SetSizeFromBar(m_sizeBarWidth + m_marginOffset);
            }
            Invalidate();
            // Called after the flag and the size have changed, so a handler sees the new state.
            HotSpotClick();
        }
    }
}

void TNetScapeSplit::leaveEvent(QEvent *e)
{
    TCustomPanel::leaveEvent(e);
    // No further move events come once the pointer is outside, so the highlight has to be cleared
    // here.
    if (m_hotSpotHot) {
        m_hotSpotHot = false;
        update();
    }
}

void TNetScapeSplit::EnabledChanged()
{
    TCustomPanel::EnabledChanged();
    // The children take over the panel's state, whatever state each of them had before.
    for (TControl *c : ControlList())
        c->SetEnabled(Enabled());
    Invalidate();
}

void TNetScapeSplit::Paint()
{
    QPainter *p = Canvas()->Painter();
    if (!p)
        return;
    p->fillRect(GetControlRect(), ColorToQColor(Color()));
    DrawSizeBar(p);
}

void TNetScapeSplit::DrawSizeBar(QPainter *p)
{
    const QRect bar = GetSizeBarRect();
    if (bar.isNull())
        return;
    p->fillRect(bar.adjusted(0, 0, 1, 1), ColorToQColor(Color()));
    if (m_sizeBarStyle != ssStandard) {
        // ssBump draws raised ridges, the other non-standard styles sunken ones.
        const TFrameStyle fs = m_sizeBarStyle == ssBump ? fsPopup : fsStatus;
        // The two ridges meet at the middle: a bar at x 0 to 6 has c = 3, with ridges at 0 to 2
        // and 3 to 5.
        if (Vertical()) {
            const int c = bar.left() + bar.width() / 2;
            DrawBorder(p, QRect(QPoint(c - 3, bar.top()), QPoint(c - 1, bar.bottom())), fs);
            DrawBorder(p, QRect(QPoint(c, bar.top()), QPoint(c + 2, bar.bottom())), fs);
        } else {
            const int c = bar.top() + bar.height() / 2;
            DrawBorder(p, QRect(QPoint(bar.left(), c - 3), QPoint(bar.right(), c - 1)), fs);
            DrawBorder(p, QRect(QPoint(bar.left(), c), QPoint(bar.right(), c + 2)), fs);
        }
    }
    if (m_hotSpotVisible)
        DrawHotSpot(p, m_hotSpotHot);
}

void TNetScapeSplit::DrawHotSpot(QPainter *p, bool highlighted)
{
    const QRect r = HotSpotRect();
    if (r.isEmpty())
        return;
    p->save();
    p->fillRect(r, ColorToQColor(highlighted ? m_hotSpotHighlight : clBtnFace));
    p->setPen(ColorToQColor(clBtnShadow));
    // A pen outline reaches one pixel past the given width and height, so the rectangle is reduced
    // to keep it inside the button.
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->setPen(ColorToQColor(clBtnHighlight));
    p->drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
    p->drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);

    // Arrows point toward the panel's edge while open, away from it while closed.
    const bool towardLeftOrTop = (Align() == alLeft || Align() == alTop) != m_closed;
    p->setPen(QColor(0x80, 0x80, 0xFF));
    p->setBrush(ColorToQColor(clHighlight));
    // Draws a small arrow from its tip, the other two corners lying two pixels behind it and two
    // to either side: tip (10,20) pointing left adds (12,18) and (12,22).
    const auto triangle = [&](QPoint tip, bool alongX, int dir) {
        QPolygon poly;
        if (alongX) // vertical bar: arrow pointing left (-1) or right (+1)
            poly << tip << QPoint(tip.x() - dir * 2, tip.y() - 2) << QPoint(tip.x() - dir * 2, tip.y() + 2);
        else
            poly << tip << QPoint(tip.x() - 2, tip.y() - dir * 2) << QPoint(tip.x() + 2, tip.y() - dir * 2);
        p->drawPolygon(poly);
    };
    // An open alLeft panel gives -1 and a closed one +1; alRight is the reverse.
    const int dir = towardLeftOrTop ? -1 : 1;
    if (Vertical()) {
        const int cx = r.left() + r.width() / 2 + (dir < 0 ? -1 : 1);
        triangle(QPoint(cx, r.top() + 8), true, dir);
        triangle(QPoint(cx, r.bottom() - 8), true, dir);
        // Grip dots every three pixels between the two arrows. A button 90 high gets 58 / 3 + 1 =
        // 20 dots, the last starting at 72, clear of the lower arrow at 81. Under 30 pixels the
        // count is 0 or less and the loop draws none.
        const int n = (r.height() - 32) / 3 + 1;
        const int c = r.left() + r.width() / 2;
        for (int i = 0; i < n; ++i) {
            p->setPen(ColorToQColor(clHighlightText));
            p->drawPoint(c, r.top() + 3 * i + 15);
            p->setPen(ColorToQColor(clHighlight));
            p->drawPoint(c + 1, r.top() + 3 * i + 16);
        }
    } else {
        const int cy = r.top() + r.height() / 2 + (dir < 0 ? -1 : 1);
        triangle(QPoint(r.left() + 8, cy), false, dir);
        triangle(QPoint(r.right() - 8, cy), false, dir);
        const int n = (r.width() - 32) / 3 + 1;
        const int c = r.top() + r.height() / 2;
        for (int i = 0; i < n; ++i) {
            p->setPen(ColorToQColor(clHighlightText));
            p->drawPoint(r.left() + 3 * i + 15, c);
            p->setPen(ColorToQColor(clHighlight));
            p->drawPoint(r.left() + 3 * i + 16, c + 1);
        }
    }
    p->restore();
}

// ---- TMNetScapePanel ----

namespace {
constexpr int kMostShare = 3; // quarters of its parent a remembering panel may take
constexpr int kLeastBeside = 64; // what a panel given a larger size by the program leaves beside it
} // namespace

void TSplitDefaultOptions::Assign(TPersistent *source)
{
    if (auto *o = qobject_cast<TSplitDefaultOptions *>(source)) {
        // Width and height are fractions of the extents given to SaveDefaultOptions, and 0 means
        // that none is set.
        m_width = o->m_width;
        m_height = o->m_height;
        m_closed = o->m_closed;
        return;
    }
    TPersistent::Assign(source);
}

TMNetScapePanel::TMNetScapePanel(TComponent *owner)
    : TNetScapeSplit(owner), m_defaultOptions(new TSplitDefaultOptions(this))
{
    m_saveKind = DefaultSaveType();
}

TMNetScapePanel::~TMNetScapePanel()
{
    // a panel that goes with its parent's widget, not freed, keeps its size all the same
    if (!m_saved)
        Save();
}

void TMNetScapePanel::Loaded()
{
    TNetScapeSplit::Loaded();
    // Zero extents make Load measure the parent itself and keep the panel's present size as the
    // default.
    Load(0, 0);
}

void TMNetScapePanel::BeforeDestruction()
{
    Save();
    // Tells the destructor that the size is already written, so it is not saved a second time.
    m_saved = true;
    TNetScapeSplit::BeforeDestruction();
}

QSize TMNetScapePanel::SizeToKeep() const
{
    // While collapsed, the size the panel had when it was collapsed.
    if (HotSpotClosed()) {
        // Only the dimension that was folded is replaced by the remembered size. An alLeft panel
        // collapsed from 200 is therefore kept as 200 wide, not as wide as its bar.
        QSize s = SizeAtPress();
        if (Align() == alTop || Align() == alBottom)
            s.setHeight(HotSpotPosition());
        else
            s.setWidth(HotSpotPosition());
        return s;
    }
    return QSize(Width(), Height());
}

// Widens the panel until the tree's first column fits, up to the given share of the parent's
// width, and does not narrow it. A panel of 200 that needs 320 gets 320 in a parent of 800 with a
// share of 0.5, 250 in a parent of 500, and stays at 200 in a parent of 300.
void TMNetScapePanel::WidenToTree(QTreeView *tree, double share)
{
    if (!tree || !HandlesWidth() || HotSpotClosed() || !Parent())
        return;
    // what the panel shows besides the tree's items: its own edges and the tree's frame and scroll bar
    const int chrome = (tree->width() > 0 ? Width() - tree->width() : 0) + 2 * tree->frameWidth() +
                       (tree->verticalScrollBar()->isVisible() ? tree->verticalScrollBar()->sizeHint().width() : 0);
    // QTreeView makes sizeHintForColumn protected, while it is public in QAbstractItemView; the
    // cast reaches the same virtual method. The 4 pixels are spare room.
    const int need = chrome + static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(0) + 4;
    const int limit = int(Parent()->Width() * share);
    if (need > Width())
        SetWidth(std::max(Width(), std::min(need, limit)));
}

void TMNetScapePanel::Load(int pw, int ph)
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    m_key = GetSaveKey(this);
    TSave s(this, m_saveKind, m_key);
    // a kept size takes at most three quarters of what the parent holds now (the extent given, the parent's own,
    // else the screen's), or the size the program gave it, leaving what stands beside the panel its room, and
    // always leaves the bar to grab
    m_designed = HandlesWidth() ? Width() : Height();
    m_remembered = s.HoldsInteger(HandlesWidth() ? QStringLiteral("Width") : QStringLiteral("Height"));
    const auto within = [&](const QString &ident, int def, int parentExtent, int screenExtent, int mn, int mx) {
        int room = MostOf(parentExtent > 0 ? parentExtent : screenExtent);
        if (mx > 0)
            room = std::min(room, mx);
        return s.ReadWithin(ident, def, std::max(mn, SizeBarWidth() + MarginOffset()), room);
    };
    // the parent may be placed or shrunk only later
    KeepWithinParent();
    if (HandlesWidth()) {
        const int mx = Constraints()->MaxWidth(), mn = Constraints()->MinWidth();
        // Equal nonzero limits mean a fixed size, so a stored value is not read.
        if (mx == mn && mx != 0) {
            SetWidth(mx);
        } else {
            int def = Width();
            // The stored fraction counts only when the caller gives an extent: 800 with a fraction
            // of 0.25 makes the default 200.
            if (pw != 0 && m_defaultOptions->Width() != 0)
                def = int(pw * m_defaultOptions->Width());
            SetWidth(within(QStringLiteral("Width"), def, pw ? pw : Parent() ? Parent()->ClientWidth() : 0,
                            Screen()->Width(), mn, mx));
        }
    }
    if (HandlesHeight()) {
        const int mx = Constraints()->MaxHeight(), mn = Constraints()->MinHeight();
        if (mx == mn && mx != 0) {
            SetHeight(mx);
        } else {
            int def = Height();
            if (ph != 0 && m_defaultOptions->Height() != 0)
                def = int(ph * m_defaultOptions->Height());
            SetHeight(within(QStringLiteral("Height"), def, ph ? ph : Parent() ? Parent()->ClientHeight() : 0,
                             Screen()->Height(), mn, mx));
        }
    }
    // Folding follows the size, so that CloseHotSpot remembers the size just loaded.
    // SetSizeAtPress supplies what SizeToKeep reads, as no mouse press has set it yet.
    if (HotSpotVisible() && s.ReadBool(QStringLiteral("HotSpotPosition"), m_defaultOptions->HotSpotClosed())) {
        SetSizeAtPress(QSize(Width(), Height()));
        CloseHotSpot();
    }
}

void TMNetScapePanel::KeepWithinParent()
{
    QWidget *parent = Parent() ? Parent()->Widget() : nullptr;
    if (parent == m_keptIn)
        return;
    // The filter moves with the panel, so resizes of a former parent no longer reach it.
    if (m_keptIn)
        m_keptIn->removeEventFilter(this);
    m_keptIn = parent;
    if (parent)
        parent->installEventFilter(this);
    FitParent();
}

// With a parent of 1000, a designed size of 200 gives max(750, 200) = 750 and one of 900 gives
// max(750, 900) = 900. In a parent of 200 a designed size of 180 falls back to 150, since only 136
// would leave the neighbours their room.
int TMNetScapePanel::MostOf(int parentExtent) const
{
    // three quarters of the parent, or the size the program gave the panel while the parent leaves the rest room
    return std::max(parentExtent * kMostShare / 4, std::min(m_designed, parentExtent - kLeastBeside));
}

bool TMNetScapePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed; the event still goes on to the base class.
    if (watched == m_keptIn && event->type() == QEvent::Resize)
        FitParent();
    return TNetScapeSplit::eventFilter(watched, event);
}

// Shrinks the panel when its parent becomes too small for it, and does not enlarge it again. A
// panel of 350 designed at 200 in a parent cut to 400 gets max(300, 200) = 300.
void TMNetScapePanel::FitParent()
{
    const bool edge = Align() == alLeft || Align() == alRight || Align() == alTop || Align() == alBottom;
    if (!edge || !m_keptIn || !Parent() || Parent()->Widget() != m_keptIn || IsDesigning())
        return;
    const bool across = HandlesWidth();
    const int extent = across ? m_keptIn->width() : m_keptIn->height();
    const int least = std::max(across ? Constraints()->MinWidth() : Constraints()->MinHeight(), SizeBarWidth() + MarginOffset());
    // The lower limit wins in a very small parent, so the bar stays within reach.
    const int most = std::max(least, MostOf(extent));
    // A parent without an extent gives no usable limit, and a collapsed panel must keep its bar
    // size.
    if (extent <= 0 || HotSpotClosed())
        return;
    if (across && Width() > most)
        SetWidth(most);
    else if (!across && Height() > most)
        SetHeight(most);
}

void TMNetScapePanel::Save()
{
    // The key is set in Load, so a panel that was never loaded does not overwrite stored values.
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni || m_key.isEmpty())
        return;
    TSave s(this, m_saveKind, m_key);
    const QSize size = SizeToKeep();
    if (HandlesWidth())
        s.WriteInteger(QStringLiteral("Width"), size.width());
    if (HandlesHeight())
        s.WriteInteger(QStringLiteral("Height"), size.height());
    if (HotSpotVisible())
        s.WriteBool(QStringLiteral("HotSpotPosition"), HotSpotClosed());
}

// Records the present layout as fractions of the given extents: 200 of 800 is 0.25. A zero extent
// leaves the old fraction and avoids dividing by zero.
void TMNetScapePanel::SaveDefaultOptions(int pw, int ph)
{
    if (Align() == alClient)
        return;
    const QSize size = SizeToKeep();
    if (HandlesWidth() && pw != 0)
        m_defaultOptions->SetWidth(double(size.width()) / pw);
    if (HandlesHeight() && ph != 0)
        m_defaultOptions->SetHeight(double(size.height()) / ph);
    if (HotSpotVisible())
        m_defaultOptions->SetHotSpotClosed(HotSpotClosed());
}

void TMNetScapePanel::RestoreDefaultOptions(int pw, int ph)
{
    if (Align() == alClient)
        return;
    if (HandlesWidth() && m_defaultOptions->Width() != 0)
        SetWidth(int(pw * m_defaultOptions->Width()));
    if (HandlesHeight() && m_defaultOptions->Height() != 0)
        SetHeight(int(ph * m_defaultOptions->Height()));
    if (HotSpotVisible()) {
        // The reset comes first because CloseHotSpot does nothing on a panel already marked
        // closed, and the size restored above has to become the remembered one.
        ResetHotSpot();
        if (m_defaultOptions->HotSpotClosed()) {
            SetSizeAtPress(QSize(Width(), Height()));
            CloseHotSpot();
        }
    }
}

void TMNetScapePanel::HotSpotClick()
{
    const auto horiz = [](TAlign a) { return a == alTop || a == alBottom; };
    const auto vert = [](TAlign a) { return a == alLeft || a == alRight; };
    // A panel nested in another one may reopen larger than the outer one. It is cut to fit: 200
    // high in a parent of 150 becomes 142.
    if (auto *parent = dynamic_cast<TMNetScapePanel *>(Parent())) {
        if (horiz(Align()) && Height() > parent->Height())
            SetHeight(parent->Height() - 8);
        else if (vert(Align()) && Width() > parent->Width())
            SetWidth(parent->Width() - 8);
    }
    // Goes through the components this panel owns. When it has folded to exactly 8 pixels, an
    // inner panel folding the same way is closed as well and 8 pixels are added for it; at 16 the
    // test no longer holds for later ones.
    for (TComponent *c : ComponentList()) {
        auto *inner = dynamic_cast<TMNetScapePanel *>(c);
        if (!inner)
            continue;
        if (horiz(Align()) && Height() == 8 && horiz(inner->Align())) {
            inner->CloseHotSpot();
            SetHeight(Height() + 8);
        } else if (vert(Align()) && Width() == 8 && vert(inner->Align())) {
            inner->CloseHotSpot();
            SetWidth(Width() + 8);
        }
    }
    // The event fires last, after the sizes of this panel and the inner ones are settled.
    TNetScapeSplit::HotSpotClick();
}

} // namespace kv
