/*
 * Paints a caption in layers: background, shadow or depth copies, the letters in the chosen style,
 * and at last a picture clipped to the letters. The label owns an effect object and a gradient
 * object, and changes in either ask the label to repaint. TextOrigin and EffectOffsets work out
 * the geometry apart from the drawing. Paint then moves and rotates the painter once, so the text
 * layers share one coordinate system with its zero at the caption's top left corner.
 */
#include "components/Label3D.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv {

TM3DEffect::TM3DEffect(TLabel3D *label) : TPersistent(label), m_label(label) {}

void TM3DEffect::Changed()
{
    if (m_label)
        m_label->Invalidate();
}
void TM3DEffect::SetStyle(TMEffectStyle v) { if (v != m_style) { m_style = v; Changed(); } }
void TM3DEffect::SetOrientation(TMOrientation v) { if (v != m_orientation) { m_orientation = v; Changed(); } }
// Clamped before the comparison, so setting -5 at depth 0 is no change and causes no repaint.
void TM3DEffect::SetDepth(int v) { v = std::clamp(v, 0, 65535); if (v != m_depth) { m_depth = v; Changed(); } }
void TM3DEffect::SetShadowedColor(TColor v) { if (v != m_shadow) { m_shadow = v; Changed(); } }

// y grows downwards: depth 3 with dxfRightTop gives (3, -3). Paint applies the offset after
// rotating, so the direction turns with the text.
QPoint TM3DEffect::Offset() const
{
    const int d = m_depth;
    switch (m_orientation) {
    case dxfLeft: return {-d, 0};
    case dxfRight: return {d, 0};
    case dxfTop: return {0, -d};
    case dxfBottom: return {0, d};
    case dxfLeftTop: return {-d, -d};
    case dxfLeftBottom: return {-d, d};
    case dxfRightTop: return {d, -d};
    case dxfRightBottom: return {d, d};
    }
    return {};
}

TLabel3D::TLabel3D(TComponent *owner)
    : TGraphicControlT<QWidget>(owner), m_gradient(new TGradientColor(this)), m_effect(new TM3DEffect(this))
{
    SetOwnPaint(true);
    SetParentFont(false);
    m_gradient->OnChange = [this] { Invalidate(); };
}

void TLabel3D::DoAdjustSize()
{
    if (!AutoSize() || m_inSetBounds)
        return;
    const QFontMetrics fm(Font()->ToQFont());
    SetBounds(Left(), Top(), fm.horizontalAdvance(Caption()), fm.height());
}

void TLabel3D::FontChanged()
{
    TGraphicControlT<QWidget>::FontChanged();
    if (AutoSize())
        AdjustSize();
}

void TLabel3D::SetStyle(TLabel3DStyle s)
{
    m_style = s;
    Invalidate();
}

// Angles outside 0 to 360 are ignored, not wrapped. Quarter turns also align the gradient with the
// text; an angle such as 45 leaves its direction as it was.
void TLabel3D::SetAngle(int a)
{
    // Qt draws every font rotated, so the "TrueType only" refusal of the original never applies.
    if (a == m_angle || a < 0 || a > 360)
        return;
    m_angle = a;
    if (a == 0 || a == 180 || a == 360)
        m_gradient->SetDirection(TGradientColor::gdHorizontalEnd);
    else if (a == 90 || a == 270)
        m_gradient->SetDirection(TGradientColor::gdVerticalEnd);
    Invalidate();
}

// Copies the values instead of taking the pointer, so the caller keeps its object and the label
// its own.
void TLabel3D::Set3DEffect(TM3DEffect *e)
{
    if (!e)
        return;
    m_effect->SetStyle(e->Style());
    m_effect->SetOrientation(e->Orientation());
    m_effect->SetDepth(e->Depth());
    m_effect->SetShadowedColor(e->ShadowedColor());
}

void TLabel3D::SetPenWidth(int w)
{
    m_penWidth = w;
    if (m_style == dxfOutLine)
        Invalidate();
}

void TLabel3D::SetTransparent(bool v)
{
    m_transparent = v;
    Invalidate();
}

void TLabel3D::SetGlyph(const QImage &g)
{
    m_glyph = g;
    Invalidate();
}

TColor TLabel3D::GetColor(TColor c1, TColor c2, int n, int i)
{
    c1 = ColorToRGB(c1);
    c2 = ColorToRGB(c2);
    // With n = 4 and i = 1, channels 200 and 100 give 200 + 1 * (-100) / 4 = 175. n = 0 yields the
    // first colour instead of dividing by zero.
    const auto mix = [n, i](int a, int b) { return n == 0 ? a : a + i * (b - a) / n; };
    return RGBColor(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
                    mix(GetBValue(c1), GetBValue(c2)));
}

