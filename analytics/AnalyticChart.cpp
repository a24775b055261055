/*
 * Draws an analytic chart on a Qt chart: Qt renders lines, points, pie slices, axes and legend,
 * while the code here adds its own bars, point marks, bottom labels and a draggable text box as
 * graphics items. Setters that change series or ranges store the value, mark the series dirty
 * where needed and call ScheduleUpdate, which queues one Refresh in the event loop. Refresh
 * rebuilds dirty series, computes axis ranges and the legend, activates the layout and only then
 * places the items, because their positions come from the finished plot area. A change of the plot
 * area places the items again without rebuilding the series. Series, axes and box must be
 * destroyed while the Qt chart still exists.
 */
#include "analytics/AnalyticChart.h"

#include "foundation/Values.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ViewsModule.h"

#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kv {

using namespace chart;

namespace {

// Automatic colours in the order the series and pie slices take them.
const TColor kPalette[] = {clRed, clGreen, clYellow, clBlue, clGray, clFuchsia, clTeal, clNavy,
                           clMaroon, clLime, clOlive, clPurple, clSilver, clAqua, clBlack};
constexpr int kPaletteSize = int(sizeof(kPalette) / sizeof(kPalette[0]));
// The box leaves this many pixels around its text.
constexpr int kBoxMargin = 16;
// The hidden box axes run over the plotting rectangle from 0 to this value.
constexpr double kBoxAxisRange = 1000;
// Stacking inside the Qt chart: its grid at 2, axes at 3, series at 4, legend at 5.
constexpr double kBarsZ = 3.5;
// Above the series at 4, so a line does not run over its own values, and below the legend at 5.
constexpr double kMarksZ = 4.5;

QString ValueText(double v) { return FloatToStr(RoundTo(v, 2)); }

// A step of 1, 2 or 5 times a power of ten, at least the raw step.
double NiceStep(double raw)
{
    // Zero, negative, NaN and infinite input give 1, so the caller can divide by the step and
    // count along it.
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    // For raw = 0.23 the power is 0.1; 0.1 and 0.2 are too small, so the step becomes 0.5.
    const double power = std::pow(10, std::floor(std::log10(raw)));
    // The 1e-9 tolerance keeps a raw step that is 2 apart from rounding noise from jumping to 5.
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * power * (1 + 1e-9))
            return f * power;
    return 10 * power;
}

// One side of the box within [low, high): the offset from low is clamped at low first, then at
// high; a box longer than the room ends at high and starts before low (the offset turns negative).
void ClampBoxSide(int &offset, int low, int high, int size, int &start, int &end)
{
    // With low 50, high 450, size 120 and offset 400, start is 450 and end 570; the end is pulled
    // back to 450, start becomes 330 and offset 280. The offset is a reference, so the caller
    // keeps the corrected value.
    start = low + offset;
    if (start < low) {
        start = low;
        offset = 0;
    }
    end = start + size;
    if (end > high) {
        end = high;
        start = end - size;
        offset = start - low;
    }
}

} // namespace

// ---- axes ----------------------------------------------------------------------------------------

TChartAxis::TChartAxis(TAnalyticChart *chart, TPlace place, bool horizontal)
    : QObject(chart), m_chart(chart), m_place(place), m_horizontal(horizontal), m_titleFont(new TFont(this))
{
    // The box axes get no Qt axis. They are a fixed scale over the plot, used through CalcPosPoint
    // and CalcPosValue, and UpdateAxes does not touch their range.
    if (place == apBox) {
        m_visible = false;
        m_autoMin = m_autoMax = false;
        m_min = m_shownMin = 0;
        m_max = m_shownMax = kBoxAxisRange;
        return;
    }
    views::IChart *qc = chart->Backend();
    if (place == apBottom) {
        m_axis = qc->AddCategoryAxis(Qt::AlignBottom, true);
        qc->SetAxisLabelsVisible(m_axis, false); // the chart draws them (LayoutBottomAxis)
    } else {
        // labels only where the axis has its band; the values are short: the chart spaces them
        // (ValueMarksThatFit) rather than Qt turning a number with less than its share of the height into "..."
        m_axis = qc->AddCategoryAxis(place == apRight ? Qt::AlignRight : Qt::AlignLeft, false);
        // UpdateAxes decides the visibility again on each pass, from the series that are assigned
        // to the axis.
        if (place == apRight)
            qc->SetAxisVisible(m_axis, false); // shown while a series uses it
    }
}

// The order matters: AxisGone first moves the series on this axis to the left one, so no series is
// still attached when the Qt axis is removed.
TChartAxis::~TChartAxis()
{
    if (m_chart)
        m_chart->AxisGone(this);
    if (m_axis && m_chart)
        m_chart->Backend()->RemoveAxis(m_axis);
}

// Only stores the wish; UpdateAxes combines it with whether the axis is in use or has any points.
void TChartAxis::SetVisible(bool v)
{
    m_visible = v;
    m_chart->ScheduleUpdate();
}

// The bottom title is an item of the chart itself and changes the room needed under the plot, so
// it goes through LayoutBottomAxis; the other axes leave their title to Qt.
void TChartAxis::SetTitle(const QString &v)
{
    m_title = v;
    if (m_place == apBottom)
        m_chart->LayoutBottomAxis();
    else if (m_axis)
        m_chart->Backend()->SetAxisTitle(m_axis, v);
}

// For the bottom axis only multiples of 180 differ from the rest: LayoutBottomAxis draws labels
// either level or turned by 90 degrees, so 45 looks the same as 90.
void TChartAxis::SetLabelsAngle(int v)
{
    m_labelsAngle = v;
    if (m_place == apBottom)
        m_chart->LayoutBottomAxis();
    else if (m_axis)
        m_chart->Backend()->SetAxisLabelsAngle(m_axis, -v); // counter-clockwise as the class library turns texts
}

void TChartAxis::SetLabels(bool v)
{
    m_labels = v;
    if (m_place == apBottom)
        m_chart->LayoutBottomAxis();
    else if (m_axis)
        m_chart->Backend()->SetAxisLabelsVisible(m_axis, v);
}

void TChartAxis::SetGridVisible(bool v)
{
    m_gridVisible = v;
    if (m_axis)
        m_chart->Backend()->SetAxisGridVisible(m_axis, v);
}

// Sets both ends at once. An end that is not automatic takes its value from SetMinMax when
// UpdateAxes runs.
void TChartAxis::SetAutomatic(bool v)
{
    m_autoMin = m_autoMax = v;
    m_chart->ScheduleUpdate();
}

void TChartAxis::SetAutomaticMinimum(bool v)
{
    m_autoMin = v;
    m_chart->ScheduleUpdate();
}

void TChartAxis::SetAutomaticMaximum(bool v)
{
    m_autoMax = v;
    m_chart->ScheduleUpdate();
}

// Each limit counts only while its own end is not automatic, and the bottom axis ignores both,
// since its range follows the X values. SetMinMax(5, 3) stores 5 and 5, which UpdateAxes widens to
// 5..6 on a value axis.
void TChartAxis::SetMinMax(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    m_chart->ScheduleUpdate();
}

// Start and end are percentages of the plot height counted from the top. UpdateAxes applies the
// band only when the end is greater than the start; otherwise the axis uses the full height.
void TChartAxis::SetStartPosition(int v)
{
    m_start = std::clamp(v, 0, 100);
    m_chart->ScheduleUpdate();
}

