/*
 * Copies gradient settings between objects and paints a rectangle with a Qt gradient. The two
 * halves are independent: FillGradient takes plain colours and a direction, so the caller reads
 * them from a TGradientColor and decides whether Enabled matters.
 */
#include "platform/ui/Gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace kv {

void TGradientColor::Assign(TPersistent *source)
{
    // Fields are copied directly instead of through the setters, so OnChange fires once, after all
    // four are in place.
    if (auto *g = qobject_cast<TGradientColor *>(source)) {
        m_enabled = g->m_enabled;
        m_start = g->m_start;
        m_stop = g->m_stop;
        m_direction = g->m_direction;
        if (OnChange)
            OnChange();
        return;
    }
    TPersistent::Assign(source);
}

void FillGradient(QPainter *p, const QRect &r, TColor startColor, TColor stopColor,
                  TGradientColor::TGradientDirection dir)
{
    const QColor a = ColorToQColor(startColor), b = ColorToQColor(stopColor);
    // QRect::right() is left + width - 1, hence the + 1: a rectangle 10 wide at x = 0 ends its
    // gradient at 10, the true outer edge.
    const QPointF tl = r.topLeft(), tr(r.right() + 1, r.top()), bl(r.left(), r.bottom() + 1),
                  br(r.right() + 1, r.bottom() + 1);
    const QPointF c = QRectF(r).center();
    using G = TGradientColor;
    // Linear kinds: start colour at the top-left corner, stop colour at "to"; the centre kinds go back
    // to the start colour with the stop colour in the middle.
    auto linear = [&](QPointF to, bool centred) {
        QLinearGradient g(tl, to);
        g.setColorAt(0, a);
        if (centred) {
            g.setColorAt(0.5, b);
            g.setColorAt(1, a);
        } else {
            g.setColorAt(1, b);
        }
        p->fillRect(r, g);
    };
    switch (dir) {
    case G::gdHorizontalEnd:
        linear(tr, false);
        break;
    case G::gdHorizontalCenter:
        linear(tr, true);
        break;
    case G::gdVerticalEnd:
        linear(bl, false);
        break;
    case G::gdVerticalCenter:
        linear(bl, true);
        break;
    case G::gdDiagonalEnd:
        linear(br, false);
        break;
    case G::gdDiagonalCenter:
        linear(br, true);
        break;
    case G::gdHorizontalBox:
    case G::gdVerticalBox:
    // The three box kinds look alike. The radius is half the longer side, so at 100 x 40 it is 50,
    // and anything beyond it keeps the start colour.
    case G::gdFourCornerBox: {
        // From the edges toward the middle.
        QRadialGradient g(c, std::max(r.width(), r.height()) / 2.0);
        g.setColorAt(0, b);
        g.setColorAt(1, a);
        p->fillRect(r, g);
        break;
    }
    }
}

} // namespace kv
