#pragma once
// The views built on Qt Charts and Qt PrintSupport, and the desktop keyring's jobs (QtKeychain), live in a module
// of our own (libkolvaren-views.so), opened the first time a chart, printing or the keyring is needed: a start that
// uses none of them does not load them (nor the OpenGL libraries Qt Charts brings). The program reaches
// them only through the abstract classes below; the module includes Qt's headers for them, the program does not.
#include <QBrush>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QAbstractAxis;
class QAbstractSeries;
class QGraphicsScene;
class QGraphicsWidget;
class QObject;
class QPainter;
class QPrinter;
class QValueAxis;
class QWidget;

namespace kv::views {

// Raised whenever the interface changes: the program refuses a module built from another one.
inline constexpr int kInterfaceVersion = 2;

// One chart on a scene; the series and axes it makes stay its own until removed.
class IChart {
public:
    enum TSeriesKind { skScatter, skPie, skLine };
    struct TSlice {
        QString Label;
        double Value = 0;
        QColor Color;
        QString Mark;
        bool MarkVisible = false;
    };
    struct TCategory {
        QString Label;
        double End = 0;
    };

    virtual ~IChart() = default;
    // The chart item on the scene it was made for.
    virtual QGraphicsWidget *Item() const = 0;

    virtual QString Title() const = 0;
    virtual void SetTitle(const QString &v) = 0;
    virtual void SetTitleBrush(const QBrush &v) = 0;
    virtual bool LegendVisible() const = 0;
    virtual void SetLegendVisible(bool v) = 0;
    virtual void SetLegendAlignment(Qt::Alignment v) = 0;
    virtual void SetLegendContentsMargins(const QMarginsF &v) = 0;
    virtual bool Animated() const = 0;
    virtual void SetAnimated(bool v) = 0;
    virtual void SetBackground(const QBrush &v) = 0;
    virtual void SetBackgroundRoundness(qreal v) = 0;
    virtual QRectF PlotArea() const = 0;
    virtual QMargins Margins() const = 0;
    virtual void SetMargins(const QMargins &v) = 0;
    // Calls `changed` with the new plot area while `context` lives.
    virtual void WatchPlotArea(QObject *context, std::function<void(const QRectF &)> changed) = 0;

    virtual QAbstractSeries *AddSeries(TSeriesKind kind) = 0;
    // Takes the series off the chart and frees it.
    virtual void RemoveSeries(QAbstractSeries *series) = 0;
    // Takes the series off and adds it again: it is drawn, and listed in the legend, last.
    virtual void MoveSeriesToEnd(QAbstractSeries *series) = 0;
    // The series keeps only these axes.
    virtual void AttachAxes(QAbstractSeries *series, const QList<QAbstractAxis *> &axes) = 0;
    virtual void SetSeriesName(QAbstractSeries *series, const QString &v) = 0;
    virtual void SetSeriesVisible(QAbstractSeries *series, bool v) = 0;
    virtual void SetSeriesColor(QAbstractSeries *series, const QColor &v) = 0;
    // The points of a scatter or line series; `colors` gives single points a colour of their own.
    virtual void SetPoints(QAbstractSeries *series, const QList<QPointF> &points,
                           const QList<std::pair<int, QColor>> &colors) = 0;
    virtual void SetMarkerSize(QAbstractSeries *series, qreal v) = 0;
    // A line's pen, its points shown or not, and their fill (none: the series colour).
    virtual void SetLineLook(QAbstractSeries *series, int width, const QColor &color, bool pointsVisible,
                             qreal markerSize, const QColor &pointBrush) = 0;
    virtual void SetSlices(QAbstractSeries *series, const QList<TSlice> &slices) = 0;
    // The slice of a pie under a point of the chart, -1 for none.
    virtual int SliceAt(QAbstractSeries *series, const QPointF &at) const = 0;
    virtual QPointF MapToPosition(const QPointF &value, QAbstractSeries *series) const = 0;

    // An axis of categories, labels standing on their values.
    virtual QAbstractAxis *AddCategoryAxis(Qt::Alignment place, bool truncateLabels) = 0;
    virtual void RemoveAxis(QAbstractAxis *axis) = 0;
    virtual void SetAxisTitle(QAbstractAxis *axis, const QString &v) = 0;
    virtual void SetAxisLabelsAngle(QAbstractAxis *axis, int v) = 0;
    virtual void SetAxisLabelsVisible(QAbstractAxis *axis, bool v) = 0;
    virtual void SetAxisGridVisible(QAbstractAxis *axis, bool v) = 0;
    virtual bool AxisVisible(QAbstractAxis *axis) const = 0;
    virtual void SetAxisVisible(QAbstractAxis *axis, bool v) = 0;
    virtual QFont AxisLabelsFont(QAbstractAxis *axis) const = 0;
    virtual QFont AxisTitleFont(QAbstractAxis *axis) const = 0;
    virtual QBrush AxisLabelsBrush(QAbstractAxis *axis) const = 0;
    virtual QBrush AxisTitleBrush(QAbstractAxis *axis) const = 0;
    virtual QList<TCategory> Categories(QAbstractAxis *axis) const = 0;
    // The categories replaced, from `start`, and the range shown.
    virtual void SetCategories(QAbstractAxis *axis, double start, const QList<TCategory> &categories, double low,
                               double high) = 0;

    // The series of the legend's entries, in their order, each once.
    virtual QList<QAbstractSeries *> LegendOrder() const = 0;
    // The series' first legend entry shown or hidden, with its text and colour; its other entries hidden.
    virtual void SetLegendEntry(QAbstractSeries *series, bool shown, const QString &label, const QColor &color) = 0;
};

// What the module offers; one object for the process.
class IViewsModule {
public:
    virtual ~IViewsModule() = default;
    virtual int InterfaceVersion() const = 0;

    // A chart made on the scene (which owns it).
    virtual std::unique_ptr<IChart> NewChart(QGraphicsScene *scene) const = 0;
    // A value axis scaled: its ends' flags left on it as the two named dynamic properties; a fixed end takes its
    // value, an automatic one follows the values of the series attached to the axis.
    virtual void ApplyValueAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic,
                                     bool minAuto, bool maxAuto, double minimum, double maximum) const = 0;
    // The automatic ends (by the flags left on the axis) set again from the series.
    virtual void UpdateValueAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic) const = 0;

    // Pages printed on the printer, each on its paper (millimetres, full page) and painted at 96 dots an inch;
    // copies the device cannot make itself are printed here, collated or not as the printer says. False when the
    // printer refused a page.
    virtual bool PrintPages(QPrinter &printer, int count, const std::function<QSizeF(int)> &paper,
                            const std::function<void(QPainter &, int)> &paint) const = 0;
    // The system's printer with the copies and collation given, asked with the print dialog first when `ask`
    // (what the user chose there comes back); then `print` on it. False when the dialog was cancelled.
    virtual bool Print(QWidget *dialogParent, bool ask, int &copies, bool &collate,
                       const std::function<bool(QPrinter &)> &print) const = 0;

    // One job of the desktop's keyring (QtKeychain) under the service's name, waited for `limitMs` at most with
    // user input held back: writes `text`, reads it (empty when not kept) or deletes the key. False when the
    // keyring refused or did not answer in time.
    enum TKeyringJob { kjWrite, kjRead, kjDelete };
    virtual bool RunKeyringJob(TKeyringJob kind, const QString &service, const QString &key, QString &text,
                               int limitMs) const = 0;
};

// The module, opened on the first call: from the running program's own folder, else from the build's module
// folder. Raises EFileError naming the module when it cannot be opened.
const IViewsModule &Views();

} // namespace kv::views
