/*
 * Shows records of a data set as a vertical grid: a tree of captions in column 0 and one record in
 * each further column. The data link reports changes to the grid, which refreshes its rows,
 * current cell and editor; edited text goes back through m_editText and UpdateData. ApplySettings
 * is the central relayout and turns the visible, expanded items into rows, a mapping that
 * GetRowByItem and GetItemByRow repeat. Moves of the current cell go through SetFocusCell, which
 * saves pending input before it leaves the old cell. Painting and mouse handling share the
 * geometry given by CellRect.
 */
#include "components/DataInspector.h"

#include "components/DataInspectorEdit.h"
#include "components/Gradient.h"
#include "platform/core/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ShortCuts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <QUrl>

namespace kv {

namespace {

QColor Q(TColor c) { return ColorToQColor(c); }

// The end x2 is exclusive, as in DrawVLine for y2: x1 = 10 and x2 = 20 colour pixels 10 to 19, so
// neighbouring segments can share a boundary without overlapping.
void DrawHLine(QPainter &p, TColor c, int x1, int x2, int y)
{
    p.setPen(Q(c));
    p.drawLine(x1, y, x2 - 1, y);
}

void DrawVLine(QPainter &p, TColor c, int x, int y1, int y2)
{
    p.setPen(Q(c));
    p.drawLine(x, y1, x, y2 - 1);
}

// Sets every second pixel starting with x1, so the pattern depends on where the segment begins. It
// does not need a dotted pen, whose dash lengths would follow the pen's own pattern.
void DottedHLine(QPainter &p, TColor c, int x1, int x2, int y)
{
    p.setPen(Q(c));
    for (int x = x1; x < x2; x += 2)
        p.drawPoint(x, y);
}


// Upper case by Russian rules, whatever locale the program runs under. The GetItemBy... searches
// compare two texts converted this way and thus ignore case.
QString UpperRu(const QString &s) { return QLocale(QLocale::Russian).toUpper(s); }

} // namespace

// ---- sub-objects ---------------------------------------------------------------------------------

TMInspectorIndicatorRow::TMInspectorIndicatorRow(TDBDataInspectorEh *inspector) : TPersistent(inspector), Inspector(inspector) {}

// Like the colour and caption setters below, stores the value in any case but repaints only while
// the indicator row is shown.
void TMInspectorIndicatorRow::SetTextAlignment(ui::TAlignment v)
{
    if (m_alignment == v)
        return;
    m_alignment = v;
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

// Switching the row on or off shifts the row number of all items by one, so a repaint is not
// enough and the whole layout is rebuilt.
void TMInspectorIndicatorRow::SetEnabled(bool v)
{
    if (m_enabled == v)
        return;
    m_enabled = v;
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
    // The indicator is row 0, and a height of 0 stands for the grid's default height. While the
    // row is disabled row 0 belongs to an item, so the height is just stored; ApplySettings uses
    // it once the row is enabled.
    if (Inspector->RowCount() > 0 && m_enabled)
        Inspector->SetRowHeights(0, v ? v : Inspector->GridDefaultRowHeight());
}

TMInspectorButtonOptions::TMInspectorButtonOptions(TDBDataInspectorEh *control) : TPersistent(control), m_control(control) {}

void TMInspectorButtonOptions::SetExpandGlyph(const QPixmap &p)
{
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

// The grid reloads from the data set here, so edits that were pending in the link no longer count
// as modified.
void TMDBDataInspectorDataLink::DataSetChanged()
{
    m_grid->DataChanged();
    m_modified = false;
}

void TMDBDataInspectorDataLink::DataSetScrolled(int distance) { m_grid->Scroll(distance); }

void TMDBDataInspectorDataLink::RecordChanged(TField *field)
{
    // While UpdateData writes the edited text, the change of a particular field comes from the
    // grid itself, and refreshing the editor then would disturb it. A null field means the whole
    // record and is passed on even then.
    if (!field || !m_inUpdateData) {
        m_grid->RecordChanged(field);
        m_modified = false;
    }
    // The field-changed event is meant for edits, so it is raised in the edit and insert states
    // and not while records are merely being browsed.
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

// Moves the current row to the item showing the field. Setting *field to null tells the caller
// that the request has been taken; it stays set when no item shows the field or the move did not
// reach it.
void TMDBDataInspectorDataLink::FocusControl(TField **field)
{
    if (!field || !*field)
        return;
    TInspectorItemEh *item = m_grid->GetItemByFieldName((*field)->FieldName());
    if (item)
        m_grid->SetActiveItem(item);
    TInspectorItemEh *active = m_grid->GetActiveItem();
    if (active && active->Field() == *field && m_grid->AcquireFocus())
        *field = nullptr;
}

// Drops input that has not been written yet by loading the editor from the record again. The
// Escape key comes here.
void TMDBDataInspectorDataLink::ResetLink()
{
    if (m_modified) {
        m_grid->RecordChanged(nullptr);
        m_grid->InvalidateEditor();
    }
    m_modified = false;
}

// Writes the edited text to the record if the link is marked as modified. When the write throws,
// m_modified stays set so that the input still counts as pending, but m_inUpdateData must be
// lowered, or RecordChanged would go on ignoring changes of single fields.
void TMDBDataInspectorDataLink::UpdateData()
{
    m_inUpdateData = true;
    try {
        if (m_modified)
            m_grid->UpdateData();
        m_modified = false;
    } catch (...) {
        m_inUpdateData = false;
        throw;
    }
    m_inUpdateData = false;
}

// ---- construction --------------------------------------------------------------------------------

TDBDataInspectorEh::TDBDataInspectorEh(TComponent *owner)
    : TControlT<QFrame>(owner), m_dataLink(std::make_unique<TMDBDataInspectorDataLink>(this)),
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
    // The bar counts from the first scrollable row: with 2 fixed rows, value 3 means top row 5.
    // The comparison ends the round trip when the bar is merely following m_topRow.
    connect(m_vBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (v + m_fixedRows != m_topRow)
            SetTopRow(v + m_fixedRows);
    });
    // The horizontal bar walks through records, not pixels. It listens to actionTriggered, which
    // user actions raise and setValue does not, so UpdateScrollBar can set the position without
    // moving the data set.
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
            ds->MoveBy(-std::max(1, m_dataColumns));
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ds->MoveBy(std::max(1, m_dataColumns));
            break;
        case QAbstractSlider::SliderMove:
            if (ds->IsSequenced()) {
                // Positions are record numbers starting at 1. With 10 records, position 1 goes to
                // the first, 5 to record number 5 and 10 to the last one. A record in the edit
                // state is posted before the jump.
                const int t = m_hBar->sliderPosition();
                if (ds->State() == dsEdit)
                    ds->Post();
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
    // Index 0 is the caption column, the data columns follow from 1. The data width stays 0 until
    // UpdateDataColumnWidth knows the client width.
    m_colWidths = {m_captionWidth, 0};
    m_col = 1;
    m_rowHeights.assign(1, m_gridDefaultRowHeight);
    m_options = TMDBDataInspectorOptions(TInspectorOptionsEh::ovColumnResize | TInspectorOptionsEh::ovRowResize |
                                         TInspectorOptionsEh::ovEnterToTab | TInspectorOptionsEh::ovHighlightActiveRow |
                                         TInspectorOptionsEh::ovCenterCaptionVert);
    m_editor = new TDBDataInspectorEditEh(this);
    // Needs the scroll bars and the font in place; the bars are laid out last because their
    // visibility depends on the row heights.
    ComputeMinRowHeight();
    LayoutScrollBars();
}

TDBDataInspectorEh::~TDBDataInspectorEh()
{
    // The flag goes up before the source is detached, so that a deactivation reported by the link
    // ends early in LinkActive and does not clear items or lay out rows of a grid that is going
    // away.
    m_destroying = true;
    m_dataLink->SetDataSource(nullptr);
}

void TDBDataInspectorEh::BeforeDestruction()
{
    // Handlers of OnDestroyItem run here, while the grid and its items are still whole. Only items
    // of the top level are announced, not their children.
    m_destroying = true;
    for (TCollectionItem *c : m_items->ItemList())
        DoDestroyItem(static_cast<TInspectorItemEh *>(c));
    TControlT<QFrame>::BeforeDestruction();
}

// Returns a reference to one function object for the whole process, so assigning to it changes how
// links open in all inspectors. The default completes text typed without a scheme before it is
// opened.
std::function<void(const QString &)> &TDBDataInspectorEh::OpenUrlHook()
{
    static std::function<void(const QString &)> hook = [](const QString &url) {
        QDesktopServices::openUrl(QUrl::fromUserInput(url));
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
    // The grid keeps at least one data column, so smaller values are ignored.
    if (v < 1 || v == m_dataColumns)
        return;
    m_dataColumns = v;
    // One entry more than there are data columns, for the captions. This has to come before
    // UpdateDataColumnWidth, which writes up to index v.
    m_colWidths.resize(size_t(v) + 1, 0);
    if (m_col == 0)
        m_col = 1;
    if (m_col > v)
        m_col = v;
    // The link buffers as many records as there are columns, as column c shows the buffered record
    // c - 1.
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
    // With the source gone the items and rows are cleared here explicitly, without relying on the
    // link to report it.
    if (!ds)
        LinkActive(false);
}

void TDBDataInspectorEh::SetItems(TInspectorCollectionEh *v)
{
    if (v)
        m_items->Assign(v);
}

// A height of 0 means "derive it from the font": ComputeMinRowHeight then fills the grid default,
// and FontChanged does so again after a change of font. Any other value is used as given.
void TDBDataInspectorEh::SetDefaultRowHeight(int v)
{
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
    // An equal property value is not enough to skip the work: with several data columns
    // UpdateDataColumnWidth gives column 0 the rounding remainder, so its real width can differ
    // from the property.
    if (v == m_captionWidth && ColWidths(0) == CaptionColumnWidth())
        return;
    m_captionWidth = v;
    if (!m_colWidths.empty())
        m_colWidths[0] = CaptionColumnWidth();
    UpdateDataColumnWidth();
    Invalidate();
}

// Gives 0 when captions are hidden and there is a single data column. With several columns this
// value is provisional, as UpdateDataColumnWidth replaces it with what the data columns leave
// over.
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
    const int needed = v + (m_indicatorRow->Enabled() ? 1 : 0);
    if (RowCount() < needed)
        SetRowCount(needed);
    m_fixedRows = v;
}

void TDBDataInspectorEh::FontChanged()
{
    TControlT<QFrame>::FontChanged();
    // A row height set by the user does not depend on the font, so the relayout is needed just for
    // the derived one.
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
    // Two pixels go to the row lines and two more to the sunken look when the grid is not flat. A
    // font 16 pixels high gives 20, or 18 when flat. The result is also the least height a row can
    // be dragged to.
    m_minRowHeight = fm.height() + 2 + (m_flat ? 0 : 2);
    if (m_defaultRowHeightProp == 0)
        m_gridDefaultRowHeight = m_minRowHeight;
}

// ---- grid base -----------------------------------------------------------------------------------

void TDBDataInspectorEh::SetRowCount(int n)
{
    n = std::max(n, 0);
    // Rows that remain keep their heights, and new ones get the default. The current row and the
    // top row are then pulled back inside the new count, since both index m_rowHeights elsewhere.
    m_rowHeights.resize(size_t(n), m_gridDefaultRowHeight);
    if (m_row >= n)
        m_row = std::max(0, n - 1);
    if (m_topRow >= n)
        m_topRow = std::max(m_fixedRows, n - 1);
    SyncRowScrollBar();
    update();
}

void TDBDataInspectorEh::SetRowHeights(int r, int h)
{
    if (r < 0 || r >= RowCount())
        return;
    m_rowHeights[size_t(r)] = h;
    SyncRowScrollBar();
    update();
}

void TDBDataInspectorEh::SetTopRow(int r)
{
    // The top row stays between the first scrollable row and the last row, so scrolling past
    // either end is harmless. An unchanged result returns early, which also keeps the scroll bar
    // and this method from calling each other in circles.
    r = std::clamp(r, m_fixedRows, std::max(m_fixedRows, RowCount() - 1));
    if (r == m_topRow)
        return;
    m_topRow = r;
    SyncRowScrollBar();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
    // The editor is a child widget and does not scroll with the painted cells. ShowEditor puts it
    // over the new place of the current cell, or hides it when that cell has scrolled away.
    if (m_editor && UseDefaultEditor() && m_focused)
        ShowEditor();
    else
        HideEditor();
    update();
}

// The area left for cells once the visible scroll bars are taken off. All cell geometry starts
// from it, so column widths have to be updated after a bar appears or disappears.
QRect TDBDataInspectorEh::GridClientRect() const
{
    QRect r = contentsRect();
    if (m_vBar->isVisible())
        r.setRight(r.right() - m_vBar->width());
    if (m_hBar->isVisible())
        r.setBottom(r.bottom() - m_hBar->height());
    return r;
}

// A null rectangle means the cell is not on screen: out of range, scrolled above the top row or
// below the client area. Fixed rows stand at the top and the scrolled ones follow from m_topRow:
// with 1 fixed row, top row 4 and heights of 20, row 5 starts 40 pixels down. A cell cut off at
// the bottom still gets its full height.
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
        for (int r = m_topRow; r < row; ++r)
            y += m_rowHeights[size_t(r)];
    }
    if (y > client.bottom())
        return {};
    return QRect(x, y, m_colWidths[size_t(col)], m_rowHeights[size_t(row)]);
}

// The reverse of CellRect, walking fixed rows first and then those from the top row on. Column and
// row are found independently, and either is -1 when the point lies beyond the cells in that
// direction.
void TDBDataInspectorEh::MouseToCell(int x, int y, int &col, int &row) const
{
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
    return GetItemByRow(r);
}

// Counts the scrollable rows that fit completely, starting from the top row. Fixed rows use up
// height but are not counted: a height of 100 with one fixed row and rows of 20 gives 4. Near the
// end of the list the result shrinks because no further rows follow.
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

// When not even the top row fits, the count is 0 and this gives the row before the top one;
// MoveColRow has its own stop for that case.
int TDBDataInspectorEh::LastFullVisibleRow() const { return m_topRow + VisibleRowCount() - 1; }

// The place for an editor inside a cell, leaving a pixel free at the left and right and one at the
// bottom for the row line. A cell of 100 × 20 at (50, 40) gives 98 × 19 at (51, 40).
QRect TDBDataInspectorEh::ControlRect(int col, int row) const
{
    QRect r = CellRect(col, row);
    if (r.isNull())
        return r;
    return QRect(r.left() + 1, r.top(), r.width() - 2, m_rowHeights[size_t(row)] - 1);
}

void TDBDataInspectorEh::LayoutScrollBars()
{
    const QRect c = contentsRect();
    const bool v = m_scrollBars == ui::ssVertical || m_scrollBars == ui::ssBoth;
    // Scrolling sideways means moving through records side by side, so a single data column gets
    // no horizontal bar.
    const bool h = (m_scrollBars == ui::ssHorizontal || m_scrollBars == ui::ssBoth) && m_dataColumns > 1;
    const int vw = m_vBar->sizeHint().width();
    const int hh = m_hBar->sizeHint().height();
    m_vBar->setVisible(v && RowCount() > m_fixedRows + VisibleRowCount());
    m_hBar->setVisible(h && m_dataLink->Active());
    // Both visibilities are decided before the positions, as each bar is shortened to leave the
    // corner to the other. The + 1 is needed because QRect::right() and bottom() name the last
    // pixel inside.
    m_vBar->setGeometry(c.right() - vw + 1, c.top(), vw, c.height() - (m_hBar->isVisible() ? hh : 0));
    m_hBar->setGeometry(c.left(), c.bottom() - hh + 1, c.width() - (m_vBar->isVisible() ? vw : 0), hh);
}

void TDBDataInspectorEh::SyncRowScrollBar()
{
    const int scrollable = std::max(0, RowCount() - m_fixedRows);
    const int page = std::max(1, VisibleRowCount());
    // Setting range and value would otherwise emit valueChanged and call SetTopRow from within a
    // change of the top row.
    QSignalBlocker block(m_vBar);
    // With 12 rows, 2 of them fixed, and 5 fitting, the range is 0 to 5, so the largest value
    // still shows a full page.
    m_vBar->setRange(0, std::max(0, scrollable - page));
    m_vBar->setPageStep(page);
    m_vBar->setValue(m_topRow - m_fixedRows);
    const bool wanted = (m_scrollBars == ui::ssVertical || m_scrollBars == ui::ssBoth) && scrollable > page;
    // The bars are laid out again just when the need for the vertical one has changed, which
    // avoids repeated work while scrolling.
    if (wanted != m_vBar->isVisible())
        LayoutScrollBars();
}

void TDBDataInspectorEh::MoveColRow(int col, int row)
{
    // SelectCell asks the handler and refuses the caption column; after a refusal the current cell
    // is unchanged.
    if (!SelectCell(col, row))
        return;
    const int oldRow = m_row;
    // The new cell is stored before any scrolling, because SetTopRow shows the editor over the
    // cell that is current at that moment.
    m_col = col;
    m_row = row;
    // Show the cell.
    if (row >= m_fixedRows) {
        // Rows differ in height, so downward scrolling goes one row at a time until the target
        // fits. The second condition ends the loop when the target has become the top row, even if
        // it is taller than the client area.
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
    // Walks the tree parent first and lets the callback end the whole walk by clearing its last
    // argument. With expandedOnly the children of collapsed or hidden items are left out, but a
    // hidden item itself is still reported, so callbacks must test Visible when they need it.
    bool go = true;
    std::function<void(TInspectorCollectionEh *)> walk = [&](TInspectorCollectionEh *c) {
        for (int i = 0; i < c->Count() && go; ++i) {
            TInspectorItemEh *it = c->Items(i);
            cb(this, it, userData, go);
            if (!go)
                return;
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

// Counts in layout order until the item is met; -1 when it is hidden or stands below a hidden or
// collapsed parent. With the indicator row on, an expanded A with children A1 and A2 followed by B
// gives rows 1, 2, 3 and 4.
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

// The reverse of GetRowByItem and bound to the same counting rules. Null for the indicator row,
// for negative rows and for rows past the last item, so callers can pass what MouseToCell returned
// without checking it. The second argument has no effect.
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

// Number of rows the layout needs, counting the indicator row; ApplySettings and UpdateRowCount
// size the grid by it.
int TDBDataInspectorEh::GetActiveRows() const
{
    int n = m_indicatorRow->Enabled() ? 1 : 0;
    LayoutWalk(m_items, [&](TInspectorItemEh *) {
        ++n;
        return true;
    });
    return n;
}

// Looks at the top level alone: children are reachable only through their parents, so no visible
// item there means no item rows at all.
bool TDBDataInspectorEh::HaveVisibleItem() const
{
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
// Depth-first search that returns the first match, a parent before its children. Hidden items and
// collapsed branches are searched too, unlike in the row walks, so a found item need not have a
// row.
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

// Captions need not be unique; the first item in tree order wins. The same holds for the searches
// by tag and by field name below.
TInspectorItemEh *TDBDataInspectorEh::GetItemByCaption(const QString &text) const
{
    const QString t = UpperRu(text);
    return FindInTree(m_items, [&](TInspectorItemEh *it) { return UpperRu(it->Caption()) == t; });
}

TInspectorItemEh *TDBDataInspectorEh::GetItemByTagString(const QString &text) const
{
    const QString t = UpperRu(text);
    return FindInTree(m_items, [&](TInspectorItemEh *it) { return UpperRu(it->TagString()) == t; });
}

// FocusControl of the data link uses this to turn a field into a row. The search ignores case, and
// an empty text matches the first item that has no field name.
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
    // An item below a collapsed parent has no row, so GetRowByItem would answer -1. All collapsed
    // ancestors are opened first, inside one update so that the screen is not redrawn for each
    // level.
    bool collapsed = false;
    for (TInspectorItemEh *p = item->ParentItem(); p; p = p->ParentItem())
        if (!p->Expanded())
            collapsed = true;
    if (collapsed) {
        BeginUpdate();
        for (TInspectorItemEh *p = item->ParentItem(); p; p = p->ParentItem())
            if (!p->Expanded())
                p->SetExpanded(true);
        EndUpdate(false);
    }
    const int row = GetRowByItem(item);
    // The column stays as it is, since making another item current does not change the record. An
    // item without a row, for example a hidden one, leaves the current cell alone.
    if (row >= 0)
        SetFocusCell(m_col, row);
}

void TDBDataInspectorEh::RefreshItem(TInspectorItemEh *item)
{
    // During a batch change of the collection the row numbers are not settled, so a single height
    // is not applied.
    if (m_items->UpdateCount() > 0)
        return;
    const int row = GetRowByItem(item);
    if (row >= 0)
        SetRowHeights(row, item->CellHeight() ? item->CellHeight() : m_gridDefaultRowHeight);
}

// Pushes the label and visibility of the bound fields into the items, through all levels. As
// ApplySettings calls it while the link is active, a caption or visibility set on a bound item by
// hand gives way to the field's at the next relayout.
void TDBDataInspectorEh::UpdateFieldsItem(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i) {
        TInspectorItemEh *it = collection->Items(i);
        if (TField *f = it->Field()) {
            it->SetCaption(f->DisplayLabel());
            if (!(it->AssignedValues() & TInspectorEnumsEh::cvReadOnly) && f->ReadOnly() != it->ReadOnly())
                ; // the item reads the field's flag while it has none of its own
            it->SetVisible(f->Visible());
        }
        UpdateFieldsItem(it->Items());
    }
}

// Resets each item to its configured Expand state, children before the parent's OnUpdateItem. A
// handler therefore finds the whole branch below the item already set.
void TDBDataInspectorEh::UpdateItemExpanded(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i) {
        TInspectorItemEh *it = collection->Items(i);
        it->SetExpanded(it->Expand());
        UpdateItemExpanded(it->Items());
        DoUpdateItem(it);
    }
}

// Empties the collections from the leaves upward, so that no parent is removed while it still has
// children.
void TDBDataInspectorEh::ClearItem(TInspectorCollectionEh *collection)
{
    for (int i = 0; i < collection->Count(); ++i)
        ClearItem(collection->Items(i)->Items());
    collection->Clear();
}

// Brings the row count up to date if m_checkRowCount asks for it. paintEvent calls this before
// measuring any row. A result of 0 rows is not applied; LinkActive sets the empty grid itself.
void TDBDataInspectorEh::UpdateRowCount()
{
    if (!m_checkRowCount)
        return;
    const int n = GetActiveRows();
    if (n != RowCount() && n > 0)
        SetRowCount(n);
    m_checkRowCount = false;
}

// Rebuilds the layout from items, fields and options. The order matters: default height, items and
// field captions, row count, row heights, fixed rows, current row, column widths and finally the
// scroll bars, as each step reads what the earlier ones set.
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
        // A grid without configured items gets one for each field of the data set. Items that
        // exist are kept, so this happens on the first activation or after the collection was
        // cleared.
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
    // The counter has to number rows exactly as GetRowByItem does, otherwise heights land on the
    // wrong rows. It starts after the indicator row and advances for visible items whose parents
    // are all visible and expanded.
    int counter = m_indicatorRow->Enabled() ? 1 : 0;
    IterateItems(true, nullptr, [&](TDBDataInspectorEh *, TInspectorItemEh *it, void *, bool &) {
        if (QWidget *cc = it->CustomControl())
            cc->setEnabled(it->Enabled());
        if (it->Visible() && counter < RowCount()) {
            bool reachable = true;
            for (TInspectorItemEh *p = it->ParentItem(); p; p = p->ParentItem())
                if (!p->Visible() || !p->Expanded())
                    reachable = false;
            // An item height of 0 stands for the grid default, so such rows follow a later change
            // of font or default height.
            if (reachable)
                m_rowHeights[size_t(counter++)] = it->CellHeight() >= 1 ? it->CellHeight() : m_gridDefaultRowHeight;
        }
    });
    if (m_indicatorRow->Enabled() && RowCount() > 1) {
        // The indicator row counts as fixed in addition to the fixed data rows: with 2 data rows
        // fixed, rows 0 to 2 do not scroll.
        m_fixedRows = m_fixedDataRows + 1;
        m_rowHeights[0] = m_indicatorRow->Height() ? m_indicatorRow->Height() : m_gridDefaultRowHeight;
    } else {
        m_fixedRows = m_fixedDataRows;
    }
    // The top row may not lie among the fixed ones, or a fixed row would be drawn a second time in
    // the scrolling part.
    if (m_topRow < m_fixedRows)
        m_topRow = m_fixedRows;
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
    // Comes after the update has ended, when heights and widths are final, since the editor takes
    // its rectangle from them.
    if (UseDefaultEditor() && m_focused)
        ShowEditor();
}

// Shares the width beside the captions equally and gives the rounding remainder to column 0. With
// a client width of 400, captions of 99 and 3 data columns, 301 pixels remain, each column gets
// 100 and the captions end up with 100.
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
        const int each = dataW / m_dataColumns;
        for (int c = 1; c <= m_dataColumns; ++c)
            m_colWidths[size_t(c)] = each;
        m_colWidths[0] = clientW - each * m_dataColumns;
    }
    // A custom control or the editor standing over the current cell is a widget of its own and has
    // to be moved along with the new widths.
    if (m_currentCustomEdit)
        m_currentCustomEdit->setGeometry(ControlRect(m_col, m_row));
    if (m_editor && m_editor->isVisible())
        m_editor->setGeometry(ControlRect(m_col, m_row).adjusted(0, 0, 0, 0));
}