void TChartAxis::SetEndPosition(int v)
{
    m_end = std::clamp(v, 0, 100);
    m_chart->ScheduleUpdate();
}

// Turns a viewport pixel into an axis value, linearly over the plot rectangle. Vertical pixels
// grow downwards, so they are counted from the bottom edge: with top 10, height 200 and range
// 0..1000, pixel 60 gives (210 - 60) * 1000 / 200 = 750. A plot without size gives the lower end.
double TChartAxis::CalcPosPoint(int pixel) const
{
    const QRect r = m_chart->PlotRect();
    const double span = m_shownMax - m_shownMin;
    if (m_horizontal)
        return r.width() > 0 ? m_shownMin + (pixel - r.left()) * span / r.width() : m_shownMin;
    // The edge is top plus height and not QRect::bottom(), which is one pixel less.
    return r.height() > 0 ? m_shownMin + (r.top() + r.height() - pixel) * span / r.height() : m_shownMin;
}

// The inverse of CalcPosPoint, rounded to whole pixels: 750 on that same scale gives 210 - 0.75 *
// 200 = 60. Values outside the range give pixels outside the plot.
int TChartAxis::CalcPosValue(double value) const
{
    const QRect r = m_chart->PlotRect();
    const double span = m_shownMax - m_shownMin;
    // A range without length would divide by zero; the lower edge of the axis stands in for any
    // value.
    if (span == 0)
        return m_horizontal ? r.left() : r.top() + r.height();
    const double f = (value - m_shownMin) / span;
    if (m_horizontal)
        return int(std::lround(r.left() + f * r.width()));
    return int(std::lround(r.top() + r.height() - f * r.height()));
}

// ---- marks ---------------------------------------------------------------------------------------

TSeriesMarks::TSeriesMarks(QObject *parent) : QObject(parent) {}

// The series that owns the marks sets OnChange, so a changed mark setting makes that series dirty.
void TSeriesMarks::Changed()
{
    if (OnChange)
        OnChange();
}

void TSeriesMarks::SetVisible(bool v)
{
    m_visible = v;
    Changed();
}

void TSeriesMarks::SetStyle(TSeriesMarksStyle v)
{
    m_style = v;
    Changed();
}

// The value is used as a divisor in Rebuild and PlaceItems, so it must never be 0. With 3, the
// points 0, 3, 6 and so on carry a mark.
void TSeriesMarks::SetDrawEvery(int v)
{
    m_drawEvery = std::max(1, v);
    Changed();
}

void TSeriesMarks::SetMultiLine(bool v)
{
    m_multiLine = v;
    Changed();
}

void TSeriesMarks::SetTextAlignment(TAlignment v)
{
    m_alignment = v;
    Changed();
}

// ---- series --------------------------------------------------------------------------------------

TChartSeries::TChartSeries(TAnalyticChart *chart, TChartSeriesKind kind)
    : QObject(chart), m_chart(chart), m_kind(kind), m_marks(new TSeriesMarks(this))
{
    m_marks->OnChange = [this] { Changed(); };
    // A bar series also gets a Qt scatter series. It receives no points and only holds the axes
    // and the legend entry.
    m_series = chart->Backend()->AddSeries(kind == skPie    ? views::IChart::skPie
                                           : kind == skLine ? views::IChart::skLine
                                                            : views::IChart::skScatter);
    // A colour is taken from the palette even if SetSeriesColor is called later, so the automatic
    // colours depend on the order of creation alone.
    m_autoColor = chart->NextAutoColor();
    if (kind != skPie)
        m_vertAxis = chart->LeftAxis();
    AttachAxes();
    // The refresh this schedules runs from the event loop, by which time AddSeries has put the
    // series into the chart's list.
    Changed();
}

// The series leaves the chart's list before its Qt series is removed, so a pass over that list
// cannot reach a Qt series that is gone.
TChartSeries::~TChartSeries()
{
    ClearMarks();
    if (m_chart) {
        m_chart->SeriesGone(this);
        m_chart->Backend()->RemoveSeries(m_series);
    }
}

// Passes the complete set of axes, and an empty one for a pie. It has to run again when the
// vertical axis changes and after the Qt series has been moved to the end.
void TChartSeries::AttachAxes()
{
    QList<QAbstractAxis *> axes;
    if (m_kind != skPie) {
        axes << m_chart->BottomAxis()->QtAxis();
        if (m_vertAxis && m_vertAxis->QtAxis())
            axes << m_vertAxis->QtAxis();
    }
    m_chart->Backend()->AttachAxes(m_series, axes);
}

void TChartSeries::SetTitle(const QString &v)
{
    m_title = v;
    m_chart->Backend()->SetSeriesName(m_series, v);
    Changed();
}

void TChartSeries::SetSeriesColor(TColor v)
{
    m_color = v;
    Changed();
}

void TChartSeries::SetActive(bool v)
{
    m_active = v;
    Changed();
}

void TChartSeries::SetShowInLegend(bool v)
{
    m_showInLegend = v;
    Changed();
}

// Null means the left axis. A pie has no value axis, so the call does nothing for it.
void TChartSeries::SetVertAxis(TChartAxis *axis)
{
    if (m_kind == skPie)
        return;
    m_vertAxis = axis ? axis : m_chart->LeftAxis();
    AttachAxes();
    Changed();
}

// clDefault stands for "not set"; setting it again brings the automatic colour back.
TColor TChartSeries::ResolvedColor() const { return m_color == clDefault ? m_autoColor : m_color; }

// Keeps the points sorted by X, with equal X in the order they were added: adding 2 to the X
// values 1, 2, 2, 5 returns index 3. A later point with a smaller X shifts the indexes returned
// before.
int TChartSeries::AddXY(double x, double y, const QString &label, TColor color)
{
    auto at = std::upper_bound(m_points.begin(), m_points.end(), x,
                               [](double v, const TPoint &p) { return v < p.X; });
    const int index = int(at - m_points.begin());
    m_points.insert(at, TPoint{x, y, false, label, color});
    Changed();
    return index;
}

// The flag may be set after AddXY because Rebuild only runs later from the event loop. The stored
// 0 is no value: ranges and totals skip the point, though its X still widens the bottom axis.
int TChartSeries::AddNullXY(double x, const QString &label, TColor color)
{
    const int index = AddXY(x, 0, label, color);
    m_points[size_t(index)].Null = true;
    return index;
}

void TChartSeries::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс точки вне диапазона (%1)").arg(index));
    m_points.erase(m_points.begin() + index);
    Changed();
}

void TChartSeries::Clear()
{
    m_points.clear();
    Changed();
}

// The range check for callers that pass an index. The reference refers into the point list, so it
// must not be kept across adding, deleting or clearing points.
const TChartSeries::TPoint &TChartSeries::Point(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс точки вне диапазона (%1)").arg(index));
    return m_points[size_t(index)];
}

// The point's own colour wins, then the palette for a pie, then the series colour. The palette
// goes by point index and not by slice number, so an undrawn point does not shift the colours
// after it; with 15 colours, point 15 is red again.
TColor TChartSeries::ValueColor(int index) const
{
    const TPoint &p = Point(index);
    if (p.Color != clDefault)
        return p.Color;
    if (m_kind == skPie)
        return kPalette[index % kPaletteSize];
    return ResolvedColor();
}

