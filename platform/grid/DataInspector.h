/*
 * Declares a data-bound control that lays items out as rows and records as columns, plus its
 * option enums, two small settings objects and the link to the data source. Notifications from the
 * data set come in through the link's overrides, and the control offers matching entry points such
 * as DataChanged, Scroll and RecordChanged. Edits run the other way: text and key are held in the
 * control as pending values, and the link keeps a modified flag until they are written. Row
 * heights, column widths, the top row and the current cell are the shared state on which drawing,
 * hit testing and editing rest. Derived classes adapt it through virtual hooks, applications
 * through assignable events.
 */
#pragma once
// The grid pack's record inspector (not the property inspector of inspector/, nor the task's control built on
// this one in controls/TaskInspector.h): a vertical grid showing the current record (or DataColumns consecutive
// records) of a data set as rows of captioned values, the rows a tree of items that fold like folders, values
// edited in place. Values are read through the data set's row reader (TDataSet::Cell / DisplayText / Text of the
// data link's buffered rows), never by moving it. Its painting is TDataInspectorPainter's, its keys, mouse and
// in-place editing TDataInspectorInput's; the inspector keeps the interface and hands them on. Both reach it
// through its public members only.
#include "platform/grid/DataInspectorItems.h"
#include "platform/grid/InspectorDraw.h"
#include "platform/ui/ControlProps.h"

#include <QFrame>
#include <QScrollBar>

namespace kv {

class TDBDataInspectorEditEh;
class TDBDataInspectorEh;
// The type stays incomplete in this header, so nothing inline here may call a method of it or
// delete it.
class TDataInspectorInput;

// It holds nothing but enums. Being a QObject with Q_OBJECT lets Q_ENUM and Q_FLAG register the
// names, so that properties of these types can be read and written by name through the meta-object
// system.
class TInspectorOptionsEh : public QObject {
    Q_OBJECT
public:
    // Each option is a single bit, so a set is the bitwise or of its members: ovTabExits with
    // ovEnterToTab is 0x4 | 0x8 = 0xC. A new option needs an unused bit, the next being 0x40000,
    // and renumbering an existing one changes the meaning of any set kept as a number.
    enum TMDBDataInspectorOption {
        ovColumnResize = 0x1, ovRowResize = 0x2, ovTabExits = 0x4, ovEnterToTab = 0x8, ovHighlightActiveRow = 0x10,
        ovHideVertDataLines = 0x20, ovCenterCaptionVert = 0x40, ovTabToVisibleOnly = 0x80, ovShowTreeLines = 0x100,
        ovShowCaptionHints = 0x200, ovShowCellHints = 0x400, ovFillNonCellArea = 0x800,
        ovActiveRecord3DLines = 0x1000, ovAllowInsert = 0x2000, ovHideCaptionColumn = 0x4000,
        ovHideVertFixedLines = 0x8000, ovUseOwnBackgroundColors = 0x10000, ovCancelOnExit = 0x20000
    };
    Q_DECLARE_FLAGS(TMDBDataInspectorOptions, TMDBDataInspectorOption)
    Q_FLAG(TMDBDataInspectorOptions)
    enum TMDBDataInspectorLineStyle { ovNoLines, ovDottedLine, ovLight3DLine, ovDark3DLine, ovButtonLine };
    // Unlike the options, the line styles are consecutive values, so exactly one applies at a time
    // and they must not be combined with a bitwise or.
    Q_ENUM(TMDBDataInspectorLineStyle)
    enum TMInspectorTabSetFocusStyle { itsPreserveActiveItem, itsResetActiveItem };
    Q_ENUM(TMInspectorTabSetFocusStyle)
};
// Without these operators, joining two options with | gives a plain int, which SetOptions does not
// accept. They have to stand outside the class, in the namespace of the enum, where
// argument-dependent lookup finds them.
Q_DECLARE_OPERATORS_FOR_FLAGS(TInspectorOptionsEh::TMDBDataInspectorOptions)
using TMDBDataInspectorOptions = TInspectorOptionsEh::TMDBDataInspectorOptions;
using TMDBDataInspectorLineStyle = TInspectorOptionsEh::TMDBDataInspectorLineStyle;

// Settings of an optional row above the data rows. Enabling it shifts the data rows down by one,
// which TDBDataInspectorEh::DataRow accounts for, so a row number worked out before Enabled
// changes no longer names the same item afterwards.
class TMInspectorIndicatorRow : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::ui::TAlignment TextAlignment READ TextAlignment WRITE SetTextAlignment)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TMInspectorIndicatorRow(TDBDataInspectorEh *inspector);
    // A plain pointer back to the control. It expresses no ownership and must not be used once the
    // control is gone.
    TDBDataInspectorEh *Inspector;
    ui::TAlignment TextAlignment() const { return m_alignment; }
    void SetTextAlignment(ui::TAlignment v);
    TColor Color() const { return m_color; }
    void SetColor(TColor v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v);
    int Height() const { return m_height; }
    void SetHeight(int v);
    // The Stored tests answer whether a value differs from its default, and can be called by name
    // through the meta-object system. Each repeats the default given to its field below: a Height
    // of 0 yields false, a Height of 24 yields true. A default has to be changed in both places.
    Q_INVOKABLE bool IsTextAlignmentStored() const { return m_alignment != ui::taLeftJustify; }
    Q_INVOKABLE bool IsColorStored() const { return m_color != clBtnFace; }
    Q_INVOKABLE bool IsEnabledStored() const { return m_enabled; }
    Q_INVOKABLE bool IsCaptionStored() const { return !m_caption.isEmpty(); }
    Q_INVOKABLE bool IsHeightStored() const { return m_height != 0; }

