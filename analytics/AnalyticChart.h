#pragma once
// The chart of an analytic frame: a Qt chart with the few series kinds the results need (bars, pie,
// points, lines) holding their points themselves, so that every point keeps an X value, a label and
// a colour of its own (clNone: a placeholder that spans the axis but is not drawn); value axes with
// start and end positions in percent of the plot height; and a movable information box over the
// plot that shows the conditions the results are filtered by.
#include "controls/BaseChart.h"
#include "platform/ui/Graphics.h"

#include <QImage>
#include <QRect>
#include <utility>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractAxis;
class QAbstractSeries;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

namespace kv {

class TAnalyticChart;


// An axis of the analytic chart. The hidden box axes have no Qt axis: they only map the plot
// rectangle to 0..1000.
class TChartAxis : public QObject {
    Q_OBJECT
public:
    enum TPlace { apLeft, apRight, apBottom, apCustom, apBox };
    TChartAxis(TAnalyticChart *chart, TPlace place, bool horizontal);
    ~TChartAxis() override;

    TPlace Place() const { return m_place; }
    bool Horizontal() const { return m_horizontal; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    QString Title() const { return m_title; }
    void SetTitle(const QString &v);
    int TitleAngle() const { return m_titleAngle; }
    void SetTitleAngle(int v) { m_titleAngle = v; }
    TFont *TitleFont() const { return m_titleFont; }
    int LabelsAngle() const { return m_labelsAngle; }
    void SetLabelsAngle(int v);
    bool Labels() const { return m_labels; }
    void SetLabels(bool v);
    // Pixel size kept for the labels; 0: as they need.
    int LabelsSize() const { return m_labelsSize; }
    void SetLabelsSize(int v) { m_labelsSize = v; }
    QString DateTimeFormat() const { return m_dateTimeFormat; }
    void SetDateTimeFormat(const QString &v) { m_dateTimeFormat = v; }
    bool GridVisible() const { return m_gridVisible; }
    void SetGridVisible(bool v);

    // Range: automatic (from the points of the series on the axis), or fixed ends.
    bool Automatic() const { return m_autoMin && m_autoMax; }
    void SetAutomatic(bool v);
    bool AutomaticMinimum() const { return m_autoMin; }
    void SetAutomaticMinimum(bool v);
    bool AutomaticMaximum() const { return m_autoMax; }
    void SetAutomaticMaximum(bool v);
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    // Both ends at once (a maximum below the minimum is never in between).
    void SetMinMax(double minimum, double maximum);

    // The part of the plot height (vertical axes) the axis uses, in percent from the top.
    int StartPosition() const { return m_start; }
    void SetStartPosition(int v);
    int EndPosition() const { return m_end; }
    void SetEndPosition(int v);

    // Range shown now (after the automatic range and the position band were applied).
    double ShownMinimum() const { return m_shownMin; }
    double ShownMaximum() const { return m_shownMax; }
    // Value under a pixel of the chart view and pixel of a value (positions in view pixels).
    double CalcPosPoint(int pixel) const;
    int CalcPosValue(double value) const;

    QAbstractAxis *QtAxis() const { return m_axis; }

private:
    friend class TAnalyticChart;
    TAnalyticChart *m_chart;
    TPlace m_place;
    bool m_horizontal;
    QAbstractAxis *m_axis = nullptr;
    bool m_visible = true;
    QString m_title;
    int m_titleAngle = 0;
    TFont *m_titleFont;
    int m_labelsAngle = 0;
    bool m_labels = true;
    int m_labelsSize = 0;
    QString m_dateTimeFormat;
    bool m_gridVisible = true;
    bool m_autoMin = true;
    bool m_autoMax = true;
    double m_min = 0;
    double m_max = 0;
    int m_start = 0;
    int m_end = 100;
    double m_shownMin = 0;
    double m_shownMax = 1;
};

// Marks of a series: the texts drawn at its points.
class TSeriesMarks : public QObject {
    Q_OBJECT
public:
    explicit TSeriesMarks(QObject *parent);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    chart::TSeriesMarksStyle Style() const { return m_style; }
    void SetStyle(chart::TSeriesMarksStyle v);
    // Every n-th point gets a mark.
    int DrawEvery() const { return m_drawEvery; }
    void SetDrawEvery(int v);
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool v);
    TAlignment TextAlignment() const { return m_alignment; }
    void SetTextAlignment(TAlignment v);
    std::function<void()> OnChange;

private:
    void Changed();
    bool m_visible = false;
    chart::TSeriesMarksStyle m_style = chart::smsValue;
    int m_drawEvery = 1;
    bool m_multiLine = false;
    TAlignment m_alignment = taCenter;
};

// A series with its own points, kept in ascending X order (a point with the same X goes after the
// ones there). Made by TAnalyticChart::AddSeries; deleting it takes it off the chart.
class TChartSeries : public QObject {
    Q_OBJECT
public:
    struct TPoint {
        double X = 0;
        double Y = 0;
        bool Null = false; // no value: spans the axis, not drawn
        QString Label;
        TColor Color = clDefault; // clDefault: the series colour; clNone: not drawn
    };
    TChartSeries(TAnalyticChart *chart, chart::TChartSeriesKind kind);
    ~TChartSeries() override;

