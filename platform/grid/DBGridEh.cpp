/*
 * Ties a table view to a data set through two links on one source: the model's link supplies the
 * cells, the grid's own link follows the current record. Columns are built from the visible fields
 * when the model's link opens and freed when it closes. The current record travels both ways,
 * through SyncCurrent from the data set and through currentChanged from the view, and m_syncing
 * keeps one direction from setting off the other. Typed text reaches its field through
 * CommitOpenEditor before a record is posted. In the row panel just section 0 is shown, and
 * m_panelColumn says which column's cell is current.
 */
#include "platform/grid/DBGridEh.h"

#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <cmath>
#include <utility>

namespace kv {

using namespace grid;

namespace {

// A picture of the bytes (any format Qt reads), scaled into the cell keeping its proportions.
void PaintImage(QPainter *p, const QRect &rect, const QByteArray &bytes)
{
    // Empty bytes, an empty cell or data that Qt cannot decode draw nothing, so the background
    // already filled by the caller stays.
    QImage img;
    if (bytes.isEmpty() || rect.isEmpty() || !img.loadFromData(bytes))
        return;
    // Pictures are scaled down but not up. A 200x100 picture in a 50x50 cell becomes 50x25 and is
    // then centred, 12 pixels below the cell's top; a 10x10 picture keeps its size.
    if (img.width() > rect.width() || img.height() > rect.height())
        img = img.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p->drawImage(QPoint(rect.x() + (rect.width() - img.width()) / 2, rect.y() + (rect.height() - img.height()) / 2), img);
}

} // namespace

// ---- option records ---------------------------------------------------------------------------

void TSTDBGridEhFilter::SetVisible(bool v)
{
    // Setting the value it already has returns before OnChange, which the grid uses to lay the
    // header out again.
    if (m_visible == v)
        return;
    m_visible = v;
    if (OnChange)
        OnChange();
}

void TRowPanelEh::SetActive(bool v)
{
    if (m_active == v)
        return;
    // The flag is stored before OnChange runs, because the grid's handler reads Active() to decide
    // between the row panel and plain columns.
    m_active = v;
    if (OnChange)
        OnChange();
}

// m_menuObject, set from the same pointer as m_menu, decides whether the menu is given out. A null
// result tells ShowIndicatorMenu that there is nothing to pop up.
TPopupMenu *TIndicatorTitleEh::DropdownMenu() const { return m_menuObject ? m_menu : nullptr; }

void TIndicatorTitleEh::SetDropdownMenu(TPopupMenu *menu)
{
    m_menu = menu;
    m_menuObject = menu;
}

// The title, footer, filter and visibility options are made together with the column. Without a
// field the name is empty and the caption keeps its default.
TColumnEh::TColumnEh(TDBGridEh *grid, TField *field)
    : QObject(grid), m_grid(grid), m_field(field), m_fieldName(field ? field->FieldName() : QString()),
      m_title(new TColumnTitleEh(this)), m_footer(new TColumnFooterEh(this)), m_filter(new TColumnSTFilterEh(this)),
      m_visible(new TVisibleOptionsEh(this))
{
    if (field)
        m_title->Caption = field->DisplayLabel();
}

// A linear search in the grid's list, so the number changes when columns are reordered. It is -1
// once the column has left the list, as in FreeColumns, which empties the list before the destroy
// hook is called.
int TColumnEh::Index() const { return int(m_grid->Columns().indexOf(const_cast<TColumnEh *>(this))); }

QString TColumnEh::CasedText(const QString &text) const
{
    QString t = text;
    if (CharCase == ccUpperCaseEh)
        t = t.toUpper();
    else if (CharCase == ccLowerCaseEh)
        t = t.toLower();
    // This runs after the change of case, so with ccLowerCaseEh "ANNA SMITH" ends as "Anna Smith".
    // Without a CharCase the later letters of a word stay as typed.
    if (UpperFirst) {
        bool start = true;
        for (QChar &c : t) {
            if (start && c.isLetter())
                c = c.toUpper();
            // Only white space starts a new word: "anna-maria" becomes "Anna-maria", and "1st"
            // stays as it is because the digit has already ended the word's start.
            start = c.isSpace();
        }
    }
    return t;
}

// ---- the grid's link: the current record and the editing state -------------------------------

class TDBGridEh::TGridLink : public TDataLink {
public:
    explicit TGridLink(TDBGridEh *grid) : m_grid(grid) {}
    void DataSetChanged() override { m_grid->SyncCurrent(); }
    void DataSetScrolled(int) override { m_grid->SyncCurrent(); }
    void RowsChanged(const TRowsChange &) override { m_grid->SyncCurrent(); }
    // A changed value leaves the current row where it is, but a footer may show that very field,
    // so a repaint of the footer is enough.
    void RecordChanged(TField *) override { m_grid->m_footer->update(); }
    void EditingChanged() override { m_grid->m_indicator->viewport()->update(); }
    // the data set posts or asks its controls for their values: the cell being typed into gives its text first
    void UpdateData() override { m_grid->CommitOpenEditor(); }

private:
    TDBGridEh *m_grid;
};

// ---- construction -------------------------------------------------------------------------------

TDBGridEh::TDBGridEh(TComponent *owner)
    : TControlT<QTableView>(owner), m_model(std::make_unique<TDataSetTableModel>()),
      m_link(std::make_unique<TGridLink>(this)), m_gantt(new TGanttChartEh(this)),
      m_options(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                dgConfirmDelete | dgCancelOnExit),
      m_optionsEh(dghFixed3D | dghHighlightFocus | dghClearSelection | dghDialogFind | dghColumnResize),
      m_allowedOperations(TInspectorEnumsEh::alopInsertEh | TInspectorEnumsEh::alopUpdateEh | TInspectorEnumsEh::alopDeleteEh |
                          TInspectorEnumsEh::alopAppendEh),
      m_allowedSelections(gstRecordBookmarks | gstRectangle | gstColumns | gstAll),
      m_footerFont(new TFont(this)), m_titleFont(new TFont(this)), m_columnDefValues(new TColumnDefValuesEh(this)),
      m_stFilter(new TSTDBGridEhFilter(this)), m_rowPanel(new TRowPanelEh(this)),
      m_indicatorTitle(new TIndicatorTitleEh(this)), m_cellFont(std::make_unique<TFont>()),
      m_cellBrush(std::make_unique<TBrush>())
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
    m_columnDefValues->Title()->TitleButton = true;
    m_footerFont->AssignQFont(QTableView::font());
    m_titleFont->AssignQFont(QTableView::font());
    // The header, the indicator and then the footer are made before the callbacks below are set,
    // since those callbacks use them directly. Geometry updates that come earlier are turned away
    // by the null checks in UpdateViewport and updateGeometries.
    m_header = new TGridHeader(this, this);
    setHorizontalHeader(m_header);
    m_indicator = new TGridIndicator(this, this);
    setVerticalHeader(m_indicator);
    setItemDelegate(new TGridCellDelegate(this));
    setWordWrap(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setSelectionMode(ExtendedSelection);
    setCornerButtonEnabled(false);
    m_footer = new TGridFooter(this);
    auto *corner = new QToolButton(this);
    corner->setAutoRaise(true);
    corner->setFocusPolicy(Qt::NoFocus);
    QObject::connect(corner, &QToolButton::clicked, this, [this] { SafeCall([this] { ShowIndicatorMenu(); }); });
    m_corner = corner;
    m_stFilter->OnChange = [this] { m_header->Relayout(); };
    m_rowPanel->OnChange = [this] { RelayoutCellsInRowPanel(); };
    m_titleFont->OnChange = [this](TFont *) { m_header->setFont(m_titleFont->ToQFont()); m_header->Relayout(); };
    m_footerFont->OnChange = [this](TFont *) { UpdateViewport(); };

    m_model->OnLinkActive = [this](bool active) { LinkActive(active); };
    // said once the editor has closed: a message shown while it commits would take its focus mid-way
    m_model->OnWriteError = [this](std::exception_ptr e) {
        // currentChanged takes this flag to keep the view on the record whose value was refused.
        // WidgetKey and mousePressEvent clear it, so an old refusal cannot stop a later move.
        m_writeRefused = true;
        QMetaObject::invokeMethod(this, [e] { HandleException(e); }, Qt::QueuedConnection);
    };
    m_model->OnFieldsChanged = [this] {
        // columns live one open long: made again only when their fields went or others came
        TDataSet *ds = DataSet();
        if (!ds || !ds->Active())
            return;
        // Starts false with no columns, so a grid that has none yet goes on to build them.
        bool same = !m_columns.isEmpty();
        int visible = 0;
        for (TField *f : ds ? ds->FieldList() : QList<TField *>())
            visible += f->Visible() ? 1 : 0;
        // and when a field moved: the columns stand in the order of their fields
        qsizetype last = -1;
        // Each column's field must stand further on in the data set's list than the one before.
        // Columns at field positions 0, 2, 1 fail at the last one (1 > 2 is false). A field that
        // is gone gives -1, which is never greater than last, so it fails too.
        for (TColumnEh *c : m_columns) {
            const qsizetype at = c->Field() ? ds->FieldList().indexOf(c->Field()) : -1;
            same = same && at > last && c->Field()->Visible();
            last = at;
        }
        // The count is compared with the one taken at the last build and not with the number of
        // columns: OnAddField may turn visible fields down, and a comparison with the columns
        // would then rebuild them on each call.
        if (same && visible == m_visibleFieldsBuilt)
            return;
        if (m_link->Active()) {
            FreeColumns();
            BuildColumns();
        }
    };
    // Gives the model its fields in the order of the grid's columns. Index() is used as the
    // model's column number throughout, which holds because BuildColumns gives each column a
    // field; one without a field would shift the numbers after it.
    m_model->ColumnFields = [this] {
        QList<TField *> fields;
        for (TColumnEh *c : m_columns)
            if (c->Field())
                fields << c->Field();
        return fields;
    };
    setModel(m_model.get());
    // Connected after setModel, so the view's own handling of the reset comes first and the widths
    // set here are not lost to it.
    QObject::connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
        TDataSet *ds = DataSet();
        const bool rows = ds && ds->Active() && ds->BufferedRows() > 0;
        for (TColumnEh *c : m_columns) {
            if (!c->Field())
                continue;
            // a fitted column keeps its width (and what the user made of it) when the rows are read again
            if (c->Field()->HasDisplayWidth() || !c->FittedToRows)
                setColumnWidth(c->Index(), DefaultColumnWidth(c));
            // The mark is set only when rows were there to measure. A reset of an empty set fits
            // the title alone, and the next reset with rows fits the column again.
            if (!c->Field()->HasDisplayWidth() && rows)
                c->FittedToRows = true;
        }
        if (m_rowPanel->Active())
            RelayoutCellsInRowPanel();
        UpdateFrozen();
        SyncCurrent();
        UpdateViewport();
    });
    QObject::connect(m_header, &QHeaderView::sectionResized, this, [this] {
        UpdateViewport();
        if (m_frozen)
            m_frozen->Follow();
    });
    QObject::connect(m_header, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
        SafeCall([&] { ColumnMoved(logical, oldVisual, newVisual); });
    });
    QObject::connect(m_indicator, &QHeaderView::sectionResized, this, [this](int, int, int size) {
        // Row heights set by the program arrive here as well. ApplyRowHeight holds m_syncing while
        // it sets them, so that they are not taken for a row dragged by the user.
        if (!m_rowSizing || m_syncing || size == DataRowHeight())
            return;
        SafeCall([this, size] {
            // With rows fitted to text, the dragged height becomes whole lines. With a 16 pixel
            // font a drag to 54 gives (54 - 4) / 16 = 3 lines, and DataRowHeight then makes the
            // row 3 * 16 + 4 = 52. Less than one line counts as one.
            if (m_optionsEh & dghFitRowHeightToText)
                m_rowLines = std::max(1, (size - 4) / std::max(1, fontMetrics().height()));
            else
                m_rowHeight = size;
            ApplyRowHeight();
            LayoutChanged();
        });
    });
    ApplyRowHeight();
    ApplyEditTriggers();
    // Pushes the default options into the view and its headers, which until now have Qt's own
    // settings.
    SetOptions(m_options);
}

