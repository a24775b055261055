// The record inspector's rows and items over its data link: properties, layout of rows, the data link's reactions,
// the hooks; its painting and input are handed on to its painter and input helper.
#include "platform/grid/DataInspector.h"

#include "platform/grid/DataInspectorEdit.h"
#include "platform/core/Variants.h"

#include <QDesktopServices>
#include <QLocale>
#include <QUrl>

namespace kv {

namespace {

// Both sides of a name search pass through this upper-casing, so captions, tag strings and field
// names match regardless of case, Cyrillic letters included.
QString UpperRu(const QString &s) { return QLocale(QLocale::Russian).toUpper(s); }

} // namespace

// ---- sub-objects ---------------------------------------------------------------------------------

TMInspectorIndicatorRow::TMInspectorIndicatorRow(TDBDataInspectorEh *inspector) : TPersistent(inspector), Inspector(inspector) {}

void TMInspectorIndicatorRow::SetTextAlignment(ui::TAlignment v)
{
    if (m_alignment == v)
        return;
    m_alignment = v;
    // A disabled indicator row takes no row in the layout, so the new value is stored and there is
    // nothing to repaint.
    if (m_enabled)
        Inspector->Invalidate();
}

void TMInspectorIndicatorRow::SetColor(TColor v)
{
    if (m_color == v)
        return;
    m_color = v;
    if (m_enabled)
        Inspector->Invalidate();
}

void TMInspectorIndicatorRow::SetEnabled(bool v)
{
    if (m_enabled == v)
        return;
    m_enabled = v;
    // Switching the row on or off moves every item by one row and changes the fixed row count, so
    // the layout is rebuilt instead of merely repainted.
    Inspector->ApplySettings();
}

void TMInspectorIndicatorRow::SetCaption(const QString &v)
{
    if (m_caption == v)
        return;
    m_caption = v;
    if (m_enabled)
        Inspector->Invalidate();
}

void TMInspectorIndicatorRow::SetHeight(int v)
{
    if (m_height == v)
        return;
    m_height = v;
    // Row 0 is the indicator row only while it is enabled; otherwise it belongs to the first item
    // and must keep its height. A height of 0 stands for the grid's default.
    if (Inspector->RowCount() > 0 && m_enabled)
        Inspector->SetRowHeights(0, v ? v : Inspector->GridDefaultRowHeight());
}

TMInspectorButtonOptions::TMInspectorButtonOptions(TDBDataInspectorEh *control) : TPersistent(control), m_control(control) {}

void TMInspectorButtonOptions::SetExpandGlyph(const QPixmap &p)
{
    // QPixmap has no equality test, so there is no early return here and each assignment repaints.
    ExpandGlyph = p;
    m_control->Invalidate();
}

void TMInspectorButtonOptions::SetCollapseGlyph(const QPixmap &p)
{
    CollapseGlyph = p;
    m_control->Invalidate();
}

// ---- data link -----------------------------------------------------------------------------------

void TMDBDataInspectorDataLink::ActiveChanged() { m_grid->LinkActive(Active()); }

void TMDBDataInspectorDataLink::DataSetChanged()
{
    m_grid->DataChanged();
    // The grid has just taken the data set's values, so no typed text is left to write back.
    m_modified = false;
}

void TMDBDataInspectorDataLink::DataSetScrolled(int distance) { m_grid->Scroll(distance); }

void TMDBDataInspectorDataLink::RecordChanged(TField *field)
{
    // While UpdateData stores the editor's text, the field reports its own change back here.
    // Rereading at that moment would disturb the editor being saved, so a named field is skipped
    // then, while a null field, meaning the whole record, still goes through.
    if (!field || !m_inUpdateData) {
        m_grid->RecordChanged(field);
        m_modified = false;
    }
    // The field hook runs only for changes made in edit or insert state, so moving to another
    // record does not raise it. It also runs during UpdateData, when the reread above is skipped.
    if (field && DataSet() && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert))
        m_grid->FieldChanged(field);
}

void TMDBDataInspectorDataLink::LayoutChanged()
{
    m_grid->ApplySettings();
    m_grid->InvalidateEditor();
    m_grid->Invalidate();
}

void TMDBDataInspectorDataLink::EditingChanged() { m_grid->EditingChanged(); }

// Answers a request to focus a field's control. Setting the caller's pointer to null marks the
// request as taken; it is left as it was when no item shows the field or the focus could not be
// acquired.
void TMDBDataInspectorDataLink::FocusControl(TField **field)
{
    if (!field || !*field)
        return;
    TInspectorItemEh *item = m_grid->GetItemByFieldName((*field)->FieldName());
    if (item)
        m_grid->SetActiveItem(item);
    // The active item is read back rather than assumed, because SetActiveItem leaves the cursor in
    // place when the item has no row, for instance when it is hidden.
    TInspectorItemEh *active = m_grid->GetActiveItem();
    if (active && active->Field() == *field && m_grid->AcquireFocus())
        *field = nullptr;
}

void TMDBDataInspectorDataLink::ResetLink()
{
    if (m_modified) {
        // A null field makes the grid compare the active item whichever field it shows, so the
        // discarded text is replaced by the stored value.
        m_grid->RecordChanged(nullptr);
        m_grid->InvalidateEditor();
    }
    m_modified = false;
}

void TMDBDataInspectorDataLink::UpdateData()
{
    // Marks the span in which RecordChanged must ignore notifications caused by our own write. It
    // has to be lowered on both ways out, or later changes to single fields would no longer be
    // reread.
    m_inUpdateData = true;
    try {
        if (m_modified)
            m_grid->UpdateData();
        m_modified = false;
    } catch (...) {
        // When the write throws, m_modified stays true, so the typed text still counts as pending
        // and the next UpdateData tries it again.
        m_inUpdateData = false;
        throw;
    }
    m_inUpdateData = false;
}

// ---- construction --------------------------------------------------------------------------------