    chart::TChartSeriesKind Kind() const { return m_kind; }
    TAnalyticChart *ParentChart() const { return m_chart; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &v);
    // clDefault: the chart's next automatic colour (pie: one per slice).
    TColor SeriesColor() const { return m_color; }
    void SetSeriesColor(TColor v);
    bool Active() const { return m_active; }
    void SetActive(bool v);
    bool ShowInLegend() const { return m_showInLegend; }
    void SetShowInLegend(bool v);
    TSeriesMarks *Marks() const { return m_marks; }
    // The vertical axis the values use (left by default); null for a pie.
    TChartAxis *VertAxis() const { return m_vertAxis; }
    void SetVertAxis(TChartAxis *axis);

    // Bars: margins beside the first and last bar, bar width in percent of the room, side by side.
    bool SideMargins() const { return m_sideMargins; }
    void SetSideMargins(bool v) { m_sideMargins = v; Changed(); }
    int BarWidthPercent() const { return m_barWidth; }
    void SetBarWidthPercent(int v) { m_barWidth = v; Changed(); }
    chart::TMultiBar MultiBar() const { return m_multiBar; }
    void SetMultiBar(chart::TMultiBar v) { m_multiBar = v; Changed(); }
    // Lines and points: line width, the point marker (size, brush), margins made for the markers.
    int LineWidth() const { return m_lineWidth; }
    void SetLineWidth(int v) { m_lineWidth = v; Changed(); }
    bool PointerVisible() const { return m_pointerVisible; }
    void SetPointerVisible(bool v) { m_pointerVisible = v; Changed(); }
    int PointerSize() const { return m_pointerSize; }
    void SetPointerSize(int v) { m_pointerSize = v; Changed(); }
    TColor PointerBrushColor() const { return m_pointerBrush; }
    void SetPointerBrushColor(TColor v) { m_pointerBrush = v; Changed(); }
    bool InflateMargins() const { return m_inflateMargins; }
    void SetInflateMargins(bool v) { m_inflateMargins = v; Changed(); }

    // ---- points ----
    // Adds a point at its place in X order; answers its index.
    int AddXY(double x, double y, const QString &label = {}, TColor color = clDefault);
    // A point without value: it spans the axis and keeps its label, nothing is drawn.
    int AddNullXY(double x, const QString &label = {}, TColor color = clDefault);
    void Delete(int index);
    void Clear();
    int Count() const { return int(m_points.size()); }
    const TPoint &Point(int index) const;
    double XValue(int index) const { return Point(index).X; }
    double YValue(int index) const { return Point(index).Y; }
    bool IsNull(int index) const { return Point(index).Null; }
    QString Label(int index) const { return Point(index).Label; }
    // The colour the point is drawn in (the series colour when it has none of its own; clNone for
    // a placeholder). Writing it gives the point a colour of its own.
    TColor ValueColor(int index) const;
    void SetValueColor(int index, TColor color);
    // The mark text of a point as the marks' style makes it.
    QString MarkText(int index) const;
    // Where a drawn point is in the chart view's pixels (a bar's rectangle, an empty rectangle at a
    // point); empty for pies and points not drawn.
    QRectF PointRect(int index) const;