// Pairs with EndUpdate and may be nested; repainting is switched off by the outermost call. An
// invisible grid is not counted, because there is no repainting to hold back.
void TDBDataInspectorEh::BeginUpdate()
{
    if (!isVisible())
        return;
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TDBDataInspectorEh::EndUpdate(bool repaint)
{
    // The count is tested as well as the visibility: a grid hidden between the two calls still has
    // to lower its count and get its updates back.
    if (!isVisible() && m_updateCount == 0)
        return;
    // Remembered until the outermost call ends, so one nested request to repaint is enough even if
    // the last caller passes false.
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
    // The open editor shows text of a record that is about to be unavailable, so it is closed
    // before anything else.
    if (!active)
        HideEditor();
    DoLinkActive(active);
    if (m_destroying)
        return;
    // Drops the pointer before the items are rebuilt or cleared, because the control belongs to an
    // item that may go away.
    m_currentCustomEdit = nullptr;
    if (DataSource() && DataSource()->DataSet() && active) {
        // Items are created first, then their expanded states are set, and the layout comes last
        // because rows depend on both.
        DoCreateItem(m_items);
        UpdateItemExpanded(m_items);
        ApplySettings();
    } else {
        // Without active data the items are removed altogether; the next activation rebuilds them
        // through DoCreateItem or, for an empty collection, from the fields in ApplySettings.
        ClearItem(m_items);
        SetRowCount(0);
    }
    UpdateActive();
    UpdateScrollBar();
    LayoutScrollBars();
}

// The link counts buffered records from 0 and column 0 holds the captions, hence + 1: active
// record 2 stands in column 3. Without data the first data column is used.
int TDBDataInspectorEh::ActiveRecordColumn() const { return m_dataLink->Active() ? m_dataLink->ActiveRecord() + 1 : 1; }

// Turns a column into a row of the data set's buffer. If the link's window starts at record 20,
// column 3 gives 22. The result is -1 for the caption column, for inactive data and for columns
// beyond the last buffered record.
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
    // Follows the active record with the current column. When a mouse click caused the move,
    // m_newMouseRow holds the clicked row and replaces the current one, so that the record and the
    // row change in one step.
    if (m_dataLink->Active() && m_focused)
        SetFocusCell(ActiveRecordColumn(), m_newMouseRow >= 0 ? m_newMouseRow : m_row);
    UpdateScrollBar();
    UpdateActive();
    TInspectorItemEh *item = GetActiveItem();
    // An item may read from another source. Its editor has nothing to reload after a change in
    // this one unless ChildDataChanged asks for it.
    if ((item && item->DataSource() == DataSource()) || ChildDataChanged)
        InvalidateEditor();
    update();
}