TDBGridEh::~TDBGridEh()
{
    delete m_findDialog;
    delete m_filterPopup;
    // The grid's link goes first, then the model's callbacks are cleared, and only then is the
    // model detached. In another order, detaching the source could call back into LinkActive or
    // the field check while the grid is being taken apart.
    m_link->SetDataSource(nullptr);
    m_model->OnLinkActive = nullptr;
    m_model->OnFieldsChanged = nullptr;
    m_model->OnWriteError = nullptr;
    m_model->SetDataSource(nullptr);
    setModel(nullptr);
    // The columns are deleted directly and not through FreeColumns, so the destroy hook does not
    // run from the destructor. They go after the view has let go of the model.
    qDeleteAll(m_columns);
    m_columns.clear();
}

// ---- data ----------------------------------------------------------------------------------------

TDataSource *TDBGridEh::DataSource() const { return m_model->DataSource(); }

TDataSet *TDBGridEh::DataSet() const { return DataSource() ? DataSource()->DataSet() : nullptr; }

void TDBGridEh::SetDataSource(TDataSource *source)
{
    if (source == DataSource())
        return;
    // the model's link first: the grid's link then finds the rows it follows
    m_link->SetDataSource(nullptr);
    m_model->SetDataSource(source);
    m_link->SetDataSource(source);
    DoDataSource(source);
    // Comes last because SyncCurrent does nothing until the grid's link is active and columns
    // exist.
    SyncCurrent();
}

void TDBGridEh::LinkActive(bool active)
{
    SafeCall([&] { DoLinkActive(active); });
}

void TDBGridEh::DoLinkActive(bool active)
{
    // Old columns go even when the link has just become active: they hold pointers to fields, and
    // the new opening may have other ones.
    FreeColumns();
    if (active)
        BuildColumns();
}

void TDBGridEh::BuildColumns()
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    for (TField *f : ds->FieldList()) {
        if (!f->Visible())
            continue;
        bool accept = true;
        // The handler gets accept by reference and can keep a visible field out of the grid. A
        // refused field still counts in m_visibleFieldsBuilt below.
        if (OnAddField)
            OnAddField(f->FieldName(), accept);
        if (!accept)
            continue;
        auto *c = new TColumnEh(this, f);
        c->AutoDropDown = m_columnDefValues->AutoDropDown;
        // The column joins the list before DoCreateColumn and OnCreateColumn are called, so
        // Index() and the search methods already find it there.
        m_columns << c;
        DoCreateColumn(c);
        if (OnCreateColumn)
            OnCreateColumn(this, c);
    }
    m_visibleFieldsBuilt = 0;
    for (TField *f : ds->FieldList())
        m_visibleFieldsBuilt += f->Visible() ? 1 : 0;
    // The creation hooks may have given columns a sort marker and index. Those with both are
    // collected in index order: columns marked 3 and 1 are listed as 1, 3. Equal indexes keep
    // column order, and the indexes themselves are not renumbered.
    m_sortMarked.clear();
    for (TColumnEh *c : m_columns)
        if (c->Title()->SortMarker != smNoneEh && c->Title()->SortIndex > 0)
            m_sortMarked << c;
    std::stable_sort(m_sortMarked.begin(), m_sortMarked.end(),
                     [](TColumnEh *a, TColumnEh *b) { return a->Title()->SortIndex < b->Title()->SortIndex; });
    m_footerCache.clear();
}

void TDBGridEh::FreeColumns()
{
    if (m_filterPopup)
        m_filterPopup->close();
    // The list is emptied before the columns are destroyed, so code called from DoDestroyColumn
    // does not find half-freed columns through the grid.
    const QList<TColumnEh *> old = m_columns;
    m_columns.clear();
    m_sortMarked.clear();
    // The cache is keyed by column pointer. A new column may be given the address of a freed one
    // and would otherwise show that column's total.
    m_footerCache.clear();
    for (TColumnEh *c : old) {
        SafeCall([&] { DoDestroyColumn(c); });
        delete c;
    }
}

void TDBGridEh::DoCreateColumn(TColumnEh *column) {}

TColumnEh *TDBGridEh::ColumnOfField(const TField *field) const
{
    for (TColumnEh *c : m_columns)
        if (c->Field() == field)
            return c;
    return nullptr;
}