    QAbstractSeries *QtSeries() const { return m_series; }

private:
    friend class TAnalyticChart;
    void Changed();
    void Rebuild();
    TColor ResolvedColor() const;
    TAnalyticChart *m_chart;
    chart::TChartSeriesKind m_kind;
    QAbstractSeries *m_series = nullptr;
    std::vector<TPoint> m_points;
    QString m_title;
    TColor m_color = clDefault;
    TColor m_autoColor = clDefault;
    bool m_active = true;
    bool m_showInLegend = true;
    TSeriesMarks *m_marks;
    TChartAxis *m_vertAxis = nullptr;
    bool m_sideMargins = true;
    int m_barWidth = 70;
    chart::TMultiBar m_multiBar = chart::mbSide;
    int m_lineWidth = 1;
    bool m_pointerVisible = true;
    int m_pointerSize = 4;
    TColor m_pointerBrush = clDefault;
    bool m_inflateMargins = false;
    // Qt items for the points: per bar the colour group and position it went to
    std::vector<int> m_qtIndex; // point index -> index in the Qt series (-1: not drawn)
    std::vector<int> m_pointOfQt; // the other way round
    std::vector<QGraphicsSimpleTextItem *> m_markItems;
    std::vector<QGraphicsRectItem *> m_barItems;
    bool m_dirty = false;
    void PlaceItems();
    QRectF BarRect(int index) const; // in the Qt chart's coordinates
    void ClearMarks();
    // Whether a drawn point lies under a position of the chart (its own coordinates).
    bool HitTest(int index, const QPointF &at) const;
    void AttachAxes();
};

// The information box: text lines in a framed rectangle over the plot, placed by the hidden box
// axes (X0..X1, Y0..Y1 in 0..1000 of the plot rectangle; Y grows upward).
class TChartShape : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    explicit TChartShape(TAnalyticChart *chart);
    ~TChartShape() override;
    bool Active() const { return m_active; }
    void SetActive(bool v);
    QString Title() const { return m_title; }
    void SetTitle(const QString &v) { m_title = v; }
    // The text lines (the frame writes the filter description here).
    QStringList Text() const { return m_text; }
    void SetText(const QStringList &lines);
    TColor Color() const { return m_color; }
    void SetColor(TColor v);
    TFont *Font() const { return m_font; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v) { m_alignment = v; }
    bool MarksVisible() const { return false; }
    bool ShowInLegend() const { return false; }
    TChartAxis *HorizAxis() const { return m_horizAxis; }
    TChartAxis *VertAxis() const { return m_vertAxis; }
    void SetAxes(TChartAxis *horizontal, TChartAxis *vertical);
    double X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    // Before the box is drawn (while active): re-lays it out.
    std::function<void()> OnBeforeDrawValues;
    // The box in view pixels as last drawn.
    QRect BoxRect() const;
    // Places the drawn items from X0..Y1.
    void Place();

private:
    friend class TAnalyticChart;
    TAnalyticChart *m_chart;
    bool m_active = false;
    QString m_title;
    QStringList m_text;
    TColor m_color = clWhite;
    TFont *m_font;
    TAlignment m_alignment = taLeftJustify;
    TChartAxis *m_horizAxis = nullptr;
    TChartAxis *m_vertAxis = nullptr;
    QGraphicsRectItem *m_rect = nullptr;
    QGraphicsSimpleTextItem *m_textItem = nullptr;
};

class TAnalyticChart : public TBaseChart {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TAnalyticChart")
    Q_PROPERTY(kv::TChartShape *Shape READ Shape)
public:
    explicit TAnalyticChart(TComponent *owner = nullptr);
    ~TAnalyticChart() override;

    TChartShape *Shape() const { return m_shape; }
    // The Qt chart behind the view, through the views module.
    views::IChart *Backend() const { return Chart()->Backend(); }
    TChartAxis *FBoxVertAxis = nullptr;
    TChartAxis *FBoxHorzAxis = nullptr;
    bool FDragging = false;
    int FDragX = 0, FDragY = 0;
    int FBoxLeft = 0, FBoxTop = 0;
    QString FBoxText;
    QString FBoxRawText;

    // Formats the box text and places the box in the plotting rectangle.
    void LayoutShape();
    // The mouse handling of the box on the chart view; true: the chart does not see the event.
    bool ChartWindowProc(QEvent *event);