// Aligns the current column with the active record without the saving and editor work of
// SetFocusCell. A record outside the shown columns leaves the column unchanged.
void TDBDataInspectorEh::UpdateActive()
{
    TDataSet *ds = m_dataLink->DataSet();
    if (!ds || !ds->Active())
        return;
    const int c = ActiveRecordColumn();
    if (c >= 1 && c < ColCount())
        m_col = c;
}

void TDBDataInspectorEh::Scroll(int distance)
{
    if (m_dataLink->Active())
        SetFocusCell(ActiveRecordColumn(), m_newMouseRow >= 0 ? m_newMouseRow : m_row);
    UpdateScrollBar();
    UpdateActive();
    update();
    TInspectorItemEh *item = GetActiveItem();
    if ((item && item->DataSource() == DataSource()) || ChildDataChanged) {
        // The editor is refreshed with m_skipSetFocus set, so scrolling through records does not
        // pull the input focus into it.
        m_skipSetFocus = true;
        InvalidateEditor();
        m_skipSetFocus = false;
    }
}

void TDBDataInspectorEh::RecordChanged(TField *field)
{
    InvalidateRowCol(m_row, 1);
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    TField *f = item->Field();
    // A change of another field does not concern the editor of the current row; a null field
    // stands for the whole record and is let through.
    if (field && field != f)
        return;
    if (!f)
        return;
    QString text = item->FieldText();
    // A field shown as memo without being a blob is compared as empty text here.
    if (item->VisibleOptions()->VisibleType() == TVisibleEnums::vftMemo && !f->IsBlob())
        text.clear();
    // With a key list the editor shows the text for the stored key, so the comparison must use the
    // display text and not the key.
    const QString compare = item->GetBarType() == TInspectorEnumsEh::ctKeyPickList ? item->DisplayText() : text;
    // The editor is reloaded only when the text really differs from what it was given, so typing
    // is not interrupted by notifications about its own change. The selection is put back because
    // loading new contents can lose it; a start of -1 means nothing was selected.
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

// The edit state is visible only as the mark in the indicator row, so nothing needs repainting
// without that row.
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

// Without the update permission editing is possible only in a record that is being inserted. An
// empty data set additionally requires permission to insert or append, because editing there has
// to create a record.
bool TDBDataInspectorEh::AllowedOperationUpdate() const
{
    if (!m_dataLink->Active())
        return false;
    TDataSet *ds = m_dataLink->DataSet();
    if (!(m_allowedOperations & TInspectorEnumsEh::alopUpdateEh) && (!ds || ds->State() != dsInsert))
        return false;
    if (ds && ds->IsEmpty() && !(m_allowedOperations & (TInspectorEnumsEh::alopInsertEh | TInspectorEnumsEh::alopAppendEh)))
        return false;
    return true;
}

// ---- edit text -----------------------------------------------------------------------------------

QString TDBDataInspectorEh::GetEditText(int col, int row)
{
    // Returns the text to edit and as a side effect fills m_editText, and for a bound item
    // m_editKeyValue, which UpdateData and RecordChanged read later. The column is not used: the
    // value comes from the data set's current row.
    QString text;
    if (!m_dataLink->Active()) {
        m_editText.clear();
        return text;
    }
    TInspectorItemEh *item = GetItemByRow(row);
    if (!item) {
        m_editText.clear();
        return text;
    }
    TField *f = item->Field();
    if (f) {
        TDataSet *ds = f->DataSet();
        const int r = ds->CurrentRow();
        // Keys and list texts are paired by index: for keys A and B with texts Red and Blue, a
        // stored B gives Blue. A value missing from the keys, or a key without a text, gives an
        // empty text.
        if (item->KeyList()->Count() > 0) {
            const int i = item->KeyList()->IndexOf(ds->Text(r, f));
            text = i >= 0 && i < item->PickList()->Count() ? item->PickList()->Strings(i) : QString();
        } else if (item->VisibleOptions()->VisibleType() != TVisibleEnums::vftMemo) {
            text = ds->Text(r, f);
        } else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo) {
            text = ds->Text(r, f);
        } else if (f->IsBlob()) {
            text = QString::fromUtf8(TBlobField::BytesOf(ds->Cell(r, f)));
        } else {
            text = ds->Text(r, f);
        }
        // The key value matters for lookup fields, where the shown text and the stored keys
        // differ. For other fields it is reset to null so that a value from an earlier row is not
        // carried over.
        if (!f->Lookup() || f->KeyFields().isEmpty()) {
            m_editKeyValue = kv::Null();
        } else {
            QVariantList keys;
            for (TField *k : InspectorKeyFields(f))
                keys << ds->Cell(r, k);
            // A single key field gives its plain value, several give a list in the order of the
            // key fields. findKey in UpdateData builds its result the same way.
            const QVariant key = keys.size() == 1 ? keys[0] : QVariant(keys);
            TSpecRowEh *special = item->DropDownSpecRow();
            TDataSet *lookup = f->LookupDataSet();
            const bool notFound = lookup && VarIsMissing(lookup->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
            // The special row replaces text and key when the stored key equals its value, or, if
            // it is set to do so, when the lookup data set has no match for the key.
            if (special->Visible() && (VarSameValue(key, special->Value()) || (special->ShowIfNotInKeyList() && notFound))) {
                m_editKeyValue = special->Value();
                text = special->CellsText();
            } else {
                m_editKeyValue = key;
            }
        }
    } else {
        text = item->EditText();
    }
    m_editText = text;
    return text;
}

void TDBDataInspectorEh::SetEditText(int col, int row, const QString &text)
{
    if (m_skipUpdateEditText)
        return;
    // Keeps the item's own text and the grid's copy in step: the item serves rows without a field,
    // while m_editText is what UpdateData writes.
    if (TInspectorItemEh *item = GetItemByRow(row))
        item->SetEditText(text);
    m_editText = text;
}

int TDBDataInspectorEh::GetEditLimit() const
{
    TField *f = GetField();
    // A row that shows list texts or lookup names edits those texts, not the stored value: the
    // stored field's size does not limit them.
    TInspectorItemEh *item = GetActiveItem();
    if (item && (item->KeyList()->Count() > 0 || (f && f->Lookup())))
        return 0;
    // Only the three text types take a limit from the field's size; for the others the size does
    // not count typed characters, so the answer is 0.
    return f && (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftFixedChar) ? f->Size() : 0;
}

QString TDBDataInspectorEh::GetEditMask(int col, int row) const
{
    QString mask;
    TInspectorItemEh *item = GetItemByRow(row);
    if (m_dataLink->Active() && item && item->Field())
        mask = item->Field()->EditMask();
    // The handler runs last and may replace the field's mask, or supply one for a row without a
    // field.
    if (OnGetEditMask)
        OnGetEditMask(const_cast<TDBDataInspectorEh *>(this), col, row, mask);
    return mask;
}

bool TDBDataInspectorEh::CanEditAcceptKey(QChar key) const
{
    TField *f = GetField();
    if (!f)
        return !m_dataLink->Active() ? !m_editor->isReadOnly() : true;
    if (!m_dataLink->Active())
        return !m_editor->isReadOnly();
    TInspectorItemEh *item = GetActiveItem();
    const bool acceptable = !m_editor->isReadOnly();
    // Typed characters here belong to a list text, while the field holds the key, so the field's
    // own test for valid characters would reject good input. A numeric key shown as a name is such
    // a case.
    if (item && item->KeyList()->Count() > 0)
        return acceptable;
    return acceptable && f->IsValidChar(key);
}

// Answers whether the current item may be changed and, if so, puts its data set into the edit
// state. It is therefore more than a query and should be called when a modification is really
// about to start.
bool TDBDataInspectorEh::CanEditModify()
{
    TInspectorItemEh *item = GetActiveItem();
    TDataSet *ds = m_dataLink->DataSet();
    // Without a data set the text lives in the item alone, so just the read-only flags and the
    // presence of rows decide.
    if (!ds)
        return !m_readOnly && item && !item->ReadOnly() && RowCount() > 0;
    // Editing an empty data set would have to insert a record, which the options must allow.
    if (ds->IsEmpty() && ds->State() == dsBrowse && !(m_options & TInspectorOptionsEh::ovAllowInsert))
        return false;
    bool allowed = !m_readOnly && m_dataLink->Active() && !m_dataLink->ReadOnly() && RowCount() > 0 && item &&
                   !item->ReadOnly() && (m_allowedOperations & TInspectorEnumsEh::alopUpdateEh);
    if (allowed && item->Field())
        allowed = item->Field()->CanModify() || !item->Field()->ReadOnly();
    // a data set that cannot be changed answers no instead of raising from Edit
    if (allowed && item->DataLink() && item->DataLink()->DataSet() && !item->DataLink()->DataSet()->CanModify())
        allowed = false;
    if (!allowed)
        return false;
    TDataLink *link = item->DataLink();
    // An item on the inspector's own link needs one edit call. MarkModified is what makes the
    // link's UpdateData write the text later.
    if (link == m_dataLink.get()) {
        m_dataLink->Edit();
        const bool ok = m_dataLink->Editing();
        if (ok)
            m_dataLink->MarkModified();
        return ok;
    }
    link->Edit();
    const bool ok = link->Editing();
    if (ok) {
        link->Modified();
        // The item uses another source, yet its text is still written through the inspector's own
        // link, so that link has to be marked as modified too.
        m_dataLink->MarkModified();
    }
    return ok;
}

bool TDBDataInspectorEh::CanEditModifyText()
{
    TInspectorItemEh *item = GetActiveItem();
    bool result = false;
    TField *f = item ? item->Field() : nullptr;
    if (m_readOnly || !m_dataLink->Active() || m_dataLink->ReadOnly() || !item || item->ReadOnly() || !f)
        return result;
    // A lookup field stores nothing itself; what has to be changeable are the key fields behind
    // it.
    const bool canModify = f->Lookup() ? InspectorKeysCanModify(f) : f->CanModify();
    if (!canModify)
        return result;
    // A blob can be edited as text only when it is shown as a memo or a handler of the field
    // supplies its text; otherwise the editor does not hold the real contents.
    if (f->IsBlob() && !f->OnGetText && !item->IsMemoShown())
        return result;
    if (!item->CanModify(false))
        return result;
    m_dataLink->Edit();
    result = m_dataLink->Editing();
    if (result)
        m_dataLink->MarkModified();
    return result;
}

// Stores the text in m_editText in the current item's field. The link calls it when its record is
// updated, before the current cell changes, so the active item is still the one that was edited.
// The way of storing depends on the item: no field, pick list, key list, lookup, or plain text.
void TDBDataInspectorEh::UpdateData()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    TField *f = item->Field();
    // A copy, so that handlers called below can change m_editText without altering the value being
    // stored.
    const QString text = m_editText;
    if (!f) {
        item->SetEditText(text);
        item->UpdateDataValues(text, text, true);
        return;
    }
    const TColumnEhType bar = item->GetBarType();
    auto inPick = [&](const QString &t) {
        for (int i = 0; i < item->PickList()->Count(); ++i)
            if (item->PickList()->Strings(i).compare(t, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    if (bar == TInspectorEnumsEh::ctPickList) {
        bool recheck = false;
        // The item's own handler goes before the one of the grid, and one of the two is called at
        // most. A text that is not in the list is still stored afterwards, since the field holds
        // the text itself.
        if (item->OnNotInList && inPick(text) < 0)
            item->OnNotInList(item, text, recheck);
        else if (OnNotInList && inPick(text) < 0)
            OnNotInList(this, item, text, recheck);
        item->UpdateDataValues(text, text, true);
        return;
    }
    if (bar == TInspectorEnumsEh::ctKeyPickList) {
        auto keyOf = [&](const QString &t) -> QVariant {
            const int i = inPick(t);
            return i >= 0 && i < item->KeyList()->Count() ? QVariant(item->KeyList()->Strings(i)) : kv::Null();
        };
        int i = inPick(text);
        if (i >= 0 && i < item->KeyList()->Count()) {
            m_editKeyValue = item->KeyList()->Strings(i);
        } else if (i < 0) {
            // Text that matches no entry has no key, so the field would be set to null. A handler
            // can add the missing entry and set recheck, after which the key is looked up once
            // more.
            m_editKeyValue = kv::Null();
            bool recheck = false;
            if (item->OnNotInList && !text.isEmpty()) {
                item->OnNotInList(item, text, recheck);
                if (recheck)
                    m_editKeyValue = keyOf(text);
            } else if (OnNotInList && !text.isEmpty()) {
                OnNotInList(this, item, text, recheck);
                m_editKeyValue = recheck ? keyOf(text) : kv::Null();
            }
        }
        item->UpdateDataValues(text, m_editKeyValue, false);
        return;
    }
    if (f->Lookup() && !f->KeyFields().isEmpty()) {
        TDataSet *lookup = f->LookupDataSet();
        // Finds the first lookup row whose result text equals the typed one, ignoring case, and
        // returns its key values. Null when the lookup data set, its result field or a matching
        // row is missing.
        auto findKey = [&](const QString &t) -> QVariant {
            if (!lookup)
                return kv::Null();
            TField *res = lookup->FindField(f->LookupResultField());
            if (!res)
                return kv::Null();
            // The match may stand in a row that has not been loaded yet, so all rows are fetched
            // before the search.
            lookup->FetchAll();
            for (int r = 0; r < lookup->BufferedRows(); ++r)
                if (lookup->Text(r, res).compare(t, Qt::CaseInsensitive) == 0) {
                    QVariantList out;
                    for (const QString &n : f->LookupKeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts))
                        if (TField *k = lookup->FindField(n.trimmed()))
                            out << lookup->Cell(r, k);
                    return out.size() == 1 ? out[0] : QVariant(out);
                }
            return kv::Null();
        };
        // A key set earlier, for example by GetEditText, is kept. The text is resolved just when
        // there is no key and something was typed; an empty text leaves the key null and thereby
        // clears the field.
        if (VarIsMissing(m_editKeyValue) && !text.isEmpty()) {
            QVariant key = findKey(text);
            if (VarIsMissing(key)) {
                bool recheck = false;
                if (item->OnNotInList)
                    item->OnNotInList(item, text, recheck);
                else if (OnNotInList)
                    OnNotInList(this, item, text, recheck);
                if (recheck)
                    key = findKey(text);
            }
            m_editKeyValue = key;
        }
        // The value goes into the key fields, not into the lookup field itself, so those must
        // accept changes and their data set has to be in the edit state first.
        if (InspectorKeysCanModify(f)) {
            f->DataSet()->Edit();
            item->UpdateDataValues(text, m_editKeyValue, false);
        }
        return;
    }
    item->UpdateDataValues(text, text, true);
}

// Brings unsaved input from whichever editor is open into the record. DoExit calls it when the
// focus leaves; an exception from here keeps the focus in the grid.
void TDBDataInspectorEh::FlushContents()
{
    TInspectorItemEh *item = GetActiveItem();
    if (item) {
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
            if (auto *le = qobject_cast<QLineEdit *>(m_currentCustomEdit.data())) {
                item->SetEditText(le->text());
                if (le->isModified())
                    item->DoItemTextChanged();
            }
        } else if (m_editor && m_editor->isModified()) {
            // With ovCancelOnExit leaving the grid discards the record's pending changes instead
            // of keeping them.
            if (DataSource() && (m_options & TInspectorOptionsEh::ovCancelOnExit) && m_dataLink->IsModified()) {
                if (TDataSet *ds = m_dataLink->DataSet())
                    ds->Cancel();
            }
            item->DoItemTextChanged();
            // Cleared after the change is reported, so that a later SetFocusCell does not report
            // the same text again.
            m_editor->setModified(false);
        }
    }
    // Makes the link write what is still pending; it ends in UpdateData when the link is marked as
    // modified.
    m_dataLink->UpdateRecord();
}

// ---- current cell --------------------------------------------------------------------------------

bool TDBDataInspectorEh::SelectCell(int col, int row)
{
    // Decides whether the cell may become current. The handler can refuse, and column 0 is refused
    // in any case because captions are not edited.
    bool can = true;
    TInspectorItemEh *item = GetItemByRow(row);
    if (OnBeforeSelectCell)
        OnBeforeSelectCell(this, item, can);
    if (!can || col == 0)
        return false;
    // Loads the text of the new row into its item and into m_editText before the move, so that
    // RecordChanged has the right text to compare with.
    if (item && m_dataLink->Active())
        item->SetEditText(GetEditText(1, row));
    // The old and the new row both change their look, as the frame and the band of the current row
    // move.
    InvalidateRow(m_row);
    InvalidateRow(row);
    return true;
}

void TDBDataInspectorEh::SetFocusCell(int col, int row)
{
    // Choosing the current cell again moves nothing and saves nothing. It just brings the item's
    // own control back, for example after a click hid it.
    if (col == m_col && row == m_row) {
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
            m_currentCustomEdit->hide();
        UpdateCustomEdit();
        if (m_currentCustomEdit) {
            m_currentCustomEdit->show();
            if (m_focused)
                m_currentCustomEdit->setFocus();
        }
        return;
    }
    // The indicator row cannot become current; a request for it keeps the present row and changes
    // the column at most.
    if (m_indicatorRow->Enabled() && row <= 0)
        row = m_row;
    if (col != m_col || row != m_row) {
        m_customControlKeyMode = false;
        // Pending input is written while the old cell is still current, because UpdateData works
        // on the active item. Done after the move, the text would go into the wrong field.
        m_dataLink->UpdateRecord();
    }
    if (m_editor->isModified()) {
        TInspectorItemEh *old = GetItemByRow(m_row);
        if (old) {
            // An item may keep text without a field, so the editor's text is handed to the old
            // item as well before the change is reported.
            if (m_editor->text() != old->EditText())
                old->SetEditText(m_editor->text());
            old->DoItemTextChanged();
        }
        m_editor->setModified(false);
    }
    // Requests beyond the end stop at the last column or row. An empty grid yields row -1 and
    // returns without moving.
    if (col >= ColCount())
        col = ColCount() - 1;
    if (row >= RowCount())
        row = RowCount() - 1;
    if (col < 1 || row < 0)
        return;
    const int oldTop = m_topRow;
    MoveColRow(col, row);
    if (m_topRow != oldTop && m_fixedDataRows > 0 && m_topRow < m_fixedRows)
        SetTopRow(oldTop);
    // The custom control belongs to the cell it was set up for. After a move to another cell it is
    // hidden and forgotten before UpdateCustomEdit looks for the new item's control.
    if (m_currentCustomEdit && (m_currentCustomEditRow != m_row || m_currentCustomEditCol != m_col)) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
    if (UseDefaultEditor() && m_focused) {
        // The editor is put in place without taking the focus, because the item's own control may
        // claim it right after.
        m_skipSetFocus = true;
        ShowEditor();
        m_skipSetFocus = false;
    } else {
        HideEditor();
    }
    update();
    UpdateCustomEdit();
    if (m_currentCustomEdit) {
        m_currentCustomEdit->show();
        if (m_focused)
            m_currentCustomEdit->setFocus();
    }
}

// The built-in editor is left out for items with their own control, for check boxes, which are
// toggled directly, for read-only progress and chart views, and for blobs that are not shown as
// memo text.
bool TDBDataInspectorEh::UseDefaultEditor() const
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item || item->DisableDefaultEditor() || item->CustomControl())
        return false;
    const TColumnEhType bar = item->GetBarType();
    if (bar == TInspectorEnumsEh::ctCheckboxes)
        return false;
    if ((bar == TInspectorEnumsEh::ctProgressView || bar == TInspectorEnumsEh::ctGanttView) && item->Field() &&
        item->Field()->ReadOnly())
        return false;
    if (bar == TInspectorEnumsEh::ctBlobField && item->VisibleOptions()->VisibleType() != TVisibleEnums::vftMemo)
        return false;
    return true;
}

