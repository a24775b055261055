/*
 * Wraps a QChart that sits on a graphics scene behind the IChart interface, so that callers handle
 * series, axes and legend entries through plain Qt pointers and value lists. AddSeries and
 * AddCategoryAxis hand out objects which the caller passes back to the other methods and finally
 * gives up through RemoveSeries or RemoveAxis. Methods that need a certain kind of series test it
 * with qobject_cast and leave a mismatch alone, while the category methods cast their axis without
 * a test. The chart must have its series and axes added before AttachAxes can join them.
 */
#include "views/Views.h"

#include <QGraphicsScene>
#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>

namespace kv::views {

namespace {

// The cast is unchecked, so the axis must really be a QCategoryAxis, as AddCategoryAxis makes it.
QCategoryAxis *Categories(QAbstractAxis *axis) { return static_cast<QCategoryAxis *>(axis); }

class TChartImpl final : public IChart {
public:
    // addItem gives the chart to the scene, which deletes it with its other items.
    explicit TChartImpl(QGraphicsScene *scene) : m_chart(new QChart) { scene->addItem(m_chart); }

    QGraphicsWidget *Item() const override { return m_chart; }

    QString Title() const override { return m_chart->title(); }
    void SetTitle(const QString &v) override { m_chart->setTitle(v); }
    void SetTitleBrush(const QBrush &v) override { m_chart->setTitleBrush(v); }
    bool LegendVisible() const override { return m_chart->legend()->isVisible(); }
    void SetLegendVisible(bool v) override { m_chart->legend()->setVisible(v); }
    void SetLegendAlignment(Qt::Alignment v) override { m_chart->legend()->setAlignment(v); }
    void SetLegendContentsMargins(const QMarginsF &v) override { m_chart->legend()->setContentsMargins(v); }
    bool Animated() const override { return m_chart->animationOptions() != QChart::NoAnimation; }
    void SetAnimated(bool v) override
    {
        m_chart->setAnimationOptions(v ? QChart::SeriesAnimations : QChart::NoAnimation);
    }
    void SetBackground(const QBrush &v) override { m_chart->setBackgroundBrush(v); }
    void SetBackgroundRoundness(qreal v) override { m_chart->setBackgroundRoundness(v); }
    QRectF PlotArea() const override { return m_chart->plotArea(); }
    QMargins Margins() const override { return m_chart->margins(); }
    void SetMargins(const QMargins &v) override { m_chart->setMargins(v); }
    // The context bounds the connection: Qt drops it when that object is destroyed, so the
    // callback may use what lives as long as the context does. Connecting reports nothing by
    // itself; the present area has to be read through PlotArea.
    void WatchPlotArea(QObject *context, std::function<void(const QRectF &)> changed) override
    {
        QObject::connect(m_chart, &QChart::plotAreaChanged, context, std::move(changed));
    }