// clDefault returns the point to its automatic colour, and clNone takes it out of the drawing
// while it stays in the list.
void TChartSeries::SetValueColor(int index, TColor color)
{
    // Called only for its range check, which throws before anything is written.
    Point(index);
    m_points[size_t(index)].Color = color;
    Changed();
}

// Shares are taken from absolute values: among 30, -10 and 60 the total is 100, so the second
// point reads "10 %" with the value -10. Points without value are left out of the total, while
// placeholders coloured clNone still count.
QString TChartSeries::MarkText(int index) const
{
    const TPoint &p = Point(index);
    double total = 0;
    for (const TPoint &q : m_points)
        if (!q.Null)
            total += std::abs(q.Y);
    // When all values are zero the share is given as 0 instead of dividing by zero.
    const QString percent = FloatToStr(total != 0 ? RoundTo(std::abs(p.Y) * 100 / total, 2) : 0) + QStringLiteral(" %");
    const QString value = ValueText(p.Y);
    const QString label = p.Label.isEmpty() ? value : p.Label;
    const QString sep = m_marks->MultiLine() ? QStringLiteral("\n") : QStringLiteral(" ");
    switch (m_marks->Style()) {
    case smsValue: return value;
    case smsPercent: return percent;
    case smsLabel:
    case smsLegend: return label;
    case smsLabelPercent: return label + sep + percent;
    case smsLabelValue: return label + sep + value;
    case smsPercentTotal: return percent + QStringLiteral(" of ") + ValueText(total);
    case smsLabelPercentTotal: return label + sep + percent + QStringLiteral(" of ") + ValueText(total);
    case smsXValue: return ValueText(p.X);
    case smsXY: return ValueText(p.X) + sep + value;
    }
    return value;
}

// The dirty flag has two effects: Refresh rebuilds only series that carry it, and PlaceItems skips
// them until that has happened, because the index table no longer matches the points.
void TChartSeries::Changed()
{
    m_dirty = true;
    m_chart->ScheduleUpdate();
}

// Deleting a graphics item also takes it out of its scene and parent. Both lists are emptied right
// away, so no pointer to a deleted item remains.
void TChartSeries::ClearMarks()
{
    for (QGraphicsSimpleTextItem *item : m_markItems)
        delete item;
    m_markItems.clear();
    for (QGraphicsRectItem *item : m_barItems)
        delete item;
    m_barItems.clear();
}

// Gives the Qt series the points that are drawn: placeholders (clNone) and points without value
// only span the bottom axis.
void TChartSeries::Rebuild()
{
    m_dirty = false;
    views::IChart *qc = m_chart->Backend();
    qc->SetSeriesVisible(m_series, m_active);
    // Maps a point index to its index in the Qt series, with -1 for points that are not drawn;
    // m_pointOfQt is the way back. With three points and the middle one null, the tables are 0,
    // -1, 1 and 0, 2.
    m_qtIndex.assign(m_points.size(), -1);
    m_pointOfQt.clear();
    auto drawn = [](const TPoint &p) { return !p.Null && p.Color != clNone; };
    if (m_kind == skBar) {
        // the bars are drawn by the series itself (PlaceItems); the Qt series only carries the axes
        // and the legend entry
        qc->SetSeriesColor(m_series, ColorToQColor(ResolvedColor()));
        // For bars the 0 is no position, it only says that the point is drawn; PlaceItems, HitTest
        // and PointRect test for -1.
        for (size_t i = 0; i < m_points.size(); ++i)
            if (drawn(m_points[i]))
                m_qtIndex[i] = 0;
    } else if (m_kind == skPie) {
        QList<views::IChart::TSlice> slices;
        for (size_t i = 0; i < m_points.size(); ++i) {
            const TPoint &p = m_points[i];
            if (!drawn(p))
                continue;
            // A slice cannot have a negative size, so it gets the absolute value, while a label
            // made from the value keeps the sign. DrawEvery counts all points, including those
            // that get no slice.
            slices.append({p.Label.isEmpty() ? ValueText(p.Y) : p.Label, std::abs(p.Y),
                           ColorToQColor(ValueColor(int(i))), MarkText(int(i)),
                           m_marks->Visible() && int(i) % m_marks->DrawEvery() == 0});
            m_qtIndex[i] = int(m_pointOfQt.size());
            m_pointOfQt.push_back(int(i));
        }
        qc->SetSlices(m_series, slices);
    } else {
        QList<QPointF> points;
        for (size_t i = 0; i < m_points.size(); ++i)
            if (drawn(m_points[i])) {
                m_qtIndex[i] = int(points.size());
                m_pointOfQt.push_back(int(i));
                points << QPointF(m_points[i].X, m_points[i].Y);
            }
        // Only points with a colour of their own are listed, under their index in the Qt series;
        // the others take the series colour.
        QList<std::pair<int, QColor>> colors;
        for (size_t i = 0; i < m_points.size(); ++i)
            if (m_qtIndex[i] >= 0 && m_points[i].Color != clDefault)
                colors.append({m_qtIndex[i], ColorToQColor(m_points[i].Color)});
        qc->SetPoints(m_series, points, colors);
        qc->SetSeriesColor(m_series, ColorToQColor(ResolvedColor()));
        // The size is doubled with a minimum of 4, so a pointer size of 5 asks for a marker of 10.
        if (m_kind == skPoint)
            qc->SetMarkerSize(m_series, std::max(4, m_pointerSize * 2));
        else
            qc->SetLineLook(m_series, m_lineWidth, ColorToQColor(ResolvedColor()), m_pointerVisible,
                            std::max(2, m_pointerSize),
                            m_pointerBrush != clDefault ? ColorToQColor(m_pointerBrush) : QColor());
    }
}

// The position is in coordinates of the Qt chart, not in viewport pixels. The index table can be
// shorter than the point list when points were added since the last Rebuild, so its size is
// checked before it is read.
bool TChartSeries::HitTest(int index, const QPointF &at) const
{
    if (!m_active || index < 0 || index >= Count() || size_t(index) >= m_qtIndex.size() || m_qtIndex[size_t(index)] < 0)
        return false;
    views::IChart *qc = m_chart->Backend();
    const TPoint &p = m_points[size_t(index)];
    switch (m_kind) {
    // One extra pixel on each side leaves a bar of zero height something that can be clicked.
    case skBar: return BarRect(index).adjusted(-1, -1, 1, 1).contains(at);
    case skPoint:
    case skLine: {
        const QPointF c = qc->MapToPosition(QPointF(p.X, p.Y), m_series);
        // Small pointers still react within 4 pixels of their centre; larger ones within 2 pixels
        // of their size.
        const double reach = std::max(4.0, m_pointerSize + 2.0);
        return std::hypot(c.x() - at.x(), c.y() - at.y()) <= reach;
    }
    // SliceAt counts slices, not points, so its answer is compared with the index in the Qt
    // series.
    case skPie: return qc->SliceAt(m_series, at) == m_qtIndex[size_t(index)];
    }
    return false;
}