QWidget *TDBDataInspectorEh::GetActiveEdit() const
{
    if (m_currentCustomEdit)
        return m_currentCustomEdit;
    TInspectorItemEh *item = GetActiveItem();
    if (!item || item->DisableDefaultEditor() || !item->Enabled())
        return nullptr;
    return m_editor;
}

// Sets the focus unless the grid or its editor already has it, since taking it from the editor
// would interrupt typing. The answer is true in all cases, also for a disabled or hidden grid.
bool TDBDataInspectorEh::AcquireFocus()
{
    if (!isEnabled() || !isVisible())
        return true;
    if (!hasFocus() && !(m_editor && m_editor->hasFocus()))
        setFocus();
    return true;
}

void TDBDataInspectorEh::UpdateCustomEdit()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    // Controls are placed over the cell only while the focus is in the grid or in one of its
    // children; otherwise DrawDataCell paints a picture of them.
    if (m_focused || isAncestorOf(QApplication::focusWidget())) {
        QWidget *control = item->CustomControl();
        bool allow = control != nullptr;
        DoCalcCustomEdit(item, control, allow);
        if (allow && control) {
            control->setGeometry(ControlRect(m_col, m_row));
            InitCustomEdit(control, item);
            if (m_currentCustomEdit != control) {
                // The cell is remembered so that SetFocusCell can tell when the control no longer
                // belongs to the current one.
                m_currentCustomEditRow = m_row;
                m_currentCustomEditCol = m_col;
            }
            m_currentCustomEdit = control;
        }
    }
    if (m_currentCustomEdit)
        m_currentCustomEdit->setEnabled(item->Enabled());
}

void TDBDataInspectorEh::InitCustomEdit(QWidget *control, TInspectorItemEh *item)
{
    if (control->parentWidget() != this)
        control->setParent(this);
    // The filter watches the control and its inner widgets, because a composite control receives
    // keys in a child. Qt keeps one entry per filter object, so repeated calls do not deliver a
    // key twice.
    control->installEventFilter(this);
    for (QWidget *child : control->findChildren<QWidget *>())
        child->installEventFilter(this);
    const QMetaObject *mo = control->metaObject();
    const int dsIndex = mo->indexOfProperty("DataSource");
    const int dfIndex = mo->indexOfProperty("DataField");
    // Controls without both properties are not data-aware and are used as they are.
    if (dsIndex < 0 || dfIndex < 0)
        return;
    auto *currentDs = control->property("DataSource").value<TDataSource *>();
    if (control->property("DataField").toString() == item->DataField() && currentDs == item->DataSource())
        return;
    // The field name is cleared before the source changes, so the control does not look for the
    // old field in the new data set in between. For an item without source or field it stays
    // empty.
    control->setProperty("DataField", QString());
    if (item->DataSource() && !item->DataField().isEmpty()) {
        if (currentDs != item->DataSource())
            control->setProperty("DataSource", QVariant::fromValue(item->DataSource()));
        control->setProperty("DataField", item->DataField());
    }
}

bool TDBDataInspectorEh::EditorShowing() const { return m_editor && m_editor->isVisible(); }