    QAbstractSeries *AddSeries(TSeriesKind kind) override
    {
        QAbstractSeries *series = nullptr;
        switch (kind) {
        case skScatter: series = new QScatterSeries; break;
        case skPie: series = new QPieSeries; break;
        case skLine: series = new QLineSeries; break;
        }
        // From here the chart owns the series, until RemoveSeries takes it back.
        m_chart->addSeries(series);
        return series;
    }
    void RemoveSeries(QAbstractSeries *series) override
    {
        // removeSeries returns ownership to the caller, hence the delete below. A series that this
        // chart doesn't hold skips the removal and is just deleted; a null pointer passes through
        // with no effect.
        if (m_chart->series().contains(series))
            m_chart->removeSeries(series);
        delete series;
    }
    void MoveSeriesToEnd(QAbstractSeries *series) override
    {
        // Adding the series again puts it last in the chart's list. Removal also detaches it from
        // its axes, so AttachAxes must be called again after a move.
        m_chart->removeSeries(series);
        m_chart->addSeries(series);
    }
    void AttachAxes(QAbstractSeries *series, const QList<QAbstractAxis *> &axes) override
    {
        // The new axes replace the whole former set. attachedAxes returns a list of its own, so
        // detaching inside the loop doesn't disturb the walk.
        for (QAbstractAxis *a : series->attachedAxes())
            series->detachAxis(a);
        for (QAbstractAxis *a : axes)
            series->attachAxis(a);
    }
    void SetSeriesName(QAbstractSeries *series, const QString &v) override { series->setName(v); }
    void SetSeriesVisible(QAbstractSeries *series, bool v) override { series->setVisible(v); }
    void SetSeriesColor(QAbstractSeries *series, const QColor &v) override
    {
        // Line and scatter series share the QXYSeries base; a pie is passed over, as its colours
        // come with its slices.
        if (auto *xy = qobject_cast<QXYSeries *>(series))
            xy->setColor(v);
    }
    void SetPoints(QAbstractSeries *series, const QList<QPointF> &points,
                   const QList<std::pair<int, QColor>> &colors) override
    {
        auto *xy = qobject_cast<QXYSeries *>(series);
        if (!xy)
            return;
        xy->clear();
        // Point colours are kept by index, so an old one left here would colour whichever new
        // point took that index.
        xy->clearPointsConfiguration();
        xy->replace(points);
        // Indices count from zero in the new list, so this has to follow replace: the pair (2,
        // red) colours the third point.
        for (const auto &[index, color] : colors)
            xy->setPointConfiguration(index, QXYSeries::PointConfiguration::Color, color);
    }
    void SetMarkerSize(QAbstractSeries *series, qreal v) override
    {
        if (auto *xy = qobject_cast<QXYSeries *>(series))
            xy->setMarkerSize(v);
    }
    void SetLineLook(QAbstractSeries *series, int width, const QColor &color, bool pointsVisible, qreal markerSize,
                     const QColor &pointBrush) override
    {
        auto *line = qobject_cast<QLineSeries *>(series);
        if (!line)
            return;
        // Starting from the present pen keeps its other traits, such as dash style and cap.
        QPen pen = line->pen();
        pen.setWidth(width);
        pen.setColor(color);
        line->setPen(pen);
        line->setPointsVisible(pointsVisible);
        line->setMarkerSize(markerSize);
        // An invalid colour, such as a default QColor, means that the brush stays as it was.
        if (pointBrush.isValid())
            line->setBrush(pointBrush);
    }
    void SetSlices(QAbstractSeries *series, const QList<TSlice> &slices) override
    {
        auto *pie = qobject_cast<QPieSeries *>(series);
        if (!pie)
            return;
        // Clearing deletes the old slices, so no QPieSlice pointer may be kept across this call.
        pie->clear();
        for (const TSlice &s : slices) {
            QPieSlice *slice = pie->append(s.Label, s.Value);
            slice->setColor(s.Color);
            // Replaces the text passed to append, so from here on the slice is labelled with Mark.
            slice->setLabel(s.Mark);
            slice->setLabelVisible(s.MarkVisible);
        }
    }
    int SliceAt(QAbstractSeries *series, const QPointF &at) const override
    {
        auto *pie = qobject_cast<QPieSeries *>(series);
        if (!pie)
            return -1;
        // The pie's circle is worked out from the plot area, as position and size are fractions of
        // it. A plot of 400 by 300 at the origin with position 0.5, 0.5 and size 0.7 gives centre
        // (200, 150) and radius 300 * 0.7 / 2 = 105. The point must be in the same coordinates as
        // the plot area.
        const QRectF plot = m_chart->plotArea();
        const QPointF centre(plot.left() + plot.width() * pie->horizontalPosition(),
                             plot.top() + plot.height() * pie->verticalPosition());
        const double radius = std::min(plot.width(), plot.height()) * pie->pieSize() / 2;
        const double dx = at.x() - centre.x(), dy = at.y() - centre.y();
        if (std::hypot(dx, dy) > radius)
            return -1;
        // clockwise from twelve o'clock, as the slices' angles run
        double angle = std::atan2(dx, -dy) * 180 / M_PI;
        // atan2 answers from -180 to 180, while the slices run from 0 to 360: a point straight
        // left of the centre comes out as -90 and becomes 270.
        if (angle < 0)
            angle += 360;
        const QList<QPieSlice *> slices = pie->slices();
        // The start belongs to a slice and the end doesn't, so with slices 0 to 90 and 90 to 360
        // an angle of 90 falls to the second, index 1. A slice of zero span never matches.
        for (int i = 0; i < slices.size(); ++i)
            if (angle >= slices[i]->startAngle() && angle < slices[i]->startAngle() + slices[i]->angleSpan())
                return i;
        return -1;
    }
    QPointF MapToPosition(const QPointF &value, QAbstractSeries *series) const override
    {
        return m_chart->mapToPosition(value, series);
    }

