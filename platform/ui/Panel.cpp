/*
 * Lays out and paints a framed panel: a single-line border, an outer bevel, a plain gap, an inner
 * bevel, and the caption in what remains. Setters that change the thickness of the frame go
 * through Relayout, which realigns the children and repaints; those that change looks alone just
 * repaint. BorderInset adds up the thickness for both AlignRect and DoAdjustSize.
 */
#include "platform/ui/StdCtrls.h"

#include <QApplication>
#include <QPainter>

namespace kv {

// ---- TCustomPanel ----

TCustomPanel::TCustomPanel(TComponent *owner) : TControlT<QFrame>(owner)
{
    SetCaptionFromName(true);
    SetOwnPaint(true);
    InitColor(clBtnFace, false);
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment v)
{
    m_alignment = v;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v)
{
    m_bevelInner = v;
    Relayout();
}

void TCustomPanel::SetBevelOuter(TBevelCut v)
{
    m_bevelOuter = v;
    Relayout();
}

void TCustomPanel::SetBevelWidth(int v)
{
    // At least 1, so a bevel is switched off by its cut, bvNone, and not by a zero width.
    m_bevelWidth = std::max(v, 1);
    Relayout();
}

void TCustomPanel::SetBorderWidth(int v)
{
    m_borderWidth = std::max(v, 0);
    Relayout();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v)
{
    m_borderStyle = v;
    Relayout();
}

void TCustomPanel::SetParentBackground(bool v)
{
    m_parentBackground = v;
    Invalidate();
}

void TCustomPanel::SetShowCaption(bool v)
{
    m_showCaption = v;
    Invalidate();
}

void TCustomPanel::Relayout()
{
    Realign();
    Invalidate();
}

// Thickness of the frame on one side. A border width of 3 and an outer bevel of width 1 give 4;
// bsSingle with m_ctl3D makes it 6. bvSpace counts like a drawn bevel.
int TCustomPanel::BorderInset() const
{
    int inset = m_borderWidth;
    if (m_bevelOuter != bvNone)
        inset += m_bevelWidth;
    if (m_bevelInner != bvNone)
        inset += m_bevelWidth;
    if (m_borderStyle == bsSingle)
        inset += m_ctl3D ? 2 : 1;
    return inset;
}

QRect TCustomPanel::AlignRect() const
{
    const int i = BorderInset();
    const QRect r = ClientRect().adjusted(i, i, -i, -i);
    // On a panel smaller than its frame the size would turn negative: a width of 6 with an inset
    // of 4 gives -2, which becomes 0.
    return QRect(r.topLeft(), QSize(std::max(r.width(), 0), std::max(r.height(), 0)));
}

void TCustomPanel::DoAdjustSize()
{
    // Size to the children: the extent of the visible ones plus the border.
    int right = 0, bottom = 0;
    for (TControl *c : ControlList())
        if (c->Visible()) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    // Without a visible child that reaches past 0 the panel keeps its size instead of shrinking to
    // its frame.
    if (right == 0 && bottom == 0)
        return;
    const int i = BorderInset();
    // A side that the alignment stretches keeps its size. The inset is added once, for the far
    // edge, because a child's Left and Top already contain the near one: a right edge at 120 and
    // an inset of 4 give 124.
    const int w = (Align() == alTop || Align() == alBottom || Align() == alClient) ? Width() : right + i;
    const int h = (Align() == alLeft || Align() == alRight || Align() == alClient) ? Height() : bottom + i;
    SetBounds(Left(), Top(), w, h);
}

namespace {
// Draws one ring per pixel of width and shrinks r with it, so the caller goes on inside the bevel:
// width 2 turns 100 by 40 into 96 by 36. bvSpace takes the room without drawing, and bvLowered
// swaps the light and dark edges.
void DrawBevel(QPainter &p, QRect &r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    const QPalette pal = QApplication::palette();
    QColor tl = pal.color(QPalette::Light), br = pal.color(QPalette::Dark);
    if (cut == bvLowered)
        std::swap(tl, br);
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            p.setPen(tl);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(br);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

void TCustomPanel::Paint()
{
    QPainter &p = *Canvas()->Painter();
    QRect r = ClientRect();
    if (m_borderStyle == bsSingle) {
        p.setPen(QApplication::palette().color(QPalette::Dark));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // hence the -1 to stay inside.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    DrawBevel(p, r, m_bevelOuter, m_bevelWidth);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    DrawBevel(p, r, m_bevelInner, m_bevelWidth);
    // The caption comes last because r has by now shrunk to the inside of the frame, and the text
    // is aligned within that.
    if (!m_showCaption || Caption().isEmpty())
        return;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= m_alignment == taLeftJustify ? Qt::AlignLeft : m_alignment == taRightJustify ? Qt::AlignRight
                                                                                          : Qt::AlignHCenter;
    p.setFont(FontQFont());
    p.setPen(Enabled() ? ColorToQColor(FontValues().Color()) : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(r, flags, Caption());
}

} // namespace kv