void TDBDataInspectorEh::ShowEditor()
{
    if (!m_editor || !GetActiveItem() || m_col < 1)
        return;
    const QRect r = ControlRect(m_col, m_row);
    // The cell is scrolled out of view; an editor left visible would cover some other row.
    if (r.isNull()) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(r);
    // Contents are loaded before the editor appears, so the text of the previous cell is not seen
    // for a moment.
    m_editor->UpdateContents();
    m_editor->show();
    if (!m_skipSetFocus && m_focused)
        m_editor->setFocus();
}

void TDBDataInspectorEh::HideEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return;
    // The open list is closed without taking over its selection, as hiding is not a confirmation
    // by the user.
    if (m_editor->ListVisible())
        m_editor->CloseUp(false);
    // Has to be read before hiding: Qt moves the focus on when the focused widget disappears, and
    // the grid takes it back so that the keyboard keeps working.
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    if (hadFocus)
        setFocus();
}

// Loads the contents again if the editor is showing. Without a visible editor nothing is needed,
// since ShowEditor loads them anyway.
void TDBDataInspectorEh::InvalidateEditor()
{
    if (m_editor && m_editor->isVisible())
        m_editor->UpdateContents();
}

void TDBDataInspectorEh::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TDBDataInspectorEh::ValEditButtonClick(QObject *sender, bool &handled)
{
    auto *b = qobject_cast<TEditButtonEh *>(sender);
    TInspectorItemEh *item = GetActiveItem();
    if (b && item)
        DoValEditButtonClick(this, item, b);
}

// Gives the item an ellipsis button whose clicks arrive in DoValEditButtonClick together with the
// current item. The tag lets a handler tell several buttons apart.
TEditButtonEh *TDBDataInspectorEh::AddButton(TInspectorItemEh *item, int tag)
{
    TEditButtonEh *b = item->EditButtons()->Add();
    b->SetStyle(TInspectorEnumsEh::ebsEllipsisEh);
    b->Tag = tag;
    b->OnClick = [this](TEditButtonEh *btn, bool &handled) { ValEditButtonClick(btn, handled); };
    return b;
}

// ---- hooks ---------------------------------------------------------------------------------------

void TDBDataInspectorEh::DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush)
{
    // The handler works with a field, so rows without one keep the item's own font and colour.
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
    bool def = true;
    if (OnDrawDataCell)
        OnDrawDataCell(this, item, selected, r, def);
    return def;
}

bool TDBDataInspectorEh::DoDrawCaptionCell(TInspectorItemEh *item, bool selected, const QRect &r, QRect &captionRect)
{
    bool def = true;
    if (OnDrawCaptionCell)
        OnDrawCaptionCell(this, item, selected, r, captionRect, def);
    return def;
}

void TDBDataInspectorEh::DoCalcDataPaintText(TInspectorItemEh *item, QString &text)
{
    if (OnCalcDataPaintText)
        OnCalcDataPaintText(this, item, text);
}

// Asks OnCanExpand first and reports OnExpanded only after the state has really changed.
// DoCollapse follows the same pattern.
void TDBDataInspectorEh::DoExpand(TInspectorItemEh *item)
{
    bool allow = true;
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

// ---- keyboard ------------------------------------------------------------------------------------

void TDBDataInspectorEh::TabTo(bool forward)
{
    TInspectorItemEh *item = GetActiveItem();
    const bool visibleOnly = true;
    // Without ovTabToVisibleOnly the walk is not limited to expanded branches, and SetActiveItem
    // opens the parents of an item it finds in a collapsed one.
    const bool expandedOnly = m_options & TInspectorOptionsEh::ovTabToVisibleOnly;
    TInspectorItemEh *next = item;
    // Passes over items that are disabled or have no tab stop. With no current item, the forward
    // walk starts at the first visible one and the backward walk ends at once.
    for (;;) {
        if (!next)
            next = forward ? GetFirstChild(true) : nullptr;
        else
            next = forward ? next->GetNext(visibleOnly, expandedOnly) : next->GetPrior(visibleOnly, expandedOnly);
        if (!next)
            break;
        if (next->TabStop() && next->Enabled())
            break;
    }
    if (next) {
        SetActiveItem(next);
        return;
    }
    // No further item in this direction: the focus goes to the next or previous control of the
    // window.
    focusNextPrevChild(forward);
}

void TDBDataInspectorEh::CheckBoxToggle()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes)
        return;
    TField *f = item->Field();
    if (m_readOnly || !f || f->ReadOnly() || !m_dataLink->Active() || m_dataLink->ReadOnly() || !AllowedOperationUpdate())
        return;
    m_dataLink->Edit();
    // A box that is not checked, including one in the undetermined state, becomes checked. The
    // data set is put into the edit state first, because the new state goes into the field.
    item->SetCheckboxState(item->CheckboxState() == ui::cbChecked ? ui::cbUnchecked : ui::cbChecked);
}

void TDBDataInspectorEh::KeyDown(int &key, TShiftState shift)
{
    // The handler sees the key before the grid does and can set it to 0 to keep it from being
    // processed.
    TWinControl::KeyDown(key, shift); // OnKeyDown first
    if (!key)
        return;
    TInspectorItemEh *item = GetActiveItem();
    // The item's own control handles all keys but Tab here and gets them as a new key event. Tab
    // stays with the grid, as it moves between items.
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible() && item && item->Resizeable() && key != vkTab) {
        const QKeySequence seq = ShortCutToKeySequence(ShortCut(key));
        QKeyEvent ev(QEvent::KeyPress, seq.isEmpty() ? 0 : int(seq[0].key()), Qt::NoModifier);
        QApplication::sendEvent(m_currentCustomEdit, &ev);
        return;
    }
    if ((m_options & TInspectorOptionsEh::ovEnterToTab) && key == vkReturn)
        key = vkTab;
    // An open list of recent entries takes the key as its confirmation, so the current cell does
    // not move.
    if (item && m_editor && m_editor->MRUListDroppedDown()) {
        m_editor->MRUListCloseUp(true);
        return;
    }
    const bool ctrl = shift & ssCtrl;
    const int firstItemRow = m_indicatorRow->Enabled() ? 1 : 0;
    if (ctrl || m_dataColumns == 1) {
        if (key == vkEnd && ctrl) {
            SetFocusCell(m_col, RowCount() - 1);
            key = 0;
            return;
        }
        if (key == vkHome && ctrl) {
            SetFocusCell(m_col, firstItemRow);
            key = 0;
            return;
        }
        // Left and Right close and open a branch when the item is read-only or Ctrl is held; in an
        // editable item the plain arrows are left to the text.
        if ((key == vkLeft || key == vkRight) && item && item->HaveItems() && (item->ReadOnly() || ctrl)) {
            if (key == vkLeft)
                DoCollapse(item);
            else
                DoExpand(item);
            DoExpandCollapsed(item);
            key = 0;
            return;
        }
    }
    switch (key) {
    case vkTab:
        if (!ctrl) {
            // With a list open, Tab takes over its selection and stays on the item; a second Tab
            // then moves on.
            if (m_editor->ListVisible() && item && item->CanModify(false))
                m_editor->CloseUp(true);
            else
                TabTo(!(shift & ssShift));
            key = 0;
        }
        break;
    case vkReturn:
        if (auto *le = qobject_cast<QLineEdit *>(m_currentCustomEdit.data()))
            le->selectAll();
        break;
    case vkEscape:
        // Typed text is dropped first. The record is then cancelled only if nothing in it has been
        // changed, which removes a freshly inserted empty record but keeps changes made in other
        // rows.
        m_dataLink->ResetLink();
        if (m_dataLink->DataSet() && m_dataLink->DataSet()->State() != dsBrowse && !m_dataLink->DataSet()->Modified())
            m_dataLink->DataSet()->Cancel();
        if (m_editor->isVisible())
            m_editor->selectAll();
        key = 0;
        break;
    case vkPrior:
        // Paging up stops below the fixed rows: with the indicator row and 2 fixed data rows the
        // limit is row 3.
        SetFocusCell(m_col, std::max(firstItemRow + m_fixedDataRows, m_row - GetPageHeight()));
        key = 0;
        break;
    case vkNext:
        SetFocusCell(m_col, std::min(RowCount() - 1, m_row + GetPageHeight()));
        key = 0;
        break;
    case vkLeft:
        // Three columns mean captions and at least two records side by side, where Left and Right
        // change the record. With one record shown the key is left unhandled.
        if (ColCount() >= 3 && m_dataLink->Active() && !m_dataLink->DataSet()->Bof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                // The grid takes the focus before the control is hidden, otherwise Qt would pass
                // it to some other widget.
                setFocus();
                m_currentCustomEdit->hide();
            }
            m_dataLink->DataSet()->Prior();
            key = 0;
        }
        break;
    case vkRight:
        if (ColCount() >= 3 && m_dataLink->Active() && !m_dataLink->DataSet()->Eof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                setFocus();
                m_currentCustomEdit->hide();
            }
            m_dataLink->DataSet()->Next();
            if (m_dataLink->DataSet()->Eof() && m_dataLink->ActiveRecord() + 1 >= m_dataLink->RecordCount())
                ; // the last record: the move is done, nothing more
            key = 0;
        }
        break;
    case vkUp:
        if (m_row - 1 >= firstItemRow)
            SetFocusCell(m_col, m_row - 1);
        key = 0;
        break;
    case vkDown:
        if (m_row + 1 < RowCount())
            SetFocusCell(m_col, m_row + 1);
        key = 0;
        break;
    default:
        break;
    }
    // The item's control gets the focus back after a key the grid handled without leaving the
    // cell.
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
        m_currentCustomEdit->setFocus();
}

void TDBDataInspectorEh::KeyPress(QChar &key)
{
    TInspectorItemEh *item = GetActiveItem();
    if (key == QLatin1Char(' ') && item && item->GetBarType() == TInspectorEnumsEh::ctCheckboxes) {
        TWinControl::KeyPress(key);
        // The base method sees the blank before the box is toggled; the key is then cleared so
        // that it is not treated as text.
        CheckBoxToggle();
        key = QChar();
        return;
    }
    key = QChar(); // other characters reach the grid no further
}

bool TDBDataInspectorEh::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress && m_forwardingKey)
        return true; // a key the item's own control keeps, passed up unused: not the grid's
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Tab has to be caught here because QWidget::event would use it to change the focus before
        // any key handler runs. Backtab is how Qt reports Shift+Tab. With ovTabExits, or with Ctrl
        // held, the normal handling applies.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(m_options & TInspectorOptionsEh::ovTabExits) &&
            !(k->modifiers() & Qt::ControlModifier)) {
            int key = vkTab;
            TShiftState shift = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                                      : TShiftState();
            SafeCall([&] { KeyDown(key, shift); });
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(e);
        int c, r;
        MouseToCell(h->pos().x(), h->pos().y(), c, r);
        const QString text = CellHintText(c, r);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(), text, this, CellRect(c, r));
        return true;
    }
    return TControlT<QFrame>::event(e);
}

bool TDBDataInspectorEh::eventFilter(QObject *watched, QEvent *e)
{
    // Only key presses that arrive in the current custom control or one of its inner widgets are
    // of interest; all else takes the normal way.
    if (e->type() != QEvent::KeyPress || !m_currentCustomEdit || !watched->isWidgetType())
        return TControlT<QFrame>::eventFilter(watched, e);
    auto *w = static_cast<QWidget *>(watched);
    if (w != m_currentCustomEdit && !m_currentCustomEdit->isAncestorOf(w))
        return TControlT<QFrame>::eventFilter(watched, e);
    auto *k = static_cast<QKeyEvent *>(e);
    // Shift is left out on purpose of this test, so shifted arrows count as plain ones here.
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const int qtKey = k->key();
    // Hands a key to the grid's KeyDown and answers true, which keeps the control from seeing it.
    auto route = [&](int vk, TShiftState shift) {
        int key = vk;
        SafeCall([&] { KeyDown(key, shift); });
        return true;
    };
    if (qtKey == Qt::Key_F2 && !mods) {
        // F2 switches between arrows that move in the grid and arrows the control keeps. The key
        // is still passed on to the control, and SetFocusCell resets the mode when the cell
        // changes.
        m_customControlKeyMode = !m_customControlKeyMode;
        return false;
    }
    if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && !mods)
        return route(vkTab, qtKey == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                             : TShiftState());
    if ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && !mods && (m_options & TInspectorOptionsEh::ovEnterToTab))
        return route(vkTab, {});
    if (m_forwardingKey)
        return false;
    const int vk = VirtualKeyFromQt(qtKey);
    const bool nav = vk == vkPrior || vk == vkNext || vk == vkUp || vk == vkDown || vk == vkLeft || vk == vkRight;
    if (!nav)
        return false;
    // Ctrl with an arrow or page key reaches the grid even while the control keeps its keys. Ctrl
    // is removed, so KeyDown treats it as a plain move and not as a command to open or close a
    // branch.
    if (mods == Qt::ControlModifier)
        return route(vk, {});
    if (mods)
        return false;
    if (m_customControlKeyMode) {
        // The control keeps the key: deliver it there, and not to the grid when it goes unused.
        if (m_forwardingKey)
            return false;
        // sendEvent passes through this same filter again, and the flag lets the key through to
        // the control there. If the control does not use it, Qt offers it to the parent widgets,
        // where event() swallows it while the flag is set.
        m_forwardingKey = true;
        QCoreApplication::sendEvent(w, e);
        m_forwardingKey = false;
        return true;
    }
    if (vk == vkLeft || vk == vkRight) {
        if (auto *le = qobject_cast<QLineEdit *>(w)) {
            const bool all = le->hasSelectedText() && le->selectedText() == le->text();
            // In a line edit Left and Right move the caret first. They change the record when the
            // caret is already at that end or the whole text is selected, and when there are at
            // least two data columns: in "abc", Right leaves from position 3 and stays in the
            // field at position 1.
            const bool atEdge = vk == vkLeft ? le->cursorPosition() == 0 : le->cursorPosition() == le->text().size();
            if (ColCount() < 3 || !(atEdge || all))
                return false;
        }
    }
    return route(vk, {});
}

