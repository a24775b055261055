/*
 * Lets the user resize the control next to the splitter by dragging. A press records the start
 * position, each move asks MoveBy for the distance still owed, and the release reports OnMoved
 * once. MoveBy finds the neighbour anew through FindControl, resizes it within its limits and
 * returns how far it really went, which m_applied adds up. Align decides the axis, the side on
 * which the neighbour lies and the sign of the change.
 */
#include "platform/ui/StdCtrls.h"

#include <QApplication>
#include <QPainter>

namespace kv {

// ---- TSplitter ----

TSplitter::TSplitter(TComponent *owner) : TGraphicControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    InitColor(clBtnFace, true);
    UpdateCursor();
}

void TSplitter::SetBeveled(bool v)
{
    m_beveled = v;
    Invalidate();
}

void TSplitter::SetEnabled(bool v)
{
    TGraphicControlT<QWidget>::SetEnabled(v);
    UpdateCursor();
}

// Also true for alNone, where the splitter stands in a row of controls.
bool TSplitter::Horizontal() const { return Align() != alTop && Align() != alBottom; }

void TSplitter::UpdateCursor()
{
    if (!Enabled())
        SetCursor(crDefault);
    else
        SetCursor(Horizontal() ? crHSplit : crVSplit);
}

TControl *TSplitter::FindControl() const
{
    TWinControl *p = Parent();
    if (!p)
        return nullptr;
    const QRect me = BoundsRect();
    TControl *best = nullptr;
    for (TControl *c : p->ControlList()) {
        if (c == this || !c->Visible())
            continue;
        const QRect r = c->BoundsRect();
        switch (Align()) {
        case alLeft:
            // The neighbour must touch the splitter exactly. left() + width() is used because
            // QRect::right() is one less.
            if (c->Align() == alLeft && r.left() + r.width() == me.left())
                return c;
            break;
        case alRight:
            if (c->Align() == alRight && r.left() == me.left() + me.width())
                return c;
            break;
        case alTop:
            if (c->Align() == alTop && r.top() + r.height() == me.top())
                return c;
            break;
        case alBottom:
            if (c->Align() == alBottom && r.top() == me.top() + me.height())
                return c;
            break;
        // Among the controls that overlap the splitter vertically, the one reaching furthest right
        // is taken; a gap between them is allowed.
        default:
            // A row (tool bar): the nearest control ending at or before the splitter's left edge.
            if (r.left() + r.width() <= me.left() && r.top() < me.top() + me.height() && me.top() < r.top() + r.height())
                if (!best || r.left() + r.width() > best->Left() + best->Width())
                    best = c;
            break;
        }
    }
    return best;
}

int TSplitter::MoveBy(int delta)
{
    TControl *c = FindControl();
    if (!c || delta == 0)
        return 0;
    // Growing direction: the neighbour grows when the splitter moves away from it.
    const bool inverse = Align() == alRight || Align() == alBottom;
    const int horizontal = Horizontal();
    const int oldSize = horizontal ? c->Width() : c->Height();
    int newSize = oldSize + (inverse ? -delta : delta);
    // The control's own limits are applied after m_minSize, so they win where the two disagree.
    newSize = std::max(newSize, m_minSize);
    const TSizeLimits &lim = c->Constraints()->Limits();
    newSize = horizontal ? lim.ClampWidth(newSize) : lim.ClampHeight(newSize);
    if (newSize == oldSize)
        return 0;
    if (horizontal) {
        // A right or bottom neighbour must keep its far edge. At left 200 and width 100, a delta
        // of 10 gives width 90 and left 200 - (90 - 100) = 210, so the right edge stays at 300.
        if (Align() == alRight)
            c->SetBounds(c->Left() - (newSize - oldSize), c->Top(), newSize, c->Height());
        else
            c->SetWidth(newSize);
    } else {
        if (Align() == alBottom)
            c->SetBounds(c->Left(), c->Top() - (newSize - oldSize), c->Width(), newSize);
        else
            c->SetHeight(newSize);
    }
    if (Align() == alNone) {
        // In a row the splitter follows the control's new edge.
        SetLeft(c->Left() + c->Width());
    }
    // Back in the direction of the mouse: there, (90 - 100) * -1 = 10.
    const int applied = (newSize - oldSize) * (inverse ? -1 : 1);
    return applied;
}

void TSplitter::mousePressEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && Enabled()) {
        m_dragging = true;
        // Global coordinates are needed because the splitter itself moves during the drag, which
        // would shift local ones.
        m_dragStart = Horizontal() ? qRound(e->globalPosition().x()) : qRound(e->globalPosition().y());
        m_applied = 0;
    }
}

void TSplitter::mouseMoveEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mouseMoveEvent(e);
    if (!m_dragging)
        return;
    const int pos = Horizontal() ? qRound(e->globalPosition().x()) : qRound(e->globalPosition().y());
    // Asks for the total offset less what was applied, so the splitter waits for the mouse after
    // hitting a limit. Pressed at 100 and stopped after -20, it gets -30 at position 50 and stays;
    // back at 85 it gets -15 + 20 = 5 and moves again.
    SafeCall([&] { m_applied += MoveBy(pos - m_dragStart - m_applied); });
}

void TSplitter::mouseReleaseEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mouseReleaseEvent(e);
    if (m_dragging && e->button() == Qt::LeftButton) {
        m_dragging = false;
        if (OnMoved)
            SafeCall([this] { OnMoved(Widget()); });
    }
}

void TSplitter::Paint()
{
    QPainter &p = *Canvas()->Painter();
    p.fillRect(ClientRect(), ColorToQColor(Color()));
    if (!m_beveled)
        return;
    const QPalette pal = QApplication::palette();
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    p.setPen(pal.color(QPalette::Light));
    if (Horizontal())
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    else
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(pal.color(QPalette::Dark));
    if (Horizontal())
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    else
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

} // namespace kv