TDBDataInspectorEh::TDBDataInspectorEh(TComponent *owner)
    : TControlT<QFrame>(owner), m_input(MakeInput(*this)), m_dataLink(std::make_unique<TMDBDataInspectorDataLink>(this)),
      m_items(new TInspectorCollectionEh(this, nullptr, this)), m_indicatorRow(new TMInspectorIndicatorRow(this)),
      m_buttonOptions(new TMInspectorButtonOptions(this)), m_itemDefValues(new TMDBItemDefValues(this, this)),
      m_captionFont(new TFont(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    SetTabStop(true);
    InitColor(clWindow, false);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_vBar->setFocusPolicy(Qt::NoFocus);
    m_hBar->setFocusPolicy(Qt::NoFocus);
    m_hBar->hide();
    // The bar counts scrolling rows from 0, while m_topRow counts from the top of the grid. With
    // one fixed row, bar value 3 means top row 4.
    connect(m_vBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (v + m_fixedRows != m_topRow)
            SetTopRow(v + m_fixedRows);
    });
    // The horizontal bar moves through records, not pixels. It listens to actionTriggered because
    // that signal comes from user actions, while the setValue call in UpdateScrollBar does not
    // emit it and so cannot move the data set.
    connect(m_hBar, &QScrollBar::actionTriggered, this, [this](int action) {
        TDataSet *ds = m_dataLink->DataSet();
        if (!m_dataLink->Active() || !ds)
            return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            ds->Prior();
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            ds->Next();
            break;
        case QAbstractSlider::SliderPageStepSub:
            // One page is the number of records shown side by side, and at least one record.
            ds->MoveBy(-std::max(1, m_dataColumns));
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ds->MoveBy(std::max(1, m_dataColumns));
            break;
        case QAbstractSlider::SliderMove:
            // Dragging needs record numbers, so it does nothing on a data set that is not
            // sequenced.
            if (ds->IsSequenced()) {
                const int t = m_hBar->sliderPosition();
                if (ds->State() == dsEdit)
                    ds->Post();
                // For sequenced data the slider position is the record number, counted from 1.
                // With 50 records, position 1 goes to First, 20 to SetRecNo(20), and 50 to Last.
                if (t <= 1)
                    ds->First();
                else if (t < ds->RecordCount())
                    ds->SetRecNo(t);
                else
                    ds->Last();
            }
            break;
        default:
            break;
        }
    });
    m_captionFont->OnChange = [this](TFont *) { Invalidate(); };
    // Column 0 holds the captions and the data columns follow from 1, so the width list has one
    // entry more than m_dataColumns and the cursor starts in column 1.
    m_colWidths = {m_captionWidth, 0};
    m_col = 1;
    m_rowHeights.assign(1, m_gridDefaultRowHeight);
    m_options = TMDBDataInspectorOptions(TInspectorOptionsEh::ovColumnResize | TInspectorOptionsEh::ovRowResize |
                                         TInspectorOptionsEh::ovEnterToTab | TInspectorOptionsEh::ovHighlightActiveRow |
                                         TInspectorOptionsEh::ovCenterCaptionVert);
    m_editor = new TDBDataInspectorEditEh(this);
    ComputeMinRowHeight();
    LayoutScrollBars();
}

TDBDataInspectorEh::~TDBDataInspectorEh()
{
    // Raised before the link is detached, so that a LinkActive call caused by the detach returns
    // before it touches items and rows.
    m_destroying = true;
    m_dataLink->SetDataSource(nullptr);
}

void TDBDataInspectorEh::BeforeDestruction()
{
    m_destroying = true;
    // The destroy hook runs here, while the control and its items are still whole, and not in the
    // destructor.
    for (TCollectionItem *c : m_items->ItemList())
        DoDestroyItem(static_cast<TInspectorItemEh *>(c));
    TControlT<QFrame>::BeforeDestruction();
}

// Returns a reference to one function shared by the whole process. Assigning to it replaces how
// every inspector opens links; until then the desktop's default handler is used.
std::function<void(const QString &)> &TDBDataInspectorEh::OpenUrlHook()
{
    static std::function<void(const QString &)> hook = [](const QString &url) {
        QDesktopServices::openUrl(QUrl(url));
    };
    return hook;
}

// ---- simple properties ---------------------------------------------------------------------------

void TDBDataInspectorEh::SetBorderStyle(ui::TBorderStyle v)
{
    m_borderStyle = v;
    setFrameStyle(v == ui::bsNone ? QFrame::NoFrame : QFrame::StyledPanel | QFrame::Sunken);
}