void TDBDataInspectorEh::DoEnter()
{
    TControlT<QFrame>::DoEnter();
    // Set before ShowEditor, which gives the editor the focus only while this flag is up.
    m_focused = true;
    // With this tab style entering the grid starts again at the first item row instead of the row
    // left last.
    if (m_tabStyle == TInspectorOptionsEh::itsResetActiveItem)
        m_row = m_indicatorRow->Enabled() ? 1 : 0;
    if (UseDefaultEditor())
        ShowEditor();
    update();
}

void TDBDataInspectorEh::DoExit()
{
    // If the input cannot be saved, the focus is brought back and the error passed on. m_focused
    // is still set then, so the grid goes on as though it had not been left.
    try {
        FlushContents();
    } catch (...) {
        setFocus();
        throw;
    }
    if (m_currentCustomEdit) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
    TControlT<QFrame>::DoExit();
    m_focused = false;
    update();
}

QString TDBDataInspectorEh::CellHintText(int col, int row) const
{
    TInspectorItemEh *item = GetItemByRow(row);
    if (!item || item->GetBarType() == TInspectorEnumsEh::ctGanttView)
        return {};
    if (col == 0) {
        if (!(m_options & TInspectorOptionsEh::ovShowCaptionHints))
            return {};
        QString hint = item->TitleHint();
        // The item's own hint can be changed or refused by the handler. Without one, the caption
        // itself is shown, but only when it does not fit its cell.
        bool use = true;
        const_cast<TDBDataInspectorEh *>(this)->DoSetCaptionHint(item->Field(), hint, use);
        if (use && !hint.isEmpty())
            return GetShortHint(hint);
        const QFontMetrics fm(m_captionFont->ToQFont());
        // The same indent as in DrawCaptionCell, so that the test for cut-off text matches what
        // was painted.
        const QRect cap = CellRect(0, row).adjusted((item->Level() + 1) * m_captionIndent, 1, 0, 0);
        return fm.horizontalAdvance(item->Caption()) >= cap.width() - 1 ? item->Caption() : QString();
    }
    // No hint over the cell being edited, where it would cover the text.
    if (!(m_options & TInspectorOptionsEh::ovShowCellHints) || (col == m_col && row == m_row && EditorShowing()))
        return {};
    const int r = RecordRowOfColumn(col);
    QString text;
    TField *f = item->Field();
    if (!f)
        text = item->EditText();
    else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo || f->DataType() == ftOraClob)
        text = f->DataSet()->Text(r, f);
    else if (f->IsBlob())
        return {};
    else
        text = item->DisplayText(r);
    if (text.isEmpty())
        return {};
    if (item->GetBarType() == TInspectorEnumsEh::ctURLView)
        return text + QStringLiteral("\rНажмите Ctrl и щелкните ссылку");
    const QFontMetrics fm(item->Font()->ToQFont());
    const QRect cell = CellRect(col, row);
    // The space taken by permanently shown buttons does not hold text. The value is repeated as a
    // hint when it is too wide, the row is too low for the font, or it has several lines.
    const int width = cell.width() - (item->AlwaysShowEditButton() ? item->EditButtonsWidth() : 0);
    if (fm.horizontalAdvance(text) >= width - 1 || fm.height() > cell.height() || text.contains(QLatin1Char('\n')))
        return text;
    return {};
}

// ---- mouse ---------------------------------------------------------------------------------------

QPoint TDBDataInspectorEh::ButtonPt(const QRect &r, const TInspectorItemEh *item) const
{
    // Centre of the tree button, in the middle of the indent step of the item's level. With an
    // indent of 12 and the row at x = 0, level 1 gives 12 + 6 + 1 = 19.
    const int x = r.left() + item->Level() * m_captionIndent + m_captionIndent / 2 + 1;
    const int textH = QFontMetrics(m_captionFont->ToQFont()).height() + 2;
    int y;
    if (m_options & TInspectorOptionsEh::ovCenterCaptionVert) {
        // Centred in the row, but not above the middle of one text line: with a text height of 18,
        // a row of 40 gives 19 and a row of 16 gives 9.
        y = r.top() + std::max(textH / 2, (r.height() - 2) / 2);
    } else {
        int a = textH;
        const QPixmap &g = item->Expanded() ? m_buttonOptions->CollapseGlyph : m_buttonOptions->ExpandGlyph;
        if (!g.isNull())
            a = std::max(a, g.height());
        y = r.top() + a / 2;
    }
    return {x, y};
}

void TDBDataInspectorEh::mousePressEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, false); });
}

void TDBDataInspectorEh::mouseDoubleClickEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, true); });
}

void TDBDataInspectorEh::MouseDown(QMouseEvent *e, bool dbl)
{
    const QPoint pos = e->position().toPoint();
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    // A click on the caption of the current row leaves the focus as it is when the grid already
    // has it; other clicks claim it.
    if (!(hasFocus() && col == 0 && row == m_row))
        AcquireFocus();
    // The focus event may not have arrived, for example because the editor held the focus, so
    // entering is completed here before the click is handled.
    if (!m_focused)
        DoEnter();
    TInspectorItemEh *item = GetItemByRow(row);
    // Pending input is saved on a double click and on a click beside the cells, neither of which
    // has to change the current cell.
    if ((col < 0 && row < 0) || dbl)
        m_dataLink->UpdateRecord();
    // A link opened with Ctrl.
    if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView && (e->modifiers() & Qt::ControlModifier)) {
        const QString url = item->DisplayText(RecordRowOfColumn(col));
        // The link is hit only on its text, as measured by the font and alignment, and not on the
        // empty rest of the cell.
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), CellRect(col, row), url,
                                            item->Alignment(), item->Layout());
        if (link.contains(pos) && !url.isEmpty()) {
            OpenUrlHook()(url);
            return;
        }
    }
    // The tree button, or a double click on a folder's caption.
    if (col == 0 && item && item->HaveItems() &&
        ((std::abs(pos.x() - item->ButtonPoint.x()) <= 4 && std::abs(pos.y() - item->ButtonPoint.y()) < 5) || dbl)) {
        // The item becomes current, and pending input is saved, before the rows below it appear or
        // disappear and change their numbers.
        SetFocusCell(m_col, row);
        if (item->Expanded())
            DoCollapse(item);
        else
            DoExpand(item);
        DoExpandCollapsed(item);
        return;
    }
    // Sizing the caption column or a row.
    const QRect client = GridClientRect();
    const int edge = client.left() + ColWidths(0);
    if ((m_options & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3) {
        m_dataLink->UpdateRecord();
        m_sizing = 1;
        m_sizingPos = pos.x();
        // Keeps the distance between the grip and the edge: pressed at 118 with the edge at 120
        // gives 2, and a move to 150 puts the edge at 152 without a jump.
        m_sizingOfs = edge - pos.x();
        return;
    }
    if ((m_options & TInspectorOptionsEh::ovRowResize) && col == 0 && row >= 0) {
        const QRect cell = CellRect(0, row);
        // A row is sized at its lower edge, with 2 pixels of tolerance. An item that is not
        // resizeable refuses; the indicator row has no item and accepts.
        if (std::abs(pos.y() - (cell.bottom() + 1)) <= 2 && (!item || item->Resizeable())) {
            m_dataLink->UpdateRecord();
            m_sizing = 2;
            m_sizingIndex = row;
            m_sizingPos = pos.y();
            return;
        }
    }
    TControl::WidgetMouse(e);
    if (row < 0 || (m_indicatorRow->Enabled() && row == 0))
        return;
    if (col >= 1) {
        if (col == m_col) {
            SetFocusCell(std::min(col, ColCount() - 1), row);
        } else if (m_dataLink->Active()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
                m_currentCustomEdit->hide();
            // The click changes record and row together. MoveBy makes the data set call back into
            // DataChanged or Scroll, which take the row from m_newMouseRow. With column 1 current,
            // a click in column 3 moves by 2 records.
            m_newMouseRow = row;
            try {
                m_dataLink->DataSet()->MoveBy(col - m_col);
            } catch (...) {
                // Must be reset on failure too, or later record moves would jump to this row.
                m_newMouseRow = -1;
                throw;
            }
            m_newMouseRow = -1;
        }
    } else if (col == 0) {
        SetFocusCell(m_col, row);
    }
}

void TDBDataInspectorEh::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - GridClientRect().left();
        if (w > 1) {
            // While dragging, the caption column keeps at least 10 pixels and leaves 20 for the
            // data: in a client width of 300 it stays between 10 and 280.
            const int limited = std::max(10, std::min(w, GridClientRect().width() - 20));
            if (limited != m_captionWidth)
                SetCaptionWidth(limited);
        }
        m_sizingPos = pos.x();
        return;
    }
    if (m_sizing == 2) {
        // Row sizing shows only the dotted line drawn by paintEvent; the height is applied on
        // release.
        m_sizingPos = pos.y();
        update();
        return;
    }
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = GetItemByRow(row);
    m_isURLCursor = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int edge = GridClientRect().left() + ColWidths(0);
    if ((m_options & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3)
        shape = Qt::SplitHCursor;
    else if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView &&
             (e->modifiers() & Qt::ControlModifier)) {
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), CellRect(col, row),
                                            item->DisplayText(RecordRowOfColumn(col)), item->Alignment(), item->Layout());
        if (link.contains(pos)) {
            m_isURLCursor = true;
            shape = Qt::PointingHandCursor;
        }
    }
    setCursor(shape);
    TControlT<QFrame>::mouseMoveEvent(e);
}

void TDBDataInspectorEh::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - GridClientRect().left();
        if (w > 1)
            SetCaptionWidth(w);
        m_sizing = 0;
        TControlT<QFrame>::mouseReleaseEvent(e);
        return;
    }
    if (m_sizing == 2) {
        const QRect cell = CellRect(0, m_sizingIndex);
        // A row cannot become lower than the font needs. The height is also stored in the item,
        // from which ApplySettings restores it at the next relayout.
        const int h = std::max(m_minRowHeight, pos.y() - cell.top());
        SetRowHeights(m_sizingIndex, h);
        if (TInspectorItemEh *item = GetItemByRow(m_sizingIndex)) {
            item->SetCellHeight(h);
            if (OnCellHeight)
                OnCellHeight(this, item);
        }
        m_sizing = 0;
        return;
    }
    TControlT<QFrame>::mouseReleaseEvent(e);
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = GetActiveItem();
    // A check box reacts on release and only in the current row, so the press has already made the
    // cell current.
    if (e->button() != Qt::LeftButton || !item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes || col < 1 ||
        row != m_row)
        return;
    const QRect cell = CellRect(col, row);
    const QSize box = DefaultCheckBoxSize();
    QRect boxRect(0, 0, box.width(), box.height());
    // The box positions repeat those used by DrawDataCell for the three alignments; a change there
    // has to be made here too. Two pixels around the box also count as a hit.
    boxRect.moveCenter(QPoint(cell.left() + 2 + box.width() / 2, cell.center().y()));
    if (item->Alignment() == ui::taCenter)
        boxRect.moveCenter(cell.center());
    else if (item->Alignment() == ui::taRightJustify)
        boxRect.moveCenter(QPoint(cell.right() - 16 + box.width() / 2, cell.center().y()));
    if (boxRect.adjusted(-2, -2, 2, 2).contains(pos))
        CheckBoxToggle();
}