    // ---- the chart ----
    TChartAxis *LeftAxis() const { return m_left; }
    TChartAxis *RightAxis() const { return m_right; }
    TChartAxis *BottomAxis() const { return m_bottom; }
    // An extra vertical axis (labels on the left of the plot); freed with FreeCustomAxis or the chart.
    TChartAxis *CreateCustomAxis();
    void FreeCustomAxis(TChartAxis *axis);
    const QList<TChartAxis *> &CustomAxes() const { return m_customAxes; }
    // A new series on the chart (bars, pie, points, line); freed by deleting it or with the chart.
    TChartSeries *AddSeries(chart::TChartSeriesKind kind);
    int SeriesCount() const { return int(m_series.size()); }
    TChartSeries *Series(int index) const { return m_series.value(index); }
    const QList<TChartSeries *> &SeriesList() const { return m_series; }
    // Takes a series out of the list and puts it at the end (drawn over the others).
    void MoveSeriesToEnd(TChartSeries *series);

    bool TitleVisible() const { return m_titleVisible; }
    void SetTitleVisible(bool v);
    QString TitleText() const { return m_titleText; }
    void SetTitleText(const QString &v);
    TColor TitleFontColor() const { return m_titleColor; }
    void SetTitleFontColor(TColor v);
    bool LegendVisible() const;
    void SetLegendVisible(bool v);
    chart::TLegendAlignment LegendAlignment() const { return m_legendAlignment; }
    void SetLegendAlignment(chart::TLegendAlignment v);
    bool View3D() const { return m_view3D; }
    void SetView3D(bool v) { m_view3D = v; }
    int Chart3DPercent() const { return m_chart3DPercent; }
    void SetChart3DPercent(int v) { m_chart3DPercent = v; }
    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor v);
    // The plotting rectangle in view pixels.
    QRect PlotRect() const;
    // The chart at its client size on a white background (the colour is restored after).
    QImage PaintToImage();
    // Lays out axes and series now (they otherwise follow each change at once).
    void Refresh();
    // The bottom axis' label and title items as drawn (hidden ones did not fit beside their neighbour).
    const std::vector<QGraphicsSimpleTextItem *> &BottomLabelItems() const { return m_bottomLabels; }
    QGraphicsSimpleTextItem *BottomTitleItem() const { return m_bottomTitle; }

    // A click on a point of a series: series, point index, button, modifiers, x, y (view pixels).
    std::function<void(TChartSeries *, int, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnClickSeries;

    QWidget *ChartView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TChartSeries;
    friend class TChartAxis;
    friend class TChartShape;
    void SeriesGone(TChartSeries *series);
    void AxisGone(TChartAxis *axis);
    void UpdateAxes();
    void UpdateLegend();
    void ScheduleUpdate();
    void SeriesClicked(TChartSeries *series, int pointIndex);
    // The place of a bar series among those side by side, and their number.
    std::pair<int, int> BarSlot(const TChartSeries *series) const;
    void ClickPoint(const QPoint &at);
    TColor NextAutoColor();
    QStringList FormatBoxText(const QStringList &raw) const;
    // Draws the bottom axis' labels and title under the plot, with the room they need.
    void LayoutBottomAxis();
    int ValueMarksThatFit() const;

    TChartShape *m_shape;
    QGraphicsRectItem *m_barLayer = nullptr;
    TChartAxis *m_left;
    TChartAxis *m_right;
    TChartAxis *m_bottom;
    QList<TChartAxis *> m_customAxes;
    QList<TChartSeries *> m_series;
    bool m_titleVisible = false;
    QString m_titleText;
    TColor m_titleColor = clBlack;
    chart::TLegendAlignment m_legendAlignment = chart::laRight;
    bool m_view3D = false;
    int m_chart3DPercent = 15;
    TColor m_backColor = clWhite;
    int m_autoColorIndex = 0;
    bool m_updateScheduled = false;
    // the bottom axis' labels (one per X value; a label that would overlap the one before is hidden)
    // and title, drawn by the chart: the Qt axis cuts long labels to a fixed share of the height
    std::vector<QGraphicsSimpleTextItem *> m_bottomLabels;
    QGraphicsSimpleTextItem *m_bottomTitle = nullptr;
    bool m_layingBottom = false;
    int m_valueMarks = 20; // steps of a line and a half the plot's height holds (ValueMarksThatFit)
    bool m_fittingMarks = false;
    Qt::MouseButton m_lastButton = Qt::LeftButton;
    Qt::KeyboardModifiers m_lastModifiers;
    QPoint m_lastPos;
};

} // namespace kv
