#pragma once
// The data grid: a QTableView over the rows of a data set (read by row address, fetched as the
// view reaches them), with its own titles (several lines, "A|B" groups, sort markers with their
// order numbers, the title filter row), the footer rows, frozen columns, the indicator column and
// its menu, check-box, picture, progress and Gantt cells and the find dialog. Sorting and
// filtering are never done here: title clicks and title filters only mark columns and raise the
// hooks, so a data set re-opens on the server.
#include "platform/grid/GridColumns.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/Menus.h"

#include <QTableView>
#include <memory>

namespace kv {

class TDataSource;
class TDataSet;
class TDataSetTableModel;
class TGridHeader;
class TGridIndicator;
class TGridFooter;
class TGridFrozenView;

class TDBGridEh : public TControlT<QTableView> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(kv::TInspectorEnumsEh::TDBGridEhAllowedOperations AllowedOperations READ AllowedOperations WRITE SetAllowedOperations)
    Q_PROPERTY(kv::grid::TDBGridEhAllowedSelections AllowedSelections MEMBER m_allowedSelections)
    KV_P_Anchors
    Q_PROPERTY(bool AutoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color
    Q_PROPERTY(kv::TColumnDefValuesEh *ColumnDefValues READ ColumnDefValues)
    KV_P_Constraints
    Q_PROPERTY(bool Ctl3D MEMBER m_ctl3D)
    Q_PROPERTY(kv::grid::TDBGridEhEditButtonsShowOptions EditButtonsShowOptions MEMBER m_editButtonsShowOptions)
    KV_P_Enabled
    Q_PROPERTY(kv::TColor FixedColor READ FixedColor WRITE SetFixedColor)
    Q_PROPERTY(bool Flat MEMBER m_flat)
    KV_P_Font
    Q_PROPERTY(kv::TColor FooterColor READ FooterColor WRITE SetFooterColor)
    Q_PROPERTY(kv::TFont *FooterFont READ FooterFont)
    Q_PROPERTY(int FooterRowCount READ FooterRowCount WRITE SetFooterRowCount)
    Q_PROPERTY(kv::TColor FrozenColor READ FrozenColor WRITE SetFrozenColor)
    Q_PROPERTY(int FrozenCols READ FrozenCols WRITE SetFrozenCols)
    Q_PROPERTY(bool Gradient MEMBER m_gradient)
    Q_PROPERTY(kv::TColor IndicatorCenterColor MEMBER m_indicatorCenterColor)
    Q_PROPERTY(kv::TColor IndicatorColor READ IndicatorColor WRITE SetIndicatorColor)
    Q_PROPERTY(kv::TIndicatorTitleEh *IndicatorTitle READ IndicatorTitle)
    Q_PROPERTY(kv::grid::TGridOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(kv::grid::TDBGridEhOptions OptionsEh READ OptionsEh WRITE SetOptionsEh)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int RowHeight READ RowHeight WRITE SetRowHeight)
    Q_PROPERTY(int RowLines READ RowLines WRITE SetRowLines)
    Q_PROPERTY(kv::TRowPanelEh *RowPanel READ RowPanel)
    Q_PROPERTY(bool RowSizingAllowed READ RowSizingAllowed WRITE SetRowSizingAllowed)
    KV_P_ShowHint
    Q_PROPERTY(kv::TSTDBGridEhFilter *STFilter READ STFilter)
    KV_P_TabOrder KV_P_TabStop
    Q_PROPERTY(kv::TFont *TitleFont READ TitleFont)
    Q_PROPERTY(bool UseMultiTitle READ UseMultiTitle WRITE SetUseMultiTitle)
    KV_P_Visible
public:
    explicit TDBGridEh(TComponent *owner = nullptr);
    ~TDBGridEh() override;
    KV_CONTROL_STORED_TESTS
    bool IsWindowed() const override { return true; }

    // ---- data ----
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const; // of the data source, or null
    TDataSetTableModel *Model() const { return m_model.get(); }

    // ---- columns (made from the fields at every open) ----
    const QList<TColumnEh *> &Columns() const { return m_columns; }
    TColumnEh *ColumnOfField(const TField *field) const;
    TColumnEh *FindColumn(const QString &fieldName) const; // case-insensitive
    // Marked columns in the order they were marked.
    const QList<TColumnEh *> &SortMarkedColumns() const { return m_sortMarked; }
    // Marks a column as the user's title click does (add: Ctrl held with multiple marking).
    void ClickTitle(TColumnEh *column, bool add);
    // Sets the marking of all columns at once; markers smNoneEh drop a column.
    void SetSortMarking(const QList<QPair<TColumnEh *, grid::TSortMarkerEh>> &marks);
    bool TitleIsButton(TColumnEh *column);

    // ---- options ----
    grid::TGridOptions Options() const { return m_options; }
    void SetOptions(grid::TGridOptions v);
    grid::TDBGridEhOptions OptionsEh() const { return m_optionsEh; }
    void SetOptionsEh(grid::TDBGridEhOptions v);
    TInspectorEnumsEh::TDBGridEhAllowedOperations AllowedOperations() const { return m_allowedOperations; }
    void SetAllowedOperations(TInspectorEnumsEh::TDBGridEhAllowedOperations v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    bool AutoFitColWidths() const { return m_autoFit; }
    void SetAutoFitColWidths(bool v);
    ui::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(ui::TBorderStyle v);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor v);
    TColor FooterColor() const { return m_footerColor; }
    void SetFooterColor(TColor v);
    TColor FrozenColor() const { return m_frozenColor; }
    void SetFrozenColor(TColor v);
    TColor IndicatorColor() const { return m_indicatorColor; }
    void SetIndicatorColor(TColor v);
    TFont *FooterFont() const { return m_footerFont; }
    TFont *TitleFont() const { return m_titleFont; }
    TColumnDefValuesEh *ColumnDefValues() const { return m_columnDefValues; }
    TSTDBGridEhFilter *STFilter() const { return m_stFilter; }
    TRowPanelEh *RowPanel() const { return m_rowPanel; }
    TIndicatorTitleEh *IndicatorTitle() const { return m_indicatorTitle; }
    bool UseMultiTitle() const { return m_useMultiTitle; }
    void SetUseMultiTitle(bool v);
    int FrozenCols() const { return m_frozenCols; }
    void SetFrozenCols(int v);
    int FooterRowCount() const { return m_footerRows; }
    void SetFooterRowCount(int n);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int v);
    int RowLines() const { return m_rowLines; }
    void SetRowLines(int v);
    bool RowSizingAllowed() const { return m_rowSizing; }
    void SetRowSizingAllowed(bool v);
    // Pixel height of one data row as the options decide it.
    int DataRowHeight() const;

