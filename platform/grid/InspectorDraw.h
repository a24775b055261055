#pragma once
// Drawing routines of the grid pack that the data inspector calls: cell text, the default and extra
// buttons of a value cell (check box included), progress bars, Gantt bars and the link rectangle.
#include "platform/grid/InspectorTypes.h"
#include "platform/grid/VisibleOptions.h"
#include "platform/ui/Graphics.h"

#include <QFontMetrics>
#include <QRect>

class QPainter;

namespace kv {

// Width of a flat default button and the side of the drawn check box.
int FlatButtonWidth();
QSize DefaultCheckBoxSize();

// Writes text in the rectangle (filled with the painter's brush when fill), dx/dy from the sides,
// aligned and laid out, on one line or wrapped, cut with "..." when endEllipsis.
void WriteTextEh(QPainter *p, const QRect &r, bool fill, int dx, int dy, const QString &text, ui::TAlignment alignment,
                 ui::TTextLayout layout, bool multiLine, bool endEllipsis, int leftMargin, int rightMargin);

// A button of a value cell in one of the draw styles; the check box style draws the state.
void PaintButtonControlEh(QPainter *p, const QRect &r, TColor back, TDrawButtonControlStyleEh style, bool pressed,
                          bool flat, bool active, bool enabled, ui::TCheckBoxState state);
TDrawButtonControlStyleEh DrawStyleOfEditButton(TEditButtonStyleEh style);

// The values a progress cell shows (the caller reads them from the record).
struct TProgressValuesEh {
    double Value = 0;
    double MaxValue = 100;
    TColor Color = clNone;
    QString CustomText; // vpttCustom
};
QString ProgressText(const TProgressOptionsEh *o, const TProgressValuesEh &v);
void DrawProgressView(QPainter *p, const QRect &r, const TProgressOptionsEh *o, const TProgressValuesEh &v,
                      ui::TAlignment alignment);

// The Gantt chart of one value: the scale end and its bars, read from a value's tagged text.
class TGanttValueEh : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(double Start READ Start WRITE SetStart)
    Q_PROPERTY(double Stop READ Stop WRITE SetStop)
    Q_PROPERTY(kv::TPen *Pen READ Pen)
    Q_PROPERTY(kv::TBrush *Brush READ Brush)
    Q_PROPERTY(kv::TFont *Font READ Font)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TGanttValueEh(TCollection *c = nullptr);
    int Top() const { return m_top; }
    void SetTop(int v) { m_top = v; }
    int Height() const { return m_height; }
    void SetHeight(int v) { m_height = v; }
    double Start() const { return m_start; }
    void SetStart(double v) { m_start = v; }
    double Stop() const { return m_stop; }
    void SetStop(double v) { m_stop = v; }
    TPen *Pen() const { return m_pen; }
    TBrush *Brush() const { return m_brush; }
    TFont *Font() const { return m_font; }
    QString Text() const { return m_text; }
    void SetText(const QString &v) { m_text = v; }

private:
    int m_top = 0, m_height = 0;
    double m_start = 0, m_stop = 0;
    TPen *m_pen;
    TBrush *m_brush;
    TFont *m_font;
    QString m_text;
};

class TGanttChartEh : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "GanttChart")
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(kv::TCollection *GanttValues READ GanttValues)
public:
    explicit TGanttChartEh(QObject *parent = nullptr);
    double Value() const { return m_value; }
    void SetValue(double v) { m_value = v; }
    TCollection *GanttValues() const { return m_values; }
    TGanttValueEh *Add() { return static_cast<TGanttValueEh *>(m_values->Add()); }
    bool HasValues() const { return m_values->Count() > 0; }

private:
    double m_value = 0;
    TCollection *m_values;
};
void DrawGanttView(QPainter *p, const QRect &r, const TGanttChartEh *chart, const TGanttOptionsEh *o);

// Where the link text of a link cell lies (for the hand cursor, Ctrl+click and the hint).
QRect CheckURLViewRect(const QFontMetrics &fm, const QRect &cell, const QString &text, ui::TAlignment alignment,
                       ui::TTextLayout layout);

} // namespace kv