// The bar width is a percentage of one X unit, centred on X and shared by the series side by side.
// With width 70, two series and X = 3, each bar is 0.35 wide: the first runs from 2.65 to 3.0, the
// second from 3.0 to 3.35.
QRectF TChartSeries::BarRect(int index) const
{
    const TPoint &p = Point(index);
    const auto [slot, sideBySide] = m_chart->BarSlot(this);
    const double width = m_barWidth / 100.0 / sideBySide;
    const double left = p.X - m_barWidth / 200.0 + slot * width;
    views::IChart *qc = m_chart->Backend();
    const QPointF a = qc->MapToPosition(QPointF(left, p.Y), m_series);
    const QPointF b = qc->MapToPosition(QPointF(left + width, 0), m_series);
    // A negative value puts the first corner below the second, so the rectangle is normalized.
    return QRectF(a, b).normalized();
}

// Gives the place in viewport pixels. It is empty for a pie, for an undrawn point and while the
// number of points differs from the last Rebuild. Points and lines give just the position of the
// value, without the size of the pointer.
QRectF TChartSeries::PointRect(int index) const
{
    Point(index);
    if (m_qtIndex.size() != m_points.size() || m_qtIndex[size_t(index)] < 0 || m_kind == skPie)
        return {};
    const QRectF r = m_kind == skBar ? BarRect(index) : QRectF(m_chart->Backend()->MapToPosition(QPointF(XValue(index), YValue(index)), m_series), QSizeF());
    return m_chart->Chart()->mapFromScene(m_chart->Chart()->QtChart()->mapToScene(r)).boundingRect();
}

// The bars of a bar series, and the marks of bars, points and lines: one text over each drawn point.
void TChartSeries::PlaceItems()
{
    // Clearing comes before the early return, so a series that was switched off loses its bars and
    // marks.
    ClearMarks();
    // points changed since the last rebuild are placed by the refresh that follows
    if (m_kind == skPie || !m_active || m_dirty)
        return;
    QGraphicsWidget *qc = m_chart->Chart()->QtChart();
    if (m_kind == skBar) {
        // All bars share one layer; this small step puts the bars of later series over those of
        // earlier ones.
        const double z = 0.01 * m_chart->m_series.indexOf(this);
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (m_qtIndex[i] < 0)
                continue;
            const QColor c = ColorToQColor(ValueColor(int(i)));
            auto *bar = new QGraphicsRectItem(BarRect(int(i)), m_chart->m_barLayer);
            bar->setBrush(c);
            // A pen of width 0 is cosmetic in Qt, one pixel wide under any scaling.
            bar->setPen(QPen(c.darker(130), 0));
            bar->setZValue(z);
            m_barItems.push_back(bar);
        }
    }
    if (!m_marks->Visible())
        return;
    // marks are not drawn over each other: one that would cover a mark already there (of this series or
    // one before it) is left out, as when bars are narrower than their values
    std::vector<QRectF> taken;
    // Only marks of series before this one are respected, so the series have to be placed in list
    // order, as Refresh and the plot area callback do.
    for (const TChartSeries *s : std::as_const(m_chart->m_series)) {
        if (s == this)
            break;
        for (const QGraphicsSimpleTextItem *item : s->m_markItems)
            taken.push_back(QRectF(item->pos(), item->boundingRect().size()));
    }
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (i >= m_qtIndex.size() || m_qtIndex[i] < 0 || int(i) % m_marks->DrawEvery() != 0)
            continue;
        const TPoint &p = m_points[i];
        const QPointF at = m_chart->Backend()->MapToPosition(QPointF(p.X, p.Y), m_series);
        auto *item = new QGraphicsSimpleTextItem(MarkText(int(i)), qc);
        item->setZValue(kMarksZ);
        const QRectF box = item->boundingRect();
        double x = at.x() - box.width() / 2;
        // Left-justified text starts at the point and right-justified text ends there; otherwise
        // it is centred. The text ends 2 pixels above the value.
        if (m_marks->TextAlignment() == taLeftJustify)
            x = at.x();
        else if (m_marks->TextAlignment() == taRightJustify)
            x = at.x() - box.width();
        item->setPos(x, at.y() - box.height() - 2);
        const QRectF place(item->pos(), box.size());
        // The widening by 2 pixels on the left and right keeps neighbouring texts from touching.
        // The first mark to claim a place wins, and a dropped one does not block those after it.
        if (std::any_of(taken.begin(), taken.end(), [&](const QRectF &r) { return r.intersects(place.adjusted(-2, 0, 2, 0)); })) {
            delete item;
            continue;
        }
        taken.push_back(place);
        m_markItems.push_back(item);
    }
}

// ---- the information box -------------------------------------------------------------------------

TChartShape::TChartShape(TAnalyticChart *chart) : QObject(chart), m_chart(chart), m_font(new TFont(this))
{
    // The text item is a child of the rectangle, so it moves, hides and is deleted with it. The
    // rectangle belongs to the scene itself and not to the Qt chart item.
    m_font->SetColor(clBlack);
    m_rect = new QGraphicsRectItem;
    m_rect->setZValue(100); // over every series and mark
    m_textItem = new QGraphicsSimpleTextItem(m_rect);
    m_rect->setVisible(false);
    chart->Chart()->scene()->addItem(m_rect);
}

TChartShape::~TChartShape()
{
    // Removing the item from the scene gives its ownership back, so the delete below is the only
    // one.
    if (m_rect && m_rect->scene())
        m_rect->scene()->removeItem(m_rect);
    delete m_rect;
}

// The callback leads to LayoutShape, which computes the corners that Place needs. It must
// therefore run first when the box is switched on.
void TChartShape::SetActive(bool v)
{
    m_active = v;
    if (v && OnBeforeDrawValues)
        OnBeforeDrawValues();
    Place();
}

// While the box is inactive the text is only stored; LayoutShape formats it once the box is
// switched on.
void TChartShape::SetText(const QStringList &lines)
{
    m_text = lines;
    if (m_active && OnBeforeDrawValues)
        OnBeforeDrawValues();
    Place();
}

void TChartShape::SetColor(TColor v)
{
    m_color = v;
    Place();
}

void TChartShape::SetAxes(TChartAxis *horizontal, TChartAxis *vertical)
{
    m_horizAxis = horizontal;
    m_vertAxis = vertical;
}