private:
    bool m_enabled = false;
    QString m_caption;
    int m_height = 0;
    TColor m_color = clBtnFace;
    ui::TAlignment m_alignment = ui::taLeftJustify;
};

// The two glyphs are plain members and not Q_PROPERTY entries, so code that walks the meta-object
// properties sees only TransparentGlyphs.
class TMInspectorButtonOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool TransparentGlyphs READ TransparentGlyphs WRITE SetTransparentGlyphs)
public:
    explicit TMInspectorButtonOptions(TDBDataInspectorEh *control);
    // Both pixmaps can be written directly, but then nothing that SetExpandGlyph and
    // SetCollapseGlyph do takes place.
    QPixmap ExpandGlyph, CollapseGlyph;
    void SetExpandGlyph(const QPixmap &p);
    void SetCollapseGlyph(const QPixmap &p);
    bool TransparentGlyphs() const { return m_transparent; }
    // Stores the flag and requests no repaint itself, unlike TDBDataInspectorEh::SetReadOnly.
    void SetTransparentGlyphs(bool v) { m_transparent = v; }

private:
    TDBDataInspectorEh *m_control;
    bool m_transparent = false;
};

// Adapter between the data set's events and the control. The control owns the link through a
// unique_ptr while the link holds a bare pointer back, so the link must not be handed to anything
// that could outlive the control.
class TMDBDataInspectorDataLink : public TDataLink {
public:
    // The visual-control mark is set during construction, and so before any data source can be
    // attached.
    explicit TMDBDataInspectorDataLink(TDBDataInspectorEh *grid) : m_grid(grid) { SetVisualControl(true); }
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField *field) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    // The pointer to a pointer lets the override change the caller's field variable as well as
    // read it.
    void FocusControl(TField **field) override;
    void UpdateData() override;
    // The link's own flag goes up before the base class is told, so whatever Modified() sets off
    // already sees LinkModified() return true.
    void MarkModified() { m_modified = true; Modified(); }
    void ResetLink();
    bool InUpdateData() const { return m_inUpdateData; }
    bool LinkModified() const { return m_modified; }

private:
    TDBDataInspectorEh *m_grid;
    bool m_inUpdateData = false;
    bool m_modified = false;
};

using TMInspectorDrawDataCellEvent =
    std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, bool selected, const QRect &, bool &defaultDrawing)>;
using TMInspectorDrawCaptionEvent = std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, bool selected,
                                                       const QRect &, QRect &captionRect, bool &defaultTextDrawing)>;