void TDBDataInspectorEh::wheelEvent(QWheelEvent *e)
{
    if (m_editor && m_editor->ListVisible() && m_editor->ActiveList()) {
        // An open list below the editor gets the wheel, so that it scrolls and the grid under it
        // stays still.
        QApplication::sendEvent(m_editor->ActiveList(), e);
        return;
    }
    // One row for each wheel event, whatever the size of the turn. The current cell does not
    // change and may scroll out of view.
    SetTopRow(m_topRow + (e->angleDelta().y() < 0 ? 1 : -1));
    e->accept();
}

void TDBDataInspectorEh::resizeEvent(QResizeEvent *e)
{
    TControlT<QFrame>::resizeEvent(e);
    // The bars come first, because the column widths are computed from the area they leave free.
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
    // Record numbers run from 1. The page is added to the maximum and taken off again in setRange:
    // 50 records with a page of 8 give a maximum of 57 and a range of 1 to 50.
    if (ds->IsSequenced()) {
        min = 1;
        page = std::max(1, VisibleRowCount());
        max = ds->RecordCount() + page - 1;
        // A record being inserted has no number yet, so the bar keeps its position.
        pos = ds->State() == dsInsert ? m_hBar->value() : ds->RecNo();
    } else {
        min = 0;
        page = 0;
        max = 4;
        // Without record numbers the bar knows three places: the beginning, the end and somewhere
        // between.
        pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    // Avoids a range without room to move. A single record with a page of 1 would give 1 to 1; the
    // replacement gives 1 to 2.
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

// A negative column means the whole row. The margin of two pixels above and one below covers the
// lines that paintEvent draws around the current row.
void TDBDataInspectorEh::InvalidateRowCol(int row, int col)
{
    QRect r = col < 0 ? QRect(0, CellRect(0, row).top(), width(), RowHeights(row)) : CellRect(col, row);
    if (r.isNull())
        return;
    update(r.adjusted(-1, -2, 1, 1));
}

// ---- painting ------------------------------------------------------------------------------------

int TDBDataInspectorEh::RecordColumns() const
{
    // Number of columns that have a record, counting the captions: 3 data columns with 2 records
    // give 3. Row lines end there, so the empty columns stay blank.
    if (m_dataLink->Active() && ColCount() >= 3)
        return std::max(1, std::min(ColCount(), m_dataLink->RecordCount() + 1));
    return ColCount();
}

// Code of the mark that DisplayIndicatorCell draws: 1 while editing, 2 while inserting, and 0 for
// browsing or no data set.
int TDBDataInspectorEh::IndicatorImage() const
{
    TDataSet *ds = m_dataLink->DataSet();
    if (!ds)
        return 0;
    return ds->State() == dsEdit ? 1 : ds->State() == dsInsert ? 2 : 0;
}

void TDBDataInspectorEh::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = GridClientRect();
    p.setClipRect(client);
    if (OnBeforePaint)
        OnBeforePaint(this);
    // Must come before any geometry is read, as a pending change of the row count alters the cells
    // to be drawn.
    UpdateRowCount();
    // Once the focus has left the grid and its children, an editor still standing over a cell is
    // removed, and the cell is painted in the normal way.
    if (!hasFocus() && !isAncestorOf(QApplication::focusWidget()) && m_editor && m_editor->isVisible() && !m_focused)
        m_editor->hide();
    const TColor back = Color() == clNone ? clWindow : Color();
    const TColor caption = m_captionColor == clNone ? clWindow : m_captionColor;
    p.fillRect(QRect(client.left() + ColWidths(0), client.top(), client.width() - ColWidths(0), client.height()), Q(back));
    p.fillRect(QRect(client.left(), client.top(), ColWidths(0), client.height()), Q(caption));
    const bool focusedRowBand = m_focused && (m_options & TInspectorOptionsEh::ovHighlightActiveRow);
    auto drawRow = [&](int r) {
        for (int c = 0; c < ColCount(); ++c) {
            const QRect cell = CellRect(c, r);
            if (cell.isNull() || cell.width() <= 0)
                continue;
            DrawCell(p, c, r, cell, m_focused && r == m_row);
        }
    };
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r)
        drawRow(r);
    int y = client.top();
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r)
        y += m_rowHeights[size_t(r)];
    // After the loop y is the lower edge of the last row drawn; the fill of the empty area and the
    // record lines below rely on it.
    for (int r = m_topRow; r < RowCount() && y <= client.bottom(); ++r) {
        drawRow(r);
        y += m_rowHeights[size_t(r)];
    }
    if ((m_options & TInspectorOptionsEh::ovFillNonCellArea) && y <= client.bottom())
        p.fillRect(QRect(client.left(), y, client.width(), client.bottom() - y + 1), Q(caption));
    // Lines are drawn after all cells, since the cells fill their whole rectangles and would paint
    // over them.
    PaintRowLines(p);
    // Frame of the current cell and the band of the current row.
    if (GetActiveItem()) {
        const QRect cur = CellRect(m_col, m_row);
        if (!cur.isNull()) {
            p.setPen(Q(clWindowFrame));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cur.adjusted(0, 0, 0, -1));
            if (focusedRowBand) {
                const int right = CellRect(ColCount() - 1, m_row).right();
                DrawHLine(p, clBtnShadow, client.left(), right, cur.top() - 2);
                DrawHLine(p, clBlack, client.left(), right, cur.top() - 1);
                DrawHLine(p, clSilver, client.left(), right - 1, cur.bottom());
                DrawHLine(p, clBtnHighlight, client.left(), right, cur.bottom() + 1);
            }
        }
    }
    if ((m_options & TInspectorOptionsEh::ovActiveRecord3DLines) && ColCount() > 2) {
        const QRect top = CellRect(m_col, m_fixedRows < RowCount() ? m_topRow : 0);
        if (!top.isNull()) {
            DrawVLine(p, clBtnShadow, top.left() - 1, client.top(), y);
            DrawVLine(p, clBlack, top.left(), client.top(), y);
            DrawVLine(p, clSilver, top.right() - 1, client.top(), y);
            DrawVLine(p, clWhite, top.right(), client.top(), y);
        }
    }
    if (m_sizing == 2) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(client.left(), m_sizingPos, client.right(), m_sizingPos);
    }
    TInspectorItemEh *active = GetActiveItem();
    // The selection event is raised from painting, when the active item differs from the one last
    // painted. Several moves between two paints therefore give a single event, and a handler
    // should expect to run inside a paint.
    if (active != m_lastActiveItem) {
        m_lastActiveItem = active;
        if (OnAfterSelectCell)
            OnAfterSelectCell(this, active);
    }
}

void TDBDataInspectorEh::PaintRowLines(QPainter &p)
{
    const QRect client = GridClientRect();
    const int w0 = ColWidths(0);
    // Adds up the widths of the columns that have a record, so the horizontal lines stop where the
    // data ends.
    const int right = client.left() + [&] {
        int s = 0;
        for (int c = 0; c < std::min(ColCount(), RecordColumns()); ++c)
            s += ColWidths(c);
        return s;
    }();
    // The argument y is the first pixel below the row: shadows go on the row's last pixel at y - 1
    // and highlights on y. For the current row with its band the highlight is left out in most
    // styles, because paintEvent draws its own lines there.
    auto lineAt = [&](int y, bool bandRow) {
        auto styled = [&](TMDBDataInspectorLineStyle style, int x1, int x2) {
            switch (style) {
            case TInspectorOptionsEh::ovNoLines:
                break;
            case TInspectorOptionsEh::ovDottedLine:
                if (!bandRow)
                    DottedHLine(p, m_dottedLineColor, x1, x2, y - 1);
                break;
            case TInspectorOptionsEh::ovLight3DLine:
                DrawHLine(p, clBtnShadow, x1, x2 - 1, y - 1);
                if (!bandRow)
                    DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            case TInspectorOptionsEh::ovDark3DLine:
                DrawHLine(p, FixedLineColor(), x1, x2 - 1, y - 1);
                if (!bandRow)
                    DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            case TInspectorOptionsEh::ovButtonLine:
                DrawHLine(p, clBtnShadow, x1, x2 - 1, y - 2);
                DrawHLine(p, clBlack, x1, x2 - 1, y - 1);
                DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            }
        };
        styled(m_lineStyleCaption, client.left(), client.left() + w0);
        styled(m_lineStyleData, client.left() + w0, right);
    };
    int y = client.top();
    if (m_indicatorRow->Enabled() && RowCount() > 0) {
        y += m_rowHeights[0];
        DrawHLine(p, clBlack, client.left(), right, y - 2);
    }
    for (int r = (m_indicatorRow->Enabled() ? 1 : 0); r < m_fixedRows && r < RowCount(); ++r) {
        y += m_rowHeights[size_t(r)];
        lineAt(y, false);
    }
    for (int r = m_topRow; r < RowCount() && y <= client.bottom(); ++r) {
        y += m_rowHeights[size_t(r)];
        lineAt(y, m_focused && (m_options & TInspectorOptionsEh::ovHighlightActiveRow) && r == m_row);
    }
    // Vertical lines of the data columns.
    int x = client.left() + w0;
    for (int c = 1; c < ColCount(); ++c) {
        if (!((m_options & TInspectorOptionsEh::ovHideVertFixedLines) && (m_options & TInspectorOptionsEh::ovHideVertDataLines))) {
            // The line between captions and data is kept with several data columns even when
            // vertical data lines are hidden. Columns without a full line get one only across the
            // indicator row, if there is one.
            const bool full = !(m_options & TInspectorOptionsEh::ovHideVertDataLines) || (c == 1 && m_dataColumns > 1);
            const int bottom = full && c <= RecordColumns() ? y : (m_indicatorRow->Enabled() ? RowHeights(0) : 0);
            if (m_lineStyleData == TInspectorOptionsEh::ovDottedLine) {
                p.setPen(Q(m_dottedLineColor));
                for (int yy = client.top() + 1; yy < bottom; yy += 2)
                    p.drawPoint(x - 1, yy);
            } else {
                DrawVLine(p, FixedLineColor(), x - 1, client.top(), bottom);
                if (m_lineStyleData != TInspectorOptionsEh::ovButtonLine)
                    DrawVLine(p, clBtnHighlight, x, client.top(), bottom);
            }
        }
        x += ColWidths(c);
    }
}

void TDBDataInspectorEh::DrawCell(QPainter &p, int col, int row, const QRect &r, bool focusedRow)
{
    if (m_indicatorRow->Enabled() && row == 0) {
        p.setFont(m_captionFont->ToQFont());
        p.fillRect(r.adjusted(1, -1, -1, 0), Q(m_indicatorRow->Color()));
        if (m_gradient)
            FillGradient(&p, r, clWhite, m_indicatorRow->Color(), TGradientColor::gdHorizontalEnd);
        DisplayIndicatorCell(p, col, r);
        return;
    }
    TInspectorItemEh *item = GetItemByRow(row);
    if (!item)
        return;
    if (col >= 1) {
        const int records = m_dataLink->Active() ? m_dataLink->RecordCount() : 0;
        // A column without a record is just filled with the background. With one data column the
        // cell is still drawn, so an empty data set shows its rows.
        if ((col > 1 || ColCount() >= 3) && m_dataLink->Active() && (col - 1 >= records)) {
            p.fillRect(r.adjusted(-1, 0, -1, 0), Q(Color()));
            return;
        }
        DrawDataCell(p, col, row, r, item, focusedRow);
    } else {
        DrawCaptionCell(p, row, r, item, focusedRow);
    }
}

