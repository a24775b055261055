/*
 * Paints the contents of grid and inspector cells with QPainter: text, buttons, check boxes,
 * progress bars and Gantt bars, and computes where a link's text lies. The routines keep no state
 * between calls; whatever they need comes in as arguments, and the options objects of the progress
 * and Gantt painters may be null, in which case defaults apply. Painters that change the pen,
 * brush, font or clip save and restore the QPainter around it, so a caller can go on painting with
 * its own settings. The Gantt classes hold the bars that the chart painter scales to the cell.
 */
#include "platform/grid/InspectorDraw.h"

#include "platform/core/SysUtils.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

namespace kv {

int FlatButtonWidth() { return 12; }
QSize DefaultCheckBoxSize() { return {13, 13}; }

namespace {

int HorizontalFlag(ui::TAlignment a)
{
    switch (a) {
    case ui::taRightJustify:
        return Qt::AlignRight;
    case ui::taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

int VerticalFlag(ui::TTextLayout l)
{
    switch (l) {
    case ui::tlCenter:
        return Qt::AlignVCenter;
    case ui::tlBottom:
        return Qt::AlignBottom;
    default:
        return Qt::AlignTop;
    }
}

} // namespace

// The fill covers the whole of r, while the text area loses dx and its margin on each side but dy
// at the top alone. For r 100 wide with dx 2 and margins 0 and 10, the text gets 100 - 2 - 12 = 86
// pixels.
void WriteTextEh(QPainter *p, const QRect &r, bool fill, int dx, int dy, const QString &text, ui::TAlignment alignment,
                 ui::TTextLayout layout, bool multiLine, bool endEllipsis, int leftMargin, int rightMargin)
{
    if (fill)
        p->fillRect(r, p->brush());
    QRect t = r.adjusted(dx + leftMargin, dy, -(dx + rightMargin), 0);
    // The fill has been done by now, so a cell too narrow for text still gets its background.
    if (t.width() <= 0 || t.height() <= 0)
        return;
    int flags = HorizontalFlag(alignment) | VerticalFlag(layout);
    QString shown = text;
    if (multiLine) {
        flags |= Qt::TextWordWrap;
    } else {
        // Line breaks become spaces before the text is measured, so a value of several lines is
        // shortened as one line; dropping "\r" keeps a CR LF pair from leaving more than one
        // space.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        flags |= Qt::TextSingleLine;
        // Shortening applies to single-line text; wrapped text is cut by the clip below instead.
        if (endEllipsis)
            shown = p->fontMetrics().elidedText(shown, Qt::ElideRight, t.width());
    }
    p->save();
    // Intersecting keeps a clip the caller has already set; replacing it could let text paint
    // outside the caller's area.
    p->setClipRect(r, Qt::IntersectClip);
    p->drawText(t, flags, shown);
    p->restore();
}

TDrawButtonControlStyleEh DrawStyleOfEditButton(TEditButtonStyleEh style)
{
    switch (style) {
    case TInspectorEnumsEh::ebsEllipsisEh:
        return TInspectorEnumsEh::bcsEllipsisEh;
    case TInspectorEnumsEh::ebsUpDownEh:
        return TInspectorEnumsEh::bcsUpDownEh;
    case TInspectorEnumsEh::ebsPlusEh:
        return TInspectorEnumsEh::bcsPlusEh;
    case TInspectorEnumsEh::ebsMinusEh:
        return TInspectorEnumsEh::bcsMinusEh;
    case TInspectorEnumsEh::ebsAltDropDownEh:
        return TInspectorEnumsEh::bcsAltDropDownEh;
    case TInspectorEnumsEh::ebsAltUpDownEh:
        return TInspectorEnumsEh::bcsAltUpDownEh;
    // Styles not listed above, the plain drop-down among them, get the drop-down arrow.
    default:
        return TInspectorEnumsEh::bcsDropDownEh;
    }
}

// The check box style is drawn by the application style and returns early, using just the
// rectangle, enabled and state. Other styles are built up in order: background, button panel, then
// the sign in black, or gray when disabled.
void PaintButtonControlEh(QPainter *p, const QRect &r, TColor back, TDrawButtonControlStyleEh style, bool pressed,
                          bool flat, bool active, bool enabled, ui::TCheckBoxState state)
{
    QStyle *st = QApplication::style();
    p->save();
    if (style == TInspectorEnumsEh::bcsCheckboxEh) {
        QStyleOptionButton o;
        o.rect = r;
        o.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        // State_NoChange makes the style draw the third, undecided look of the box, for cbGrayed.
        o.state |= state == ui::cbChecked ? QStyle::State_On : state == ui::cbGrayed ? QStyle::State_NoChange
                                                                                     : QStyle::State_Off;
        st->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, p);
        // This early exit needs its own restore to match the save above.
        p->restore();
        return;
    }
    p->fillRect(r, ColorToQColor(back == clNone ? clBtnFace : clBtnFace));
    QStyleOptionButton b;
    b.rect = r;
    b.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    // A flat button shows its panel just while active; otherwise the sign stands on the plain
    // background.
    if (!flat || active)
        st->drawPrimitive(QStyle::PE_PanelButtonTool, &b, p);
    const QColor ink = enabled ? QColor(Qt::black) : QColor(Qt::gray);
    p->setPen(ink);
    p->setBrush(ink);
    const QPoint c = r.center();
    // Draws a filled triangle 6 pixels across from corner to corner and 3 high, around the given
    // centre.
    auto arrow = [&](int cx, int cy, bool down) {
        QPolygon poly;
        if (down)
            poly << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        else
            poly << QPoint(cx - 3, cy + 1) << QPoint(cx + 3, cy + 1) << QPoint(cx, cy - 2);
        p->drawPolygon(poly);
    };
    switch (style) {
    case TInspectorEnumsEh::bcsEllipsisEh:
        for (int i = -3; i <= 3; i += 3)
            p->drawRect(c.x() + i, c.y() + 2, 1, 1);
        break;
    case TInspectorEnumsEh::bcsUpDownEh:
    case TInspectorEnumsEh::bcsAltUpDownEh:
        // The two arrows sit about a quarter of the height from each edge: in a button with top 0
        // and height 20 they centre on y 6 and y 14.
        arrow(c.x(), r.top() + r.height() / 4 + 1, false);
        arrow(c.x(), r.bottom() - r.height() / 4, true);
        break;
    case TInspectorEnumsEh::bcsPlusEh:
        p->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        p->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        break;
    case TInspectorEnumsEh::bcsMinusEh:
        p->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        break;
    default:
        arrow(c.x(), c.y(), true);
        break;
    }
    p->restore();
}

// Without options the plain value is shown. The percentage is rounded but not limited, so 1 of 3
// gives "33%" and 150 of 100 gives "150%", although the bar stops at full. A zero maximum gives
// "0%" and avoids the division.
QString ProgressText(const TProgressOptionsEh *o, const TProgressValuesEh &v)
{
    switch (o ? o->TextType() : TVisibleEnums::vpttValue) {
    case TVisibleEnums::vpttValueMaxValue:
        return FloatToStr(v.Value) + QLatin1Char('/') + FloatToStr(v.MaxValue);
    case TVisibleEnums::vpttPercent:
        return v.MaxValue == 0 ? QStringLiteral("0%")
                               : QString::number(int(std::lround(v.Value * 100.0 / v.MaxValue))) + QLatin1Char('%');
    case TVisibleEnums::vpttCustom:
        return v.CustomText;
    default:
        return FloatToStr(v.Value);
    }
}

void DrawProgressView(QPainter *p, const QRect &r, const TProgressOptionsEh *o, const TProgressValuesEh &v,
                      ui::TAlignment alignment)
{
    const int off = o ? o->Offset() : 0;
    QRect box = r.adjusted(2 + off, 2 + off, -2 - off, -2 - off);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // A maximum of zero or less leaves the bar empty, and the clamp keeps values below zero or
    // above the maximum inside the box: 25 of 100 in a box 200 wide fills 50 pixels.
    double part = v.MaxValue > 0 ? v.Value / v.MaxValue : 0;
    part = std::clamp(part, 0.0, 1.0);
    QRect bar = box;
    // A vertical bar grows upwards from the bottom, a horizontal one from the left.
    if (o && o->Type() == TVisibleEnums::vptVertical)
        bar.setTop(box.bottom() - int(box.height() * part));
    else
        bar.setWidth(int(box.width() * part));
    // The record's own colour wins over the one in the options, and clHighlight is used when
    // neither is set.
    TColor color = v.Color != clNone ? v.Color : (o && o->Color() != clNone ? o->Color() : clHighlight);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, o && o->RectType() != TVisibleEnums::vrtRectangle);
    QBrush brush(ColorToQColor(color));
    // The gradient needs both end colours; with one missing the single colour stays. It spans the
    // filled bar, not the box, so even a short bar shows the full run of colours.
    if (o && o->Gradient()->StartColor() != clNone && o->Gradient()->StopColor() != clNone) {
        QLinearGradient g(bar.topLeft(), o->Gradient()->Direction() == TVisibleEnums::pgdVertical ? bar.bottomLeft()
                                                                                                   : bar.topRight());
        g.setColorAt(0, ColorToQColor(o->Gradient()->StartColor()));
        g.setColorAt(1, ColorToQColor(o->Gradient()->StopColor()));
        brush = QBrush(g);
    }
    QPainterPath path;
    const auto rectType = o ? o->RectType() : TVisibleEnums::vrtRectangle;
    if (rectType == TVisibleEnums::vrtEllipse)
        path.addEllipse(bar);
    else if (rectType == TVisibleEnums::vrtRoundRect)
        path.addRoundedRect(bar, 4, 4);
    else
        path.addRect(bar);
    p->fillPath(path, brush);
    if (!o || o->Rectangle()) {
        p->setPen(QColor(Qt::darkGray));
        p->setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, hence the reduction to stay inside the box.
        p->drawRect(box.adjusted(0, 0, -1, -1));
    }
    p->setPen(QColor(Qt::black));
    // The text is placed in the whole box and painted last, so it lies over the bar and does not
    // move as the bar grows.
    p->drawText(box, HorizontalFlag(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, ProgressText(o, v));
    p->restore();
}

// The pen, brush and font are created with this item as their owner; the brush starts as
// clHighlight so that a bar without a set colour is visible.
TGanttValueEh::TGanttValueEh(TCollection *c)
    : TCollectionItem(c), m_pen(new TPen(this)), m_brush(new TBrush(this)), m_font(new TFont(this))
{
    m_brush->SetColor(clHighlight);
}

TGanttChartEh::TGanttChartEh(QObject *parent)
    : TPersistent(parent), m_values(TCollection::Make<TGanttValueEh>(this))
{
}

// Start and Stop are in the chart's units and are mapped to the box width: on a scale of 10 in a
// box 100 wide, a bar from 2 to 4 runs from 20 to 40 pixels. Parts beyond the scale are clamped to
// its ends.
void DrawGanttView(QPainter *p, const QRect &r, const TGanttChartEh *chart, const TGanttOptionsEh *o)
{
    if (!chart || !chart->HasValues())
        return;
    const int off = o ? o->Offset() : 0;
    const QRect box = r.adjusted(1 + off, 1 + off, -1 - off, -1 - off);
    double scale = chart->Value();
    // With no scale end set, the largest Stop serves as one; if that is not above zero either,
    // nothing is drawn and no division by zero can follow.
    if (scale <= 0)
        for (TCollectionItem *it : chart->GanttValues()->ItemList())
            scale = std::max(scale, static_cast<TGanttValueEh *>(it)->Stop());
    if (scale <= 0 || box.width() <= 0)
        return;
    const int n = chart->GanttValues()->Count();
    const bool distribute = o && o->PositionType() == TVisibleEnums::vgptAutoDistrib;
    p->save();
    // Top and Height come from the data and may reach outside the cell, so the bars are clipped to
    // it.
    p->setClipRect(r);
    for (int i = 0; i < n; ++i) {
        auto *g = static_cast<TGanttValueEh *>(chart->GanttValues()->Items(i));
        const int x1 = box.left() + int(box.width() * std::clamp(g->Start() / scale, 0.0, 1.0));
        const int x2 = box.left() + int(box.width() * std::clamp(g->Stop() / scale, 0.0, 1.0));
        int top = box.top() + g->Top();
        int h = g->Height() > 0 ? g->Height() : box.height();
        // Automatic distribution ignores Top and Height and stacks equal bands in item order: 4
        // bars in a height of 10 get 2 pixels each. The minimum of 1 keeps bars visible when there
        // are more of them than pixels.
        if (distribute) {
            h = std::max(1, box.height() / n);
            top = box.top() + i * h;
        }
        // Taking the smaller and larger end keeps the rectangle valid when Stop lies before Start;
        // the -1 is there because the second corner belongs to the rectangle.
        const QRect bar(QPoint(std::min(x1, x2), top), QPoint(std::max(x1, x2), top + h - 1));
        p->setBrush(g->Brush()->ToQBrush());
        // Pen and brush are set anew for each bar, since the text of the bar before may have
        // changed the pen.
        p->setPen(g->Pen()->ToQPen());
        if (o && o->RectType() == TVisibleEnums::vrtEllipse)
            p->drawEllipse(bar);
        else if (o && o->RectType() == TVisibleEnums::vrtRoundRect)
            p->drawRoundedRect(bar, 3, 3);
        else
            p->drawRect(bar);
        if (!g->Text().isEmpty()) {
            p->setFont(g->Font()->ToQFont());
            p->setPen(ColorToQColor(g->Font()->Color()));
            p->drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, g->Text());
        }
    }
    p->restore();
}

// Gives just the area of the text, not the cell, with the width limited to the cell less 3 pixels
// a side. In a cell 100 wide from x 0, right-aligned text of 30 pixels starts at 96 - 30 + 1 = 67;
// the + 1 is needed as QRect's right() is the last pixel inside.
QRect CheckURLViewRect(const QFontMetrics &fm, const QRect &cell, const QString &text, ui::TAlignment alignment,
                       ui::TTextLayout layout)
{
    const QRect area = cell.adjusted(3, 0, -3, 0);
    const int w = std::min(fm.horizontalAdvance(text), area.width());
    const int h = fm.height();
    int x = area.left();
    if (alignment == ui::taRightJustify)
        x = area.right() - w + 1;
    else if (alignment == ui::taCenter)
        x = area.left() + (area.width() - w) / 2;
    int y = area.top();
    if (layout == ui::tlCenter)
        y = area.top() + (area.height() - h) / 2;
    else if (layout == ui::tlBottom)
        y = area.bottom() - h + 1;
    return QRect(x, y, w, h);
}

} // namespace kv
