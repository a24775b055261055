#pragma once
// The workbook an Excel export object describes: a tree of sheets, groups of columns and columns, each
// item with the settings of its kind; a column carries the formats of its header, data and footer
// cells. Everything is stored with the task text (a property only where its stored test says so);
// ApplyTo writes a format onto a range of the file as the spreadsheet's automation would.
#include "components/BaseControls.h"
#include "platform/excel/XlsxFormat.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEvents.h"

#include <QPointer>

namespace kv {

class TDataSet;

namespace ExcelEnums {
Q_NAMESPACE
enum TExcelTreeType { ettNone, ettPage, ettGroup, ettField };
Q_ENUM_NS(TExcelTreeType)
enum TSheetVisibleType { svtShow, svtHideIsEmpty, svtHide, svtVeryHide };
Q_ENUM_NS(TSheetVisibleType)
} // namespace ExcelEnums
using ExcelEnums::TExcelTreeType;
using ExcelEnums::TSheetVisibleType;
using enum ExcelEnums::TExcelTreeType;
using enum ExcelEnums::TSheetVisibleType;

// One border line. Style -4142 (no line) writes nothing; Weight 1 leaves the weight as it is.
class TCellBorder : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
public:
    explicit TCellBorder(QObject *parent = nullptr, int style = -4142);
    TColor Color() const { return m_color; }
    void SetColor(TColor v) { m_color = v; }
    int Style() const { return m_style; }
    void SetStyle(int v) { m_style = v; }
    int Weight() const { return m_weight; }
    void SetWeight(int v) { m_weight = v; }
    Q_INVOKABLE bool IsColorStored() const { return m_color != clNone; }
    Q_INVOKABLE bool IsStyleStored() const { return m_style != -4142; }
    Q_INVOKABLE bool IsWeightStored() const { return m_weight != 1; }
    bool IsDefault(int style) const { return m_color == clNone && m_style == style && m_weight == 1; }
    void ApplyTo(TXlsxBorder &border) const;
    void Assign(TPersistent *source) override;

private:
    TColor m_color = clNone;
    int m_style;
    int m_weight = 1;
};

class TCellBorders : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TCellBorder *Top READ Top)
    Q_PROPERTY(kv::TCellBorder *Left READ Left)
    Q_PROPERTY(kv::TCellBorder *Right READ Right)
    Q_PROPERTY(kv::TCellBorder *Bottom READ Bottom)
public:
    explicit TCellBorders(QObject *parent = nullptr, int style = -4142);
    TCellBorder *Top() const { return m_top; }
    TCellBorder *Left() const { return m_left; }
    TCellBorder *Right() const { return m_right; }
    TCellBorder *Bottom() const { return m_bottom; }
    // Top, Left, Right, Bottom, in that order.
    virtual void ApplyTo(TXlsxRangeFormat &range) const;

private:
    TCellBorder *m_top, *m_left, *m_right, *m_bottom;
};

class TRowBorders : public TCellBorders {
    Q_OBJECT
    Q_PROPERTY(kv::TCellBorder *Horizontal READ Horizontal)
    Q_PROPERTY(kv::TCellBorder *Vertical READ Vertical)
    Q_PROPERTY(kv::TCellBorder *DiagonalDown READ DiagonalDown)
    Q_PROPERTY(kv::TCellBorder *DiagonalUp READ DiagonalUp)
public:
    explicit TRowBorders(QObject *parent = nullptr);
    TCellBorder *Horizontal() const { return m_horizontal; }
    TCellBorder *Vertical() const { return m_vertical; }
    TCellBorder *DiagonalDown() const { return m_diagonalDown; }
    TCellBorder *DiagonalUp() const { return m_diagonalUp; }
    // The four edges, then Horizontal, Vertical, DiagonalDown, DiagonalUp.
    void ApplyTo(TXlsxRangeFormat &range) const override;

private:
    TCellBorder *m_horizontal, *m_vertical, *m_diagonalDown, *m_diagonalUp;
};

class TCellAlignment : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Vertical READ Vertical WRITE SetVertical)
    Q_PROPERTY(int Horizontal READ Horizontal WRITE SetHorizontal)
public:
    explicit TCellAlignment(QObject *parent = nullptr);
    int Vertical() const { return m_vertical; }
    void SetVertical(int v) { m_vertical = v; }
    int Horizontal() const { return m_horizontal; }
    void SetHorizontal(int v) { m_horizontal = v; }
    Q_INVOKABLE bool IsVerticalStored() const { return m_vertical != -4107; }
    Q_INVOKABLE bool IsHorizontalStored() const { return m_horizontal != 1; }

private:
    int m_vertical = -4107;
    int m_horizontal = 1;
};

// The format of a range of cells.
class TCellExcel : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TBaseFont *Font READ Font)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(kv::TCellAlignment *Alignment READ Alignment)
    Q_PROPERTY(bool WrapText READ WrapText WRITE SetWrapText)