void TDBDataInspectorEh::SetGradient(bool v)
{
    if (m_gradient != v) {
        m_gradient = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetCaptionColor(TColor v)
{
    if (m_captionColor != v) {
        m_captionColor = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetTreeLineColor(TColor v)
{
    if (m_treeLineColor != v) {
        m_treeLineColor = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetDottedLineColor(TColor v)
{
    if (m_dottedLineColor != v) {
        m_dottedLineColor = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetLineStyleCaption(TMDBDataInspectorLineStyle v)
{
    if (m_lineStyleCaption != v) {
        m_lineStyleCaption = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetLineStyleData(TMDBDataInspectorLineStyle v)
{
    if (m_lineStyleData != v) {
        m_lineStyleData = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetCaptionIndent(int v)
{
    if (m_captionIndent != v) {
        m_captionIndent = v;
        Invalidate();
    }
}

void TDBDataInspectorEh::SetCaptionFont(TFont *f)
{
    m_captionFont->Assign(f);
    Invalidate();
}

void TDBDataInspectorEh::SetDataColumns(int v)
{
    if (v < 1 || v == m_dataColumns)
        return;
    m_dataColumns = v;
    // New columns start at width 0 and get their share in UpdateDataColumnWidth, which indexes up
    // to m_dataColumns and therefore needs the list resized first.
    m_colWidths.resize(size_t(v) + 1, 0);
    if (m_col == 0)
        m_col = 1;
    // With fewer columns the cursor may point past the last one, so it is pulled back to it.
    if (m_col > v)
        m_col = v;
    // Each data column shows one record, so the link has to buffer as many records as there are
    // columns.
    m_dataLink->SetBufferCount(v);
    UpdateDataColumnWidth();
    LayoutScrollBars();
}

void TDBDataInspectorEh::SetScrollBars(ui::TScrollStyle v)
{
    if (m_scrollBars == v)
        return;
    m_scrollBars = v;
    LayoutScrollBars();
    UpdateScrollBar();
}

void TDBDataInspectorEh::SetDataSource(TDataSource *ds)
{
    if (ds == m_dataLink->DataSource())
        return;
    m_dataLink->SetDataSource(ds);
    // Clears items and rows explicitly, without relying on the link to report that it became
    // inactive.
    if (!ds)
        LinkActive(false);
}

void TDBDataInspectorEh::SetItems(TInspectorCollectionEh *v)
{
    if (v)
        m_items->Assign(v);
}

void TDBDataInspectorEh::SetDefaultRowHeight(int v)
{
    // The requested value is kept apart from the height in use. Zero means the height follows the
    // font, and FontChanged and ApplySettings test this field to tell the two modes apart.
    m_defaultRowHeightProp = v;
    if (v == 0) {
        ComputeMinRowHeight();
        ApplySettings();
    } else {
        m_gridDefaultRowHeight = v;
        ApplySettings();
    }
}

void TDBDataInspectorEh::SetCaptionWidth(int v)
{
    // An equal property value is not enough to return, because with several data columns
    // UpdateDataColumnWidth also gives column 0 the pixels left over from the division.
    if (v == m_captionWidth && ColWidths(0) == CaptionColumnWidth())
        return;
    m_captionWidth = v;
    if (!m_colWidths.empty())
        m_colWidths[0] = CaptionColumnWidth();
    UpdateDataColumnWidth();
    Invalidate();
}

// The hide option brings the caption column to zero here only in the single-column layout; with
// several data columns its final width is set by UpdateDataColumnWidth.
int TDBDataInspectorEh::CaptionColumnWidth() const
{
    return (m_options & TInspectorOptionsEh::ovHideCaptionColumn) && m_dataColumns == 1 ? 0 : m_captionWidth;
}

void TDBDataInspectorEh::SetOptions(TMDBDataInspectorOptions v)
{
    if (v == m_options)
        return;
    m_options = v;
    if (!m_colWidths.empty())
        m_colWidths[0] = CaptionColumnWidth();
    UpdateDataColumnWidth();
    Invalidate();
}

void TDBDataInspectorEh::SetFlat(bool v)
{
    if (m_flat == v)
        return;
    m_flat = v;
    ApplySettings();
    Invalidate();
}

void TDBDataInspectorEh::SetFixedDataRows(int v)
{
    m_fixedDataRows = v;
    // The indicator row comes on top of the fixed data rows: three of them with the indicator
    // shown need at least four rows.
    const int needed = v + (m_indicatorRow->Enabled() ? 1 : 0);
    if (RowCount() < needed)
        SetRowCount(needed);
    m_fixedRows = v;
}

void TDBDataInspectorEh::FontChanged()
{
    TControlT<QFrame>::FontChanged();
    // A row height set by hand does not depend on the font, so the layout is recomputed only in
    // automatic mode.
    if (m_defaultRowHeightProp == 0) {
        ComputeMinRowHeight();
        ApplySettings();
    }
}

void TDBDataInspectorEh::ColorChanged()
{
    TControlT<QFrame>::ColorChanged();
    update();
}

void TDBDataInspectorEh::ComputeMinRowHeight()
{
    const QFontMetrics fm(Font()->ToQFont());
    // Text height plus 2 pixels, and 2 more when the control is not flat. A font 16 pixels high
    // gives 20, or 18 when flat.
    m_minRowHeight = fm.height() + 2 + (m_flat ? 0 : 2);
    if (m_defaultRowHeightProp == 0)
        m_gridDefaultRowHeight = m_minRowHeight;
}

// ---- grid base -----------------------------------------------------------------------------------

void TDBDataInspectorEh::SetRowCount(int n)
{
    n = std::max(n, 0);
    // Rows that remain keep their heights and added ones get the default. ApplySettings later sets
    // each height from its item.
    m_rowHeights.resize(size_t(n), m_gridDefaultRowHeight);
    if (m_row >= n)
        m_row = std::max(0, n - 1);
    // The top row is pulled back to the last row but never into the fixed rows. With no rows at
    // all it rests at m_fixedRows and m_row at 0.
    if (m_topRow >= n)
        m_topRow = std::max(m_fixedRows, n - 1);
    SyncRowScrollBar();
    update();
}

void TDBDataInspectorEh::SetRowHeights(int r, int h)
{
    // A row outside the grid is ignored, so callers may pass a number from before the row count
    // changed.
    if (r < 0 || r >= RowCount())
        return;
    m_rowHeights[size_t(r)] = h;
    SyncRowScrollBar();
    update();
}

void TDBDataInspectorEh::SetTopRow(int r)
{
    // The inner max keeps the upper bound from falling below the lower one when all rows are
    // fixed, which std::clamp does not allow.
    r = std::clamp(r, m_fixedRows, std::max(m_fixedRows, RowCount() - 1));
    if (r == m_topRow)
        return;
    m_topRow = r;
    // The bar is updated with its signals blocked, so this does not come back through its
    // valueChanged handler.
    SyncRowScrollBar();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
    // The editor sits over a cell that has just moved, so it is either placed again or hidden.
    if (m_editor && UseDefaultEditor() && m_focused)
        ShowEditor();
    else
        HideEditor();
    update();
}

QRect TDBDataInspectorEh::GridClientRect() const
{
    QRect r = contentsRect();
    // Qt reports a bar as not visible until its parents are shown, so before the first show the
    // whole contents area counts as client area.
    if (m_vBar->isVisible())
        r.setRight(r.right() - m_vBar->width());
    if (m_hBar->isVisible())
        r.setBottom(r.bottom() - m_hBar->height());
    return r;
}

// Gives a cell's place in widget coordinates, or an empty rectangle if the cell lies outside the
// grid, is scrolled above the top row or starts below the client area. A row cut by the bottom
// edge still gets its full height.
QRect TDBDataInspectorEh::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    const QRect client = GridClientRect();
    int x = client.left();
    for (int c = 0; c < col; ++c)
        x += m_colWidths[size_t(c)];
    int y = client.top();
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r)
            y += m_rowHeights[size_t(r)];
    } else {
        if (row < m_topRow)
            return {};
        for (int r = 0; r < m_fixedRows; ++r)
            y += m_rowHeights[size_t(r)];
        // Scrolling rows are stacked under the fixed ones, starting at m_topRow. With one fixed
        // row, top row 4 and all rows 20 high, row 5 starts at 20 + 20 = 40 pixels below the
        // client top.
        for (int r = m_topRow; r < row; ++r)
            y += m_rowHeights[size_t(r)];
    }
    if (y > client.bottom())
        return {};
    return QRect(x, y, m_colWidths[size_t(col)], m_rowHeights[size_t(row)]);
}

void TDBDataInspectorEh::MouseToCell(int x, int y, int &col, int &row) const
{
    // Column and row are found independently and each stays -1 on a miss, so a point right of the
    // last column can still report a row.
    col = row = -1;
    const QRect client = GridClientRect();
    int cx = client.left();
    for (int c = 0; c < ColCount(); ++c) {
        if (x >= cx && x < cx + m_colWidths[size_t(c)]) {
            col = c;
            break;
        }
        cx += m_colWidths[size_t(c)];
    }
    int cy = client.top();
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r) {
        if (y >= cy && y < cy + m_rowHeights[size_t(r)]) {
            row = r;
            return;
        }
        cy += m_rowHeights[size_t(r)];
    }
    // The running offset cy goes on from the end of the fixed rows, which mirrors the way CellRect
    // stacks them. The two methods must agree, or clicks would land on the wrong row.
    for (int r = m_topRow; r < RowCount() && cy <= client.bottom(); ++r) {
        if (y >= cy && y < cy + m_rowHeights[size_t(r)]) {
            row = r;
            return;
        }
        cy += m_rowHeights[size_t(r)];
    }
}

TInspectorItemEh *TDBDataInspectorEh::MouseToItem(int x, int y) const
{
    int c, r;
    MouseToCell(x, y, c, r);
    // A miss passes row -1, for which GetItemByRow returns null.
    return GetItemByRow(r);
}

// Counts the scrolling rows that fit completely, after the fixed rows have taken their share. In
// 100 pixels, a fixed row of 20 and rows of 30 reach 50, 80 and 110, so the result is 2.
int TDBDataInspectorEh::VisibleRowCount() const
{
    const QRect client = GridClientRect();
    int h = 0;
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r)
        h += m_rowHeights[size_t(r)];
    int n = 0;
    for (int r = m_topRow; r < RowCount(); ++r) {
        h += m_rowHeights[size_t(r)];
        if (h > client.height())
            break;
        ++n;
    }
    return n;
}

// Top row 4 with two full rows gives 5. When not even one row fits, the result is m_topRow - 1,
// which callers that loop on it must allow for.
int TDBDataInspectorEh::LastFullVisibleRow() const { return m_topRow + VisibleRowCount() - 1; }

QRect TDBDataInspectorEh::ControlRect(int col, int row) const
{
    QRect r = CellRect(col, row);
    if (r.isNull())
        return r;
    // Keeps one pixel free at the left, right and bottom, so an editor placed here does not cover
    // the cell's edges.
    return QRect(r.left() + 1, r.top(), r.width() - 2, m_rowHeights[size_t(row)] - 1);
}

void TDBDataInspectorEh::LayoutScrollBars()
{
    const QRect c = contentsRect();
    const bool v = m_scrollBars == ui::ssVertical || m_scrollBars == ui::ssBoth;
    // With a single data column there are no neighbouring records to scroll across, so the
    // horizontal bar stays hidden whatever the property says.
    const bool h = (m_scrollBars == ui::ssHorizontal || m_scrollBars == ui::ssBoth) && m_dataColumns > 1;
    const int vw = m_vBar->sizeHint().width();
    const int hh = m_hBar->sizeHint().height();
    m_vBar->setVisible(v && RowCount() > m_fixedRows + VisibleRowCount());
    m_hBar->setVisible(h && m_dataLink->Active());
    // Visibility is settled for both bars before their geometry, because each is shortened by the
    // other's thickness. The + 1 is due to QRect::right() being the last pixel inside: in an area
    // 100 wide from 0, a 16-pixel bar starts at 99 - 16 + 1 = 84.
    m_vBar->setGeometry(c.right() - vw + 1, c.top(), vw, c.height() - (m_hBar->isVisible() ? hh : 0));
    m_hBar->setGeometry(c.left(), c.bottom() - hh + 1, c.width() - (m_vBar->isVisible() ? vw : 0), hh);
}

void TDBDataInspectorEh::SyncRowScrollBar()
{
    const int scrollable = std::max(0, RowCount() - m_fixedRows);
    const int page = std::max(1, VisibleRowCount());
    // Changing range or value would otherwise fire valueChanged and scroll the grid from within
    // its own update.
    QSignalBlocker block(m_vBar);
    // The range ends where the last page is full. With 11 rows, one of them fixed, and a page of
    // 4, it is 0 to 6; value 6 means top row 7 and shows rows 7 to 10.
    m_vBar->setRange(0, std::max(0, scrollable - page));
    m_vBar->setPageStep(page);
    m_vBar->setValue(m_topRow - m_fixedRows);
    const bool wanted = (m_scrollBars == ui::ssVertical || m_scrollBars == ui::ssBoth) && scrollable > page;
    if (wanted != m_vBar->isVisible())
        LayoutScrollBars();
}

void TDBDataInspectorEh::MoveColRow(int col, int row)
{
    // SelectCell can refuse the move, in which case neither the cursor nor the scroll position
    // changes.
    if (!SelectCell(col, row))
        return;
    const int oldRow = m_row;
    m_col = col;
    m_row = row;
    // Show the cell.
    if (row >= m_fixedRows) {
        // Moving up takes one step, since the row becomes the top row. Moving down goes row by row
        // because heights differ, and stops at the latest when the target is itself the top row,
        // even if it is taller than the view.
        if (row < m_topRow)
            SetTopRow(row);
        else
            while (row > LastFullVisibleRow() && m_topRow < row)
                SetTopRow(m_topRow + 1);
    }
    if (oldRow != row)
        update();
}

// ---- rows and items ------------------------------------------------------------------------------

void TDBDataInspectorEh::IterateItems(bool expandedOnly, void *userData,
                                      const std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, void *, bool &)> &cb)
{
    // The callback ends the whole walk, nested levels included, by setting this flag to false.
    bool go = true;
    std::function<void(TInspectorCollectionEh *)> walk = [&](TInspectorCollectionEh *c) {
        for (int i = 0; i < c->Count() && go; ++i) {
            TInspectorItemEh *it = c->Items(i);
            cb(this, it, userData, go);
            if (!go)
                return;
            // In expandedOnly mode the children of a collapsed or hidden item are skipped, but the
            // hidden item itself has already been passed to the callback, which must test
            // Visible() if that matters.
            if (!expandedOnly || (it->Expanded() && it->Visible()))
                walk(it->Items());
        }
    };
    walk(m_items);
}

namespace {
// Rows of the layout: visible items reached through expanded, visible parents, depth first.
void LayoutWalk(const TInspectorCollectionEh *c, const std::function<bool(TInspectorItemEh *)> &visit)
{
    for (int i = 0; i < c->Count(); ++i) {
        TInspectorItemEh *it = c->Items(i);
        if (!it->Visible())
            continue;
        if (!visit(it))
            return;
        if (it->Expanded())
            LayoutWalk(it->Items(), visit);
    }
}
} // namespace

// Numbers the visible items depth first, after the indicator row if it is enabled. With the
// indicator on and items A (expanded, child B) and C, the rows are A 1, B 2, C 3. The result is -1
// for an item that is hidden or lies under a collapsed or hidden parent.
int TDBDataInspectorEh::GetRowByItem(const TInspectorItemEh *item) const
{
    int row = m_indicatorRow->Enabled() ? 1 : 0;
    int found = -1;
    bool stop = false;
    std::function<void(const TInspectorCollectionEh *)> walk = [&](const TInspectorCollectionEh *c) {
        for (int i = 0; i < c->Count() && !stop; ++i) {
            TInspectorItemEh *it = c->Items(i);
            if (!it->Visible())
                continue;
            if (it == item) {
                found = row;
                stop = true;
                return;
            }
            ++row;
            if (it->Expanded())
                walk(it->Items());
        }
    };
    walk(m_items);
    return found;
}

// The inverse of GetRowByItem, and it must count in exactly the same order. The indicator row,
// negative rows and rows past the last item give null.
TInspectorItemEh *TDBDataInspectorEh::GetItemByRow(int row, bool) const
{
    if (m_row < 0 || row < 0)
        return nullptr;
    int r = m_indicatorRow->Enabled() ? 1 : 0;
    if (row < r)
        return nullptr;
    TInspectorItemEh *found = nullptr;
    std::function<bool(const TInspectorCollectionEh *)> walk = [&](const TInspectorCollectionEh *c) {
        for (int i = 0; i < c->Count(); ++i) {
            TInspectorItemEh *it = c->Items(i);
            if (!it->Visible())
                continue;
            if (r == row) {
                found = it;
                return true;
            }
            ++r;
            if (it->Expanded() && walk(it->Items()))
                return true;
        }
        return false;
    };
    walk(m_items);
    return found;
}

// The total includes the indicator row, so it is directly the row count the grid needs.
int TDBDataInspectorEh::GetActiveRows() const
{
    int n = m_indicatorRow->Enabled() ? 1 : 0;
    LayoutWalk(m_items, [&](TInspectorItemEh *) {
        ++n;
        return true;
    });
    return n;
}

bool TDBDataInspectorEh::HaveVisibleItem() const
{
    // The top level is enough, because a nested item gets a row only under a visible parent.
    for (TCollectionItem *c : m_items->ItemList())
        if (static_cast<TInspectorItemEh *>(c)->Visible())
            return true;
    return false;
}

TInspectorItemEh *TDBDataInspectorEh::GetFirstChild(bool visibleOnly) const
{
    for (TCollectionItem *c : m_items->ItemList())
        if (!visibleOnly || static_cast<TInspectorItemEh *>(c)->Visible())
            return static_cast<TInspectorItemEh *>(c);
    return nullptr;
}

namespace {
// Tests a parent before its children and ignores visibility and expansion, so collapsed or hidden
// items are found too. Among duplicates the first in this order wins.
TInspectorItemEh *FindInTree(const TInspectorCollectionEh *c, const std::function<bool(TInspectorItemEh *)> &pred)
{
    for (int i = 0; i < c->Count(); ++i) {
        TInspectorItemEh *it = c->Items(i);
        if (pred(it))
            return it;
        if (TInspectorItemEh *f = FindInTree(it->Items(), pred))
            return f;
    }
    return nullptr;
}
} // namespace

TInspectorItemEh *TDBDataInspectorEh::GetItemByCaption(const QString &text) const
{
    const QString t = UpperRu(text);
    return FindInTree(m_items, [&](TInspectorItemEh *it) { return UpperRu(it->Caption()) == t; });
}

TInspectorItemEh *TDBDataInspectorEh::GetItemByTagString(const QString &text) const
{
    // An empty search text matches the first item whose tag string is empty, so callers that mean
    // "no tag" should not search.
    const QString t = UpperRu(text);
    return FindInTree(m_items, [&](TInspectorItemEh *it) { return UpperRu(it->TagString()) == t; });
}

TInspectorItemEh *TDBDataInspectorEh::GetItemByFieldName(const QString &text) const
{
    const QString t = UpperRu(text);
    return FindInTree(m_items, [&](TInspectorItemEh *it) { return UpperRu(it->DataField()) == t; });
}

QRect TDBDataInspectorEh::LevelRect(const TInspectorItemEh *item) const
{
    const int row = GetRowByItem(item);
    return row < 0 ? QRect() : CellRect(0, row);
}

void TDBDataInspectorEh::SetActiveItem(TInspectorItemEh *item)
{
    if (!item)
        return;
    // Checked beforehand so that painting is suspended only when some parent really has to be
    // opened.
    bool collapsed = false;
    for (TInspectorItemEh *p = item->ParentItem(); p; p = p->ParentItem())
        if (!p->Expanded())
            collapsed = true;
    if (collapsed) {
        BeginUpdate();
        // An item has a row only if all its parents are expanded, so the whole chain is opened.
        // SetExpanded is called directly, not through DoExpand, so OnCanExpand is not consulted.
        for (TInspectorItemEh *p = item->ParentItem(); p; p = p->ParentItem())
            if (!p->Expanded())
                p->SetExpanded(true);
        EndUpdate(false);
    }
    const int row = GetRowByItem(item);
    // The row is looked up after expanding, as opening parents shifts the numbers. A hidden item
    // still has no row, and the cursor then stays put.
    if (row >= 0)
        SetFocusCell(m_col, row);
}

void TDBDataInspectorEh::RefreshItem(TInspectorItemEh *item)
{
    // During a batch change of the items their rows are not settled yet, so no height is written.
    if (m_items->UpdateCount() > 0)
        return;
    const int row = GetRowByItem(item);
    if (row >= 0)
        SetRowHeights(row, item->CellHeight() ? item->CellHeight() : m_gridDefaultRowHeight);
}

void TDBDataInspectorEh::UpdateFieldsItem(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i) {
        TInspectorItemEh *it = collection->Items(i);
        if (TField *f = it->Field()) {
            // The field's label and visibility overwrite the item's own each time the layout is
            // applied to an active data set; items without a field keep theirs.
            it->SetCaption(f->DisplayLabel());
            // an item without a read-only flag of its own reads the field's, so there is nothing to copy
            it->SetVisible(f->Visible());
        }
        UpdateFieldsItem(it->Items());
    }
}

void TDBDataInspectorEh::UpdateItemExpanded(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i) {
        TInspectorItemEh *it = collection->Items(i);
        // Expand() holds the wanted state and Expanded() the current one. Children are processed
        // before the update hook runs, so the hook sees an item whose subtree is already set up.
        it->SetExpanded(it->Expand());
        UpdateItemExpanded(it->Items());
        DoUpdateItem(it);
    }
}

void TDBDataInspectorEh::ClearItem(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i)
        ClearItem(collection->Items(i)->Items());
    collection->Clear();
}

void TDBDataInspectorEh::UpdateRowCount()
{
    if (!m_checkRowCount)
        return;
    const int n = GetActiveRows();
    // A count of zero is not applied here; the rows are emptied by LinkActive when the data set
    // closes.
    if (n != RowCount() && n > 0)
        SetRowCount(n);
    m_checkRowCount = false;
}

// Rebuilds the layout from the items. The order matters: fields set item visibility, visibility
// gives the row count, rows get heights, then the fixed rows, cursor and column widths are brought
// into range, and the scroll bars come last because they depend on all of these.
void TDBDataInspectorEh::ApplySettings()
{
    if (m_destroying)
        return;
    BeginUpdate();
    ComputeMinRowHeight();
    if (m_defaultRowHeightProp != 0)
        m_gridDefaultRowHeight = m_defaultRowHeightProp;
    TDataSet *ds = m_dataLink->DataSet();
    if (ds && m_dataLink->Active()) {
        // With no items defined, one is created for each field of the data set. Cell height 0
        // makes them use the default row height.
        if (m_items->Count() == 0) {
            for (TField *f : ds->FieldList()) {
                TInspectorItemEh *it = m_items->Add();
                it->SetCellHeight(0);
                it->SetDataField(f->FieldName());
            }
        }
        UpdateFieldsItem(m_items);
    }
    const int rows = GetActiveRows();
    if (rows != RowCount() && rows > 0)
        SetRowCount(rows);
    // The walk visits items in the order GetRowByItem counts them, so this counter is the row of
    // the next visible item. It starts at 1 when the indicator occupies row 0.
    int counter = m_indicatorRow->Enabled() ? 1 : 0;
    IterateItems(true, nullptr, [&](TDBDataInspectorEh *, TInspectorItemEh *it, void *, bool &) {
        // The control's enabled state is set before the visibility test, so it is also kept right
        // for a hidden item that the walk reaches.
        if (QWidget *cc = it->CustomControl())
            cc->setEnabled(it->Enabled());
        if (it->Visible() && counter < RowCount()) {
            bool reachable = true;
            for (TInspectorItemEh *p = it->ParentItem(); p; p = p->ParentItem())
                if (!p->Visible() || !p->Expanded())
                    reachable = false;
            if (reachable)
                m_rowHeights[size_t(counter++)] = it->CellHeight() >= 1 ? it->CellHeight() : m_gridDefaultRowHeight;
        }
    });
    if (m_indicatorRow->Enabled() && RowCount() > 1) {
        // The indicator row is fixed as well: two fixed data rows plus the indicator give three,
        // and the first scrolling row is then row 3.
        m_fixedRows = m_fixedDataRows + 1;
        m_rowHeights[0] = m_indicatorRow->Height() ? m_indicatorRow->Height() : m_gridDefaultRowHeight;
    } else {
        m_fixedRows = m_fixedDataRows;
    }
    if (m_topRow < m_fixedRows)
        m_topRow = m_fixedRows;
    // With the indicator shown the cursor is moved off the fixed rows to the first scrolling row,
    // provided there is one.
    if (m_row < m_fixedRows && RowCount() > m_fixedRows && m_indicatorRow->Enabled())
        m_row = m_fixedRows;
    m_colWidths.resize(size_t(m_dataColumns) + 1, 0);
    m_colWidths[0] = CaptionColumnWidth();
    UpdateDataColumnWidth();
    m_dataLink->SetBufferCount(m_dataColumns);
    if (m_col == 0 && ColCount() > 1)
        m_col = 1;
    SyncRowScrollBar();
    LayoutScrollBars();
    EndUpdate(true);
    // Placed after EndUpdate because the active cell may have moved or changed size, and the
    // editor has to follow it.
    if (UseDefaultEditor() && m_focused)
        ShowEditor();
}

void TDBDataInspectorEh::UpdateDataColumnWidth()
{
    if (m_colWidths.size() < 2)
        return;
    const int captionW = (m_options & TInspectorOptionsEh::ovHideCaptionColumn) ? 0 : m_captionWidth;
    const int clientW = GridClientRect().width();
    const int dataW = std::max(0, clientW - captionW);
    if (m_dataColumns == 1) {
        m_colWidths[1] = dataW;
    } else {
        // Integer division leaves a remainder, which goes to the caption column so that no gap
        // stays at the right. With 500 pixels, a caption of 150 and three columns, each gets 350 /
        // 3 = 116 and the caption 500 - 348 = 152.
        const int each = dataW / m_dataColumns;
        for (int c = 1; c <= m_dataColumns; ++c)
            m_colWidths[size_t(c)] = each;
        m_colWidths[0] = clientW - each * m_dataColumns;
    }
    // Editors are child widgets laid over the active cell, so they must be moved whenever the
    // widths change.
    if (QWidget *custom = CurrentCustomEdit())
        custom->setGeometry(ControlRect(m_col, m_row));
    if (m_editor && m_editor->isVisible())
        m_editor->setGeometry(ControlRect(m_col, m_row).adjusted(0, 0, 0, 0));
}

void TDBDataInspectorEh::BeginUpdate()
{
    if (!isVisible())
        return;
    // Calls may nest; only the outermost one switches painting off. Nothing is counted while the
    // control is not visible.
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TDBDataInspectorEh::EndUpdate(bool repaint)
{
    // Matches a BeginUpdate that was skipped because the control was hidden. If the control was
    // hidden after a counted BeginUpdate, the count is not 0 and is still brought down, so
    // painting does not stay off.
    if (!isVisible() && m_updateCount == 0)
        return;
    // The request is remembered until the outermost call ends, so an inner EndUpdate(true) still
    // repaints when the outer one passes false.
    if (repaint)
        m_invalidateInEndUpdate = true;
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0) {
        setUpdatesEnabled(true);
        if (m_invalidateInEndUpdate)
            update();
        m_invalidateInEndUpdate = false;
    }
}

// ---- data link reactions -------------------------------------------------------------------------

void TDBDataInspectorEh::LinkActive(bool active)
{
    if (!active)
        HideEditor();
    DoLinkActive(active);
    // During destruction the hook has been told, but items and rows must no longer be rebuilt.
    if (m_destroying)
        return;
    ForgetCustomEdit();
    if (DataSource() && DataSource()->DataSet() && active) {
        DoCreateItem(m_items);
        // Expansion is restored before ApplySettings, which counts only rows reached through
        // expanded parents.
        UpdateItemExpanded(m_items);
        ApplySettings();
    } else {
        // A closed data set leaves the inspector empty: items are dropped, nested ones first, and
        // the rows with them.
        ClearItem(m_items);
        SetRowCount(0);
    }
    UpdateActive();
    UpdateScrollBar();
    LayoutScrollBars();
}

// Column 0 is the caption, so buffered record 0 stands in column 1. Without active data the first
// data column is used.
int TDBDataInspectorEh::ActiveRecordColumn() const { return m_dataLink->Active() ? m_dataLink->ActiveRecord() + 1 : 1; }

// Turns a column into a record position in the link. With FirstRecord 5, column 3 gives 7, but if
// only two records are buffered, column 3 is empty and gives -1.
int TDBDataInspectorEh::RecordRowOfColumn(int col) const
{
    if (!m_dataLink->Active() || col < 1)
        return -1;
    if (col - 1 >= m_dataLink->RecordCount())
        return -1;
    return m_dataLink->FirstRecord() + col - 1;
}

void TDBDataInspectorEh::DataChanged()
{
    // The cursor goes to the active record's column. A row just chosen with the mouse takes
    // precedence over m_row, which may not have caught up with the click.
    if (m_dataLink->Active() && m_focused)
        SetFocusCell(ActiveRecordColumn(), MouseChosenRow() >= 0 ? MouseChosenRow() : m_row);
    UpdateScrollBar();
    UpdateActive();
    TInspectorItemEh *item = GetActiveItem();
    // An item fed by another data source is not affected by this change, so its editor is left
    // alone unless ChildDataChanged is set.
    if ((item && item->DataSource() == DataSource()) || ChildDataChanged)
        InvalidateEditor();
    update();
}

void TDBDataInspectorEh::UpdateActive()
{
    TDataSet *ds = m_dataLink->DataSet();
    if (!ds || !ds->Active())
        return;
    const int c = ActiveRecordColumn();
    // Sets the column directly, without going through SelectCell, and ignores a record that has no
    // column of its own.
    if (c >= 1 && c < ColCount())
        m_col = c;
}

void TDBDataInspectorEh::Scroll(int distance)
{
    // Unlike DataChanged, this follows the active record even when the control is not focused.
    if (m_dataLink->Active())
        SetFocusCell(ActiveRecordColumn(), MouseChosenRow() >= 0 ? MouseChosenRow() : m_row);
    UpdateScrollBar();
    UpdateActive();
    update();
    TInspectorItemEh *item = GetActiveItem();
    if ((item && item->DataSource() == DataSource()) || ChildDataChanged) {
        InvalidateEditorKeepingFocus();
    }
}

void TDBDataInspectorEh::RecordChanged(TField *field)
{
    InvalidateRowCol(m_row, 1);
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    TField *f = item->Field();
    // A null field stands for the whole record; any other field matters only if the active item
    // shows it.
    if (field && field != f)
        return;
    if (!f)
        return;
    QString text = item->FieldText();
    // A memo item on a field that is not a blob is compared as empty text.
    if (item->VisibleOptions()->VisibleType() == TVisibleEnums::vftMemo && !f->IsBlob())
        text.clear();
    // A key pick list shows a caption in place of the stored key, so the displayed text is the one
    // to compare.
    const QString compare = item->GetBarType() == TInspectorEnumsEh::ctKeyPickList ? item->DisplayText() : text;
    // Equal text leaves the editor untouched. Otherwise it is reloaded and the former selection is
    // put back; a negative start means there was none.
    if (compare != m_editText) {
        const int selStart = m_editor->selectionStart(), selLen = int(m_editor->selectedText().size());
        InvalidateEditor();
        if (selStart >= 0)
            m_editor->setSelection(selStart, selLen);
    }
}

void TDBDataInspectorEh::FieldChanged(TField *field)
{
    DoFieldChanged(field);
    update();
}

void TDBDataInspectorEh::EditingChanged()
{
    if (m_indicatorRow->Enabled())
        update();
}

bool TDBDataInspectorEh::RecordCountIsValid() const
{
    return m_dataLink->Active() && m_dataLink->DataSet() && m_dataLink->DataSet()->Active();
}

TField *TDBDataInspectorEh::GetField() const
{
    TInspectorItemEh *item = GetActiveItem();
    return item ? item->Field() : nullptr;
}

bool TDBDataInspectorEh::AllowedOperationUpdate() const
{
    if (!m_dataLink->Active())
        return false;
    TDataSet *ds = m_dataLink->DataSet();
    // Without the update right, editing is still allowed in a record that is being inserted.
    if (!(m_allowedOperations & TInspectorEnumsEh::alopUpdateEh) && (!ds || ds->State() != dsInsert))
        return false;
    // Editing in an empty data set would create a record, so it needs the insert or append right.
    if (ds && ds->IsEmpty() && !(m_allowedOperations & (TInspectorEnumsEh::alopInsertEh | TInspectorEnumsEh::alopAppendEh)))
        return false;
    return true;
}


// ---- hooks, size and scroll bar ------------------------------------------------------------------

void TDBDataInspectorEh::DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush)
{
    if (OnCalcCellColors && field)
        OnCalcCellColors(this, field, focused, highlight, font, brush);
}

void TDBDataInspectorEh::DoUpdateItem(TInspectorItemEh *item)
{
    if (OnUpdateItem)
        OnUpdateItem(this, item);
}

void TDBDataInspectorEh::DoDestroyItem(TInspectorItemEh *item)
{
    if (OnDestroyItem)
        OnDestroyItem(this, item);
}

void TDBDataInspectorEh::DoItemChanged(TInspectorItemEh *item, const QString &newValue)
{
    if (OnItemChanged)
        OnItemChanged(this, item, newValue);
}

void TDBDataInspectorEh::DoFieldChanged(TField *field)
{
    if (OnFieldChanged)
        OnFieldChanged(this, field);
}

bool TDBDataInspectorEh::DoDrawDataCell(TInspectorItemEh *item, bool selected, const QRect &r)
{
    // The handler sets this to false when it has drawn the cell itself; without a handler the
    // default drawing goes ahead.
    bool def = true;
    if (OnDrawDataCell)
        OnDrawDataCell(this, item, selected, r, def);
    return def;
}

bool TDBDataInspectorEh::DoDrawCaptionCell(TInspectorItemEh *item, bool selected, const QRect &r, QRect &captionRect)
{
    bool def = true;
    // The handler may also change captionRect, which goes back to the caller by reference.
    if (OnDrawCaptionCell)
        OnDrawCaptionCell(this, item, selected, r, captionRect, def);
    return def;
}

void TDBDataInspectorEh::DoCalcDataPaintText(TInspectorItemEh *item, QString &text)
{
    if (OnCalcDataPaintText)
        OnCalcDataPaintText(this, item, text);
}

void TDBDataInspectorEh::DoExpand(TInspectorItemEh *item)
{
    bool allow = true;
    // The handler can veto the change before it happens; OnExpanded follows only after the item
    // has really been expanded. DoCollapse works the same way.
    if (OnCanExpand)
        OnCanExpand(this, item, allow);
    if (!allow)
        return;
    item->SetExpanded(true);
    if (OnExpanded)
        OnExpanded(this, item);
}

void TDBDataInspectorEh::DoCollapse(TInspectorItemEh *item)
{
    bool allow = true;
    if (OnCanCollapse)
        OnCanCollapse(this, item, allow);
    if (!allow)
        return;
    item->SetExpanded(false);
    if (OnCollapsed)
        OnCollapsed(this, item);
}

void TDBDataInspectorEh::resizeEvent(QResizeEvent *e)
{
    TControlT<QFrame>::resizeEvent(e);
    // The bars come first, because the column widths and the number of visible rows are measured
    // from the area they leave free.
    LayoutScrollBars();
    UpdateDataColumnWidth();
    SyncRowScrollBar();
}

void TDBDataInspectorEh::UpdateScrollBar()
{
    TDataSet *ds = m_dataLink->DataSet();
    if (!(m_scrollBars == ui::ssHorizontal || m_scrollBars == ui::ssBoth) || !m_dataLink->Active() || !ds)
        return;
    int min, max, page, pos;
    if (ds->IsSequenced()) {
        min = 1;
        page = std::max(1, VisibleRowCount());
        // The page is added here and taken off again in setRange, so positions match record
        // numbers: 50 records with a page of 10 give max 59 and a range of 1 to 50.
        max = ds->RecordCount() + page - 1;
        // A record being inserted has no settled number yet, so the bar keeps its position.
        pos = ds->State() == dsInsert ? m_hBar->value() : ds->RecNo();
    } else {
        min = 0;
        page = 0;
        max = 4;
        // Without record numbers the bar shows just three places: 0 at the start, 4 at the end and
        // 2 anywhere between.
        pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    // A span this small would leave almost nothing to scroll. One record with a page of 1 gives a
    // span of 0, and the values set here turn it into a range of 1 to 2.
    if (max - min <= 1) {
        min = 1;
        max = 1001;
        page = 1000;
    }
    QSignalBlocker block(m_hBar);
    m_hBar->setRange(min, std::max(min, max - page + 1));
    m_hBar->setPageStep(page);
    m_hBar->setValue(pos);
}

void TDBDataInspectorEh::InvalidateRowCol(int row, int col)
{
    // A negative column means the row across the full width of the control.
    QRect r = col < 0 ? QRect(0, CellRect(0, row).top(), width(), RowHeights(row)) : CellRect(col, row);
    if (r.isNull())
        return;
    update(r.adjusted(-1, -2, 1, 1));
}

} // namespace kv