using TMInspectorDrawICellEvent = std::function<void(TDBDataInspectorEh *, int col, const QRect &, bool &defaultDrawing)>;
using TMInspectorItemEvent = std::function<void(TDBDataInspectorEh *, TInspectorItemEh *)>;
using TMInspectorCanEvent = std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, bool &allow)>;
using TMInspectorPaintTextEvent = std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, QString &text)>;
using TCalcCellColorsEvent =
    std::function<void(TDBDataInspectorEh *, TField *, bool focused, bool highlight, TFont *font, TBrush *brush)>;
using TMDBNotInListEvent =
    std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, const QString &newText, bool &recheckInList)>;

// Much of the grid machinery is public because the painter and the input helper are separate
// classes without friend access. Making one of these members private, or changing what it returns,
// affects them as well as outside callers.
class TDBDataInspectorEh : public TControlT<QFrame> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_TabStop
    KV_P_Align
    KV_P_Anchors
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color
    KV_P_Constraints
    KV_P_Enabled
    Q_PROPERTY(bool Gradient READ Gradient WRITE SetGradient)
    Q_PROPERTY(kv::TColor CaptionColor READ CaptionColor WRITE SetCaptionColor)
    Q_PROPERTY(kv::TColor TreeLineColor READ TreeLineColor WRITE SetTreeLineColor)
    KV_P_Font
    Q_PROPERTY(int DataColumns READ DataColumns WRITE SetDataColumns)
    Q_PROPERTY(kv::TMInspectorIndicatorRow *IndicatorRow READ IndicatorRow)
    KV_P_ParentColor
    KV_P_ParentFont
    KV_P_ParentShowHint
    KV_P_PopupMenu
    Q_PROPERTY(kv::ui::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    KV_P_ShowHint
    KV_P_TabOrder
    Q_PROPERTY(bool PictureMaskFromDataSet READ PictureMaskFromDataSet WRITE SetPictureMaskFromDataSet)
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(kv::TInspectorCollectionEh *Items READ Items WRITE SetItems)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int CaptionWidth READ CaptionWidth WRITE SetCaptionWidth)
    Q_PROPERTY(kv::TInspectorOptionsEh::TMDBDataInspectorOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(kv::TFont *CaptionFont READ CaptionFont WRITE SetCaptionFont)
    Q_PROPERTY(kv::TInspectorOptionsEh::TMDBDataInspectorLineStyle LineStyleCaption READ LineStyleCaption WRITE SetLineStyleCaption)
    Q_PROPERTY(kv::TInspectorOptionsEh::TMDBDataInspectorLineStyle LineStyleData READ LineStyleData WRITE SetLineStyleData)
    Q_PROPERTY(kv::TColor DottedLineColor READ DottedLineColor WRITE SetDottedLineColor)
    Q_PROPERTY(kv::TMInspectorButtonOptions *ButtonOptions READ ButtonOptions)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int CaptionIndent READ CaptionIndent WRITE SetCaptionIndent)
    Q_PROPERTY(kv::TInspectorOptionsEh::TMInspectorTabSetFocusStyle SetFocusTabStyle READ SetFocusTabStyle WRITE SetSetFocusTabStyle)
    KV_P_Visible
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(kv::TMDBItemDefValues *ItemDefValues READ ItemDefValues WRITE SetItemDefValues)
    Q_PROPERTY(kv::TInspectorEnumsEh::TDBGridEhAllowedOperations AllowedOperations READ AllowedOperations WRITE SetAllowedOperations)

