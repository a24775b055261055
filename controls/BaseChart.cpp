#include "controls/BaseChart.h"

#include <QtCharts/QLegend>

namespace kv {

TChart::TChart(TComponent *owner) : TControlT<TChartViewWidget>(owner), m_chart(new QChart)
{
    // The view owns the chart from here on; the one it made for itself is handed back, not freed.
    QChart *made = chart();
    setChart(m_chart);
    delete made;
    setRenderHint(QPainter::Antialiasing);
    InitColor(clWhite, false);
    m_chart->setBackgroundRoundness(0);
    SetBounds(0, 0, 400, 250);
    SetLegendAlignment(m_legendAlignment);
}

QString TChart::Title() const { return m_chart->title(); }

void TChart::SetTitle(const QString &v) { m_chart->setTitle(v); }

bool TChart::LegendVisible() const { return m_chart->legend()->isVisible(); }

void TChart::SetLegendVisible(bool v) { m_chart->legend()->setVisible(v); }

void TChart::SetLegendAlignment(TAlignment v)
{
    m_legendAlignment = v;
    Qt::Alignment a = Qt::AlignRight;
    if (v == taLeftJustify)
        a = Qt::AlignLeft;
    else if (v == taCenter)
        a = Qt::AlignBottom;
    m_chart->legend()->setAlignment(a);
}

bool TChart::Animated() const { return m_chart->animationOptions() != QChart::NoAnimation; }

void TChart::SetAnimated(bool v) { m_chart->setAnimationOptions(v ? QChart::SeriesAnimations : QChart::NoAnimation); }

void TChart::ColorChanged()
{
    TControlT<TChartViewWidget>::ColorChanged();
    m_chart->setBackgroundBrush(ColorToQColor(Color()));
}

} // namespace kv
