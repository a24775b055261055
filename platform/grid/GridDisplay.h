#pragma once
// How a data cell shows its value (plain, check box, picture, progress bar, link, Gantt bars) and
// the painters of those cells, shared by the grid and the inspector. The records carry the same
// property names as the field descriptions' display options, so a holder copies them property by
// property.
#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/grid/GridTypes.h"
#include "platform/ui/Graphics.h"

#include <QRect>
#include <QStringList>
#include <QVariant>

class QPainter;
class QFont;

namespace kv {

class TGridGradientColor : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::grid::TProgressGradientDirectionEh Direction MEMBER Direction)
    Q_PROPERTY(kv::TColor StartColor MEMBER StartColor)
    Q_PROPERTY(QString StartColorField MEMBER StartColorField)
    Q_PROPERTY(kv::TColor StopColor MEMBER StopColor)
    Q_PROPERTY(QString StopColorField MEMBER StopColorField)
public:
    explicit TGridGradientColor(QObject *parent = nullptr) : TPersistent(parent) {}
    grid::TProgressGradientDirectionEh Direction = grid::pgdHorizontal;
    TColor StartColor = clNone;
    QString StartColorField;
    TColor StopColor = clNone;
    QString StopColorField;
};

class TGridProgressOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::grid::TProgressTypeEh Type MEMBER Type)
    Q_PROPERTY(double MaxValue MEMBER MaxValue)
    Q_PROPERTY(QString MaxField MEMBER MaxField)
    Q_PROPERTY(kv::grid::TVisibleRectTypeEh RectType MEMBER RectType)
    Q_PROPERTY(bool Rectangle MEMBER Rectangle)
    Q_PROPERTY(kv::TColor Color MEMBER Color)
    Q_PROPERTY(QString ColorField MEMBER ColorField)
    Q_PROPERTY(kv::TGridGradientColor *Gradient READ Gradient)
    Q_PROPERTY(kv::grid::TProgressTextTypeEh TextType MEMBER TextType)
    Q_PROPERTY(QString TextField MEMBER TextField)
    Q_PROPERTY(int Offset MEMBER Offset)
public:
    explicit TGridProgressOptions(QObject *parent = nullptr) : TPersistent(parent), m_gradient(new TGridGradientColor(this)) {}
    TGridGradientColor *Gradient() const { return m_gradient; }
    grid::TProgressTypeEh Type = grid::vptHorizontal;
    double MaxValue = 100;
    QString MaxField;
    grid::TVisibleRectTypeEh RectType = grid::vrtRectangle;
    bool Rectangle = true;
    TColor Color = clNone;
    QString ColorField;
    grid::TProgressTextTypeEh TextType = grid::vpttValue;
    QString TextField;
    int Offset = 0;

private:
    TGridGradientColor *m_gradient;
};

class TGridGanttOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::grid::TVisibleRectTypeEh RectType MEMBER RectType)
    Q_PROPERTY(bool Rectangle MEMBER Rectangle)
    Q_PROPERTY(kv::grid::TGanttTextTypeEh TextType MEMBER TextType)
    Q_PROPERTY(kv::grid::TGanttPositionTypeEh PositionType MEMBER PositionType)
    Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
public:
    explicit TGridGanttOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    int Offset() const { return m_offset; }
    void SetOffset(int v) { m_offset = v < 0 ? 0 : v; } // a distance
    grid::TVisibleRectTypeEh RectType = grid::vrtRectangle;
    bool Rectangle = true;
    grid::TGanttTextTypeEh TextType = grid::vgttValue;
    grid::TGanttPositionTypeEh PositionType = grid::vgptHorizontal;

private:
    int m_offset = 0;
};

class TGridVisibleOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::grid::TVisibleFieldTypeEh VisibleType MEMBER VisibleType)
    Q_PROPERTY(kv::TGridProgressOptions *ProgressOptions READ ProgressOptions)
    Q_PROPERTY(kv::TGridGanttOptions *GanttOptions READ GanttOptions)
public:
    explicit TGridVisibleOptions(QObject *parent = nullptr)
        : TPersistent(parent), m_progress(new TGridProgressOptions(this)), m_gantt(new TGridGanttOptions(this))
    {
    }
    TGridProgressOptions *ProgressOptions() const { return m_progress; }
    TGridGanttOptions *GanttOptions() const { return m_gantt; }
    grid::TVisibleFieldTypeEh VisibleType = grid::vftDefault;

private:
    TGridProgressOptions *m_progress;
    TGridGanttOptions *m_gantt;
};

// One bar of a Gantt cell: its place in the cell (Top/Height in per cent of the cell's height),
// its span on the value axis and how it is drawn.
class TGanttValue : public TCollectionItem {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "GanttValue")
    Q_PROPERTY(int Top MEMBER Top)
    Q_PROPERTY(int Height MEMBER Height)
    Q_PROPERTY(double Start MEMBER Start)
    Q_PROPERTY(double Stop MEMBER Stop)
    Q_PROPERTY(kv::TPen *Pen READ Pen)
    Q_PROPERTY(kv::TBrush *Brush READ Brush)
    Q_PROPERTY(kv::TFont *Font READ Font)
    Q_PROPERTY(QString Text MEMBER Text)
public:
    explicit TGanttValue(TCollection *collection = nullptr);
    TPen *Pen() const { return m_pen; }
    TBrush *Brush() const { return m_brush; }
    TFont *Font() const { return m_font; }
    int Top = 0;
    int Height = 100;
    double Start = 0;
    double Stop = 0;
    QString Text;

private:
    TPen *m_pen;
    TBrush *m_brush;
    TFont *m_font;
};

// What a Gantt cell draws: the whole span (Value is its length from 0) and the bars.
class TGanttChart : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "GanttChart")
    Q_PROPERTY(double Value MEMBER Value)
    Q_PROPERTY(kv::TCollection *GanttValues READ GanttValues)
public:
    explicit TGanttChart(QObject *parent = nullptr);
    TCollection *GanttValues() const { return m_values; }
    TGanttValue *Bar(int i) const { return m_values->ItemAs<TGanttValue>(i); }
    void Clear();
    double Value = 0;

private:
    TCollection *m_values;
};

// Painting of the special cells on a painter, inside rect; colours already chosen by the caller.
namespace gridpaint {
// A check box: checked when text equals the first key, grey when it matches neither key.
void CheckBox(QPainter *p, const QRect &rect, const QString &text, const QStringList &keys, bool enabled);
// A picture of the bytes (any format Qt reads), scaled into rect keeping its proportions.
void Image(QPainter *p, const QRect &rect, const QByteArray &bytes);
// A progress bar: value of maxValue with its text; colours clNone take the palette's highlight.
struct TProgressCell {
    double Value = 0;
    double MaxValue = 100;
    TColor Color = clNone;
    TColor StartColor = clNone;
    TColor StopColor = clNone;
    QString CustomText;
};
void Progress(QPainter *p, const QRect &rect, const TGridProgressOptions &options, const TProgressCell &cell,
              const QFont &font, const QColor &textColor);
QString ProgressText(const TGridProgressOptions &options, const TProgressCell &cell);
// The bars of a Gantt chart laid over the cell.
void Gantt(QPainter *p, const QRect &rect, const TGridGanttOptions &options, const TGanttChart &chart);
QRect GanttBarRect(const QRect &rect, const TGridGanttOptions &options, const TGanttChart &chart, int bar);
} // namespace gridpaint

} // namespace kv