    // ---- commands ----
    void OptimizeAllColsWidth();
    // The widest a column fitted to its data becomes (a longer title widens it still): one long text
    // does not take the whole view.
    int FittedWidthBound() const;
    void FindExecute(); // the find dialog (modeless, one per grid)
    // Finds text in the display texts, from the row after (before) the current one; column null:
    // every column. Moves the data set to the row found; false when none.
    bool FindNext(const QString &text, TColumnEh *column, bool matchCase, bool wholeCell, bool forward);
    void ClearFilter();   // every title-filter expression emptied
    void SetDataFilter(); // applies the title filters: OnApplyFilter
    // Sets one column's filter expression as the filter list does, then applies it when InstantApply.
    void ChooseFilter(TColumnEh *column, const QString &expression);
    // The values a column's filter list offers (asked once per column until its cache is dropped).
    QStringList FilterValues(TColumnEh *column);
    // Opens the filter list of a column under its title (modeless popup).
    void DropDownFilter(TColumnEh *column);
    // Lays the record out again: columns without a placement go on the first line, the row takes the
    // panel's height.
    void RelayoutCellsInRowPanel();
    // Whether records are laid out as panels (the row panel is active and there are columns).
    bool InRowPanel() const;
    // The record's height: the lowest placed cell in the row panel, else one data row.
    int RowPanelHeight() const;
    // The record's width in the row panel: the rightmost placed cell.
    int RowPanelWidth() const;
    // Where a column's cell stands in a record painted at record (the record itself outside the row panel).
    QRect RowPanelCellRect(const QRect &record, const TColumnEh *column) const;
    // The column whose cell holds a point of a record (relative to the record), or null.
    TColumnEh *RowPanelColumnAt(const QPoint &at) const;
    // The model cell a view cell stands for: in the row panel the record's current column.
    QModelIndex CellIndex(const QModelIndex &view) const;
    // Copies the selected cells (else the current one) as tab-separated lines.
    void CopySelection();
    // The text Ctrl+C copies.
    QString SelectionText() const;
    // Pops the indicator title's menu up under the top-left cell.
    void ShowIndicatorMenu();
    // Footer text of a column (every footer row the same).
    QString FooterText(int row, TColumnEh *column);
    // Current record's column (the focused cell's), or null.
    TColumnEh *SelectedColumn() const;
    // The header of the titles (for drawing tests and the filter row).
    TGridHeader *TitleHeader() const { return m_header; }
    TGridFooter *FooterWidget() const { return m_footer; }
    QTableView *FrozenView() const;
    QRect CornerRect() const;