TColumnEh *TDBGridEh::FindColumn(const QString &fieldName) const
{
    for (TColumnEh *c : m_columns)
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TColumnEh *TDBGridEh::SelectedColumn() const
{
    // In the row panel the view's current index names the record alone; CellIndex puts the panel's
    // current column in its place. An invalid index gives null.
    const QModelIndex i = CellIndex(currentIndex());
    return i.isValid() ? m_columns.value(i.column()) : nullptr;
}

// The view follows the data set's current record.
void TDBGridEh::SyncCurrent()
{
    TDataSet *ds = DataSet();
    // m_syncing is set while currentChanged moves the data set; the notices that come back then
    // end here instead of moving the view a second time.
    if (m_syncing || !ds || !m_link->Active() || m_columns.isEmpty())
        return;
    // The model takes in new rows before the range check below; otherwise a current record in rows
    // just read would seem to lie past the end.
    m_model->SyncRows();
    const int row = ds->CurrentRow();
    // When the view already stands on the row, its selection is left alone, so a notice about the
    // same record does not undo what the user has marked.
    if (row >= 0 && row < m_model->rowCount() && currentIndex().row() != row) {
        const QScopedValueRollback<bool> guard(m_syncing, true);
        // With no current cell the column is -1, and the move then goes to column 0.
        const int col = std::max(0, currentIndex().column());
        const QModelIndex target = m_model->index(row, col);
        selectionModel()->setCurrentIndex(target, (m_options & dgRowSelect) ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                                             : QItemSelectionModel::ClearAndSelect);
        scrollTo(target);
    }
    m_indicator->viewport()->update();
    m_footer->update();
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // the look of a whole row follows the current record, not only the current cell
    for (const QModelIndex &i : {previous, current})
        if (i.isValid())
            viewport()->update(QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())));
    TDataSet *ds = DataSet();
    // Moves made by SyncCurrent and moves within the current record stop here, so SetRecNo is
    // called only when the user really goes to another row.
    if (m_syncing || !ds || !current.isValid() || !ds->Active() || current.row() == ds->CurrentRow()) {
        m_indicator->viewport()->update();
        return;
    }
    const QScopedValueRollback<bool> guard(m_syncing, true);
    // the cell's value was just refused as the editor closed (said already): the view stays on its record,
    // which is not posted a second time
    if (std::exchange(m_writeRefused, false) && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        const QModelIndex back = m_model->index(ds->CurrentRow(), current.column());
        // Queued so that the view finishes the present change before it is sent back. When the
        // move arrives, its row equals CurrentRow, so the early return above ends it and the data
        // set is not touched.
        QMetaObject::invokeMethod(this, [this, back] { selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect); },
                                  Qt::QueuedConnection);
        m_indicator->viewport()->update();
        return;
    }
    try {
        // View rows count from 0 and record numbers from 1: row 0 is record 1. Leaving an edited
        // record may post it, and a failure lands in the handler below.
        ds->SetRecNo(current.row() + 1);
    } catch (...) {
        HandleException(std::current_exception());
        // the record could not be left (a failed post): the view goes back to it
        const QModelIndex back = m_model->index(ds->CurrentRow(), current.column());
        QMetaObject::invokeMethod(this, [this, back] { selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect); },
                                  Qt::QueuedConnection);
    }
    m_indicator->viewport()->update();
    m_footer->update();
}

bool TDBGridEh::IsCurrentRow(int row) const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && row == ds->CurrentRow();
}

// ---- options -------------------------------------------------------------------------------------

