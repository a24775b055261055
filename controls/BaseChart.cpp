/*
 * Keeps one chart item filling a graphics view and presents it as a control of the class library.
 * The view refits the item when it is resized; the control obtains the chart from the views
 * module, hands its item to the view and forwards settings to it.
 */
#include "controls/BaseChart.h"

#include "platform/ui/ViewsModule.h"

#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QResizeEvent>

namespace kv {

TChartViewWidget::TChartViewWidget(QWidget *parent) : QGraphicsView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Window);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setScene(new QGraphicsScene(this));
}

void TChartViewWidget::SetChartItem(QGraphicsWidget *item)
{
    m_item = item;
    FitChart();
}

void TChartViewWidget::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    FitChart();
}

void TChartViewWidget::FitChart()
{
    // Resize events can arrive before a chart item is set.
    if (!m_item)
        return;
    m_item->resize(size());
    // The view's limits only tighten: a view minimum of 100 by 50 combined with an item minimum of
    // 80 by 60 gives 100 by 60, and the maximum takes the smaller of each dimension.
    setMinimumSize(m_item->minimumSize().toSize().expandedTo(minimumSize()));
    setMaximumSize(maximumSize().boundedTo(m_item->maximumSize().toSize()));
    setSceneRect(m_item->geometry());
}

TChart::TChart(TComponent *owner)
    : TControlT<TChartViewWidget>(owner), m_chart(views::Views().NewChart(scene()))
{
    // The base class has already created the scene, so the chart could be made on it in the
    // initializer list.
    SetChartItem(m_chart->Item());
    setRenderHint(QPainter::Antialiasing);
    InitColor(clWhite, false);
    m_chart->SetBackgroundRoundness(0);
    SetBounds(0, 0, 400, 250);
    SetLegendAlignment(m_legendAlignment);
}

TChart::~TChart() = default;

QGraphicsWidget *TChart::QtChart() const { return m_chart->Item(); }

QString TChart::Title() const { return m_chart->Title(); }

void TChart::SetTitle(const QString &v) { m_chart->SetTitle(v); }

bool TChart::LegendVisible() const { return m_chart->LegendVisible(); }

void TChart::SetLegendVisible(bool v) { m_chart->SetLegendVisible(v); }

void TChart::SetLegendAlignment(TAlignment v)
{
    m_legendAlignment = v;
    Qt::Alignment a = Qt::AlignRight;
    if (v == taLeftJustify)
        a = Qt::AlignLeft;
    else if (v == taCenter)
        a = Qt::AlignBottom;
    m_chart->SetLegendAlignment(a);
}

bool TChart::Animated() const { return m_chart->Animated(); }

void TChart::SetAnimated(bool v) { m_chart->SetAnimated(v); }

void TChart::ColorChanged()
{
    TControlT<TChartViewWidget>::ColorChanged();
    m_chart->SetBackground(ColorToQColor(Color()));
}

} // namespace kv
