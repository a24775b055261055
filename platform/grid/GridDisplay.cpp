/*
 * Paints the special grid cells onto a caller's painter: check boxes, pictures, progress bars and
 * Gantt bars. The painters keep no state between calls; what they draw comes from the options and
 * the cell or chart passed in. Progress turns a value into a filled share of the cell and takes
 * its label from ProgressText, while Gantt asks GanttBarRect where each bar goes and then draws it
 * with that bar's own pen, brush and font. Both restore the painter's state before returning.
 */
#include "platform/grid/GridDisplay.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

namespace kv {

TGanttValue::TGanttValue(TCollection *collection)
    : TCollectionItem(collection), m_pen(new TPen(this)), m_brush(new TBrush(this)), m_font(new TFont(this))
{
    // A bar whose brush is never given another colour is painted in this one.
    m_brush->SetColor(clSkyBlue);
}

TGanttChart::TGanttChart(QObject *parent) : TPersistent(parent), m_values(TCollection::Make<TGanttValue>(this)) {}

void TGanttChart::Clear()
{
    Value = 0;
    m_values->Clear();
}

namespace gridpaint {

void CheckBox(QPainter *p, const QRect &rect, const QString &text, const QStringList &keys, bool enabled)
{
    QStyleOptionButton opt;
    // The box is square and at most 16 pixels, and shrinks with a smaller cell: a 60 by 12 cell
    // gets a box of 12.
    const int side = std::min({rect.width(), rect.height(), 16});
    opt.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    const bool on = !keys.isEmpty() && text == keys.value(0);
    // The grey state needs two keys. With one key or none, any text that is not the checked value
    // counts as unchecked.
    const bool off = keys.size() > 1 ? text == keys.value(1) : !on;
    opt.state |= on ? QStyle::State_On : off ? QStyle::State_Off : QStyle::State_NoChange;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p);
}

void Image(QPainter *p, const QRect &rect, const QByteArray &bytes)
{
    QImage img;
    // Empty or unreadable bytes leave the cell as it is.
    if (bytes.isEmpty() || !img.loadFromData(bytes) || rect.isEmpty())
        return;
    // Pictures are only ever shrunk; one that already fits keeps its size and is centred.
    const QImage scaled = img.size().width() > rect.width() || img.size().height() > rect.height()
                              ? img.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : img;
    const QPoint at(rect.x() + (rect.width() - scaled.width()) / 2, rect.y() + (rect.height() - scaled.height()) / 2);
    p->drawImage(at, scaled);
}

namespace {

QColor Resolved(TColor c, const QColor &fallback) { return c == clNone ? fallback : ColorToQColor(c); }

// Sets the pen only; the brush must be set by the caller beforehand.
void FillShape(QPainter *p, const QRect &r, grid::TVisibleRectTypeEh type, bool outline)
{
    p->setPen(outline ? QPen(Qt::darkGray) : QPen(Qt::NoPen));
    switch (type) {
    case grid::vrtEllipse: p->drawEllipse(r); break;
    case grid::vrtRoundRect: p->drawRoundedRect(r, 4, 4); break;
    default: p->drawRect(r); break;
    }
}

QString Number(double v)
{
    // Whole values, within a tiny rounding error, print without decimals; others get two, so 12
    // gives "12" and 12.5 gives "12.50".
    return std::abs(v - std::round(v)) < 1e-9 ? QString::number(qint64(std::llround(v))) : QString::number(v, 'f', 2);
}

} // namespace

QString ProgressText(const TGridProgressOptions &options, const TProgressCell &cell)
{
    switch (options.TextType) {
    case grid::vpttValueMaxValue: return Number(cell.Value) + QStringLiteral(" / ") + Number(cell.MaxValue);
    case grid::vpttPercent:
        // The percentage is not clamped as the bar is: 150 of 100 fills the bar and reads "150%".
        // Without a positive maximum there is no text.
        return cell.MaxValue > 0 ? Number(std::round(cell.Value * 100.0 / cell.MaxValue)) + QLatin1Char('%') : QString();
    case grid::vpttCustom: return cell.CustomText;
    default: return Number(cell.Value);
    }
}

void Progress(QPainter *p, const QRect &rect, const TGridProgressOptions &options, const TProgressCell &cell,
              const QFont &font, const QColor &textColor)
{
    // The progress offset is a plain member, so a negative one is caught here.
    const int off = std::max(0, options.Offset);
    const QRect area = rect.adjusted(off + 1, off + 1, -off - 1, -off - 1);
    if (area.isEmpty())
        return;
    const double share = cell.MaxValue > 0 ? std::clamp(cell.Value / cell.MaxValue, 0.0, 1.0) : 0.0;
    QRect bar = area;
    if (options.Type == grid::vptVertical) {
        const int h = int(std::lround(area.height() * share));
        // QRect's bottom is the last row inside, hence the + 1. With top 2, height 20 and share
        // 0.25, h is 5 and the bar covers rows 17 to 21; at share 0 it comes out empty and is not
        // drawn.
        bar.setTop(area.bottom() - h + 1);
    } else {
        bar.setWidth(int(std::lround(area.width() * share)));
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (options.Rectangle) {
        p->setBrush(Qt::NoBrush);
        FillShape(p, area, options.RectType, true);
    }
    const QColor base = Resolved(cell.Color, QApplication::palette().highlight().color());
    if (cell.StartColor != clNone || cell.StopColor != clNone) {
        // The gradient spans the whole area, not the bar, so a growing bar uncovers more of it
        // instead of stretching it. An end left at clNone takes the base colour.
        QLinearGradient g(area.topLeft(), options.Gradient()->Direction == grid::pgdVertical ? area.bottomLeft() : area.topRight());
        g.setColorAt(0, Resolved(cell.StartColor, base));
        g.setColorAt(1, Resolved(cell.StopColor, base));
        p->setBrush(g);
    } else {
        p->setBrush(base);
    }
    if (!bar.isEmpty())
        FillShape(p, bar, options.RectType, false);
    p->setFont(font);
    p->setPen(textColor);
    p->drawText(area, Qt::AlignCenter, ProgressText(options, cell));
    p->restore();
}

// Returns an empty rectangle when there is nothing to place, which Gantt skips.
QRect GanttBarRect(const QRect &rect, const TGridGanttOptions &options, const TGanttChart &chart, int bar)
{
    const TGanttValue *v = chart.Bar(bar);
    const int off = options.Offset();
    const QRect area = rect.adjusted(off + 1, off + 1, -off - 1, -off - 1);
    double span = chart.Value;
    for (int i = 0; span <= 0 && i < chart.GanttValues()->Count(); ++i)
        span = std::max(span, chart.Bar(i)->Stop);
    if (!v || span <= 0 || area.isEmpty())
        return {};
    const double x0 = std::clamp(v->Start / span, 0.0, 1.0), x1 = std::clamp(v->Stop / span, 0.0, 1.0);
    int top = area.top(), height = area.height();
    switch (options.PositionType) {
    case grid::vgptAutoDistrib: {
        const int n = std::max(1, int(chart.GanttValues()->Count()));
        // Bars share the height equally in whole pixels: 3 bars in 20 pixels get 6 each, at 0, 6
        // and 12, and the last 2 pixels stay free.
        height = area.height() / n;
        top = area.top() + bar * height;
        break;
    }
    case grid::vgptCustom:
        top = area.top() + area.height() * std::clamp(v->Top, 0, 100) / 100;
        height = area.height() * std::clamp(v->Height, 0, 100) / 100;
        break;
    default: break;
    }
    // Taking the smaller and larger edge lets a bar with Start after Stop still be drawn.
    const int left = area.left() + int(std::lround(area.width() * std::min(x0, x1)));
    const int right = area.left() + int(std::lround(area.width() * std::max(x0, x1)));
    // A bar of no length, such as a single moment, still shows as one pixel.
    return QRect(left, top, std::max(1, right - left), std::max(1, height));
}

void Gantt(QPainter *p, const QRect &rect, const TGridGanttOptions &options, const TGanttChart &chart)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Bars are drawn in collection order, so a later one covers an earlier one where they overlap.
    for (int i = 0; i < chart.GanttValues()->Count(); ++i) {
        const TGanttValue *v = chart.Bar(i);
        const QRect r = GanttBarRect(rect, options, chart, i);
        if (r.isEmpty())
            continue;
        p->setBrush(v->Brush()->ToQBrush());
        p->setPen(options.Rectangle ? v->Pen()->ToQPen() : QPen(Qt::NoPen));
        switch (options.RectType) {
        case grid::vrtEllipse: p->drawEllipse(r); break;
        case grid::vrtRoundRect: p->drawRoundedRect(r, 3, 3); break;
        default: p->drawRect(r); break;
        }
        QString text;
        switch (options.TextType) {
        case grid::vgttStartStopValue: text = Number(v->Start) + QStringLiteral(" - ") + Number(v->Stop); break;
        case grid::vgttPercent:
            // The bar's length as a share of the chart's Value: Start 10 and Stop 35 of 50 give
            // "50%". It stays empty while Value is not positive, even if the bar itself is drawn.
            text = chart.Value > 0 ? Number(std::round((v->Stop - v->Start) * 100.0 / chart.Value)) + QLatin1Char('%') : QString();
            break;
        case grid::vgttCustom: text = v->Text; break;
        default: text = Number(v->Stop - v->Start); break;
        }
        p->setFont(v->Font()->ToQFont());
        p->setPen(ColorToQColor(v->Font()->Color()));
        p->drawText(r, Qt::AlignCenter, text);
    }
    p->restore();
}

} // namespace gridpaint

} // namespace kv
