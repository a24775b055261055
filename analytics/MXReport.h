#pragma once
// The tabular report: a report loaded from a template whose header, data and footer bands get a
// generated table of columns (bound to data-set fields, group headings over several columns,
// separators), fitted to the page width, with footer aggregates per group, per-cell colouring and
// named template objects filled from variables (a text or a picture of a chart), "SysDate" and
// "PageNum".
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/report/Report.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kv {

class TDataSet;
class TMBookmark;

struct TfrGroupSum {
    QVariant Key, Sum, Count, Max, Min;
};

// Aggregates per value of the group field, ordered by the key (null and unassigned keys are one).
class TfrGroupSums {
public:
    TfrGroupSum *Find(const QVariant &key);
    const TfrGroupSum *Find(const QVariant &key) const;
    TfrGroupSum &FindOrAdd(const QVariant &key);
    void Clear() { m_items.clear(); }
    const std::vector<TfrGroupSum> &Items() const { return m_items; }

private:
    std::vector<TfrGroupSum> m_items;
};

class TfrField {
public:
    // A column bound to a field; a null field raises with the path of the last field given before.
    explicit TfrField(TField *field, const QString &caption = QString());
    // A group heading over the columns that name it as their parent.
    explicit TfrField(const QString &text);
    // A separator of that width (pixels) and colour.
    TfrField(int width, TColor color);

    static TField *SeparatorField(); // the reserved value of a separator's Field, never read
    bool IsSeparator() const { return Field == SeparatorField(); }
    bool IsGroup() const { return Field == nullptr; }
    bool IsBound() const { return Field && !IsSeparator(); }
    QString LinesText() const { return Lines.join(QLatin1Char('\n')); }

    int Aggregate = 0; // 0 none, 1 sum, 2 count, 3 average, 4 maximum, 5 minimum
    QString FooterField;
    qint64 Order = 0;
    QString Caption;
    TfrField *Root = nullptr;
    int Level = 0;
    int HeaderHeight = 0;
    int HeaderTop = 0;
    std::vector<int> LevelHeights;
    TField *Field = nullptr;
    QStringList Lines;
    int Precision = 4;
    TfrField *Parent = nullptr;
    bool HideEmpty = false;
    int MaxChars = 0;
    TColor HeaderColor = clNone;
    TColor Color = clNone;
    TColor FontColor = clBlack;
    bool HideZeros = true;
    bool WordWrap = true;
    bool CaptionWrap = true;
    bool SuppressRepeated = false;
    QString SuppressText = QStringLiteral("--//--");
    int Width = 0;
    int Left = 0;
    bool HasData = false;
    int FooterWidth = 0;
    int DataWidth = 0;
    TfrGroupSums GroupSums;
    int MaxDataWidth = 0;
    int Angle = -1;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    QString NullText;
    int FontStyle = 0;
};

// The columns of one report; a unique set stores a field once.
class TfrFields {
public:
    explicit TfrFields(bool unique = false) : m_unique(unique) {}
    bool Unique() const { return m_unique; }
    // Stores a copy (or finds the equal one) and answers the stored column.
    TfrField *Insert(const TfrField &column);
    // Columns in set order: bound columns and separators first, group headings after them.
    const std::vector<std::unique_ptr<TfrField>> &Items() const { return m_items; }
    int Count() const { return int(m_items.size()); }

private:
    bool m_unique;
    std::vector<std::unique_ptr<TfrField>> m_items;
};

using TfrFieldList = std::vector<TfrField *>;

struct TfrVariableValue {
    QStringList Text;
    QPointer<QWidget> Chart; // pictured when set
    bool ShowTitle = false;
};

struct TMXVariable {
    QString Name;
    TfrVariableValue Value;
    TfrxComponent *Object = nullptr;
};

QString CaptionText(const TfrField &column);
// Texts of numbers in the report: plain (Russian decimal comma) and currency.
QString NumberText(double value);
QString CurrencyText(double value);
QString FormatGroupValue(const TfrField &column, const QVariant &key);
// The footer text for the group field's current value; an unassigned variant without a group field.
QVariant GroupValueText(const TfrField &column, TField *groupField);

using TMReportOnCalcCellColors =
    std::function<void(TfrxReport *sender, TDataSet *dataSet, TField *field, TfrxFont &font, TColor &fillColor)>;

class TMXReport : public TfrxReport {
    Q_OBJECT
public:
    explicit TMXReport(TComponent *owner = nullptr);
    ~TMXReport() override;

    // Called for every component just before it prints, after the cell handling (the engine's own
    // before-print slot belongs to that handling).
    std::function<void(TfrxComponent *)> OnBeforePrint;
    TMReportOnCalcCellColors OnCalcCellColors;
    int IndentLeft = 30;
    int IndentRight = 30;
    int SeparatorWidth = 1;
    TColor SeparatorColor = clBlack;

    // Generates the table; false when a check or a band stopped it (the message was shown).
    bool BuildBands(TDataSet *dataSet, TfrFields &columns, const QString &headerBand = QString(),
                    const QString &dataBand = QString(), const QString &footerBand = QString(), int fontSize = 12);
    // Validates the set and lists the printed columns; false after a violation that leaves nothing to
    // lay out (a separator in a unique set, children under a separator or a bound column).
    bool CheckFields(TDataSet *dataSet, TfrFields &columns, TfrFieldList &list);
    static void BuildHeaderTree(TfrField *column, TfrFields &columns, QHash<QString, TfrField *> &groups);
    void SetVariable(const QString &name, const TfrVariableValue &value);
    void Show();

    TfrxComponent *FindReportObject(const QString &name, TfrxReportPage *page = nullptr) const;
    TfrxComponent *GetReportObject(const QString &name, TfrxReportPage *page = nullptr) const;

    // Results of the last build.
    int AvailableWidth() const { return m_available; }
    int FontSize() const { return m_fontSize; }
    int Margin() const { return m_margin; }
    int GeneratedCount() const { return int(m_generated.size()); }
    TfrxDBDataset *ReportDataSet() const { return m_frxDataSet.data(); }

protected:
    void DoBeginDoc() override;

private:
    struct TCell {
        TfrxMemoView *Memo;
        TfrField *Column;
        TField *GroupField;
        bool IsFooter;
    };
    void BeforePrintCell(TfrxComponent *component);
    bool ApplyVariables();
    TfrxMemoView *NewMemo(TfrxBand *band, double left, double top, double width, double height);
    void AddLine(double x, double y, double width, double height, TfrxBand *band);
    void SetBandHeight(TfrxBand *band, double height, bool fromTop);
    double MaxObjectBottom(TfrxBand *band) const;
    TfrxBand *BandOf(TfrxComponent *object) const;
    void SetObjectHeight(TfrxComponent *object, double height, double current = -1);
    void FormatTextObject(TfrxMemoView *memo, const QStringList &lines, bool centred, double current = -1);
    void FreeBookmarks();

    std::vector<TMXVariable> m_variables;
    int m_available = 0;
    int m_fontSize = 0;
    int m_margin = 4;
    std::vector<TfrxComponent *> m_generated;
    QHash<const TfrxMemoView *, TCell> m_cells;
    QHash<TfrxBand *, TDataSet *> m_bandData;
    std::vector<std::pair<TfrxBand *, std::unique_ptr<TMBookmark>>> m_bookmarks;
    QPointer<TfrxDBDataset> m_frxDataSet;
};

// ---- column layout ----

// The width the columns of a list need at a font size, and the layout that fits them into a width.
struct TColumnLayout {
    int Margin = 4;
    int FontSize = 12;
    int HeaderHeight = 0; // the header area
    int LineHeight = 0;
    // Measures (m = 0 reads the data set once) and answers the width of bound columns and separators.
    int MeasureColumns(TDataSet *dataSet, TfrFieldList &list, int measuredSize, TField *groupField, bool compact,
                       int margin, int extra, int fontSize);
    bool WrapCaption(TfrField *column, bool loose);
    void FitParents(TfrField *column, TfrFieldList &list);
    void DistributeWidth(TfrFieldList &list, int amount);
    static void ComputeGroupLeft(TfrField *column, TfrFieldList &list);
    void FitColumns(TDataSet *dataSet, TfrFieldList &list, TField *groupField, int available, int fontSize);
    void HeaderGeometry(TfrFieldList &list);

    // The measuring surface: the report text font at the size, in a column's style.
    void SetFont(int size, int style = 0);
    int TextWidth(const QString &text) const;
    int MaxLineWidth(const QStringList &lines) const;
    int LinesHeight(const QStringList &lines) const;
    TfrxFont Font;

private:
    // Metrics of Font, made again only when the font changes (the data scan measures every cell).
    const QFontMetricsF &Metrics() const;
    mutable std::unique_ptr<QFontMetricsF> m_metrics;
    mutable TfrxFont m_metricsFont;
};

bool IsRotated(const TfrField &column);
void SetVertical(TfrField *column, bool vertical);

} // namespace kv
