/*
 * Holds the settings of an analytic in a control that hides itself on construction. The property
 * setters go through one template, Store, which assigns a value and raises OnChange only when it
 * differs from the stored one, so setting the same value again notifies nobody. CaptureFields and
 * OptionsText work on the separate options object and raise no OnChange here.
 */
#include "analytics/AnalyticFrame.h"

#include "foundation/Serializer.h"
#include "platform/db/DataSet.h"

namespace kv {

TAnalyticParam::TAnalyticParam(TComponent *owner)
    : TControlT<QWidget>(owner), m_options(std::make_unique<TOptions>())
{
    SetVisible(false);
}

// Destroying the unique_ptr needs TOptions as a complete type, which it is in this file.
TAnalyticParam::~TAnalyticParam() = default;

template <class T> void TAnalyticParam::Store(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    if (OnChange)
        OnChange(this);
}

void TAnalyticParam::SetDiagramType(TDiagramType v)
{
    Store(m_diagramType, v);
}

void TAnalyticParam::SetSeriesType(TSeriesType v)
{
    Store(m_seriesType, v);
}

void TAnalyticParam::SetCheckFields(const QString &v)
{
    Store(m_checkFields, v);
}

void TAnalyticParam::SetAllValue(bool v)
{
    Store(m_allValue, v);
}

void TAnalyticParam::SetXValue(bool v)
{
    Store(m_xValue, v);
}

void TAnalyticParam::SetMDI(bool v)
{
    Store(m_mdi, v);
}

void TAnalyticParam::SetAxisStart(int v)
{
    Store(m_axisStart, v);
}

void TAnalyticParam::SetAxisEndMargin(int v)
{
    Store(m_axisEndMargin, v);
}

void TAnalyticParam::SetGroupingField(const QString &v)
{
    Store(m_groupingField, v);
}

void TAnalyticParam::SetChartLegendAlign(int v)
{
    Store(m_chartLegendAlign, v);
}

void TAnalyticParam::SetChartMarks(bool v)
{
    Store(m_chartMarks, v);
}

int TAnalyticParam::CaptureFields(TDataSet *dataSet)
{
    return m_options->Fields()->FromDataSet(dataSet);
}

QString TAnalyticParam::OptionsText() const
{
    // The characters are dropped with nothing put in their place: "a\r\n\tb" becomes "ab", while
    // spaces stay.
    QString text = ObjectToText(m_options.get(), QStringLiteral("Fields"));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace kv