// Y1 is the larger value and thus the upper edge. QRect(QPoint, QPoint) includes its last pixel,
// so 1 is subtracted: left 100 and right 220 give a width of 120.
QRect TChartShape::BoxRect() const
{
    if (!m_horizAxis || !m_vertAxis)
        return {};
    const int left = m_horizAxis->CalcPosValue(X0), right = m_horizAxis->CalcPosValue(X1);
    const int top = m_vertAxis->CalcPosValue(Y1), bottom = m_vertAxis->CalcPosValue(Y0);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The corners are kept as axis values, go to viewport pixels in BoxRect and from there to scene
// coordinates. The rectangle starts at its own origin and is moved with setPos, so the offset of
// the text stays constant.
void TChartShape::Place()
{
    m_rect->setVisible(m_active);
    if (!m_active)
        return;
    const QRect box = BoxRect();
    QGraphicsView *view = m_chart->Chart();
    const QRectF scene = view->mapToScene(box).boundingRect();
    m_rect->setRect(0, 0, scene.width(), scene.height());
    m_rect->setPos(scene.topLeft());
    m_rect->setBrush(ColorToQColor(m_color));
    m_rect->setPen(QPen(Qt::black));
    m_textItem->setFont(m_font->ToQFont());
    m_textItem->setBrush(ColorToQColor(m_font->Color()));
    m_textItem->setText(m_text.join(QLatin1Char('\n')));
    m_textItem->setPos(kBoxMargin / 2, kBoxMargin / 2);
}

// ---- the chart -----------------------------------------------------------------------------------

TAnalyticChart::TAnalyticChart(TComponent *owner) : TBaseChart(owner)
{
    auto *chart = SetupControl(new TChart(this), QStringLiteral("Chart"), this, alClient);
    // This must come before the axes, the bar layer and the box, whose constructors reach the Qt
    // chart through Chart() and Backend().
    SetChart(chart);
    views::IChart *qc = chart->Backend();
    qc->SetAnimated(false);
    qc->SetLegendVisible(true);
    // the plot keeps the height a short chart has (the labels under it take their room): only a few pixels
    // over the legend or the plot, and a legend as high as its line
    QMargins around = qc->Margins();
    around.setTop(4);
    qc->SetMargins(around);
    qc->SetLegendContentsMargins(QMarginsF(0, 0, 0, 0));
    chart->setFrameShape(QFrame::NoFrame); // no outer bevel
    m_left = new TChartAxis(this, TChartAxis::apLeft, false);
    m_right = new TChartAxis(this, TChartAxis::apRight, false);
    m_bottom = new TChartAxis(this, TChartAxis::apBottom, true);
    // This runs LayoutBottomAxis at once, so m_bottom has to be assigned before the call.
    m_bottom->SetLabelsAngle(90); // labels from the point texts, turned
    SetLegendAlignment(laRight);

    // bars under the Qt series (the percent line stays over them), clipped to the plot
    m_barLayer = new QGraphicsRectItem(chart->QtChart());
    m_barLayer->setPen(Qt::NoPen);
    // Without the clipping, a bar whose value lies beyond a fixed axis range would run out of the
    // plot.
    m_barLayer->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_barLayer->setZValue(kBarsZ);

    FBoxHorzAxis = new TChartAxis(this, TChartAxis::apBox, true);
    FBoxVertAxis = new TChartAxis(this, TChartAxis::apBox, false);
    m_shape = new TChartShape(this);
    m_shape->SetTitle(QStringLiteral("Информация"));
    m_shape->SetAlignment(taLeftJustify);
    m_shape->SetColor(clWhite);
    m_shape->SetColor(clInfoBk);
    m_shape->Font()->SetColor(clBlack);
    m_shape->SetAxes(FBoxHorzAxis, FBoxVertAxis);
    // Connected before the first SetActive, so each activation computes the corners of the box
    // anew.
    m_shape->OnBeforeDrawValues = [this] { LayoutShape(); };
    m_shape->SetActive(false);

    // Places everything the chart draws itself whenever Qt reports a new plot area, for instance
    // after a resize. If another number of value marks now fits, the axes are computed again;
    // m_fittingMarks stops this when UpdateAxes itself changes the plot area and the callback is
    // entered once more.
    qc->WatchPlotArea(this, [this](const QRectF &area) {
        m_barLayer->setRect(area);
        for (TChartSeries *s : std::as_const(m_series))
            s->PlaceItems();
        if (m_shape->Active())
            LayoutShape();
        LayoutBottomAxis();
        if (!m_fittingMarks && ValueMarksThatFit() != m_valueMarks) {
            m_fittingMarks = true;
            UpdateAxes();
            m_fittingMarks = false;
        }
    });
    // the chart's own mouse handling runs after the box's
    chart->viewport()->installEventFilter(this);
    UpdateAxes();
}

TAnalyticChart::~TAnalyticChart()
{
    Chart()->viewport()->removeEventFilter(this);
    // Works on a copy, because each destructor removes its series from m_series through
    // SeriesGone. The series go before the axes, so AxisGone finds none left to move to the left
    // axis.
    const QList<TChartSeries *> series = m_series;
    for (TChartSeries *s : series)
        delete s;
    // the axes and the box go while the Qt chart they live on is still there
    QList<TChartAxis *> axes = m_customAxes;
    axes << m_left << m_right << m_bottom << FBoxHorzAxis << FBoxVertAxis;
    for (TChartAxis *a : axes)
        delete a;
    delete m_shape;
}

QWidget *TAnalyticChart::ChartView() const { return Chart(); }

// The plot area in viewport pixels, the same coordinates mouse events carry. The size is the
// difference of the rounded edges, so left plus width is exactly the right edge.
QRect TAnalyticChart::PlotRect() const
{
    const QRectF area = Chart()->mapFromScene(Chart()->QtChart()->mapToScene(Backend()->PlotArea())).boundingRect();
    const int left = int(std::lround(area.left())), top = int(std::lround(area.top()));
    return QRect(left, top, int(std::lround(area.right())) - left, int(std::lround(area.bottom())) - top);
}

// Puts at least one space before each line, and more in the 3D view. Width 850 and 15 percent give
// an indent of 850 / 2125 * 15 * 2 = 12 pixels; with a space of 3 pixels and a line of 16, that
// makes 12 * 0.5 / 3 + 1 = 3 spaces and one empty line at the end.
QStringList TAnalyticChart::FormatBoxText(const QStringList &raw) const
{
    const QFontMetrics metrics(m_shape->Font()->ToQFont());
    int indent = 0;
    if (m_view3D)
        indent = int(RoundTo(Chart()->width() / 2125.0 * m_chart3DPercent * 2, 0));
    const int spaceWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    const int spaces = int(RoundTo(indent * 0.5 / spaceWidth, 0)) + 1;
    const int extraLines = int(RoundTo(double(indent) / std::max(1, metrics.height()), 0));
    QStringList lines;
    const QString prefix(spaces, QLatin1Char(' '));
    for (const QString &line : raw)
        lines << prefix + line;
    for (int i = 0; i < extraLines; ++i)
        lines << QString();
    return lines;
}

void TAnalyticChart::LayoutShape()
{
    // the box is not a series of its own: it stays over the others by its stacking order
    const QString current = m_shape->Text().join(QLatin1Char('\n'));
    // A text that differs from the last formatted one was set from outside and becomes the new raw
    // text. Otherwise the box still shows our own formatted text, and taking that as raw would add
    // the spaces again on each layout.
    if (current != FBoxText)
        FBoxRawText = current;
    // Splitting an empty string gives one empty line, which would make an empty box one line
    // higher.
    const QStringList raw = FBoxRawText.isEmpty() ? QStringList() : FBoxRawText.split(QLatin1Char('\n'));
    const QFontMetrics metrics(m_shape->Font()->ToQFont());
    const int textHeight = int(raw.size()) * metrics.height();
    int textWidth = 0;
    for (const QString &line : raw)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const QStringList formatted = FormatBoxText(raw);
    FBoxText = formatted.join(QLatin1Char('\n'));

    const QRect r = PlotRect();
    int left, right, top, bottom;
    // Both offsets are corrected in place, so a box pushed against an edge continues from there
    // and not from where the mouse wanted it.
    ClampBoxSide(FBoxLeft, r.left(), r.left() + r.width(), textWidth + kBoxMargin, left, right);
    ClampBoxSide(FBoxTop, r.top(), r.top() + r.height(), textHeight + kBoxMargin, top, bottom);
    // The corners are stored as values of the box axes, in the form in which the hit test in
    // ChartWindowProc and BoxRect read them. The lower pixel edge gives the smaller value, hence
    // Y0 from bottom.
    m_shape->X0 = FBoxHorzAxis->CalcPosPoint(left);
    m_shape->X1 = FBoxHorzAxis->CalcPosPoint(right);
    m_shape->Y0 = FBoxVertAxis->CalcPosPoint(bottom);
    m_shape->Y1 = FBoxVertAxis->CalcPosPoint(top);
    // the text shown is the formatted one; the raw text is kept for the next layout
    m_shape->m_text = formatted;
    // The text above is assigned directly, because SetText would call OnBeforeDrawValues and come
    // back into this method without end.
    m_shape->Place();
}

bool TAnalyticChart::ChartWindowProc(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Button, modifiers and position are kept because SeriesClicked passes them to the click
        // handler.
        m_lastButton = e->button();
        m_lastModifiers = e->modifiers();
        m_lastPos = e->position().toPoint();
        bool inBox = false;
        if (e->button() == Qt::LeftButton && m_shape->Active()) {
            const double x = FBoxHorzAxis->CalcPosPoint(m_lastPos.x());
            const double y = FBoxVertAxis->CalcPosPoint(m_lastPos.y());
            // The same conversion placed the box, so pixel and corners are compared on one scale.
            if (x >= m_shape->X0 && x <= m_shape->X1 && y >= m_shape->Y0 && y <= m_shape->Y1) {
                FDragging = true;
                inBox = true;
                FDragX = m_lastPos.x();
                FDragY = m_lastPos.y();
            }
        }
        // A left press on the box starts a drag and does not reach a point lying under it.
        if (!inBox)
            ClickPoint(m_lastPos);
        break;
    }
    case QEvent::MouseMove:
        if (FDragging) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Adds only the way since the last event. The drag position follows the mouse even
            // while the box is held at an edge: pulled 30 pixels too far, the box moves again as
            // soon as the mouse turns back.
            FBoxLeft += at.x() - FDragX;
            FBoxTop += at.y() - FDragY;
            FDragX = at.x();
            FDragY = at.y();
            LayoutShape();
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_lastButton = e->button();
        m_lastModifiers = e->modifiers();
        m_lastPos = e->position().toPoint();
        if (FDragging && e->button() == Qt::LeftButton) {
            FDragging = false;
            // The release may lie beyond the last move event, so the rest of the way is added
            // before the final layout.
            FBoxLeft += m_lastPos.x() - FDragX;
            FBoxTop += m_lastPos.y() - FDragY;
            FDragX = m_lastPos.x();
            FDragY = m_lastPos.y();
            LayoutShape();
        }
        break;
    }
    default: break;
    }
    return FDragging;
}