void TDBGridEh::SetOptions(TGridOptions v)
{
    m_options = v;
    setSelectionBehavior((v & dgRowSelect) ? SelectRows : SelectItems);
    // Selecting whole rows brings extended selection with it, even without dgMultiSelect.
    setSelectionMode((v & dgMultiSelect) || (v & dgRowSelect) ? ExtendedSelection : SingleSelection);
    setShowGrid(false); // lines are drawn per cell (dgColLines, dgRowLines)
    m_header->setVisible(v & dgTitles);
    m_indicator->setVisible(v & dgIndicator);
    m_header->setSectionResizeMode((v & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(v & dgTabs);
    ApplyEditTriggers();
    UpdateViewport();
}

void TDBGridEh::SetOptionsEh(TDBGridEhOptions v)
{
    m_optionsEh = v;
    m_header->setSectionsMovable(v & dghColumnMoved);
    m_header->setHighlightSections(false);
    // dghFitRowHeightToText decides which formula DataRowHeight uses, so the row height is set
    // anew with the options.
    ApplyRowHeight();
    updateGeometries();
    UpdateViewport();
}

void TDBGridEh::SetAllowedOperations(TInspectorEnumsEh::TDBGridEhAllowedOperations v)
{
    m_allowedOperations = v;
    ApplyEditTriggers();
}

void TDBGridEh::SetReadOnly(bool v)
{
    m_readOnly = v;
    ApplyEditTriggers();
    viewport()->update();
}

void TDBGridEh::ApplyEditTriggers()
{
    // Only the settings for the whole grid are weighed here. The allowed operations depend on the
    // record's state, so CanEditCell asks about them for each cell. A single click is not among
    // the triggers.
    const bool editable = !m_readOnly && (m_options & dgEditing);
    setEditTriggers(editable ? EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void TDBGridEh::SetAutoFitColWidths(bool v)
{
    m_autoFit = v;
    // Stretching takes the widths out of the user's hands. Turning it off goes back to the mode
    // that dgColumnResize asks for.
    m_header->setSectionResizeMode(v ? QHeaderView::Stretch
                                     : (m_options & dgColumnResize) ? QHeaderView::Interactive
                                                                    : QHeaderView::Fixed);
}

void TDBGridEh::SetBorderStyle(ui::TBorderStyle v)
{
    m_borderStyle = v;
    setFrameShape(v == ui::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TDBGridEh::SetFixedColor(TColor v)
{
    m_fixedColor = v;
    m_header->viewport()->update();
}

void TDBGridEh::SetFooterColor(TColor v)
{
    m_footerColor = v;
    m_footer->update();
}

void TDBGridEh::SetFrozenColor(TColor v)
{
    m_frozenColor = v;
    viewport()->update();
}

void TDBGridEh::SetIndicatorColor(TColor v)
{
    m_indicatorColor = v;
    m_indicator->viewport()->update();
}

void TDBGridEh::SetUseMultiTitle(bool v)
{
    m_useMultiTitle = v;
    m_header->Relayout();
}

void TDBGridEh::SetFrozenCols(int v)
{
    v = std::max(0, v);
    if (v == m_frozenCols)
        return;
    // The wish is stored without an upper limit, so it can be set before there are columns.
    // UpdateFrozen cuts it to the number of columns at hand.
    m_frozenCols = v;
    UpdateFrozen();
    LayoutChanged();
}

void TDBGridEh::SetFooterRowCount(int n)
{
    m_footerRows = std::max(0, n);
    UpdateViewport();
}

void TDBGridEh::SetRowHeight(int v)
{
    // Zero, which negative values become, means no height of its own: DataRowHeight then follows
    // the font.
    m_rowHeight = std::max(0, v);
    ApplyRowHeight();
}

void TDBGridEh::SetRowLines(int v)
{
    m_rowLines = std::max(0, v);
    ApplyRowHeight();
}

void TDBGridEh::SetRowSizingAllowed(bool v)
{
    m_rowSizing = v;
    m_indicator->setSectionResizeMode(v ? QHeaderView::Interactive : QHeaderView::Fixed);
}

int TDBGridEh::DataRowHeight() const
{
    const int line = fontMetrics().height();
    // Fitted lines win over a fixed height, and a fixed height wins over the font. With a 16 pixel
    // font: three lines give 52, a fixed height of 30 gives 30, and with neither set the row is
    // 22.
    if ((m_optionsEh & dghFitRowHeightToText) && m_rowLines > 0)
        return m_rowLines * line + 4;
    if (m_rowHeight > 0)
        return m_rowHeight;
    return line + 6;
}

void TDBGridEh::ApplyRowHeight()
{
    // Holds off the indicator's sectionResized handler, which would otherwise store the new size
    // as if the user had dragged it.
    const QScopedValueRollback<bool> guard(m_syncing, true);
    // Lowers the limit that the style sets, so that rows can be dragged lower than it would let
    // them.
    m_indicator->setMinimumSectionSize(4);
    m_indicator->setDefaultSectionSize(RowPanelHeight());
    if (m_frozen)
        m_frozen->Follow();
}

void TDBGridEh::ColorChanged()
{
    TControlT<QTableView>::ColorChanged();
    viewport()->update();
}

void TDBGridEh::FontChanged()
{
    TControlT<QTableView>::FontChanged();
    ApplyRowHeight();
}

void TDBGridEh::LayoutChanged()
{
    viewport()->update();
    m_footer->update();
}

// ---- geometry: footer, frozen columns, corner ----------------------------------------------------

void TDBGridEh::UpdateViewport()
{
    if (!m_footer || !m_header)
        return;
    updateGeometries();
    m_footer->update();
    viewport()->update();
}

void TDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    if (!m_footer || !m_corner)
        return; // still being made
    // the footer rows take the bottom of the viewport's place
    const int footer = m_footerRows > 0 ? m_footerRows * m_footer->RowHeight() : 0;
    const QMargins m = viewportMargins();
    // The base method has just set the margins for the headers, so only the bottom is replaced. It
    // is set only when it differs, because new margins lay the viewport out again and may lead
    // back here.
    if (m.bottom() != footer)
        setViewportMargins(m.left(), m.top(), m.right(), footer);
    const QRect vp = viewport()->geometry();
    // The band starts right under the viewport and runs from the frame to the viewport's right
    // edge, the indicator's width included. With a frame of 1 and a viewport ending at pixel 329
    // it is 329 wide and ends at 329 too.
    m_footer->setGeometry(QRect(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(), footer));
    m_footer->setVisible(footer > 0);
    m_corner->setGeometry(CornerRect());
    m_corner->setVisible(verticalHeader()->isVisible() && horizontalHeader()->isVisible());
    static_cast<QToolButton *>(m_corner)->setArrowType(m_indicatorTitle->ShowDropDownSign ? Qt::DownArrow : Qt::NoArrow);
    m_corner->raise();
    if (m_frozen)
        m_frozen->Follow();
}

QRect TDBGridEh::CornerRect() const
{
    return QRect(frameWidth(), frameWidth(), verticalHeader()->width(), horizontalHeader()->height());
}

void TDBGridEh::resizeEvent(QResizeEvent *e)
{
    // the scroll area hands the viewport's resize here as well: that one is not the control's size
    if (e->size() != size()) {
        QTableView::resizeEvent(e);
        return;
    }
    TControlT<QTableView>::resizeEvent(e);
    UpdateViewport();
}

void TDBGridEh::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Footer cells stand under their columns and so must follow a sideways scroll; a vertical one
    // leaves them in place.
    if (dx)
        m_footer->update();
}

void TDBGridEh::UpdateFrozen()
{
    // Five frozen columns asked for in a grid of three give three. The row panel shows a single
    // section, so nothing is frozen there.
    const int n = InRowPanel() ? 0 : std::min(m_frozenCols, int(m_columns.size()));
    if (n <= 0) {
        // The view is deleted and not hidden, because the other methods take a non-null m_frozen
        // to mean that columns are frozen now.
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (!m_frozen)
        m_frozen = new TGridFrozenView(this);
    m_frozen->Follow();
    m_frozen->show();
}

QTableView *TDBGridEh::FrozenView() const { return m_frozen; }

QModelIndex TDBGridEh::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    TDataSet *ds = DataSet();
    const QModelIndex cur = currentIndex();
    const int col = std::max(0, cur.column());
    if (ds && ds->Active() && (modifiers & Qt::ControlModifier)) {
        if (action == MoveEnd) {
            ds->Last(); // every row: the last one is the data set's
            m_model->SyncRows();
            return m_model->index(m_model->rowCount() - 1, col);
        }
        // Ctrl+Home and Ctrl+End change the record but stay in the current column.
        if (action == MoveHome)
            return m_model->index(0, col);
    }
    if (InRowPanel() && (action == MoveLeft || action == MoveRight || action == MoveNext || action == MovePrevious)) {
        // In the row panel a step sideways moves between the cells of one record. The unchanged
        // index is returned so that the view stays on that record.
        StepRowPanelColumn(action == MoveLeft || action == MovePrevious ? -1 : 1);
        return cur;
    }
    // On the last row known, more rows are fetched before the base method picks the target;
    // otherwise that row would look like the end of the data and the cursor would stop.
    if (ds && ds->Active() && (action == MoveDown || action == MovePageDown) && cur.row() >= m_model->rowCount() - 1 &&
        m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    QModelIndex next = QTableView::moveCursor(action, modifiers);
    // a cell under the frozen columns is scrolled out from under them
    if (m_frozen && next.isValid() && next.column() >= m_frozenCols) {
        // With a frozen width of 150 and the next column at 110, the scroll bar goes back by 40
        // and the column starts right beside the frozen ones. This counts on ScrollPerPixel, set
        // in the constructor, where scroll bar units are pixels.
        const int frozenWidth = m_frozen->width() - m_frozen->frameWidth();
        if (columnViewportPosition(next.column()) < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + columnViewportPosition(next.column()) - frozenWidth);
    }
    return next;
}

// ---- editing and keys ----------------------------------------------------------------------------

bool TDBGridEh::CanEditCell(const QModelIndex &view) const
{
    const QModelIndex index = CellIndex(view);
    TDataSet *ds = DataSet();
    // An invalid index has column -1, for which value() gives null, so the test below refuses it.
    TColumnEh *c = m_columns.value(index.column());
    if (!ds || !c || !c->Field() || m_readOnly || !(m_options & dgEditing) || !ds->CanModify() || !c->Field()->CanModify())
        return false;
    // The record being inserted may be typed into when inserting or appending is allowed, even if
    // updating is not. Any other record needs the update right.
    const bool inserting = ds->State() == dsInsert && index.row() == ds->CurrentRow();
    return inserting ? bool(m_allowedOperations & (TInspectorEnumsEh::alopInsertEh | TInspectorEnumsEh::alopAppendEh))
                     : bool(m_allowedOperations & TInspectorEnumsEh::alopUpdateEh);
}

void TDBGridEh::CommitOpenEditor()
{
    TDataSet *ds = DataSet();
    // m_committing stops a second entry, since writing the value can make the data set ask its
    // controls for their values again. An editor on a row other than the current record is left
    // alone, as its text would not belong to the record about to be posted.
    if (m_committing || state() != EditingState || !m_openEditor || !ds || currentIndex().row() != ds->CurrentRow())
        return;
    const QScopedValueRollback<bool> guard(m_committing, true);
    // a record in edit state takes the text without posting: whoever asked posts it
    m_model->SetHoldPosts(ds->State() == dsEdit || ds->State() == dsInsert);
    try {
        commitData(m_openEditor);
    } catch (...) {
        // The hold is released on failure as well; if it stayed on, later cell edits would go on
        // being written without their post.
        m_model->SetHoldPosts(false);
        throw;
    }
    m_model->SetHoldPosts(false);
}

void TDBGridEh::BeginTypedEdit()
{
    TDataSet *ds = DataSet();
    // Past the first change the data set is no longer in browse state, so later keystrokes in the
    // same cell return here.
    if (!ds || !ds->Active() || ds->State() != dsBrowse || !CanEditCell(currentIndex()) ||
        currentIndex().row() != ds->CurrentRow())
        return;
    // the record's change repaints the row, and may load the editor again from the field: what is typed stays
    auto *line = qobject_cast<QLineEdit *>(m_openEditor.data());
    const QString typed = line ? line->text() : QString();
    const int at = line ? line->cursorPosition() : 0;
    try {
        ds->Edit();
    } catch (...) {
        // the record may not be edited now (another user holds it): said once, after the key that is still being
        // handled by the editor (a message shown now would close it under that key); the text typed stays, and
        // the editor's commit tries again
        if (!std::exchange(m_typedEditRefused, true))
            QMetaObject::invokeMethod(this, [e = std::current_exception()] { HandleException(e); }, Qt::QueuedConnection);
        return;
    }
    // Marks that typing alone began this edit. closeEditor looks at the mark to tell whether Esc
    // may cancel the record.
    m_model->SetPostOnWrite(true);
    // setText moves the cursor to the end, so the text is put back only if the reload changed it,
    // and the cursor then returns to where the user was typing.
    if (line && line->text() != typed) {
        line->setText(typed);
        line->setCursorPosition(at);
    }
}

void TDBGridEh::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Esc on a cell whose typing alone put the record into edit state leaves the record as it was
    TDataSet *ds = DataSet();
    // A record that was already being edited for another reason has no such mark: Esc then closes
    // the editor and keeps the record's other changes.
    if (hint == QAbstractItemDelegate::RevertModelCache && m_model->PostOnWrite() && ds && ds->State() == dsEdit) {
        m_model->SetPostOnWrite(false);
        SafeCall([ds] { ds->Cancel(); });
    }
    QTableView::closeEditor(editor, hint);
}

bool TDBGridEh::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The view's edit triggers hold for the grid as a whole; whether this very cell may open is
    // settled here from its field, the record's state and the allowed operations.
    if (trigger != NoEditTriggers && trigger != CurrentChanged && !CanEditCell(index))
        return false;
    TColumnEh *c = m_columns.value(CellIndex(index).column());
    if (c && c->VisibleOptions()->VisibleType() == TVisibleEnums::vftCheckBox && trigger != NoEditTriggers)
        return false; // toggled by click or space
    return QTableView::edit(index, trigger, event);
}

bool TDBGridEh::Confirm(const QString &text)
{
    return Application()->MessageBox(text, QStringLiteral("Подтверждение"), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void TDBGridEh::InsertRecord()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || m_readOnly || !(m_options & dgEditing) || !(m_allowedOperations & TInspectorEnumsEh::alopInsertEh) || !ds->CanModify())
        return;
    ds->Insert();
    SyncCurrent();
}

void TDBGridEh::DeleteRecord()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || m_readOnly || !(m_allowedOperations & TInspectorEnumsEh::alopDeleteEh) || !ds->CanModify())
        return;
    // The question comes after all the checks, so the user is not asked about a deletion that
    // would not be carried out.
    if ((m_options & dgConfirmDelete) && !Confirm(QStringLiteral("Удалить запись?")))
        return;
    ds->Delete();
    SyncCurrent();
}

bool TDBGridEh::WidgetKey(QKeyEvent *e, bool press)
{
    // True means that the key has been dealt with here, false that it is left to the usual
    // handling. Releases are not used.
    if (!press)
        return false;
    m_writeRefused = false;
    TDataSet *ds = DataSet();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->matches(QKeySequence::Copy)) {
        CopySelection();
        return true;
    }
    if (ctrl && e->key() == Qt::Key_F && (m_optionsEh & dghDialogFind)) {
        FindExecute();
        return true;
    }
    if (!ds || !ds->Active())
        return false;
    switch (e->key()) {
    case Qt::Key_Insert:
        if (e->modifiers() == Qt::NoModifier) {
            InsertRecord();
            return true;
        }
        break;
    case Qt::Key_Delete:
        // Delete works alone or with Ctrl; with Shift or Alt it is left to the usual handling.
        if (ctrl || e->modifiers() == Qt::NoModifier) {
            DeleteRecord();
            return true;
        }
        break;
    case Qt::Key_Escape:
        // With nothing being edited, Esc is passed on and can serve the window around the grid.
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            ds->Cancel();
            SyncCurrent();
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // the text of the cell still being typed into goes into its field before the record is posted
        CommitOpenEditor();
        // The state is read after the commit, because writing the cell's text may itself have
        // changed it. A record still in edit or insert state is posted, and the cursor then stays
        // in its cell.
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            ds->Post();
            SyncCurrent();
            return true;
        }
        if (m_optionsEh & dghEnterAsTab) {
            const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
            if (next.isValid())
                setCurrentIndex(next);
            return true;
        }
        break;
    case Qt::Key_Space: {
        TColumnEh *c = SelectedColumn();
        const QModelIndex cur = currentIndex();
        if (c && c->VisibleOptions()->VisibleType() == TVisibleEnums::vftCheckBox && cur.isValid() && CanEditCell(cur)) {
            // The first key stands for checked, the second for unchecked. With keys "1" and "0",
            // "1" turns into "0", while "0", an empty value or anything else turns into "1".
            const QString text = ds->Text(cur.row(), c->Field());
            m_model->setData(cur, text == c->KeyList.value(0) ? c->KeyList.value(1) : c->KeyList.value(0));
            return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

void TDBGridEh::WidgetFocus(bool in)
{
    // The highlight's colour depends on the focus, so the cells are repainted when it comes and
    // when it goes. Focus passing to a child, such as the cell editor, does not count as leaving
    // the grid.
    viewport()->update();
    if (in)
        DoEnter();
    else if (!isAncestorOf(QApplication::focusWidget()))
        DoExit();
}

// ---- sort markers --------------------------------------------------------------------------------

bool TDBGridEh::TitleIsButton(TColumnEh *column)
{
    // The default for all columns is the starting value; the hook gets it by reference and may
    // change it for this column.
    bool enabled = m_columnDefValues->Title()->TitleButton;
    DoCheckButton(column, enabled);
    return enabled;
}

void TDBGridEh::DoCheckButton(TColumnEh *column, bool &enabled)
{
    if (OnCheckButton)
        OnCheckButton(this, column, enabled);
}

void TDBGridEh::ClickTitle(TColumnEh *column, bool add)
{
    if (!column || !(m_optionsEh & dghAutoSortMarking) || !TitleIsButton(column))
        return;
    const bool multi = add && (m_optionsEh & dghMultiSortMarking);
    QList<QPair<TColumnEh *, TSortMarkerEh>> marks;
    const TSortMarkerEh was = column->Title()->SortMarker;
    if (multi) {
        // Ctrl+click: this column joins the order, turns to descending, and leaves it after that
        for (TColumnEh *c : m_sortMarked)
            if (c != column)
                marks << qMakePair(c, c->Title()->SortMarker);
            else if (was == smDownEh)
                marks << qMakePair(c, smUpEh);
        // A column new to the order goes to its end. One already in it was handled in the loop:
        // smDownEh turned to smUpEh in the same place, while smUpEh matched neither branch and so
        // dropped out.
        if (was == smNoneEh)
            marks << qMakePair(column, smDownEh);
    } else {
        // A plain click leaves this column as the only one marked. It goes to smDownEh first and
        // then switches between the two markers, without returning to none.
        marks << qMakePair(column, was == smDownEh ? smUpEh : smDownEh);
    }
    SetSortMarking(marks);
}

void TDBGridEh::SetSortMarking(const QList<QPair<TColumnEh *, TSortMarkerEh>> &marks)
{
    for (TColumnEh *c : m_columns) {
        c->Title()->SortIndex = 0;
        c->Title()->SortMarker = smNoneEh;
    }
    m_sortMarked.clear();
    for (const auto &[c, marker] : marks) {
        // Null columns, empty markers and repeats are passed over, so the indexes run from 1
        // without gaps. For A down, A up, B down the first mark of A counts: A gets 1 and B gets
        // 2.
        if (!c || marker == smNoneEh || m_sortMarked.contains(c))
            continue;
        m_sortMarked << c;
        c->Title()->SortMarker = marker;
        c->Title()->SortIndex = int(m_sortMarked.size());
    }
    m_header->viewport()->update();
    SortMarkingChanged();
}

void TDBGridEh::SortMarkingChanged()
{
    SafeCall([this] { DoSortMarkingChanged(); });
}

void TDBGridEh::DoSortMarkingChanged()
{
    if (OnSortMarkingChanged)
        OnSortMarkingChanged(this);
}

// ---- title filters -------------------------------------------------------------------------------

void TDBGridEh::ClearFilter()
{
    // Only the expressions are emptied. The rows change when SetDataFilter is called.
    for (TColumnEh *c : m_columns)
        c->STFilter()->Expression.clear();
    m_header->viewport()->update();
}

void TDBGridEh::SetDataFilter()
{
    if (OnApplyFilter)
        OnApplyFilter(this);
}

void TDBGridEh::ChooseFilter(TColumnEh *column, const QString &expression)
{
    if (!column)
        return;
    column->STFilter()->Expression = expression;
    m_header->viewport()->update();
    if (m_stFilter->InstantApply)
        SetDataFilter();
}

QStringList TDBGridEh::FilterValues(TColumnEh *column)
{
    TColumnSTFilterEh *f = column ? column->STFilter() : nullptr;
    if (!f || !column->Field())
        return {};
    // A flag and not the list's length tells whether the values were read, so an empty list is
    // remembered too and the handler is not asked again while the flag stands.
    if (f->ValuesRead)
        return f->ValueList;
    QStringList items;
    // A handler's list keeps the order it was given in; only the list gathered from the rows below
    // is sorted.
    if (OnFilterValues) {
        OnFilterValues(column->Field(), items);
    } else if (TDataSet *ds = DataSet()) {
        // without a server list: the values of the rows at hand
        QSet<QString> seen;
        for (int r = 0; r < ds->BufferedRows(); ++r) {
            const QString t = ds->DisplayText(r, column->Field());
            if (!seen.contains(t)) {
                seen.insert(t);
                items << t;
            }
        }
        std::sort(items.begin(), items.end());
    }
    f->ValueList = items;
    f->ValuesRead = true;
    return items;
}

void TDBGridEh::DropDownFilter(TColumnEh *column)
{
    if (!column || !m_stFilter->Visible() || !column->STFilter()->Visible)
        return;
    // Only one filter popup is open at a time. The pointer is kept so that FreeColumns can close
    // it before its column goes.
    delete m_filterPopup;
    auto *popup = new TGridFilterPopup(this, column);
    m_filterPopup = popup;
    const QRect r = m_header->SectionRect(column->Index());
    popup->move(m_header->mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
    popup->show();
}

// ---- footer --------------------------------------------------------------------------------------

QString TDBGridEh::FooterText(int row, TColumnEh *column)
{
    QString text;
    SafeCall([&] { text = GetFooterValue(row, column); });
    return text;
}

double TDBGridEh::FooterAggregate(TColumnEh *column, TFooterValueType type)
{
    TDataSet *ds = DataSet();
    if (!ds || !column->Field())
        return 0;
    // Cached totals hold for one generation of the data and one number of rows read. When a
    // further block arrives, the sums grow, so they are all worked out again.
    if (m_footerGeneration != ds->DataGeneration() || m_footerRowsSeen != ds->BufferedRows()) {
        m_footerCache.clear();
        m_footerGeneration = ds->DataGeneration();
        m_footerRowsSeen = ds->BufferedRows();
    }
    const auto key = qMakePair(column, int(type));
    auto it = m_footerCache.constFind(key);
    if (it != m_footerCache.constEnd())
        return *it;
    double sum = 0;
    int count = 0;
    for (int r = 0; r < ds->BufferedRows(); ++r) {
        const QVariant v = ds->Cell(r, column->Field());
        // Nulls count neither in the sum nor in the number of values: 10, null and 20 give a sum
        // of 30, a count of 2 and an average of 15. Only the rows read so far take part.
        if (v.isNull() || !v.isValid())
            continue;
        sum += v.toDouble();
        ++count;
    }
    // With no values the average is 0, which avoids a division by zero.
    const double result = type == fvtSum ? sum : type == fvtAvg ? (count ? sum / count : 0) : count;
    m_footerCache.insert(key, result);
    return result;
}

QString TDBGridEh::GetFooterValue(int row, TColumnEh *column)
{
    if (!column)
        return {};
    TDataSet *ds = DataSet();
    switch (column->Footer()->ValueType) {
    case fvtStaticText: return column->Footer()->Value;
    case fvtFieldValue: {
        // A footer without a field name of its own shows its column's field.
        TField *f = ds && ds->Active() ? ds->FindField(column->Footer()->FieldName.isEmpty() ? column->FieldName()
                                                                                            : column->Footer()->FieldName)
                                       : nullptr;
        return f && ds->CurrentRow() >= 0 ? ds->DisplayText(ds->CurrentRow(), f) : QString();
    }
    case fvtSum:
    case fvtAvg:
    case fvtCount: {
        const double v = FooterAggregate(column, column->Footer()->ValueType);
        // Totals within 1e-9 of a whole number are shown without decimals, which hides rounding
        // left by the additions: 3.0000000001 gives "3", while 2.5 goes through FloatToStr.
        return std::abs(v - std::round(v)) < 1e-9 ? QString::number(qint64(std::llround(v))) : FloatToStr(v);
    }
    default: return {};
    }
}

void TDBGridEh::UpdateFooter() { m_footer->update(); }

// ---- commands ------------------------------------------------------------------------------------

void TDBGridEh::OptimizeAllColsWidth()
{
    const int first = std::max(0, rowAt(0));
    // rowAt gives -1 when the rows end above the bottom of the view; the last row is then the
    // model's last. With no rows it becomes -1, and the widths follow the titles alone.
    const int last = rowAt(viewport()->height() - 1) < 0 ? m_model->rowCount() - 1 : rowAt(viewport()->height() - 1);
    for (TColumnEh *c : m_columns)
        setColumnWidth(c->Index(), FittedColumnWidth(c, first, last, 600));
    LayoutChanged();
}

int TDBGridEh::FittedWidthBound() const { return 40 * fontMetrics().averageCharWidth() + 10; }

int TDBGridEh::TitleFittedWidth(const TColumnEh *column) const
{
    // bold as a filtered column's title, with room for the sort mark
    QFont titleFont = m_header->font();
    titleFont.setBold(true);
    const QFontMetrics tfm(titleFont);
    int title = 0;
    // Only the part after the last "|" is measured, and of its lines the widest. For
    // "Address|City\nname" that is the wider of "City" and "name", plus 24 pixels.
    for (const QString &line : column->Title()->Caption.split(QLatin1Char('|')).last().split(QLatin1Char('\n')))
        title = std::max(title, tfm.horizontalAdvance(line) + 24);
    return title;
}

int TDBGridEh::FittedColumnWidth(const TColumnEh *column, int first, int last, int bound) const
{
    TDataSet *ds = DataSet();
    // the current row is drawn bold, and so is a filtered column's title
    QFont cellFont = font();
    cellFont.setBold(true);
    const QFontMetrics fm(cellFont);
    const int title = TitleFittedWidth(column);
    int values = 0;
    if (ds && column->Field())
        for (int r = std::max(0, first); r <= last && r < ds->BufferedRows(); ++r)
            values = std::max(values, fm.horizontalAdvance(ds->DisplayText(r, column->Field())) + 10);
    // The bound limits the values but not the title. With a bound of 290, values of 350 and a
    // title of 60 give 290; a title of 320 gives 320. No column gets less than 24.
    return std::max({24, title, std::min(values, bound)});
}

void TDBGridEh::FindExecute()
{
    if (!m_findDialog)
        m_findDialog = new TGridFindDialog(this);
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

bool TDBGridEh::FindNext(const QString &text, TColumnEh *column, bool matchCase, bool wholeCell, bool forward)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || text.isEmpty() || m_columns.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QList<TColumnEh *> cols = column ? QList<TColumnEh *>{column} : m_columns;
    auto matches = [&](int row, TColumnEh *c) {
        if (!c->Field())
            return false;
        const QString t = ds->DisplayText(row, c->Field());
        return wholeCell ? t.compare(text, cs) == 0 : t.contains(text, cs);
    };
    // The search starts beside the current row, so repeating it goes on to the next match. It does
    // not start over at the other end.
    const int start = ds->CurrentRow();
    for (int row = forward ? start + 1 : start - 1; row >= 0; row += forward ? 1 : -1) {
        // The forward loop has no upper limit of its own: rows not yet read are asked for one by
        // one, and the search ends when EnsureRow can give no more.
        if (row >= ds->BufferedRows() && !ds->EnsureRow(row))
            break;
        for (TColumnEh *c : cols)
            if (matches(row, c)) {
                // The data set moves first. When the cell is then made current, its row is already
                // the current record, and currentChanged does not move the data set again.
                ds->SetRecNo(row + 1);
                m_model->SyncRows();
                const QModelIndex target = m_model->index(row, c->Index());
                setCurrentIndex(target);
                scrollTo(target);
                return true;
            }
    }
    return false;
}

// A column the user dragged to another place takes its field along: the field moves next to the field of
// its new neighbour in the data set, so the order is the field order that layouts remember. The header
// goes back to showing the columns in their own order.
void TDBGridEh::ColumnMoved(int logical, int oldVisual, int newVisual)
{
    if (m_syncing)
        return;
    // Order and widths are read by visual position while the dragged column still stands in its
    // new place, before the header is put back.
    QList<TColumnEh *> order;
    QList<int> widths;
    for (int v = 0; v < m_header->count(); ++v) {
        const int l = m_header->logicalIndex(v);
        order << m_columns.value(l);
        widths << columnWidth(l);
    }
    TColumnEh *moved = m_columns.value(logical);
    // Remembered by field, because the column numbers are about to change and the current cell
    // should stay on the same field.
    TField *current = SelectedColumn() ? SelectedColumn()->Field() : nullptr;
    {
        // Moving the section back sends sectionMoved again; with m_syncing set that call returns
        // at once.
        const QScopedValueRollback<bool> guard(m_syncing, true);
        m_header->moveSection(newVisual, oldVisual);
    }
    TDataSet *ds = DataSet();
    if (!moved || !ds || order.contains(nullptr) || order.size() != m_columns.size()) {
        LayoutChanged();
        return;
    }
    const int at = int(order.indexOf(moved));
    TColumnEh *before = at > 0 ? order[at - 1] : nullptr;
    TColumnEh *after = at + 1 < order.size() ? order[at + 1] : nullptr;
    // The list takes its new order before the field moves. The field check that SetIndex may set
    // off then finds the columns in field order and keeps them instead of building new ones.
    m_columns = order;
    TField *field = moved->Field();
    const int from = field ? field->Index() : -1;
    int to = from;
    if (from >= 0 && before && before->Field()) {
        const int b = before->Field()->Index();
        // Taking a field out shifts those after it down by one. With A, B, C, D at 0 to 3, moving
        // A behind C gives 2, since C drops to 1; moving D behind A gives 0 + 1 = 1.
        to = from < b ? b : b + 1;
    } else if (from >= 0 && after && after->Field()) {
        const int a = after->Field()->Index();
        to = from < a ? a - 1 : a;
    }
    if (to != from)
        field->SetIndex(to); // the data set tells its links: the model takes the columns' new order
    else
        m_model->ResetColumns();
    // A model reset on the way may have set default widths, so the widths read at the start are
    // given back in the new order.
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, widths[i]);
    for (TColumnEh *c : m_columns)
        if (current && c->Field() == current && currentIndex().isValid())
            setCurrentIndex(m_model->index(currentIndex().row(), c->Index()));
    UpdateFrozen();
    LayoutChanged();
}

int TDBGridEh::DefaultColumnWidth(const TColumnEh *column) const
{
    const TField *f = column ? column->Field() : nullptr;
    if (f && !f->HasDisplayWidth()) {
        // the first block read stands for the rows
        TDataSet *ds = DataSet();
        // At most 200 rows are measured, which bounds the work on a large set. With none, last is
        // -1 and the title alone decides.
        const int rows = ds && ds->Active() ? std::min(ds->BufferedRows(), 200) : 0;
        return std::max(30, FittedColumnWidth(column, 0, rows - 1, FittedWidthBound()));
    }
    // a width in characters counts digits of the bold current row (wider than the average letter), and
    // never leaves the title cut
    QFont bold = font();
    bold.setBold(true);
    // A display width of 10 with 8 pixel digits gives 10 * 8 + 8 = 88. A column without a field is
    // taken as 10 characters wide.
    const int chars = (f ? f->DisplayWidth() : 10) * QFontMetrics(bold).horizontalAdvance(QLatin1Char('0')) + 8;
    return std::max({30, chars, TitleFittedWidth(column)});
}

bool TDBGridEh::InRowPanel() const { return m_rowPanel->Active() && !m_columns.isEmpty(); }

void TDBGridEh::RelayoutCellsInRowPanel()
{
    // columns without a placement of their own follow the placed cells on the record's lines, a new line
    // when the next one would pass the view's width
    const int line = DataRowHeight();
    // The right edge of the cells already placed; unplaced ones are laid out beyond it. With
    // nothing placed yet it is 0.
    const int origin = RowPanelWidth();
    const int room = std::max(origin + 200, viewport()->width());
    int left = origin, top = 0;
    for (TColumnEh *c : m_columns) {
        // A width above zero marks a cell as placed. The loop fills it in for the rest, so a cell
        // laid out once keeps its place on later calls.
        if (c->Placement.Width > 0)
            continue;
        const int width = isColumnHidden(c->Index()) || columnWidth(c->Index()) <= 0 ? DefaultColumnWidth(c)
                                                                                       : columnWidth(c->Index());
        // With a view 300 wide, lines of 22 and three cells of 120, the third would end at 360, so
        // it goes to left 0, top 22. A cell wider than the view still gets a line, since the first
        // cell of a line does not wrap.
        if (left > origin && left + width > room) {
            left = origin;
            top += line;
        }
        c->Placement = {top, left, width, std::max(c->Placement.Height, line), top / std::max(1, line), 1};
        left += width;
    }
    const QScopedValueRollback<bool> guard(m_syncing, true);
    const bool panel = InRowPanel();
    // Section 0 stands for the whole record in the row panel and the others are hidden. On leaving
    // the panel they come back, and section 0 returns from the panel's width to its own.
    for (TColumnEh *c : m_columns)
        setColumnHidden(c->Index(), panel && c->Index() > 0);
    if (!m_columns.isEmpty())
        setColumnWidth(0, panel ? RowPanelWidth() : m_columns[0]->Placement.Width);
    m_panelColumn = std::clamp(m_panelColumn, 0, std::max(0, int(m_columns.size()) - 1));
    UpdateFrozen(); // no frozen columns in the row panel
    ApplyRowHeight();
    m_header->Relayout();
    viewport()->update();
}

int TDBGridEh::RowPanelHeight() const
{
    // The height reaches down to the lowest cell: one at top 44 with a height of 22 makes a record
    // of 66. Without the panel it is the plain row height.
    int height = DataRowHeight();
    if (m_rowPanel->Active())
        for (TColumnEh *c : m_columns)
            height = std::max(height, c->Placement.Top + c->Placement.Height);
    return height;
}

int TDBGridEh::RowPanelWidth() const
{
    int width = 0;
    for (TColumnEh *c : m_columns)
        width = std::max(width, c->Placement.Left + c->Placement.Width);
    return width;
}

QRect TDBGridEh::RowPanelCellRect(const QRect &record, const TColumnEh *column) const
{
    if (!InRowPanel() || !column)
        return record;
    const TRowPanelPlacement &p = column->Placement;
    // Placements count from the record's top left corner; the size of the record's rectangle is
    // not used here.
    return QRect(record.left() + p.Left, record.top() + p.Top, p.Width, p.Height);
}

TColumnEh *TDBGridEh::RowPanelColumnAt(const QPoint &at) const
{
    // The point must be relative to the record's corner, as mousePressEvent passes it. Where cells
    // overlap, the first column in the list wins.
    for (TColumnEh *c : m_columns)
        if (RowPanelCellRect(QRect(0, 0, 0, 0), c).contains(at))
            return c;
    return nullptr;
}

QModelIndex TDBGridEh::CellIndex(const QModelIndex &view) const
{
    if (!view.isValid() || !InRowPanel())
        return view;
    // The view's index names only the record here, so its column is replaced by the panel's
    // current one. Editing and selection go through this to reach the right field.
    return m_model->index(view.row(), m_panelColumn);
}

void TDBGridEh::StepRowPanelColumn(int step)
{
    QList<TColumnEh *> order = m_columns;
    // Cells are walked line by line and from left to right, whatever the order of their columns.
    // With A at top 0, left 0, B at top 22, left 0 and C at top 0, left 120, a step right from A
    // goes to C and then to B; at the ends it stays put.
    std::stable_sort(order.begin(), order.end(), [](TColumnEh *a, TColumnEh *b) {
        return std::pair(a->Placement.Top, a->Placement.Left) < std::pair(b->Placement.Top, b->Placement.Left);
    });
    const int at = int(order.indexOf(m_columns.value(m_panelColumn)));
    const int next = std::clamp(at + step, 0, int(order.size()) - 1);
    m_panelColumn = order.isEmpty() ? 0 : order[next]->Index();
    viewport()->update();
}

void TDBGridEh::mousePressEvent(QMouseEvent *e)
{
    m_writeRefused = false; // a refusal is followed only by the move that went with it
    // The cell under the mouse becomes current before the base method handles the press, so
    // anything the press sets off already sees the right column.
    if (InRowPanel()) {
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid())
            if (TColumnEh *c = RowPanelColumnAt(e->position().toPoint() - visualRect(i).topLeft())) {
                m_panelColumn = c->Index();
                viewport()->update();
            }
    }
    TControlT<QTableView>::mousePressEvent(e);
}

QString TDBGridEh::SelectionText() const
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return {};
    QModelIndexList sel = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (sel.isEmpty() && currentIndex().isValid())
        sel << currentIndex();
    // The map is ordered by row, so lines come out from top to bottom whatever the order of
    // selection.
    QMap<int, QSet<int>> rows; // row -> columns
    QSet<int> usedCols;
    for (const QModelIndex &i : sel) {
        QList<int> columns{i.column()};
        if (InRowPanel()) { // a record of the row panel is copied whole
            columns.clear();
            for (TColumnEh *c : m_columns)
                columns << c->Index();
        }
        for (int c : columns) {
            rows[i.row()].insert(c);
            usedCols.insert(c);
        }
    }
    QList<int> cols(usedCols.begin(), usedCols.end());
    // Columns are copied in the order seen on the screen.
    std::sort(cols.begin(), cols.end(), [this](int a, int b) { return m_header->visualIndex(a) < m_header->visualIndex(b); });
    QStringList lines;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        QStringList cells;
        for (int c : cols) {
            TColumnEh *col = m_columns.value(c);
            // A cell that is not selected but lies in a used column is left empty to keep the
            // columns aligned: column A of one row and column B of the next give "a", tab, line
            // break, tab, "b".
            QString t = it.value().contains(c) && col && col->Field() ? ds->DisplayText(it.key(), col->Field()) : QString();
            // Tabs and line breaks separate cells and rows in the copied text, so those inside a
            // value become spaces. A Windows line break leaves one space, since its carriage
            // return is removed.
            t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            t.remove(QLatin1Char('\r'));
            cells << t;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void TDBGridEh::CopySelection() { Clipboard()->SetAsText(SelectionText()); }

void TDBGridEh::ShowIndicatorMenu()
{
    TPopupMenu *menu = m_indicatorTitle->DropdownMenu();
    // The handler is called even when there is no menu, and then gets null; it runs before each
    // opening and can fill the menu afresh.
    if (OnBuildIndicatorTitleMenu)
        OnBuildIndicatorTitleMenu(this, menu);
    if (!menu)
        return;
    const QPoint at = mapToGlobal(CornerRect().bottomLeft());
    menu->Popup(at.x(), at.y());
}

// ---- painting a data cell ------------------------------------------------------------------------

void TDBGridEh::DoCalcCellColors(TField *field, TGridDrawState state, bool highlight, TFont *font, TBrush *brush)
{
    if (OnCalcCellColors)
        OnCalcCellColors(this, field, state, font, brush);
}

void TDBGridEh::PaintDataCell(QPainter *p, const QRect &rect, int row, TColumnEh *column, TGridDrawState state)
{
    TDataSet *ds = DataSet();
    TField *field = column ? column->Field() : nullptr;
    if (!ds || !ds->Active() || row >= ds->BufferedRows())
        return;
    const bool highlight = (state & gdSelected) && (hasFocus() || (m_options & dgAlwaysShowSelection) || (state & gdFocused));
    // One font and one brush serve all cells. They are set back for each cell, so that colours
    // chosen by the hook do not run over into the next one.
    m_cellFont->Assign(Font());
    m_cellBrush->SetColor(Color());
    if (highlight) {
        m_cellBrush->SetColor(QColorToColor(palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight)));
        m_cellFont->SetColor(QColorToColor(palette().color(QPalette::HighlightedText)));
    }
    // the hooks read the painted row through the fields
    const int readRow = ds->ReadRow();
    ds->SetReadRow(row);
    // Puts the read row back on each way out, exceptions included. It lives to the end of the
    // method, so OldDrawDataCell below still reads the painted row.
    struct TRestore {
        TDataSet *ds;
        int row;
        ~TRestore() { ds->SetReadRow(row); }
    } restore{ds, readRow};
    // The hook runs before anything is drawn; the background, font and text colour below are taken
    // from what it leaves in the font and the brush.
    SafeCall([&] { DoCalcCellColors(field, state, highlight, m_cellFont.get(), m_cellBrush.get()); });
    p->save();
    p->fillRect(rect, ColorToQColor(m_cellBrush->Color()));
    const QFont qf = m_cellFont->ToQFont();
    const QColor textColor = ColorToQColor(m_cellFont->Color());
    p->setFont(qf);
    p->setPen(textColor);
    const QRect inner = rect.adjusted(2, 1, -2, -1);
    const TVisibleEnums::TVisibleFieldType type = column ? column->VisibleOptions()->VisibleType() : TVisibleEnums::vftDefault;
    if (field) {
        switch (type) {
        case TVisibleEnums::vftCheckBox: {
            const QString text = ds->Text(row, field);
            // The first key is checked, the second unchecked, and any other text, such as an empty
            // value, is shown grayed.
            const ui::TCheckBoxState check = text == column->KeyList.value(0)   ? ui::cbChecked
                                             : text == column->KeyList.value(1) ? ui::cbUnchecked
                                                                                : ui::cbGrayed;
            const QSize box = DefaultCheckBoxSize();
            PaintButtonControlEh(p, QRect(inner.center() - QPoint(box.width() / 2, box.height() / 2), box), clNone,
                                 TInspectorEnumsEh::bcsCheckboxEh, false, true, false, isEnabled(), check);
            break;
        }
        case TVisibleEnums::vftImage: PaintImage(p, inner, ds->Cell(row, field).toByteArray()); break;
        case TVisibleEnums::vftProgress: {
            const TProgressOptionsEh *o = column->VisibleOptions()->ProgressOptions();
            auto fieldValue = [&](const QString &name) {
                TField *f = name.isEmpty() ? nullptr : ds->FindField(name);
                return f ? ds->Cell(row, f) : QVariant();
            };
            TProgressValuesEh v;
            v.Value = ds->Cell(row, field).toDouble();
            const QVariant max = fieldValue(o->MaxField());
            // A value from the row's own field goes before the fixed option; an unnamed, unknown
            // or null field falls back to the option. The colour below follows the same rule.
            v.MaxValue = max.isValid() && !max.isNull() ? max.toDouble() : o->MaxValue();
            const QVariant color = fieldValue(o->ColorField());
            v.Color = color.isValid() && !color.isNull() ? TColor(color.toInt()) : o->Color();
            v.CustomText = fieldValue(o->TextField()).toString();
            DrawProgressView(p, inner, o, v, column->Alignment ? *column->Alignment : ui::taCenter);
            break;
        }
        case TVisibleEnums::vftGantt:
            // One chart object serves all Gantt cells, so it is emptied first; otherwise the bars
            // of the cell painted before would show up here too.
            m_gantt->SetValue(0);
            m_gantt->GanttValues()->Clear();
            SafeCall([&] { DoGanttValues(ds->Cell(row, field), m_gantt); });
            DrawGanttView(p, inner, m_gantt, column->VisibleOptions()->GanttOptions());
            break;
        default: {
            int align = m_model->data(m_model->index(row, column->Index()), Qt::TextAlignmentRole).toInt();
            if (!align)
                align = Qt::AlignLeft | Qt::AlignVCenter;
            // The column's own alignment replaces only the horizontal part of what the model
            // gives. The vertical part comes from Layout, or is centred without one.
            if (column->Alignment)
                align = (align & ~Qt::AlignHorizontal_Mask) |
                        (*column->Alignment == ui::taRightJustify ? Qt::AlignRight
                         : *column->Alignment == ui::taCenter     ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft);
            const ui::TTextLayout layout = column->Layout ? *column->Layout : ui::tlCenter;
            align = (align & ~Qt::AlignVertical_Mask) |
                    (layout == ui::tlTop ? Qt::AlignTop : layout == ui::tlBottom ? Qt::AlignBottom : Qt::AlignVCenter);
            QString text = ds->DisplayText(row, field);
            if (type == TVisibleEnums::vftURL) {
                QFont u = qf;
                u.setUnderline(true);
                p->setFont(u);
                // A link in a highlighted cell keeps the highlight's text colour, as the link
                // colour may not stand out from that background.
                if (!highlight)
                    p->setPen(palette().color(QPalette::Link));
            }
            // Text wraps when rows are set to several lines, or when a cell of the row panel is at
            // least two lines high. Otherwise only the first line of the value is shown, with dots
            // where it is cut.
            const bool wrap = ((m_optionsEh & dghFitRowHeightToText) && m_rowLines > 1) ||
                              (InRowPanel() && inner.height() >= 2 * QFontMetrics(p->font()).height());
            if (!wrap)
                text = QFontMetrics(p->font()).elidedText(text.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, inner.width());
            p->drawText(inner, align | (wrap ? Qt::TextWordWrap : 0), text);
            break;
        }
        }
    }
    // lines between cells
    p->setPen(QColor(0xC8, 0xC8, 0xC8));
    if (m_options & dgColLines)
        p->drawLine(rect.topRight(), rect.bottomRight());
    if (m_options & dgRowLines)
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
    if ((state & gdFocused) && hasFocus() && !(m_options & dgRowSelect)) {
        p->setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, so both are reduced to keep the frame within the cell.
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p->restore();
    TCanvas *canvas = Canvas();
    // The canvas has the painter only while the hook runs, and the painter's state has been
    // restored by then, so the hook does not inherit the cell's font or pen. The null afterwards
    // keeps the canvas from holding a painter that ends with this paint.
    canvas->SetPainter(p);
    SafeCall([&] { OldDrawDataCell(rect, field, state); });
    canvas->SetPainter(nullptr);
}

} // namespace kv