public:
    explicit TCellExcel(QObject *parent = nullptr);
    TBaseFont *Font() const { return m_font; }
    TColor Color() const { return m_color; }
    void SetColor(TColor v) { m_color = v; }
    TCellAlignment *Alignment() const { return m_alignment; }
    bool WrapText() const { return m_wrapText; }
    void SetWrapText(bool v) { m_wrapText = v; }
    Q_INVOKABLE bool IsColorStored() const { return m_color != m_initialColor; }
    Q_INVOKABLE bool IsAlignmentStored() const;
    Q_INVOKABLE bool IsWrapTextStored() const { return m_wrapText != m_initialWrap; }

    // Font styles that are set, colour, name, size; the fill when set; alignment; wrapping.
    virtual void ApplyTo(TXlsxRangeFormat &range) const;

protected:
    void SetInitial(TColor color, int vertical, int horizontal, bool wrap, bool alignmentAlwaysStored);

private:
    TBaseFont *m_font;
    TColor m_color = clNone;
    TCellAlignment *m_alignment;
    bool m_wrapText = false;
    TColor m_initialColor = clNone;
    int m_initialVertical = -4107, m_initialHorizontal = 1;
    bool m_initialWrap = false;
    bool m_alignmentAlwaysStored = true;
};

// A field's header and a group's caption: bold, grey, centred, wrapped, framed.
class THeaderCellExcel : public TCellExcel {
    Q_OBJECT
    Q_PROPERTY(kv::TCellBorders *Borders READ Borders)
public:
    explicit THeaderCellExcel(QObject *parent = nullptr);
    TCellBorders *Borders() const { return m_borders; }
    Q_INVOKABLE bool IsBordersStored() const;
    void ApplyTo(TXlsxRangeFormat &range) const override;

private:
    TCellBorders *m_borders;
};

class TRowCellExcel : public TCellExcel {
    Q_OBJECT
    Q_PROPERTY(kv::TRowBorders *Borders READ Borders)
public:
    explicit TRowCellExcel(QObject *parent = nullptr);
    TRowBorders *Borders() const { return m_borders; }
    void ApplyTo(TXlsxRangeFormat &range) const override;

private:
    TRowBorders *m_borders;
};

class TFooterCellExcel : public TCellExcel {
    Q_OBJECT
    Q_PROPERTY(kv::TCellBorders *Borders READ Borders)
    Q_PROPERTY(kv::TaskEnums::TAgrType AgrType READ AgrType WRITE SetAgrType)
    Q_PROPERTY(QString Formula READ Formula WRITE SetFormula)
public:
    explicit TFooterCellExcel(QObject *parent = nullptr);
    TCellBorders *Borders() const { return m_borders; }
    TAgrType AgrType() const { return m_agrType; }
    void SetAgrType(TAgrType v) { m_agrType = v; }
    QString Formula() const { return m_formula; }
    void SetFormula(const QString &v) { m_formula = v; }
    Q_INVOKABLE bool IsAgrTypeStored() const { return m_agrType != agrNone; }
    Q_INVOKABLE bool IsFormulaStored() const { return !m_formula.isEmpty(); }
    void ApplyTo(TXlsxRangeFormat &range) const override;

    // The text of an agrVariable footer (run time only).
    QString VariableValue;

private:
    TCellBorders *m_borders;
    TAgrType m_agrType = agrNone;
    QString m_formula;
};

class TBaseExcel : public TTaskPersistent {
    Q_OBJECT
public:
    explicit TBaseExcel(QObject *parent = nullptr) : TTaskPersistent(parent) {}
};

class TAutoFitExcel : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(bool Header READ Header WRITE SetHeader)
    Q_PROPERTY(bool Rows READ Rows WRITE SetRows)
public:
    explicit TAutoFitExcel(QObject *parent = nullptr) : TTaskPersistent(parent) {}
    bool Columns() const { return m_columns; }
    void SetColumns(bool v) { m_columns = v; }
    bool Header() const { return m_header; }
    void SetHeader(bool v) { m_header = v; }
    bool Rows() const { return m_rows; }
    void SetRows(bool v) { m_rows = v; }
    Q_INVOKABLE bool IsColumnsStored() const { return !m_columns; }
    Q_INVOKABLE bool IsHeaderStored() const { return !m_header; }
    Q_INVOKABLE bool IsRowsStored() const { return !m_rows; }

private:
    bool m_columns = true, m_header = true, m_rows = true;
};

// One sheet.
class TPageExcel : public TBaseExcel {
    Q_OBJECT
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int OffsetTop READ OffsetTop WRITE SetOffsetTop)
    Q_PROPERTY(int OffsetLeft READ OffsetLeft WRITE SetOffsetLeft)
    Q_PROPERTY(kv::ExcelEnums::TSheetVisibleType VisibleType READ VisibleType WRITE SetVisibleType)
    Q_PROPERTY(kv::TAutoFitExcel *AutoFit READ AutoFit)
    Q_PROPERTY(bool ShowHeader READ ShowHeader WRITE SetShowHeader)
