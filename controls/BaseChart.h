#pragma once
// The chart control: a Qt chart as a control of the class library, with the chart's settings published
// so that task texts store them and the inspector edits them; and the holder that publishes one chart,
// base of the chart of the analytic views (which makes the chart).
#include "platform/ui/ControlProps.h"
#include "platform/ui/Menus.h"

#include <QGraphicsView>
#include <memory>

namespace kv::views {
class IChart;
}

namespace kv {

// Names of the chart library the system's settings store (marks style, legend place) and uses.
namespace chart {
Q_NAMESPACE
// How series marks label their points.
enum TSeriesMarksStyle {
    smsValue, smsPercent, smsLabel, smsLabelPercent, smsLabelValue, smsLegend, smsPercentTotal,
    smsLabelPercentTotal, smsXValue, smsXY
};
Q_ENUM_NS(TSeriesMarksStyle)
// Where the legend stands.
enum TLegendAlignment { laLeft, laRight, laTop, laBottom };
Q_ENUM_NS(TLegendAlignment)
enum TMultiBar { mbNone, mbSide };
Q_ENUM_NS(TMultiBar)
enum TChartSeriesKind { skBar, skPie, skPoint, skLine };
Q_ENUM_NS(TChartSeriesKind)
} // namespace chart


// The view of one chart: the chart (made by the views module) fills it, as a chart view keeps it.
class TChartViewWidget : public QGraphicsView {
public:
    explicit TChartViewWidget(QWidget *parent);
    // The chart item filling the view; none until one is set.
    void SetChartItem(QGraphicsWidget *item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitChart();
    QGraphicsWidget *m_item = nullptr;
};

class TChart : public TControlT<TChartViewWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(bool LegendVisible READ LegendVisible WRITE SetLegendVisible)
    Q_PROPERTY(kv::ui::TAlignment LegendAlignment READ LegendAlignment WRITE SetLegendAlignment)
    Q_PROPERTY(bool Animated READ Animated WRITE SetAnimated)
    KV_P_Visible
public:
    explicit TChart(TComponent *owner = nullptr);
    ~TChart() override;
    KV_CONTROL_STORED_TESTS

    // The chart drawn in the view, with its series and axes.
    views::IChart *Backend() const { return m_chart.get(); }
    // Its item on the view's scene (a QChart, for code that includes Qt Charts).
    QGraphicsWidget *QtChart() const;

    QString Title() const;
    void SetTitle(const QString &v);
    bool LegendVisible() const;
    void SetLegendVisible(bool v);
    // Where the legend stands: taLeftJustify left, taRightJustify right, taCenter below the plot.
    TAlignment LegendAlignment() const { return m_legendAlignment; }
    void SetLegendAlignment(TAlignment v);
    bool Animated() const;
    void SetAnimated(bool v);

protected:
    void ColorChanged() override;
    bool FillsBackground() const override { return false; }

private:
    std::unique_ptr<views::IChart> m_chart;
    TAlignment m_legendAlignment = taRightJustify;
};

class TBaseChart : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Constraints KV_P_Visible
    Q_PROPERTY(kv::TChart *Chart READ Chart)
public:
    explicit TBaseChart(TComponent *owner = nullptr) : TControlT<QWidget>(owner) {}
    KV_CONTROL_STORED_TESTS

    // None in this class; a subclass makes it owned by the control, filling it, and sets it here.
    TChart *Chart() const { return m_chart; }

protected:
    void SetChart(TChart *chart) { m_chart = chart; }

private:
    TChart *m_chart = nullptr;
};

} // namespace kv