    // ---- events ----
    std::function<void(const QString &fieldName, bool &accept)> OnAddField;
    std::function<void(TColumnEh *)> OnDropDownList, OnDropUpList;
    std::function<void(QObject *sender)> OnApplyFilter;
    // The title filter of a column needs its value list (not cached).
    std::function<void(TField *field, QStringList &items)> OnFilterValues;
    std::function<void(QObject *sender, TColumnEh *)> OnCreateColumn;
    std::function<void(TDBGridEh *, TPopupMenu *&menu)> OnBuildIndicatorTitleMenu;
    std::function<void(QObject *sender, TField *, grid::TGridDrawState, TFont *, TBrush *)> OnCalcCellColors;
    std::function<void(QObject *sender, TColumnEh *, bool &enabled)> OnCheckButton;
    std::function<void(QObject *sender)> OnSortMarkingChanged;

    // ---- painting of one data cell (the delegate's part) ----
    void PaintDataCell(QPainter *p, const QRect &rect, int row, TColumnEh *column, grid::TGridDrawState state);
    bool IsCurrentRow(int row) const;

protected:
    // Hooks the system's grids override; each calls the inherited one.
    virtual void DoCalcCellColors(TField *field, grid::TGridDrawState state, bool highlight, TFont *font, TBrush *brush);
    virtual void OldDrawDataCell(const QRect &rect, TField *field, grid::TGridDrawState state) {}
    virtual void DoCreateColumn(TColumnEh *column);
    virtual void DoDestroyColumn(TColumnEh *column) {}
    virtual void DoLinkActive(bool active);
    virtual void DoSortMarkingChanged();
    virtual void DoCheckButton(TColumnEh *column, bool &enabled);
    virtual QString GetFooterValue(int row, TColumnEh *column);
    virtual void DoGanttValues(const QVariant &value, TGanttChartEh *chart) {}
    virtual void LayoutChanged();
    virtual void DoDataSource(TDataSource *source) {}
    virtual void DoEnter() {}
    virtual void DoExit() {}