public:
    explicit TPageExcel(QObject *parent = nullptr);
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    TColor Color() const { return m_color; }
    void SetColor(TColor v) { m_color = v; }
    int OffsetTop() const { return m_offsetTop; }
    void SetOffsetTop(int v) { m_offsetTop = v; }
    int OffsetLeft() const { return m_offsetLeft; }
    void SetOffsetLeft(int v) { m_offsetLeft = v; }
    TSheetVisibleType VisibleType() const { return m_visibleType; }
    void SetVisibleType(TSheetVisibleType v) { m_visibleType = v; }
    TAutoFitExcel *AutoFit() const { return m_autoFit; }
    bool ShowHeader() const { return m_showHeader; }
    void SetShowHeader(bool v) { m_showHeader = v; }
    Q_INVOKABLE bool IsColorStored() const { return m_color != clNone; }
    Q_INVOKABLE bool IsOffsetTopStored() const { return m_offsetTop != 0; }
    Q_INVOKABLE bool IsOffsetLeftStored() const { return m_offsetLeft != 0; }
    Q_INVOKABLE bool IsVisibleTypeStored() const { return m_visibleType != svtShow; }
    Q_INVOKABLE bool IsShowHeaderStored() const { return !m_showHeader; }

    // The data set whose rows fill the sheet (run time only).
    QPointer<TDataSet> DataSet;

private:
    int m_dataSetId = 0;
    TColor m_color = clNone;
    int m_offsetTop = 0, m_offsetLeft = 0;
    TSheetVisibleType m_visibleType = svtShow;
    TAutoFitExcel *m_autoFit;
    bool m_showHeader = true;
};

class TGroupExcel : public TBaseExcel {
    Q_OBJECT
    Q_PROPERTY(kv::THeaderCellExcel *Cell READ Cell)
public:
    explicit TGroupExcel(QObject *parent = nullptr);
    THeaderCellExcel *Cell() const { return m_cell; }

private:
    THeaderCellExcel *m_cell;
};

// One column.
class TFieldExcel : public TBaseExcel {
    Q_OBJECT
    Q_PROPERTY(kv::THeaderCellExcel *HeaderCell READ HeaderCell)
    Q_PROPERTY(kv::TRowCellExcel *RowCell READ RowCell)
    Q_PROPERTY(kv::TFooterCellExcel *FooterCell READ FooterCell)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
public:
    explicit TFieldExcel(QObject *parent = nullptr);
    THeaderCellExcel *HeaderCell() const { return m_header; }
    TRowCellExcel *RowCell() const { return m_row; }
    TFooterCellExcel *FooterCell() const { return m_footer; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }

private:
    THeaderCellExcel *m_header;
    TRowCellExcel *m_row;
    TFooterCellExcel *m_footer;
    QString m_fieldName;
};

class TExcelTreeItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::ExcelEnums::TExcelTreeType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TRunConditionItems *Condition READ Condition)
    Q_PROPERTY(kv::TBaseExcel *Excel READ Excel)
public:
    Q_INVOKABLE explicit TExcelTreeItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    TExcelTreeType Type() const { return m_type; }
    // A new type frees the settings of the old one and makes those of the new (none for ettNone).
    void SetType(TExcelTreeType type);
    TTaskEvents *Events() const { return m_events; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    TRunConditionItems *Condition() const { return m_condition; }
    TBaseExcel *Excel() const { return m_excel; }
    TPageExcel *Page() const { return qobject_cast<TPageExcel *>(m_excel); }
    TGroupExcel *Group() const { return qobject_cast<TGroupExcel *>(m_excel); }
    TFieldExcel *Field() const { return qobject_cast<TFieldExcel *>(m_excel); }

    void SetOID(int oid) override;
    // What the class inspector does not show for this item.
    QString GetHiddenProperties() const;

private:
    int m_id = 0, m_fkId = 0;
    QString m_caption;
    TExcelTreeType m_type = ettNone;
    TTaskEvents *m_events;
    bool m_enabled = true;
    TRunConditionItems *m_condition;
    TBaseExcel *m_excel = nullptr;
};

class TExcelTreeItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TExcelTreeItems(QObject *owner = nullptr);
    TExcelTreeItem *GetItem(int index) const { return static_cast<TExcelTreeItem *>(Items(index)); }
    int GetNextID() const;
    TExcelTreeItem *Add(int fkId, TExcelTreeType type, const QString &caption);
    TExcelTreeItem *FindItem(int id) const; // the first item with the ID; null when none has it

    // The top item of the item's chain (a field's sheet); null for an unknown ID or a broken chain.
    TExcelTreeItem *FindTopItem(int id) const;
    // Enabled, with a condition that is empty or true, and a parent enabled the same way.
    bool IsEnabled(int id) const;
    // Links climbed to the top (a link to a missing ID still counts); 0 for an unknown ID.
    int GetLevel(int id) const;
    // True when ancestor is the parent of the item or of one of its ancestors.
    bool IsDescendant(int id, const TExcelTreeItem *ancestor) const;

    // The value closure of every item's run conditions.
    void SetOnGetValue(const TConditionValueEvent &fn);
};

} // namespace kv