bool TAnalyticChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Chart()->viewport()) {
        bool swallow = false;
        SafeCall([&] { swallow = ChartWindowProc(event); });
        if (swallow)
            return true;
    }
    return TBaseChart::eventFilter(watched, event);
}

// Returns the position of the series and how many share the width. Only active bar series in side
// mode count, so if the second of three is hidden, the first gets {0, 2} and the third {1, 2}.
// Other modes use the full width and lie over each other.
std::pair<int, int> TAnalyticChart::BarSlot(const TChartSeries *series) const
{
    if (series->m_multiBar != mbSide)
        return {0, 1};
    int slot = 0, count = 0;
    for (const TChartSeries *s : m_series)
        if (s->m_kind == skBar && s->m_active && s->m_multiBar == mbSide) {
            if (s == series)
                slot = count;
            ++count;
        }
    return {slot, std::max(count, 1)};
}

void TAnalyticChart::ClickPoint(const QPoint &at)
{
    if (!OnClickSeries)
        return;
    // HitTest reads the index tables of the last Rebuild, which are out of date while an update is
    // pending.
    if (m_updateScheduled)
        Refresh(); // the points as they are now
    const QPointF local = Chart()->QtChart()->mapFromScene(Chart()->mapToScene(at));
    // the series drawn last lies on top
    for (auto it = m_series.crbegin(); it != m_series.crend(); ++it)
        for (int i = (*it)->Count() - 1; i >= 0; --i)
            if ((*it)->HitTest(i, local)) {
                // Only the topmost hit is reported. The return follows at once, so the loop does
                // not go on with its iterators after a handler that may have changed the series.
                SeriesClicked(*it, i);
                return;
            }
}

void TAnalyticChart::SeriesClicked(TChartSeries *series, int pointIndex)
{
    if (OnClickSeries)
        OnClickSeries(series, pointIndex, m_lastButton, m_lastModifiers, m_lastPos.x(), m_lastPos.y());
}

TChartAxis *TAnalyticChart::CreateCustomAxis()
{
    auto *axis = new TChartAxis(this, TChartAxis::apCustom, false);
    m_customAxes << axis;
    ScheduleUpdate();
    return axis;
}

// Only axes made by CreateCustomAxis are deleted; the built-in ones and null are ignored. The
// destructor takes the axis out of the list through AxisGone.
void TAnalyticChart::FreeCustomAxis(TChartAxis *axis)
{
    if (m_customAxes.contains(axis))
        delete axis;
}

void TAnalyticChart::AxisGone(TChartAxis *axis)
{
    m_customAxes.removeAll(axis);
    for (TChartSeries *s : std::as_const(m_series))
        if (s->m_vertAxis == axis) {
            s->m_vertAxis = m_left;
            s->AttachAxes();
        }
    ScheduleUpdate();
}

TChartSeries *TAnalyticChart::AddSeries(TChartSeriesKind kind)
{
    auto *series = new TChartSeries(this, kind);
    m_series << series;
    return series;
}

// Called by the destructor of the series, so it only drops the pointer; the remaining bars get
// their new widths in the refresh.
void TAnalyticChart::SeriesGone(TChartSeries *series)
{
    m_series.removeAll(series);
    ScheduleUpdate();
}

// The list order decides stacking, legend order, bar slots and which series is hit first, so the
// list and the Qt chart are changed together. The axes are attached again because the move adds
// the Qt series anew.
void TAnalyticChart::MoveSeriesToEnd(TChartSeries *series)
{
    if (!m_series.removeOne(series))
        return;
    m_series << series;
    Backend()->MoveSeriesToEnd(series->m_series);
    series->AttachAxes();
    ScheduleUpdate();
}

// Starts again at the first colour after the fifteenth.
TColor TAnalyticChart::NextAutoColor() { return kPalette[m_autoColorIndex++ % kPaletteSize]; }

// The text is kept while the title is hidden, so showing it again needs no new text.
void TAnalyticChart::SetTitleVisible(bool v)
{
    m_titleVisible = v;
    Chart()->SetTitle(v ? m_titleText : QString());
}

void TAnalyticChart::SetTitleText(const QString &v)
{
    m_titleText = v;
    SetTitleVisible(m_titleVisible);
}

void TAnalyticChart::SetTitleFontColor(TColor v)
{
    m_titleColor = v;
    Backend()->SetTitleBrush(ColorToQColor(v));
}

bool TAnalyticChart::LegendVisible() const { return Chart()->LegendVisible(); }

