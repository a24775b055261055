#pragma once
// The views built on Qt Charts, Qt PrintSupport and QScintilla, and the desktop keyring's jobs (QtKeychain),
// live in a module of our own (libkolvaren-views.so, whose bytes each program that uses it carries), opened the first
// time a chart, printing, a text editor or the keyring is needed: a start that uses none of them does not load them
// (nor the OpenGL libraries Qt Charts brings). The program reaches them only through the abstract classes below; the
// module includes their headers, the program does not.
#include <QBrush>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractAxis;
class QAbstractSeries;
class QContextMenuEvent;
class QGraphicsScene;
class QGraphicsWidget;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QPainter;
class QPrinter;
class QValueAxis;
class QWidget;

namespace kv::views {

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

// What a text editor tells the control that holds it: the events its widget receives, each as the widget gets it.
class ITextEditorHost {
public:
    virtual ~ITextEditorHost() = default;
    // A key pressed or released in the editor; true: handled, the editor leaves it.
    virtual bool EditorKey(QKeyEvent *e, bool press) = 0;
    // Presses, releases, double clicks and moves, after the editor's own handling.
    virtual void EditorMouse(QMouseEvent *e) = 0;
    virtual void EditorEnterLeave(bool enter) = 0;
    // True: the host showed its menu, the editor shows none.
    virtual bool EditorContextMenu(QContextMenuEvent *e) = 0;
    virtual void EditorFocus(bool in) = 0;
    virtual void EditorTextChanged() = 0;
};

// The roles of SQL colouring and their colours on a paper, in a font.
enum TSqlRole : unsigned char { srText, srSpace, srComment, srKeyword, srVariable };
struct TSqlColours {
    QColor Paper;
    QColor Text;
    QColor Space;
    QColor Comment;
    QColor Keyword;
    QColor Variable;
    QFont Font;
};

// A text editor (QScintilla) on a widget of its own, owned by the parent widget it was made on. Positions and
// lengths are in characters of the text (QString indices).
class ITextEditor {
public:
    virtual ~ITextEditor() = default;
    virtual QWidget *Widget() const = 0;
    // Null: the editor tells nobody.
    virtual void SetHost(ITextEditorHost *host) = 0;
    // A key event the holder received, taken by the editor as if sent to it.
    virtual bool TakeKeyEvent(QKeyEvent *e) = 0;

    virtual QString Text() const = 0;
    virtual void SetText(const QString &v) = 0;
    virtual void Clear() = 0;
    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool v) = 0;
    virtual int CaretPosition() const = 0;
    virtual void SetCaretPosition(int pos) = 0;
    // The selection from start to end, the caret at the end.
    virtual void Select(int start, int length) = 0;
    virtual void Selection(int &start, int &end) const = 0;
    virtual bool HasSelectedText() const = 0;
    virtual QString SelectedText() const = 0;
    virtual void ReplaceSelection(const QString &v) = 0;
    // The whole text replaced as one step of undo.
    virtual void ReplaceAllText(const QString &v) = 0;
    // At the caret, which stays before the text.
    virtual void Insert(const QString &v) = 0;
    virtual void EnsureCaretVisible() = 0;
    virtual void Undo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void RemoveSelectedText() = 0;
    virtual void SelectAll() = 0;

    virtual bool WordWrap() const = 0;
    virtual void SetWordWrap(bool on) = 0;
    // Blanks and line ends shown.
    virtual bool SpecialCharsVisible() const = 0;
    virtual void SetSpecialCharsVisible(bool on) = 0;
    virtual void SetFrameVisible(bool on) = 0;
    // No line numbers, symbols nor folding at the left.
    virtual void HideMargins() = 0;
    // Typing as code is typed: tabs kept, no indenting of its own, the width scrolled as wide as the longest line.
    virtual void SetCodeTyping() = 0;
    virtual void SetFont(const QFont &v) = 0;
    // The paper, the text and the caret when nothing colours the text.
    virtual void SetColours(const QColor &paper, const QColor &text) = 0;
    // SQL coloured by the editor's SQL lexer (bind variables by its operators); null: no colouring.
    virtual void SetSqlColouring(const TSqlColours *colours) = 0;
    // The text coloured by the holder's reading: `roles` gives every character of the text its role.
    virtual void SetRoleColouring(const TSqlColours &colours,
                                  std::function<std::vector<TSqlRole>(const QString &)> roles) = 0;
};

// What the module offers; one object for the process.
class IViewsModule {
public:
    virtual ~IViewsModule() = default;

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

    // A text editor made on the parent, which owns it.
    virtual ITextEditor *NewTextEditor(QWidget *parent) const = 0;
    // The key words the SQL lexer colours, in lower case.
    virtual QStringList SqlKeywords() const = 0;
};

// The module, opened on the first call from the bytes the program carries (never from a file a folder holds), so it
// is always the program's own build. Raises EFileError naming the module when it cannot be loaded.
const IViewsModule &Views();

// The module's file name; older builds installed a file of that name beside the program.
QString ModuleFileName();

} // namespace kv::views