public:
    explicit TDBDataInspectorEh(TComponent *owner = nullptr);
    ~TDBDataInspectorEh() override;
    void BeforeDestruction() override;
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsBorderStyleStored() const { return m_borderStyle != ui::bsSingle; }
    // TabStop, Gradient and Flat are true by default, so their tests are inverted and report true
    // only when the value is false. The others compare with the default directly: DataColumns of 1
    // yields false, 3 yields true.
    Q_INVOKABLE bool IsTabStopStored() const { return !TabStop(); }
    Q_INVOKABLE bool IsGradientStored() const { return !m_gradient; }
    Q_INVOKABLE bool IsTreeLineColorStored() const { return m_treeLineColor != clBlack; }
    Q_INVOKABLE bool IsDataColumnsStored() const { return m_dataColumns != 1; }
    Q_INVOKABLE bool IsReadOnlyStored() const { return m_readOnly; }
    Q_INVOKABLE bool IsFlatStored() const { return !m_flat; }

    // ---- properties ----
    ui::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(ui::TBorderStyle v);
    bool Gradient() const { return m_gradient; }
    void SetGradient(bool v);
    TColor CaptionColor() const { return m_captionColor; }
    void SetCaptionColor(TColor v);
    TColor TreeLineColor() const { return m_treeLineColor; }
    void SetTreeLineColor(TColor v);
    int DataColumns() const { return m_dataColumns; }
    void SetDataColumns(int v);
    TMInspectorIndicatorRow *IndicatorRow() const { return m_indicatorRow; }
    ui::TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(ui::TScrollStyle v);
    bool PictureMaskFromDataSet() const { return m_pictureMask; }
    void SetPictureMaskFromDataSet(bool v) { m_pictureMask = v; }
    // The link is the only holder of the data source, and no copy is kept here. The link is
    // dereferenced without a test, so it has to exist before this is called.
    TDataSource *DataSource() const { return m_dataLink->DataSource(); }
    void SetDataSource(TDataSource *ds);
    TInspectorCollectionEh *Items() const { return m_items; }
    void SetItems(TInspectorCollectionEh *v);
    // Returns the requested height, which is 0 until it is set. The grid's working default is a
    // separate value, read with GridDefaultRowHeight and starting at 18, so the two must not be
    // swapped.
    int DefaultRowHeight() const { return m_defaultRowHeightProp; }
    void SetDefaultRowHeight(int v);
    int CaptionWidth() const { return m_captionWidth; }
    void SetCaptionWidth(int v);
    TMDBDataInspectorOptions Options() const { return m_options; }
    void SetOptions(TMDBDataInspectorOptions v);
    TFont *CaptionFont() const { return m_captionFont; }
    void SetCaptionFont(TFont *f);
    TMDBDataInspectorLineStyle LineStyleCaption() const { return m_lineStyleCaption; }
    void SetLineStyleCaption(TMDBDataInspectorLineStyle v);
    TMDBDataInspectorLineStyle LineStyleData() const { return m_lineStyleData; }
    void SetLineStyleData(TMDBDataInspectorLineStyle v);
    TColor DottedLineColor() const { return m_dottedLineColor; }
    void SetDottedLineColor(TColor v);
    TMInspectorButtonOptions *ButtonOptions() const { return m_buttonOptions; }
    bool ReadOnly() const { return m_readOnly; }
    // Repaints even when the value is unchanged, and does not itself touch an open editor or the
    // pending edit text.
    void SetReadOnly(bool v) { m_readOnly = v; Invalidate(); }
    int CaptionIndent() const { return m_captionIndent; }
    void SetCaptionIndent(int v);
    // Despite its look this is a getter: the property itself is called SetFocusTabStyle, which is
    // why the setter below starts with a doubled Set.
    TInspectorOptionsEh::TMInspectorTabSetFocusStyle SetFocusTabStyle() const { return m_tabStyle; }
    void SetSetFocusTabStyle(TInspectorOptionsEh::TMInspectorTabSetFocusStyle v) { m_tabStyle = v; }
    bool Flat() const { return m_flat; }
    void SetFlat(bool v);
    TMDBItemDefValues *ItemDefValues() const { return m_itemDefValues; }
    // Copies the values into the control's own object. The pointer passed in is not kept, so it
    // stays the caller's to free, and pointers obtained earlier from ItemDefValues() remain valid.
    void SetItemDefValues(TMDBItemDefValues *v) { m_itemDefValues->Assign(v); }
    TDBGridEhAllowedOperations AllowedOperations() const { return m_allowedOperations; }
    void SetAllowedOperations(TDBGridEhAllowedOperations v) { m_allowedOperations = v; }
    int FixedDataRows() const { return m_fixedDataRows; }
    void SetFixedDataRows(int v);

    // ---- grid base: rows, columns, current cell ----
    int RowCount() const { return int(m_rowHeights.size()); }
    void SetRowCount(int n);
    // The size of the width vector is the column count, just as the size of the height vector is
    // the row count. There is no separate counter that could fall out of step.
    int ColCount() const { return int(m_colWidths.size()); }
    // An index out of range gives 0 instead of failing, so with two columns both ColWidths(-1) and
    // ColWidths(2) are 0. The sign is tested before the cast to size_t, since -1 would turn into a
    // huge index.
    int ColWidths(int c) const { return c >= 0 && c < ColCount() ? m_colWidths[size_t(c)] : 0; }
    // The same tolerance for rows: a loop adding up heights may run past the last row and merely
    // adds 0. A result of 0 therefore does not prove that the row exists.
    int RowHeights(int r) const { return r >= 0 && r < RowCount() ? m_rowHeights[size_t(r)] : 0; }
    void SetRowHeights(int r, int h);
    int GridDefaultRowHeight() const { return m_gridDefaultRowHeight; }
    int FixedRows() const { return m_fixedRows; }
    int TopRow() const { return m_topRow; }
    void SetTopRow(int r);
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    int MinRowHeight() const { return m_minRowHeight; }
    QRect CellRect(int col, int row) const;
    void MouseToCell(int x, int y, int &col, int &row) const;
    TInspectorItemEh *MouseToItem(int x, int y) const;
    int VisibleRowCount() const;   // fully visible scrolled rows from the top row
    int LastFullVisibleRow() const;
    // The page is at least one row. When the top row is taller than the view and no row fits
    // fully, VisibleRowCount() can be 0, and a paging step of 0 would never move.
    int GetPageHeight() const { return std::max(1, VisibleRowCount()); }
    QRect GridClientRect() const;  // without the scroll bars
    QRect ControlRect(int col, int row) const;
    // Makes the cell current when SelectCell lets it, and scrolls it into view.
    void MoveColRow(int col, int row);
    TColor FixedLineColor() const { return m_flat ? clGray : clBlack; }

    // ---- rows and items ----
    int GetRowByItem(const TInspectorItemEh *item) const;
    TInspectorItemEh *GetItemByRow(int row, bool optimise = false) const;
    // Looked up from the current row on each call and not stored, so after items fold or rows are
    // rebuilt the answer can change although m_row has not moved.
    TInspectorItemEh *GetActiveItem() const { return GetItemByRow(m_row); }
    void SetActiveItem(TInspectorItemEh *item);
    int GetActiveRows() const;
    bool HaveVisibleItem() const;
    TInspectorItemEh *GetFirstChild(bool visibleOnly) const;
    TInspectorItemEh *GetTopItem() const { return GetItemByRow(m_topRow); }
    TInspectorItemEh *GetItemByCaption(const QString &text) const;
    TInspectorItemEh *GetItemByTagString(const QString &text) const;
    TInspectorItemEh *GetItemByFieldName(const QString &text) const;
    QRect LevelRect(const TInspectorItemEh *item) const;
    // Turns a data row index into a grid row. With the indicator row enabled, index 0 becomes grid
    // row 1, because grid row 0 is then the indicator; without it, 0 stays 0. Do not keep the
    // result across a change of the indicator's Enabled.
    int DataRow(int n) const { return m_indicatorRow->Enabled() ? n + 1 : n; }
    // The userData pointer is untyped, so the caller and its callback must agree on what it points
    // to. The callback's last argument is a reference, through which it can answer back to the
    // walk.
    void IterateItems(bool expandedOnly, void *userData,
                      const std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, void *, bool &)> &cb);
    void RefreshItem(TInspectorItemEh *item);
    void ApplySettings();
    void UpdateFieldsItem(TInspectorCollectionEh *collection);
    void UpdateItemExpanded(TInspectorCollectionEh *collection);
    void ClearItem(TInspectorCollectionEh *collection);
    void UpdateRowCount();
    void UpdateDataColumnWidth();
    // Only raises a flag, with no counting done here, so it is cheap to call for many item changes
    // in a row. RowCount() keeps its old value until the rows are actually rebuilt.
    void MarkRowCountCheck() { m_checkRowCount = true; }
    // The state behind this is a count and not a flag, so pairs can nest. Every call needs its own
    // EndUpdate, on early returns too, or UpdateCount() stays above zero.
    void BeginUpdate();
    void EndUpdate(bool repaint = true);
    int UpdateCount() const { return m_updateCount; }
    bool Destroying() const { return m_destroying; }

    // ---- data and editing ----
    TMDBDataInspectorDataLink *DataLink() const { return m_dataLink.get(); }
    TField *GetField() const;
    bool RecordCountIsValid() const;
    bool AllowedOperationUpdate() const;
    QString GetEditText(int col, int row);
    void SetEditText(int col, int row, const QString &text);
    int GetEditLimit() const;
    QString GetEditMask(int col, int row) const;
    bool CanEditAcceptKey(QChar key) const;
    bool CanEditModify();
    bool CanEditModifyText();
    void UpdateData();
    void FlushContents();
    bool SelectCell(int col, int row);
    void SetFocusCell(int col, int row);
    bool UseDefaultEditor() const;
    QWidget *GetActiveEdit() const;
    bool AcquireFocus();
    void UpdateCustomEdit();
    void InitCustomEdit(QWidget *control, TInspectorItemEh *item);
    // Plain access to the pending text. The setter neither marks the link modified nor writes to a
    // field, so it does not count as an edit by itself.
    QString EditTextValue() const { return m_editText; }
    void SetEditTextValue(const QString &t) { m_editText = t; }
    // The key is kept beside the pending text and set independently of it. Changing one leaves the
    // other as it was, so code that picks a new value has to bring both in step.
    QVariant EditKeyValue() const { return m_editKeyValue; }
    void SetEditKeyValue(const QVariant &v) { m_editKeyValue = v; }
    // The pointer starts as null, so callers have to be ready for there being no editor yet.
    TDBDataInspectorEditEh *InplaceEditor() const { return m_editor; }
    bool EditorShowing() const;
    void ShowEditor();
    void HideEditor();
    void InvalidateEditor();
    void EditButtonClick();
    void ValEditButtonClick(QObject *sender, bool &handled);
    TEditButtonEh *AddButton(TInspectorItemEh *item, int tag);
    // Reports the control's own flag and not QWidget::hasFocus(), which is false while a child
    // editor holds the keyboard.
    bool FocusedGrid() const { return m_focused; }
    QWidget *CurrentCustomEdit() const;
    // Column -1 stands for the whole row. Note the argument order, row and then column, the
    // reverse of CellRect and ControlRect: both are ints, so the compiler does not catch a swap.
    void InvalidateRow(int row) { InvalidateRowCol(row, -1); }
    void InvalidateRowCol(int row, int col);
    int ActiveRecordColumn() const;
    // Buffer row of the data set shown in a data column (-1: none).
    int RecordRowOfColumn(int col) const;

    // ---- expand / collapse, key and mouse ----
    void DoExpand(TInspectorItemEh *item);
    void DoCollapse(TInspectorItemEh *item);
    // The key is passed by reference, so a handler can alter what the code after it sees.
    void KeyDown(int &key, TShiftState shift) override;
    void KeyPress(QChar &key) override;
    void DoEnter() override;
    void DoExit() override;
    // Accepts x up to 3 pixels beyond the right edge of column 0: with a width of 100, 103 passes
    // and 104 does not. There is no lower limit, so x = 10 passes as well, and the test alone does
    // not tell that the mouse is near the edge.
    bool InValidColSizingArea(int x) const { return x <= ColWidths(0) + 3; }
    QPoint ButtonPt(const QRect &cellRect, const TInspectorItemEh *item) const;
    QString CellHintText(int col, int row) const;
    void UpdateScrollBar();
    QScrollBar *RecordScrollBar() const { return m_hBar; }
    QScrollBar *RowScrollBar() const { return m_vBar; }

    // ---- events ----
    std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, QWidget *, bool &)> OnCalcCustomEdit;
    // These events are std::function objects, empty until assigned. Calling an empty one throws
    // std::bad_function_call, so code that raises an event has to test it first.
    TCalcCellColorsEvent OnCalcCellColors;
    std::function<void(TInspectorItemEh *)> OnDropDownList, OnDropUpList;
    TMInspectorItemEvent OnUpdateItem, OnDestroyItem;
    TMInspectorDrawDataCellEvent OnDrawDataCell;
    TMInspectorDrawICellEvent OnDrawIndicatorCell;
    // The handler answers through its allow reference. An untouched flag keeps the value the
    // raising code gave it, so that code must initialise it before the call. OnCanExpand and
    // OnCanCollapse share this signature.
    TMInspectorCanEvent OnBeforeSelectCell;
    TMInspectorItemEvent OnAfterSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TMInspectorDrawCaptionEvent OnDrawCaptionCell;
    std::function<void(TDBDataInspectorEh *)> OnBeforePaint;
    TMInspectorCanEvent OnCanExpand, OnCanCollapse;
    TMInspectorItemEvent OnExpanded, OnCollapsed;
    TMInspectorItemChanged OnItemChanged;
    TMInspectorPaintTextEvent OnCalcDataPaintText;
    TMDBNotInListEvent OnNotInList;
    TMInspectorItemEvent OnCellHeight;
    std::function<void(TDBDataInspectorEh *, TField *)> OnFieldChanged;
    std::function<void(TDBDataInspectorEh *, int col, int row, QString &mask)> OnGetEditMask;
    TNotifyEvent OnEditButtonClick;
    // Opens a link (Ctrl+click on a link cell); the desktop by default.
    static std::function<void(const QString &)> &OpenUrlHook();

    // ---- hooks for derived classes ----
    virtual void DoCreateItem(TInspectorCollectionEh *items) {}
    // The hooks with an empty body here do nothing by default, so an override need not call the
    // inherited version.
    virtual void DoExpandCollapsed(TInspectorItemEh *item) {}
    // This hook has a base implementation outside the class body, as do the others declared
    // without braces. An override replaces that behaviour, and has to call the inherited method to
    // keep it.
    virtual void DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush);
    virtual void DoDrawCaptionColor(TInspectorItemEh *item, bool highlight, TCanvas *canvas) {}
    virtual void DoGanttValues(const QVariant &value, TGanttChartEh *chart) {}
    virtual void DoLinkActive(bool active) {}
    virtual void DoSetCaptionHint(TField *field, QString &hint, bool &use) {}
    // The control is a reference to a pointer, so an override can put its own widget in place of
    // the caller's. The default leaves both arguments untouched.
    virtual void DoCalcCustomEdit(TInspectorItemEh *item, QWidget *&control, bool &allow) {}
    virtual void DoValEditButtonClick(QObject *sender, TInspectorItemEh *item, TEditButtonEh *button) {}
    virtual void DoValEditButtonUpdate(QObject *sender, TInspectorItemEh *item, TEditButtonEh *button) {}
    virtual void DoUpdateItem(TInspectorItemEh *item);
    virtual void DoDestroyItem(TInspectorItemEh *item);
    virtual void DoItemChanged(TInspectorItemEh *item, const QString &newValue);
    virtual void DoFieldChanged(TField *field);
    virtual bool DoDrawDataCell(TInspectorItemEh *item, bool selected, const QRect &r);
    // The caption rectangle is passed by reference, so an override can move or shrink it for the
    // caller.
    virtual bool DoDrawCaptionCell(TInspectorItemEh *item, bool selected, const QRect &r, QRect &captionRect);
    virtual void DoCalcDataPaintText(TInspectorItemEh *item, QString &text);

    // ---- data link (called by the link) ----
    void LinkActive(bool active);
    void DataChanged();
    void Scroll(int distance);
    void RecordChanged(TField *field);
    void FieldChanged(TField *field);
    void EditingChanged();
    void UpdateActive();
    bool ChildDataChanged = false;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    // Qt delivers events here before the specific handlers such as mousePressEvent. An event that
    // is consumed without going on to the base class never reaches them.
    bool event(QEvent *e) override;
    // Navigation keys typed in an item's own control go to the grid (F2 keeps them in the control).
    bool eventFilter(QObject *watched, QEvent *e) override;
    void FontChanged() override;
    void ColorChanged() override;