void TAnalyticChart::SetLegendVisible(bool v) { Chart()->SetLegendVisible(v); }

void TAnalyticChart::SetLegendAlignment(TLegendAlignment v)
{
    m_legendAlignment = v;
    static const Qt::Alignment places[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
    // The table is indexed by the value of the enumerator, so its order has to follow that of
    // TLegendAlignment.
    Backend()->SetLegendAlignment(places[std::clamp(int(v), 0, 3)]);
}

void TAnalyticChart::SetBackColor(TColor v)
{
    m_backColor = v;
    Chart()->SetColor(v);
}

// Refreshes first, so changes still waiting for the event loop are in the picture. The colour is
// saved beforehand because SetBackColor overwrites m_backColor.
QImage TAnalyticChart::PaintToImage()
{
    Refresh();
    const TColor saved = m_backColor;
    SetBackColor(clWhite);
    const QImage image = Chart()->grab().toImage();
    SetBackColor(saved);
    return image;
}

// Joins many changes into one pass: a thousand AddXY calls in a row lead to a single Refresh. The
// timer is bound to the chart, so a refresh still pending when the chart is destroyed is dropped.
void TAnalyticChart::ScheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] { Refresh(); });
}

void TAnalyticChart::Refresh()
{
    // Cleared first, so a change made during this pass schedules a new one instead of being lost.
    m_updateScheduled = false;
    for (TChartSeries *s : std::as_const(m_series))
        if (s->m_dirty)
            s->Rebuild();
    UpdateAxes();
    UpdateLegend();
    // Axes and legend can change the size of the plot. The layout has to settle here, or the items
    // below would be placed by the old plot area.
    if (QGraphicsLayout *layout = Chart()->QtChart()->layout())
        layout->activate();
    for (TChartSeries *s : std::as_const(m_series))
        s->PlaceItems();
    if (m_shape->Active())
        LayoutShape();
}

void TAnalyticChart::UpdateAxes()
{
    // bottom: the X values of every series but pies, labels from the first series that has any
    double minX = 0, maxX = 0;
    bool anyX = false;
    const TChartSeries *labelled = nullptr;
    for (const TChartSeries *s : std::as_const(m_series)) {
        if (s->m_kind == skPie)
            continue;
        // Inactive series and points without value count too, so switching a series off does not
        // shift the bottom axis.
        for (const auto &p : s->m_points) {
            minX = anyX ? std::min(minX, p.X) : p.X;
            maxX = anyX ? std::max(maxX, p.X) : p.X;
            anyX = true;
            if (!labelled && !p.Label.isEmpty())
                labelled = s;
        }
    }
    views::IChart *qc = Backend();
    // Half a unit on both sides gives bars centred on the first and last X their full room: X from
    // 1 to 5 shows 0.5 to 5.5. Without points the axis is 0..1.
    const double lo = anyX ? minX - 0.5 : 0, hi = anyX ? maxX + 0.5 : 1;
    QList<views::IChart::TCategory> bottomLabels;
    if (labelled) {
        // labels must differ for the axis: repeated ones get invisible marks
        QSet<QString> used;
        double last = lo;
        for (const auto &p : labelled->m_points) {
            // Category positions must increase, so of several points with the same X only the
            // first one gives its label.
            if (p.X <= last)
                continue;
            QString label = p.Label;
            while (used.contains(label))
                label += QChar(0x200B);
            used.insert(label);
            bottomLabels.append({label, p.X});
            last = p.X;
        }
    }
    qc->SetCategories(m_bottom->m_axis, lo, bottomLabels, lo, hi);
    m_bottom->m_shownMin = lo;
    m_bottom->m_shownMax = hi;
    qc->SetAxisVisible(m_bottom->m_axis, m_bottom->m_visible && anyX);
    LayoutBottomAxis();

    // Remembered so that the plot area callback can tell whether a resize changed the number.
    m_valueMarks = ValueMarksThatFit();
    QList<TChartAxis *> vertical{m_left, m_right};
    vertical << m_customAxes;
    for (TChartAxis *axis : std::as_const(vertical)) {
        double minY = 0, maxY = 0;
        bool any = false, used = false;
        for (const TChartSeries *s : std::as_const(m_series)) {
            if (s->m_vertAxis != axis || s->m_kind == skPie)
                continue;
            used = true;
            if (s->m_kind == skBar) { // bars stand on zero
                minY = any ? std::min(minY, 0.0) : 0;
                maxY = any ? std::max(maxY, 0.0) : 0;
                any = true;
            }
            for (const auto &p : s->m_points) {
                if (p.Null)
                    continue;
                minY = any ? std::min(minY, p.Y) : p.Y;
                maxY = any ? std::max(maxY, p.Y) : p.Y;
                any = true;
            }
        }
        // An axis without values shows 0..1, unless its ends are set by hand.
        double low = any ? minY : 0, high = any ? maxY : 1;
        if (!axis->m_autoMin)
            low = axis->m_min;
        if (!axis->m_autoMax)
            high = axis->m_max;
        // Equal or reversed ends would give no range: if all values are 7, the axis shows 7..8.
        // Otherwise an automatic maximum gets 5 percent on top, so 0..200 becomes 0..210.
        if (high <= low)
            high = low + 1;
        else if (any && axis->m_autoMax)
            high += (high - low) * 0.05; // room for the marks
        // the axis uses its band of the plot height only; labels and grid lines stay in the band
        const double bandLow = low, bandHigh = high;
        const double start = axis->m_start / 100.0, end = axis->m_end / 100.0;
        // Widens the range so that the values fill only the band. With values 0..100, start 0 and
        // end 50, the axis shows -100..100 and the values take the upper half.
        if (end > start && (axis->m_start != 0 || axis->m_end != 100)) {
            const double span = high - low, band = end - start;
            const double shownLow = low - span * (1 - end) / band, shownHigh = high + span * start / band;
            low = shownLow;
            high = shownHigh;
        }
        axis->m_shownMin = low;
        axis->m_shownMax = high;
        // A narrower band gets fewer steps: if 8 fit the full height, half the height gets 4. The
        // lower limit of 1 keeps the division below valid.
        const double marks = std::clamp(m_valueMarks * (end > start ? end - start : 1.0), 1.0, 5.0);
        // A band of 0..210 with 5 marks asks for 42, which becomes 50, so the ticks are 0, 50,
        // 100, 150 and 200.
        const double step = NiceStep((bandHigh - bandLow) / marks);
        QList<views::IChart::TCategory> ticks;
        // The first multiple of the step that is not below the band: from 3 with step 5 it is 5.
        // The tolerance keeps a multiple lying exactly on the lower end.
        const double first = std::ceil(bandLow / step - 1e-9) * step;
        for (int k = 0; k <= 50; ++k) { // a step below the values' precision ends here too
            // Multiplied and not summed up, so rounding errors do not grow from tick to tick.
            const double tick = first + k * step;
            if (tick > bandHigh + step * 1e-9)
                break;
            ticks.append({FloatToStr(RoundTo(tick, 10)), tick});
        }
        // The categories start slightly below the range, so a tick exactly at the lower end still
        // lies after the start.
        qc->SetCategories(axis->m_axis, low - (high - low) * 1e-6, ticks, low, high);
        // The left axis stays visible without any series; the right and the custom ones appear
        // only when a series other than a pie uses them.
        const bool shown = axis->m_visible && (axis != m_right || used) && (axis->m_place != TChartAxis::apCustom || used);
        qc->SetAxisVisible(axis->m_axis, shown);
    }
}