    QAbstractAxis *AddCategoryAxis(Qt::Alignment place, bool truncateLabels) override
    {
        auto *axis = new QCategoryAxis;
        // Places each label at its category's end value instead of the middle of its span, so
        // TCategory's End acts as the tick position.
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setTruncateLabels(truncateLabels);
        m_chart->addAxis(axis, place);
        return axis;
    }
    void RemoveAxis(QAbstractAxis *axis) override
    {
        // As with RemoveSeries, removal returns ownership and the axis is deleted here even if the
        // chart doesn't hold it.
        if (m_chart->axes().contains(axis))
            m_chart->removeAxis(axis);
        delete axis;
    }
    void SetAxisTitle(QAbstractAxis *axis, const QString &v) override { axis->setTitleText(v); }
    void SetAxisLabelsAngle(QAbstractAxis *axis, int v) override { axis->setLabelsAngle(v); }
    void SetAxisLabelsVisible(QAbstractAxis *axis, bool v) override { axis->setLabelsVisible(v); }
    void SetAxisGridVisible(QAbstractAxis *axis, bool v) override { axis->setGridLineVisible(v); }
    bool AxisVisible(QAbstractAxis *axis) const override { return axis->isVisible(); }
    void SetAxisVisible(QAbstractAxis *axis, bool v) override { axis->setVisible(v); }
    QFont AxisLabelsFont(QAbstractAxis *axis) const override { return axis->labelsFont(); }
    QFont AxisTitleFont(QAbstractAxis *axis) const override { return axis->titleFont(); }
    QBrush AxisLabelsBrush(QAbstractAxis *axis) const override { return axis->labelsBrush(); }
    QBrush AxisTitleBrush(QAbstractAxis *axis) const override { return axis->titleBrush(); }
    QList<TCategory> Categories(QAbstractAxis *axis) const override
    {
        QList<TCategory> categories;
        // The namespace is spelled out because the plain name would find this method instead of
        // the casting helper.
        QCategoryAxis *c = views::Categories(axis);
        for (const QString &label : c->categoriesLabels())
            categories.append({label, c->endValue(label)});
        return categories;
    }
    void SetCategories(QAbstractAxis *axis, double start, const QList<TCategory> &categories, double low,
                       double high) override
    {
        QCategoryAxis *c = views::Categories(axis);
        // Old labels must go first, since QCategoryAxis ignores an append whose label it already
        // has. For the same reason the new labels must be unique, and their End values must rise.
        for (const QString &label : c->categoriesLabels())
            c->remove(label);
        // The first category runs from this value to its own End: start 0 with ends 10 and 25
        // gives the spans 0 to 10 and 10 to 25.
        c->setStartValue(start);
        for (const TCategory &category : categories)
            c->append(category.Label, category.End);
        // The visible range is set apart from the categories and may show only part of them.
        c->setRange(low, high);
    }

    QList<QAbstractSeries *> LegendOrder() const override
    {
        QList<QAbstractSeries *> order;
        // A pie has one marker for each slice, so a series is taken at its first marker and
        // skipped afterwards.
        for (QLegendMarker *m : m_chart->legend()->markers())
            if (!order.contains(m->series()))
                order << m->series();
        return order;
    }
    void SetLegendEntry(QAbstractSeries *series, bool shown, const QString &label, const QColor &color) override
    {
        // Only the first marker of a series may show, which gives a pie of four slices one legend
        // entry and hides the other three. SetSlices makes new slices and with them new markers,
        // so this has to be called again after it.
        bool first = true;
        for (QLegendMarker *m : m_chart->legend()->markers(series)) {
            const bool show = first && shown;
            m->setVisible(show);
            if (show) {
                m->setLabel(label);
                m->setBrush(color);
            }
            first = false;
        }
    }

private:
    QChart *m_chart;
};

} // namespace

std::unique_ptr<IChart> MakeChart(QGraphicsScene *scene) { return std::make_unique<TChartImpl>(scene); }

} // namespace kv::views