    bool WidgetKey(QKeyEvent *e, bool press) override;
    void WidgetFocus(bool in) override;
    void ColorChanged() override;
    void FontChanged() override;
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    class TGridLink;
    friend class TGridHeader;
    friend class TGridIndicator;
    friend class TGridFooter;
    friend class TGridFrozenView;
    friend class TGridCellDelegate;
    void LinkActive(bool active);
    void BuildColumns();
    void FreeColumns();
    void SyncCurrent();
    void SortMarkingChanged();
    void ColumnMoved(int logical, int oldVisual, int newVisual);
    // The field's display width in characters; a field without one: fitted to the buffered rows.
    int DefaultColumnWidth(const TColumnEh *column) const;
    // The title (with room for the sort marker) and the display texts of rows first..last, at most bound.
    int FittedColumnWidth(const TColumnEh *column, int first, int last, int bound) const;
    // The width that shows a column's title whole.
    int TitleFittedWidth(const TColumnEh *column) const;
    // Moves the current cell of a record in the row panel by step columns in reading order.
    void StepRowPanelColumn(int step);
    void ApplyRowHeight();
    void ApplyEditTriggers();
    void UpdateFooter();
    void UpdateFrozen();
    void UpdateViewport();
    bool CanEditCell(const QModelIndex &index) const;
    // The text of the cell's open editor into its field (a record being edited is not posted by it).
    void CommitOpenEditor();
    // The user began typing into a cell: the record goes into edit state then, as it does in the card, so that
    // what is typed counts as a change everywhere (the task's save, the close's question) before it is written.
    void BeginTypedEdit();
    bool Confirm(const QString &text);
    void InsertRecord();
    void DeleteRecord();
    double FooterAggregate(TColumnEh *column, grid::TFooterValueType type);

    std::unique_ptr<TDataSetTableModel> m_model;
    std::unique_ptr<TGridLink> m_link;
    QPointer<QWidget> m_openEditor; // the last editor the delegate made
    bool m_committing = false;
    bool m_writeRefused = false; // a cell's value refused as its editor closed, not yet followed by a move
    bool m_typedEditRefused = false; // the open editor's typing could not put its record into edit (said once)
    QList<TColumnEh *> m_columns;
    QList<TColumnEh *> m_sortMarked;
    TGridHeader *m_header = nullptr;
    TGridIndicator *m_indicator = nullptr;
    TGridFooter *m_footer = nullptr;
    TGridFrozenView *m_frozen = nullptr;
    QWidget *m_corner = nullptr;
    QPointer<QWidget> m_findDialog;
    QPointer<QWidget> m_filterPopup;
    TGanttChartEh *m_gantt;
    grid::TGridOptions m_options;
    grid::TDBGridEhOptions m_optionsEh;
    TInspectorEnumsEh::TDBGridEhAllowedOperations m_allowedOperations;
    grid::TDBGridEhAllowedSelections m_allowedSelections;
    grid::TDBGridEhEditButtonsShowOptions m_editButtonsShowOptions;
    bool m_readOnly = false;
    bool m_autoFit = false;
    bool m_ctl3D = true;
    bool m_flat = false;
    bool m_gradient = false;
    ui::TBorderStyle m_borderStyle = ui::bsSingle;
    TColor m_fixedColor = clBtnFace;
    TColor m_footerColor = clWindow;
    TColor m_frozenColor = clBtnShadow;
    TColor m_indicatorColor = clBtnFace;
    TColor m_indicatorCenterColor = clNone;
    TFont *m_footerFont;
    TFont *m_titleFont;
    TColumnDefValuesEh *m_columnDefValues;
    TSTDBGridEhFilter *m_stFilter;
    TRowPanelEh *m_rowPanel;
    TIndicatorTitleEh *m_indicatorTitle;
    bool m_useMultiTitle = false;
    int m_frozenCols = 0;
    int m_footerRows = 0;
    int m_rowHeight = 0;
    int m_rowLines = 0;
    bool m_rowSizing = false;
    bool m_syncing = false;
    int m_panelColumn = 0; // the current cell's column of a record in the row panel
    int m_visibleFieldsBuilt = 0;
    // footer sums over the fetched rows, kept until the data change
    QHash<QPair<TColumnEh *, int>, double> m_footerCache;
    quint64 m_footerGeneration = 0;
    int m_footerRowsSeen = -1;
    std::unique_ptr<TFont> m_cellFont;
    std::unique_ptr<TBrush> m_cellBrush;
};

} // namespace kv