// Finds where the text's top left corner must lie for the rotated text to be centred. For a 200 x
// 100 label and 80 x 20 text, angle 0 gives (60, 40). Angle 90 gives (90, 90): the text runs up to
// y = 10 and is 20 wide, from x = 90 to 110.
QPoint TLabel3D::TextOrigin(QSize t) const
{
    const int cx = Width() / 2, cy = Height() / 2;
    const double a = m_angle * M_PI / 180.0;
    const auto r = [](double v) { return int(std::nearbyint(v)); };
    const int x = cx - r(std::cos(a) * t.width() / 2) - r(std::sin(a) * t.height() / 2);
    const int y = cy + r(t.width() / 2.0 * std::sin(a)) - r(t.height() / 2.0 * std::cos(a));
    return {x, y};
}

QList<QPoint> TLabel3D::EffectOffsets() const
{
    QList<QPoint> out;
    if (m_effect->Depth() <= 0)
        return out;
    const QPoint d = m_effect->Offset();
    if (m_effect->Style() == TM3DEffect::dxfCool) {
        out << d;
        return out;
    }
    const int n = std::max(std::abs(d.x()), std::abs(d.y()));
    const int sx = (d.x() > 0) - (d.x() < 0), sy = (d.y() > 0) - (d.y() < 0);
    // Farthest first, so nearer copies cover farther ones: depth 3 to the right bottom gives
    // (3,3), (2,2), (1,1). dxfCool has just the one copy at full distance.
    for (int i = n; i >= 1; --i)
        out << QPoint(sx * i, sy * i);
    return out;
}

void TLabel3D::Paint()
{
    QPainter *p = Canvas()->Painter();
    if (!p)
        return;
    const QFont font = Font()->ToQFont();
    const QFontMetrics fm(font);
    const QSize ts(fm.horizontalAdvance(Caption()), fm.height());
    const QPoint origin = TextOrigin(ts);
    const TColor back = IsSystemColor(Color()) ? clSilver : Color();

    if (!m_transparent) {
        // The untouched white-to-silver gradient behind a bold caption reads as a selected row: only a
        // gradient whose colours were chosen is drawn, otherwise the label's own colour.
        const bool chosen = m_gradient->StartColor() != clWhite || m_gradient->StopColor() != clSilver;
        if (m_gradient->Enabled() && chosen)
            FillGradient(p, rect(), m_gradient->StartColor(), m_gradient->StopColor(), m_gradient->Direction());
        else
            p->fillRect(rect(), ColorToQColor(Color()));
        // a heading over the width of its parent is set off from what lies below it
        if (Align() == alTop) {
            p->setPen(ColorToQColor(clBtnShadow));
            p->drawLine(0, Height() - 1, Width() - 1, Height() - 1);
        }
    }
    p->save();
    p->setFont(font);
    p->translate(origin);
    // Negative because Qt turns clockwise for positive angles, while TextOrigin reckons
    // counter-clockwise.
    p->rotate(-m_angle);
    // drawText places the baseline, so the ascent is added to make "at" the top left corner.
    const auto text = [&](QPoint at, TColor c) {
        p->setPen(ColorToQColor(c));
        p->drawText(at + QPoint(0, fm.ascent()), Caption());
    };
    const bool pictureFill = !m_glyph.isNull();
    const QList<QPoint> offs = EffectOffsets();
    for (int k = 0; k < offs.size(); ++k) {
        TColor c = m_effect->ShadowedColor();
        // Fades towards the background with distance. With three copies, shadow channel 128 and
        // background 192, the values are 170, 149 and 128 from far to near.
        if (m_effect->Style() == TM3DEffect::dxfFun)
            c = GetColor(m_effect->ShadowedColor(), back, int(offs.size()), int(offs.size()) - k - 1);
        text(offs[k], c);
    }
    const TColor ink = Font()->Color();
    switch (m_style) {
    case dxfNormal:
        if (!pictureFill)
            text({0, 0}, ink);
        break;
    case dxfRaised:
        text({0, 0}, clBtnHighlight);
        if (Font()->Size() > 11)
            text({2, 2}, clBtnShadow);
        if (!pictureFill)
            text({1, 1}, ink);
        break;
    case dxfLowered:
        text({2, 2}, clBtnHighlight);
        if (!pictureFill)
            text({1, 1}, IsSystemColor(Color()) ? clBtnShadow : GetColor(Color(), clBlack, 3, 1));
        break;
    case dxfOutLine: {
        QPainterPath path;
        path.addText(QPointF(0, fm.ascent()), font, Caption());
        p->strokePath(path, QPen(ColorToQColor(ink), m_penWidth));
        break;
    }
    }
    if (pictureFill) {
        QPainterPath path;
        const QPoint at = m_style == dxfNormal ? QPoint(0, 0) : QPoint(1, 1);
        path.addText(QPointF(at.x(), at.y() + fm.ascent()), font, Caption());
        p->setClipPath(path);
        // The clip was fixed while the rotation applied and stays with the letters; resetting the
        // transform keeps the tiled picture itself upright.
        p->resetTransform();
        p->fillRect(rect(), QBrush(m_glyph));
    }
    p->restore();
}

} // namespace kv