private:
    void LayoutScrollBars();
    void SyncRowScrollBar();
    void ComputeMinRowHeight();
    // What the input helper keeps, reached beside it (its unit defines these).
    void ForgetCustomEdit();
    int MouseChosenRow() const;
    void InvalidateEditorKeepingFocus();
    int CaptionColumnWidth() const;

    // The input helper is made and freed in its own unit, so this one needs only its name.
    struct TInputDeleter {
        // The body must stand where the helper's type is complete. With the default deleter, any
        // unit that destroys the pointer would need the full definition and would not compile
        // without it.
        void operator()(TDataInspectorInput *input) const;
    };
    // It is static because it supplies the first member of the control. At that moment the members
    // declared after it do not exist yet, so the helper may store the reference but must not read
    // the inspector's state while it is being built.
    static std::unique_ptr<TDataInspectorInput, TInputDeleter> MakeInput(TDBDataInspectorEh &inspector);
    // made first and gone last: what the other members do while they go may still reach the input
    std::unique_ptr<TDataInspectorInput, TInputDeleter> m_input;
    // Members are destroyed in reverse order, so the link goes just before m_input, but after the
    // vectors and the edit text further down. Nothing that its destruction sets off may touch
    // those. Moving this declaration changes what is still alive at that point.
    std::unique_ptr<TMDBDataInspectorDataLink> m_dataLink;
    // This pointer and those after it without an initialiser have no value until the constructor
    // assigns them, and they must be set before use: DataRow, for one, dereferences m_indicatorRow
    // without a test.
    TInspectorCollectionEh *m_items;
    TMInspectorIndicatorRow *m_indicatorRow;
    TMInspectorButtonOptions *m_buttonOptions;
    TMDBItemDefValues *m_itemDefValues;
    TFont *m_captionFont;
    TDBDataInspectorEditEh *m_editor = nullptr;
    QScrollBar *m_vBar;
    QScrollBar *m_hBar;

    // These initial values are the other half of the Stored tests above. If m_dataColumns began at
    // 2 while IsDataColumnsStored still compared with 1, a chosen value of 1 would not be reported
    // as stored, and a freshly made control would come up with 2.
    ui::TBorderStyle m_borderStyle = ui::bsSingle;
    bool m_gradient = true;
    TColor m_captionColor = clBtnFace;
    TColor m_treeLineColor = clBlack;
    TColor m_dottedLineColor = clBtnShadow;
    int m_dataColumns = 1;
    ui::TScrollStyle m_scrollBars = ui::ssVertical;
    bool m_pictureMask = false;
    int m_defaultRowHeightProp = 0;
    // This is the property value. InValidColSizingArea reads the width from m_colWidths, so
    // changing this field alone does not move the column edge.
    int m_captionWidth = 100;
    // A default-constructed flag set is empty, so each option is off until something sets it.
    TMDBDataInspectorOptions m_options;
    TMDBDataInspectorLineStyle m_lineStyleCaption = TInspectorOptionsEh::ovDark3DLine;
    TMDBDataInspectorLineStyle m_lineStyleData = TInspectorOptionsEh::ovDark3DLine;
    bool m_readOnly = false;
    int m_captionIndent = 12;
    TInspectorOptionsEh::TMInspectorTabSetFocusStyle m_tabStyle = TInspectorOptionsEh::itsPreserveActiveItem;
    bool m_flat = true;
    TDBGridEhAllowedOperations m_allowedOperations = TDBGridEhAllowedOperations(0xF);
    int m_fixedDataRows = 0;

    // Indexed by grid row, the indicator row included when it is enabled. Shrinking it does not
    // adjust m_row or m_topRow, which are plain numbers, so whoever removes rows has to bring both
    // back into range.
    std::vector<int> m_rowHeights;
    std::vector<int> m_colWidths;
    int m_gridDefaultRowHeight = 18;
    // FixedRows() reads this field, while the FixedDataRows setting has a field of its own. The
    // two are separate numbers and must not be used for each other.
    int m_fixedRows = 0;
    int m_topRow = 0;
    int m_col = 0;
    int m_row = 0;
    int m_minRowHeight = 0;
    int m_lastDefaultRowHeight = 0;
    bool m_checkRowCount = false;
    int m_updateCount = 0;
    bool m_invalidateInEndUpdate = false;
    bool m_destroying = false;
    bool m_focused = false;
    QString m_editText;
    QVariant m_editKeyValue;
    // Does not own the item. If the item is deleted the pointer dangles, so it has to be cleared
    // at that point before anything dereferences it.
    TInspectorItemEh *m_lastActiveItem = nullptr; // the active item of the last paint
};

} // namespace kv