void TAnalyticChart::UpdateLegend()
{
    // one entry per series, in its colour, in the order of the series (a pie's new slices put its
    // entries last: the series are then added again in order)
    views::IChart *qc = Backend();
    const QList<QAbstractSeries *> order = qc->LegendOrder();
    QList<QAbstractSeries *> wanted;
    for (TChartSeries *s : std::as_const(m_series))
        if (order.contains(s->m_series))
            wanted << s->m_series;
    // Moving each series to the end in turn leaves them all in list order. This is done only on a
    // difference, as each one is added anew and needs its axes again.
    if (order != wanted)
        for (TChartSeries *s : std::as_const(m_series)) {
            qc->MoveSeriesToEnd(s->m_series);
            s->AttachAxes();
        }
    // An inactive series loses its legend entry as well. A pie has no single colour, so its entry
    // takes the first one of the palette.
    for (TChartSeries *s : std::as_const(m_series))
        qc->SetLegendEntry(s->m_series, s->m_showInLegend && s->m_active, s->m_title,
                           ColorToQColor(s->m_kind == skPie ? kPalette[0] : s->ResolvedColor()));
}

int TAnalyticChart::ValueMarksThatFit() const
{
    // how many steps of a line and a half the plot's height holds: an axis takes five over its band, or
    // fewer where they would not fit
    const double height = Backend()->PlotArea().height();
    const double line = QFontMetricsF(Backend()->AxisLabelsFont(m_left->m_axis)).height() * 1.5;
    // A height of 300 and a line of 18 pixels give 16. Before the first layout the height may be
    // 0; the answer is then the upper limit, and UpdateAxes takes at most 5 of it.
    return height > 0 ? std::clamp(int(height / line), 1, 20) : 20;
}

void TAnalyticChart::LayoutBottomAxis()
{
    // Changing the margins below alters the plot area, whose callback calls this method again. The
    // nested call returns here, and the outer one goes on with the new plot area.
    if (!m_bottom || m_layingBottom)
        return;
    m_layingBottom = true;
    views::IChart *chart = Backend();
    QGraphicsWidget *qc = Chart()->QtChart();
    QAbstractAxis *axis = m_bottom->m_axis;
    const bool shown = chart->AxisVisible(axis);
    QStringList texts;
    std::vector<double> xs;
    if (shown && m_bottom->m_labels)
        for (const views::IChart::TCategory &c : chart->Categories(axis)) {
            texts << QString(c.Label).remove(QChar(0x200B)); // the marks that kept repeated labels apart
            xs.push_back(c.End);
        }
    const QFont labelFont = chart->AxisLabelsFont(axis), titleFont = chart->AxisTitleFont(axis);
    const QFontMetricsF lfm(labelFont), tfm(titleFont);
    const bool turned = m_bottom->m_labelsAngle % 180 != 0;
    constexpr int gap = 4;
    // the room under the plot: the longest label (turned: its width), at most half the chart's height
    qreal extent = 0;
    for (const QString &text : std::as_const(texts))
        extent = std::max(extent, std::ceil(turned ? lfm.horizontalAdvance(text) : lfm.height()));
    // The minimum of one line keeps the labels readable in a very low chart; longer turned labels
    // are shortened to the extent further down.
    extent = std::min(extent, std::max(lfm.height(), std::floor(qc->size().height() / 2)));
    const QString title = shown ? m_bottom->m_title : QString();
    // A longest label of 60 pixels without title needs 60 + 4 + 4 = 68; a title 15 pixels high
    // makes it 87. With neither, only the gap of 4 remains.
    const int wanted = int(std::ceil((texts.isEmpty() ? 0 : extent + gap) + (title.isEmpty() ? 0 : tfm.height() + gap))) + gap;
    QMargins margins = chart->Margins();
    // Setting the margin only when it differs lets the cycle of margin, plot area and layout come
    // to rest.
    if (margins.bottom() != wanted) {
        margins.setBottom(wanted);
        chart->SetMargins(margins);
        if (QGraphicsLayout *layout = qc->layout())
            layout->activate();
    }

    // The items are reused from one layout to the next; only the difference in number is deleted
    // or created.
    while (m_bottomLabels.size() > size_t(texts.size())) {
        delete m_bottomLabels.back();
        m_bottomLabels.pop_back();
    }
    while (m_bottomLabels.size() < size_t(texts.size()))
        m_bottomLabels.push_back(new QGraphicsSimpleTextItem(qc));
    // Read after the margin has been set, since that moves the lower edge of the plot.
    const QRectF plot = chart->PlotArea();
    const double lo = m_bottom->m_shownMin, span = m_bottom->m_shownMax - m_bottom->m_shownMin;
    const double top = plot.bottom() + gap;
    // Minus infinity lets the first label fit in any case.
    double lastEnd = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < texts.size(); ++i) {
        QGraphicsSimpleTextItem *item = m_bottomLabels[size_t(i)];
        item->setFont(labelFont);
        item->setBrush(chart->AxisLabelsBrush(axis));
        item->setText(turned ? lfm.elidedText(texts[i], Qt::ElideRight, extent) : texts[i]);
        const QRectF box = item->boundingRect();
        const double x = span > 0 ? plot.left() + (xs[size_t(i)] - lo) / span * plot.width() : plot.center().x();
        // a turned label reads upwards and ends at the axis
        const double width = turned ? box.height() : box.width();
        // Rotation turns the text about its upper left corner, so it runs upwards from there. The
        // item is therefore set down by the length of the text, and the width it takes along the
        // axis is its height.
        item->setRotation(turned ? -90 : 0);
        item->setPos(x - width / 2, turned ? top + box.width() : top);
        // a label that would run into the one before (narrow bars) is left out
        const bool fits = x - width / 2 >= lastEnd + 2;
        // The item is only hidden, so the label can come back when the plot grows wider.
        item->setVisible(fits);
        if (fits)
            lastEnd = x + width / 2;
    }

    if (title.isEmpty()) {
        delete m_bottomTitle;
        // Reset to null, so the next layout with a title creates a new item instead of using the
        // deleted one.
        m_bottomTitle = nullptr;
    } else {
        if (!m_bottomTitle)
            m_bottomTitle = new QGraphicsSimpleTextItem(qc);
        m_bottomTitle->setFont(titleFont);
        m_bottomTitle->setBrush(chart->AxisTitleBrush(axis));
        m_bottomTitle->setText(tfm.elidedText(title, Qt::ElideRight, qc->size().width() - 2 * gap));
        const QRectF box = m_bottomTitle->boundingRect();
        // Centred under the plot but kept a gap away from the chart's edges. The inner max stops
        // the upper limit of the clamp from falling below the lower one when the title is wider
        // than the chart.
        const double x = std::clamp(plot.center().x() - box.width() / 2, double(gap),
                                    std::max(double(gap), qc->size().width() - gap - box.width()));
        m_bottomTitle->setPos(x, top + (texts.isEmpty() ? 0 : extent + gap));
    }
    // The flag must be cleared on each way out after it was set, or the bottom axis would not be
    // laid out again.
    m_layingBottom = false;
}

} // namespace kv