void TDBDataInspectorEh::DrawDataCell(QPainter &p, int col, int row, const QRect &cellRect, TInspectorItemEh *item,
                                      bool focusedRow)
{
    const int bufRow = RecordRowOfColumn(col);
    item->ActiveRecord = col == ActiveRecordColumn();
    TFont font;
    font.Assign(item->Font());
    TBrush brush;
    brush.SetColor(item->Color());
    QRect textRect = cellRect;
    // Buttons shown permanently stand to the right of the text, so the text area is shortened
    // before anything is filled or measured.
    if (item->AlwaysShowEditButton())
        textRect.setRight(textRect.right() - item->EditButtonsWidth() - 1);
    // The handler gets copies of the item's font and colour, so its changes affect this cell only.
    // It has to run before the background is filled.
    DoCalcCellColors(item->Field(), focusedRow, row == m_row, &font, &brush);
    p.save();
    p.fillRect(textRect, Q(brush.Color()));
    p.setFont(font.ToQFont());
    p.setPen(Q(font.Color()));
    p.setBrush(Q(brush.Color()));
    const bool drawDefault = DoDrawDataCell(item, row == m_row, textRect.adjusted(0, 0, 0, -1));
    // An item bound to a field needs a record to draw, while one without a field draws its own
    // text even where there is none. A handler that refuses default drawing suppresses both.
    if (drawDefault && bufRow >= 0 || (drawDefault && !item->Field())) {
        QString text = item->Field() ? item->DisplayText(bufRow) : item->EditText();
        DoCalcDataPaintText(item, text);
        QWidget *cc = item->CustomControl();
        const TColumnEhType bar = item->GetBarType();
        // One control serves all cells of its item. It stands over the current cell as a live
        // widget, and elsewhere a picture of it is painted, taken after it was bound and brought
        // to the size of the cell.
        if (cc && !(cc == m_currentCustomEdit && cc->isVisible() && row == m_row && col == m_col)) {
            InitCustomEdit(cc, item);
            const QRect cr = ControlRect(col, row);
            cc->resize(cr.size());
            const QPixmap shot = cc->grab();
            p.drawPixmap(cr.topLeft(), shot);
        } else if (cc) {
            // the control itself stands over the current cell
        } else if (item->ImageList() && item->ShowImageAndText()) {
            const int idx = item->GetImageIndex(bufRow);
            const int boxW = item->ImageList()->Width() + 6;
            TCanvas canvas(&p);
            item->ImageList()->Draw(&canvas, textRect.left() + (boxW - item->ImageList()->Width()) / 2,
                                    textRect.top() + (textRect.height() - item->ImageList()->Height()) / 2, idx);
        } else if (bar == TInspectorEnumsEh::ctBlobField) {
            TField *f = item->Field();
            QString t = item->VisibleOptions()->VisibleType() == TVisibleEnums::vftMemo
                            ? (f->IsBlob() ? f->DataSet()->Text(bufRow, f) : f->DataSet()->Text(bufRow, f).toUpper())
                            : f->DataSet()->Text(bufRow, f).toUpper();
            WriteTextEh(&p, textRect.adjusted(2, 1, 0, 0), false, 0, 0, t, ui::taLeftJustify, ui::tlTop, item->WordWrap(),
                        true, 0, 0);
        } else if (bar == TInspectorEnumsEh::ctKeyImageList) {
            if (item->ImageList()) {
                TCanvas canvas(&p);
                item->ImageList()->Draw(&canvas, textRect.left() + (textRect.width() - item->ImageList()->Width()) / 2,
                                        textRect.top() + (textRect.height() - item->ImageList()->Height()) / 2,
                                        item->GetImageIndex(bufRow));
            }
        } else if (bar == TInspectorEnumsEh::ctCheckboxes) {
            const QSize box = DefaultCheckBoxSize();
            // Left, right or centred according to the alignment; a cell too narrow for the box and
            // its margin starts it at the left edge. mouseReleaseEvent tests clicks against the
            // same three positions.
            int x = textRect.left() + 2;
            if (item->Alignment() == ui::taRightJustify)
                x = textRect.right() - 16;
            else if (item->Alignment() == ui::taCenter)
                x = textRect.left() + (textRect.width() - box.width()) / 2;
            if (textRect.width() < box.width() + 4)
                x = textRect.left();
            const QRect b(x, textRect.top() + (textRect.height() - box.height()) / 2, box.width(), box.height());
            PaintButtonControlEh(&p, b.intersected(textRect), brush.Color(), TInspectorEnumsEh::bcsCheckboxEh, false,
                                 m_flat, false, true, item->CheckboxState(bufRow));
        } else if (bar == TInspectorEnumsEh::ctProgressView) {
            TField *f = item->Field();
            TDataSet *ds = f->DataSet();
            const TProgressOptionsEh *po = item->VisibleOptions()->ProgressOptions();
            TProgressValuesEh v;
            v.Value = VarAsFloat(ds->Cell(bufRow, f));
            v.MaxValue = po->MaxValue();
            // Maximum, colour and text may come from other fields of the same record. Where a
            // field of that name is not found, the maximum falls back to the fixed option.
            if (TField *mf = ds->FindField(po->MaxField()))
                v.MaxValue = VarAsFloat(ds->Cell(bufRow, mf));
            if (TField *cf = ds->FindField(po->ColorField()))
                v.Color = TColor(VarAsInt(ds->Cell(bufRow, cf), clNone));
            if (TField *tf = ds->FindField(po->TextField()))
                v.CustomText = ds->DisplayText(bufRow, tf);
            DrawProgressView(&p, textRect, po, v, item->Alignment());
        } else if (bar == TInspectorEnumsEh::ctURLView) {
            QFont f = p.font();
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(QColor(Qt::blue));
            WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), false, item->EndEllipsis(), 0, 0);
        } else if (bar == TInspectorEnumsEh::ctGanttView) {
            TGanttChartEh chart;
            TField *f = item->Field();
            const QVariant value = f->IsBlob() ? QVariant(f->DataSet()->Text(bufRow, f)) : f->DataSet()->Cell(bufRow, f);
            DoGanttValues(value, &chart);
            // A value that yields no chart is shown as ordinary text, so the cell does not stay
            // blank.
            if (chart.HasValues())
                DrawGanttView(&p, textRect, &chart, item->VisibleOptions()->GanttOptions());
            else
                WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), false,
                            item->EndEllipsis(), 0, 0);
        } else {
            WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), item->WordWrap(),
                        item->EndEllipsis(), 0, 0);
        }
    }
    // Edit buttons shown on every row.
    if (item->AlwaysShowEditButton()) {
        const int bw = m_flat ? FlatButtonWidth() + 1 : 16;
        // Starts just behind the shortened text area. The standard button comes first and the
        // item's own buttons follow from left to right, each moving x on by its width.
        int x = textRect.right() + 1;
        if (item->EditButtonsWidth() > 0 && item->ButtonStyle() != TInspectorEnumsEh::cbsNone) {
            const TDrawButtonControlStyleEh st = item->ButtonStyle() == TInspectorEnumsEh::cbsEllipsis ? TInspectorEnumsEh::bcsEllipsisEh
                                                 : item->ButtonStyle() == TInspectorEnumsEh::cbsUpDown ? TInspectorEnumsEh::bcsUpDownEh
                                                                                                       : TInspectorEnumsEh::bcsDropDownEh;
            PaintButtonControlEh(&p, QRect(x, cellRect.top(), bw, cellRect.height() - 1), brush.Color(), st, false,
                                 m_flat, false, item->DataLink() && item->DataLink()->Active(), ui::cbUnchecked);
            x += bw;
        }
        for (int i = 0; i < item->EditButtons()->Count(); ++i) {
            TEditButtonEh *b = item->EditButtons()->Items(i);
            if (!b->Visible())
                continue;
            // A button without a width of its own takes the common one. The flat look adds a pixel
            // to an explicit width, as it does in bw.
            const int w = b->Width() > 0 ? b->Width() + (m_flat ? 1 : 0) : bw;
            PaintButtonControlEh(&p, QRect(x, cellRect.top(), w, cellRect.height() - 1).intersected(cellRect),
                                 brush.Color(), DrawStyleOfEditButton(b->Style()), false, m_flat, false,
                                 item->DataLink() && item->DataLink()->Active(), ui::cbUnchecked);
            x += w;
        }
    }
    p.restore();
}

void TDBDataInspectorEh::DrawCaptionCell(QPainter &p, int row, const QRect &r, TInspectorItemEh *item, bool focusedRow)
{
    p.save();
    TCanvas canvas(&p);
    canvas.Font()->Assign(m_captionFont);
    canvas.Brush()->SetColor(m_captionColor);
    // Font and colour sit on a canvas, so the hook can change them before the background, the
    // gradient and the text use them.
    DoDrawCaptionColor(item, row == m_row, &canvas);
    p.fillRect(r, Q(canvas.Brush()->Color()));
    if (m_gradient)
        FillGradient(&p, r, clWhite, canvas.Brush()->Color(), TGradientColor::gdHorizontalEnd);
    // The text starts one indent step to the right of the item's level, which leaves a step for
    // the tree button: with an indent of 12, level 1 starts at 24.
    QRect capRect(r.left() + (item->Level() + 1) * m_captionIndent, r.top() + 1, r.width() - (item->Level() + 1) * m_captionIndent, r.height() - 1);
    const QFont font = canvas.Font()->ToQFont();
    p.setFont(font);
    p.setPen(Q(canvas.Font()->Color()));
    const int h = QFontMetrics(font).height();
    QRect textRect = capRect;
    if (m_options & TInspectorOptionsEh::ovCenterCaptionVert)
        textRect.setTop(std::max(capRect.top(), r.top() + (r.height() - h - 2) / 2));
    const bool def = DoDrawCaptionCell(item, row == m_row, r.adjusted(0, 0, -1, 0), textRect);
    if (def) {
        WriteTextEh(&p, textRect, false, 0, 0, item->Caption(), ui::taLeftJustify, ui::tlTop, false, true, 0, 0);
        // Stored while painting so that MouseDown can test clicks against the place where the
        // button was really drawn.
        item->ButtonPoint = ButtonPt(r, item);
        if (item->HaveVisibleItem()) {
            const QPoint c = item->ButtonPoint;
            const QPixmap &glyph = item->Expanded() ? m_buttonOptions->CollapseGlyph : m_buttonOptions->ExpandGlyph;
            if (!glyph.isNull()) {
                // A glyph taller than the row is scaled down, so that it does not reach into the
                // neighbouring rows.
                const QPixmap g = glyph.height() > r.height() - 1 ? glyph.scaledToHeight(r.height() - 1) : glyph;
                p.drawPixmap(c.x() - g.width() / 2, c.y() - g.height() / 2, g);
            } else {
                p.fillRect(QRect(QPoint(c.x() - 3, c.y() - 4), QPoint(c.x() + 2, c.y() + 3)), Q(clWindow));
                p.setPen(Q(clBlack));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRect(QPoint(c.x() - 5, c.y() - 4), QPoint(c.x() + 3, c.y() + 4)));
                // The horizontal stroke alone is the minus of an open branch; the vertical stroke
                // added for a closed one turns it into a plus.
                p.drawLine(c.x() - 3, c.y(), c.x() + 1, c.y());
                if (!item->Expanded())
                    p.drawLine(c.x() - 1, c.y() - 2, c.x() - 1, c.y() + 2);
            }
        }
        PaintLines(p, r, item);
    }
    p.restore();
}

void TDBDataInspectorEh::PaintLines(QPainter &p, const QRect &r, TInspectorItemEh *item)
{
    if (!(m_options & TInspectorOptionsEh::ovShowTreeLines))
        return;
    p.setPen(QPen(Q(m_treeLineColor), 2));
    const QPoint b = ButtonPt(r, item);
    // An open branch starts its line below the button and runs to the bottom of the row, where the
    // first child's line takes over.
    if (item->Expanded() && item->HaveVisibleItem())
        p.drawLine(b.x() - 1, b.y() + 7, b.x() - 1, r.bottom());
    // Goes up through the ancestors, with one vertical line per level. The line passes through the
    // whole row when another visible sibling follows; for the last child it ends at the middle of
    // the row, and for ancestors without a further sibling it is omitted.
    for (TInspectorItemEh *it = item; it && it->ParentItem(); it = it->ParentItem()) {
        const int x = ButtonPt(r, it->ParentItem()).x() - 1;
        if (it->GetNextSibling(true))
            p.drawLine(x, r.top(), x, r.bottom());
        else if (it == item)
            p.drawLine(x, r.top(), x, b.y());
    }
    if (item->ParentItem()) {
        const int x = ButtonPt(r, item->ParentItem()).x() - 1;
        // The horizontal branch stops short of the button if the item has one, otherwise just
        // before the caption text.
        const int end = item->HaveVisibleItem() ? b.x() - 8 : r.left() + (item->Level() + 1) * m_captionIndent - 2;
        p.drawLine(x, b.y(), end, b.y());
    }
}

void TDBDataInspectorEh::DisplayIndicatorCell(QPainter &p, int col, const QRect &r)
{
    // A handler can take over the cell completely; neither the caption nor the state mark is drawn
    // then.
    bool def = true;
    if (OnDrawIndicatorCell)
        OnDrawIndicatorCell(this, col, r, def);
    if (!def)
        return;
    if (col == 0 && !m_indicatorRow->Caption().isEmpty()) {
        const QRect t(r.left() + (m_indicatorRow->TextAlignment() == ui::taLeftJustify ? m_captionIndent : 0), r.top() + 1,
                      r.width(), r.height() - 1);
        WriteTextEh(&p, t, false, 0, 0, m_indicatorRow->Caption(), m_indicatorRow->TextAlignment(), ui::tlTop, false,
                    false, 0, 0);
    }
    // The mark stands in the column of the active record, so it moves sideways with the record
    // when several are shown.
    if (m_dataLink->Active() && col == ActiveRecordColumn()) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        const QPoint c = r.center();
        switch (IndicatorImage()) {
        case 1: // edit pencil
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
            break;
        case 2: // insert mark
            p.drawEllipse(c, 3, 3);
            break;
        default: { // browse arrow
            QPolygon tri;
            tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 2, c.y()) << QPoint(c.x() - 2, c.y() + 4);
            p.drawPolygon(tri);
            break;
        }
        }
        p.restore();
    }
}

} // namespace kv
