/*
 * Paints the parts around and inside a data grid (titles, row indicator, footer, frozen columns,
 * cells) and handles the mouse, editing, filter and search input that reaches them. The parts hold
 * little state: they ask the grid for columns, options, colours and row-panel geometry, and hand
 * user actions back to it. The titles, footer and frozen view take their positions from header
 * sections, so they must be laid out again when those change. The delegate paints through the grid
 * and writes edits to the model, while the filter popup and the find dialog turn input into calls
 * on the grid. The column callbacks raised here run inside SafeCall.
 */
#include "platform/grid/GridParts.h"

#include "platform/core/Strings.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace kv {

using namespace grid;

namespace {


// Draws a filled triangle 8 pixels wide and 4 high around the centre of r, whatever the size of r.
// The painter is left with no pen and a dark brush, so callers must set a pen again before drawing
// text or lines.
void DrawArrow(QPainter *p, const QRect &r, bool down)
{
    const QPoint c = r.center();
    QPolygon tri;
    if (down)
        tri << QPoint(c.x() - 4, c.y() - 2) << QPoint(c.x() + 4, c.y() - 2) << QPoint(c.x(), c.y() + 2);
    else
        tri << QPoint(c.x() - 4, c.y() + 2) << QPoint(c.x() + 4, c.y() + 2) << QPoint(c.x(), c.y() - 2);
    p->setBrush(QColor(0x40, 0x40, 0x40));
    p->setPen(Qt::NoPen);
    p->drawPolygon(tri);
}

} // namespace

// ---- titles --------------------------------------------------------------------------------------

TGridHeader::TGridHeader(TDBGridEh *grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
{
    setSectionsClickable(false); // title clicks are ours: sort markers, not Qt's sort indicator
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
}

// Splits a caption into its title levels, top group first: with multi titles on, "Sum|Debit" gives
// "Sum" over "Debit". The list has at least one entry, as a missing column or an empty caption
// gives one empty level, so callers may use size() - 1 as an index.
QStringList TGridHeader::Levels(int logical) const
{
    TColumnEh *c = m_grid->m_columns.value(logical);
    const QString caption = c ? c->Title()->Caption : QString();
    return m_grid->UseMultiTitle() ? caption.split(QLatin1Char('|')) : QStringList{caption};
}

// The deepest caption sets the depth for the whole header. Captions "A|B|C" and "D" give 3, and
// paintSection then stretches the title "D" over all three levels.
int TGridHeader::LevelCount() const
{
    int n = 1;
    for (int i = 0; i < count(); ++i)
        n = std::max(n, int(Levels(i).size()));
    return n;
}

// One height serves every level, taken from the level text with the most explicit line breaks;
// wrapping is not considered. With a font height of 16, a caption broken once gives 2 * 16 + 6 =
// 38.
int TGridHeader::LevelHeight() const
{
    int lines = 1;
    for (int i = 0; i < count(); ++i)
        for (const QString &level : Levels(i))
            lines = std::max(lines, int(level.count(QLatin1Char('\n'))) + 1);
    return lines * fontMetrics().height() + 6;
}

// This is also where the filter row begins: painting, FilterRect and the press test all measure
// from it.
int TGridHeader::TitleHeight() const
{
    // in the row panel the titles stand where the record's cells stand
    return m_grid->InRowPanel() ? m_grid->RowPanelHeight() : LevelCount() * LevelHeight();
}

// Zero doubles as the sign that there is no filter row, and paintSection relies on that. The row
// panel gives zero even when the filter is visible, because its titles carry the signs themselves.
int TGridHeader::FilterRowHeight() const
{
    const TSTDBGridEhFilter *f = m_grid->STFilter();
    return f->Visible() && f->Location == stflUnderTitleFilterEh && !m_grid->InRowPanel() ? fontMetrics().height() + 6 : 0;
}

QSize TGridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(TitleHeight() + FilterRowHeight());
    return s;
}

// The height is fixed, so a change of captions, font or filter row does not show until this runs.
// The grid's viewport is updated last, when the new header height is already in force.
void TGridHeader::Relayout()
{
    setFixedHeight(sizeHint().height());
    viewport()->update();
    m_grid->UpdateViewport();
}

// The box covers the full header height, titles and filter row together. Its coordinates already
// include horizontal scrolling, so mouse points can be compared with it directly.
QRect TGridHeader::SectionRect(int logical) const
{
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height());
}

// Gives the area where a press opens the column's filter, and also the place where PaintTitle
// draws the sign, so the two stay in step. The filter row yields a cell of full column width, the
// other layouts a small square in the title's corner.
QRect TGridHeader::FilterRect(int logical) const
{
    // in the row panel each title carries its own drop-down sign
    const bool panel = m_grid->InRowPanel();
    const QRect r = panel ? m_grid->RowPanelCellRect(SectionRect(0), m_grid->m_columns.value(logical)) : SectionRect(logical);
    if (!panel && m_grid->STFilter()->Location == stflUnderTitleFilterEh)
        return QRect(r.left(), TitleHeight(), r.width(), FilterRowHeight());
    // QRect::right() is inclusive, so with right() at 99 the square covers 84 to 99 and ends
    // exactly in the corner.
    return QRect(r.right() - 15, r.bottom() - 15, 16, 16); // the drop-down sign in the title
}

// Paints a section from top to bottom: group levels, the column's own title, then its filter cell.
// Each member of a group computes the group's full box and draws it, so the caption stays centred
// over the group whichever member is repainted.
void TGridHeader::paintSection(QPainter *p, const QRect &rect, int logical) const
{
    TColumnEh *c = m_grid->m_columns.value(logical);
    if (!c)
        return;
    // In the row panel one section stands for the whole record, so the titles of all columns are
    // painted inside it and the group and filter-row code is skipped.
    if (m_grid->InRowPanel()) {
        p->save();
        p->fillRect(rect, ColorToQColor(m_grid->FixedColor()));
        for (TColumnEh *column : m_grid->Columns())
            PaintTitle(p, m_grid->RowPanelCellRect(rect, column), column, column->Index());
        p->restore();
        return;
    }
    p->save();
    const QColor back = ColorToQColor(m_grid->FixedColor());
    const QColor line = back.darker(130);
    const QStringList levels = Levels(logical);
    const int lh = LevelHeight(), nLevels = LevelCount();
    p->setFont(font());
    // group levels: one cell over the neighbours of the same group
    for (int level = 0; level + 1 < levels.size(); ++level) {
        // Neighbours join when they agree on this level and on every level above it. With
        // "Sum|Debit", "Sum|Credit" and "Date", the first two share the prefix "Sum" and get one
        // box. The size test keeps out a column captioned just "Sum", for which that text is its
        // own title and not a group.
        const QStringList prefix = levels.mid(0, level + 1);
        // The search runs over visual positions, so after columns are moved a group is formed by
        // what stands side by side now.
        int first = visualIndex(logical), last = first;
        while (first > 0 && Levels(logicalIndex(first - 1)).mid(0, level + 1) == prefix &&
               Levels(logicalIndex(first - 1)).size() > level + 1)
            --first;
        while (last + 1 < count() && Levels(logicalIndex(last + 1)).mid(0, level + 1) == prefix &&
               Levels(logicalIndex(last + 1)).size() > level + 1)
            ++last;
        const int x0 = sectionViewportPosition(logicalIndex(first));
        const int x1 = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
        const QRect g(x0, level * lh, x1 - x0, lh);
        p->fillRect(g, back);
        p->setPen(line);
        p->drawRect(g.adjusted(0, 0, -1, -1));
        p->setPen(palette().color(QPalette::ButtonText));
        p->drawText(g.adjusted(3, 0, -3, 0), Qt::AlignCenter, levels.value(level));
    }
    // The own title takes all the height below its groups, so captions of uneven depth end on one
    // line. With three levels of 20 pixels, "A|B" has its title at 20 with a height of 40.
    const int top = (levels.size() - 1) * lh;
    const QRect title(rect.left(), top, rect.width(), nLevels * lh - top);
    PaintTitle(p, title, c, logical);
    const bool filterShown = m_grid->STFilter()->Visible() && c->STFilter()->Visible;
    const int fh = FilterRowHeight();
    if (filterShown && fh > 0) {
        const QRect cell(rect.left(), TitleHeight(), rect.width(), fh);
        p->fillRect(cell, ColorToQColor(m_grid->STFilter()->InitFilterColor == clNone ? clWindow : m_grid->STFilter()->InitFilterColor));
        p->setPen(line);
        p->drawRect(cell.adjusted(0, 0, -1, -1));
        DrawArrow(p, QRect(cell.right() - 13, cell.top(), 12, cell.height()), true);
        p->setPen(palette().color(QPalette::Text));
        p->setFont(font());
        // The 19 pixels are the margins of the text box, 3 on the left and 16 on the right, so the
        // shortened text ends before the arrow.
        p->drawText(cell.adjusted(3, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    fontMetrics().elidedText(c->STFilter()->Expression, Qt::ElideRight, cell.width() - 19));
    } else if (fh > 0) {
        // A column without a filter still fills its stretch of the row, which keeps the band
        // unbroken beside filtered neighbours.
        p->fillRect(QRect(rect.left(), TitleHeight(), rect.width(), fh), back);
    }
    p->restore();
}

// Lays the title out from the right edge inwards: sort marker, its order number, then the filter
// sign. Each of them moves the variable right further left, and the caption gets what remains, so
// their order matters.
void TGridHeader::PaintTitle(QPainter *p, const QRect &title, TColumnEh *c, int logical) const
{
    const QColor back = ColorToQColor(m_grid->FixedColor());
    const QColor line = back.darker(130);
    // The row panel has no group boxes, so only the text after the last bar is shown, whether or
    // not multi titles are on: "Sum|Debit" becomes "Debit".
    const QStringList levels = m_grid->InRowPanel() ? QStringList{c->Title()->Caption.section(QLatin1Char('|'), -1)}
                                                    : Levels(logical);
    p->save();
    p->setFont(font());
    p->fillRect(title, back);
    p->setPen(line);
    p->drawRect(title.adjusted(0, 0, -1, -1));
    // sort marker with its order number when several columns sort
    int right = title.right() - 3;
    if (c->Title()->SortMarker != smNoneEh) {
        QRect mark(right - 10, title.center().y() - 5, 10, 10);
        // The last argument means a downward arrow, so smUpEh is shown as a triangle pointing down
        // and the other marker as one pointing up.
        DrawArrow(p, mark, c->Title()->SortMarker == smUpEh);
        right = mark.left() - 1;
        if (m_grid->SortMarkedColumns().size() > 1) {
            QFont small = font();
            // The number is drawn at three quarters of the title font but not below 6 points: 12
            // gives 9, and 7 gives 5.25, raised to 6. A font sized in pixels reports -1 and also
            // ends at 6.
            small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
            p->setFont(small);
            p->setPen(palette().color(QPalette::ButtonText));
            const QString n = QString::number(c->Title()->SortIndex);
            const int w = QFontMetrics(small).horizontalAdvance(n);
            p->drawText(QRect(right - w, title.top(), w, title.height()), Qt::AlignVCenter, n);
            right -= w + 2;
            p->setFont(font());
        }
    }
    const bool filterShown = m_grid->STFilter()->Visible() && c->STFilter()->Visible;
    // The row panel has no filter row, so the sign goes into the title there whatever Location
    // says.
    const bool inTitle = filterShown && (m_grid->STFilter()->Location == stflInTitleFilterEh || m_grid->InRowPanel());
    if (inTitle) {
        const QRect sign = FilterRect(logical);
        DrawArrow(p, sign, true);
        // The smaller value wins because an order number may already reach further left. With
        // title.right() at 100, a marker alone leaves 86 and the sign cuts it to 84; a number 6
        // pixels wide has brought it to 78, which stays.
        right = std::min(right, sign.left() - 1);
    }
    QFont tf = font();
    if (inTitle && !c->STFilter()->Expression.isEmpty())
        tf.setBold(true); // a filtered column
    p->setFont(tf);
    p->setPen(palette().color(QPalette::ButtonText));
    // The alignment comes from the column defaults, so all titles share it. Values other than
    // right and centre fall back to left.
    const ui::TAlignment a = m_grid->ColumnDefValues()->Title()->Alignment;
    const int ha = a == ui::taRightJustify ? Qt::AlignRight : a == ui::taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    p->drawText(QRect(title.left() + 3, title.top(), right - title.left() - 3, title.height()), ha | Qt::AlignVCenter,
                levels.value(levels.size() - 1));
    p->restore();
}

// Finds the column under a viewport point, or null beside the columns: logicalIndexAt then gives
// -1, for which value() returns an empty entry. Row-panel lookup wants a point relative to the
// record, hence the subtraction of the first section's corner.
TColumnEh *TGridHeader::ColumnAt(const QPoint &at) const
{
    if (m_grid->InRowPanel())
        return m_grid->RowPanelColumnAt(at - SectionRect(0).topLeft());
    return m_grid->m_columns.value(logicalIndexAt(at));
}

// A press on a filter sign opens the list and stops there, so it cannot also sort, move or resize
// the column. Any other press is passed to Qt and remembered as a possible click, which
// mouseReleaseEvent confirms or drops.
void TGridHeader::mousePressEvent(QMouseEvent *e)
{
    TColumnEh *c = ColumnAt(e->position().toPoint());
    const int logical = c ? c->Index() : -1;
    if (c && e->button() == Qt::LeftButton && m_grid->STFilter()->Visible() && c->STFilter()->Visible &&
        FilterRect(logical).contains(e->position().toPoint())) {
        SafeCall([&] { m_grid->DropDownFilter(c); });
        return;
    }
    // Other buttons, the filter row and the space beside the columns store -1, so their release
    // does not count as a title click.
    m_pressed = e->button() == Qt::LeftButton && e->position().y() < TitleHeight() ? logical : -1;
    m_pressPos = e->position().toPoint();
    QHeaderView::mousePressEvent(e);
}

// The distance is measured from the press point, not from the last move, so a slow drag is
// recognised too. Once dropped, the click does not come back even if the mouse returns.
void TGridHeader::mouseMoveEvent(QMouseEvent *e)
{
    if ((e->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
        m_pressed = -1; // a drag or a resize, not a click
    QHeaderView::mouseMoveEvent(e);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent *e)
{
    TColumnEh *c = ColumnAt(e->position().toPoint());
    const int logical = c ? c->Index() : -1;
    // A click needs press and release on the same column, no drag between them and no resize
    // cursor. It is worked out before m_pressed is cleared and before the base class handles the
    // release.
    const bool click = m_pressed >= 0 && logical == m_pressed && cursor().shape() != Qt::SplitHCursor;
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(e);
    // a click near a section's edge is a resize
    const QRect title = m_grid->InRowPanel() ? m_grid->RowPanelCellRect(SectionRect(0), c) : SectionRect(logical);
    const int x = int(e->position().x());
    const int edge = 4;
    // For a section covering 100 to 199, x counts from 105 to 195. The column is not null here,
    // since click requires its index to equal a pressed index of zero or more. The Ctrl state is
    // passed on for the grid to interpret.
    if (click && x > title.left() + edge && x < title.right() + 1 - edge)
        SafeCall([&] { m_grid->ClickTitle(c, e->modifiers() & Qt::ControlModifier); });
}

// Titles show their own hint; a column without one leaves the event to the base class, so Qt's
// tooltip handling still applies.
bool TGridHeader::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        TColumnEh *c = ColumnAt(he->pos());
        if (c && !c->Title()->Hint.isEmpty()) {
            QToolTip::showText(he->globalPos(), c->Title()->Hint, this);
            return true;
        }
    }
    return QHeaderView::viewportEvent(e);
}

// ---- indicator -----------------------------------------------------------------------------------

TGridIndicator::TGridIndicator(TDBGridEh *grid, QWidget *parent) : QHeaderView(Qt::Vertical, parent), m_grid(grid)
{
    // TGridFrozenView copies just the default row height, so rows resized one by one here would no
    // longer line up with it.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
}

// The 14 pixels are room for the row mark; record numbers add the width of the largest number and
// 4 more. The number is the count of buffered rows, so a hint taken at 100 rows is one digit wider
// than at 99. A closed or empty data set counts as one row.
QSize TGridIndicator::sizeHint() const
{
    int w = 14;
    if (m_grid->OptionsEh() & dghShowRecNo) {
        TDataSet *ds = m_grid->DataSet();
        const int n = ds && ds->Active() ? std::max(ds->BufferedRows(), 1) : 1;
        w += fontMetrics().horizontalAdvance(QString::number(n)) + 4;
    }
    return QSize(w, QHeaderView::sizeHint().height());
}

void TGridIndicator::paintSection(QPainter *p, const QRect &rect, int logical) const
{
    p->save();
    const QColor back = ColorToQColor(m_grid->IndicatorColor());
    p->fillRect(rect, back);
    p->setPen(back.darker(130));
    // Only the right and bottom edges are drawn, so adjoining rows share a single line instead of
    // doubling it.
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    TDataSet *ds = m_grid->DataSet();
    int left = rect.left();
    if (m_grid->OptionsEh() & dghShowRecNo) {
        p->setPen(palette().color(QPalette::ButtonText));
        // The number is the row's position counted from 1, not a value from the data. The right
        // margin of 14 leaves the room in which the mark is drawn.
        p->drawText(rect.adjusted(2, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(logical + 1));
        left = rect.right() - 13;
    }
    // The mark tells the data set's state on the current row: an asterisk while inserting, a caret
    // while editing, otherwise a triangle.
    if (m_grid->IsCurrentRow(logical)) {
        const QRect mark(left + 2, rect.center().y() - 4, 9, 9);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x20, 0x20, 0x20));
        if (ds->State() == dsInsert) {
            p->setPen(QColor(0x20, 0x20, 0x20));
            p->drawText(mark.adjusted(-1, -3, 1, 3), Qt::AlignCenter, QStringLiteral("*"));
        } else if (ds->State() == dsEdit) {
            p->setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
            p->drawLine(mark.topLeft() + QPoint(4, 0), mark.bottomLeft() + QPoint(4, 0)); // an edit caret
            p->drawLine(mark.topLeft() + QPoint(2, 0), mark.topLeft() + QPoint(6, 0));
            p->drawLine(mark.bottomLeft() + QPoint(2, 0), mark.bottomLeft() + QPoint(6, 0));
        } else {
            p->drawPolygon(QPolygon{mark.topLeft() + QPoint(2, 0), mark.bottomLeft() + QPoint(2, 0),
                                    QPoint(mark.right(), mark.center().y())});
        }
    }
    p->restore();
}

// ---- footer --------------------------------------------------------------------------------------

TGridFooter::TGridFooter(TDBGridEh *grid) : QWidget(grid), m_grid(grid) { setAttribute(Qt::WA_OpaquePaintEvent); }

int TGridFooter::RowHeight() const { return QFontMetrics(m_grid->FooterFont()->ToQFont()).height() + 6; }

// Gives a footer cell in the footer's own coordinates. The footer starts at the grid's left edge
// while header positions start after the indicator, so its width is added in both layouts.
// Painting and text shortening both use this box.
QRect TGridFooter::CellRect(int row, TColumnEh *column) const
{
    const int logical = column->Index();
    const int indicator = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
    QHeaderView *h = m_grid->horizontalHeader();
    if (m_grid->InRowPanel()) // under the record's cells
        return QRect(indicator + h->sectionViewportPosition(0) + column->Placement.Left, row * RowHeight(),
                     column->Placement.Width, RowHeight());
    int x;
    // Frozen columns do not scroll, so their place is the sum of the widths before them and not
    // the scrolled section position. With widths 50 and 70, the third frozen column starts at 120.
    if (h->visualIndex(logical) < m_grid->FrozenCols() && m_grid->FrozenView()) {
        x = 0;
        for (int v = 0; v < h->visualIndex(logical); ++v)
            x += h->sectionSize(h->logicalIndex(v));
    } else {
        x = h->sectionViewportPosition(logical);
    }
    return QRect(indicator + x, row * RowHeight(), h->sectionSize(logical), RowHeight());
}

QString TGridFooter::ShownText(int row, TColumnEh *column) const
{
    // drawn right-aligned, an unshortened text would lose its head: a sum's leading digits
    const QFontMetrics fm(m_grid->FooterFont()->ToQFont());
    // The 6 pixels are the 3-pixel margins that paintEvent leaves on both sides of the text.
    return fm.elidedText(m_grid->FooterText(row, column), Qt::ElideRight, CellRect(row, column).width() - 6);
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor back = ColorToQColor(m_grid->FooterColor());
    // The widget is marked as painting itself opaquely, so Qt does not clear it first; without
    // this fill, the areas outside the cells would keep old pixels.
    p.fillRect(rect(), ColorToQColor(m_grid->FixedColor()));
    p.setFont(m_grid->FooterFont()->ToQFont());
    const int indicator = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
    // Finds the right edge of the frozen block. Scrolled cells are clipped to start there, so they
    // slide under the frozen ones whatever the painting order.
    int frozenRight = indicator;
    for (TColumnEh *c : m_grid->Columns())
        if (m_grid->horizontalHeader()->visualIndex(c->Index()) < m_grid->FrozenCols() && m_grid->FrozenView())
            frozenRight = std::max(frozenRight, CellRect(0, c).right() + 1);
    const ui::TAlignment a = m_grid->ColumnDefValues()->Footer()->Alignment;
    // Unlike titles, footers fall back to right alignment.
    const int ha = a == ui::taLeftJustify ? Qt::AlignLeft : a == ui::taCenter ? Qt::AlignHCenter : Qt::AlignRight;
    for (int row = 0; row < m_grid->FooterRowCount(); ++row) {
        QList<QRect> taken; // in the row panel a cell under one painted already is left out
        for (TColumnEh *c : m_grid->Columns()) {
            const bool panel = m_grid->InRowPanel();
            if (!panel && m_grid->isColumnHidden(c->Index()))
                continue;
            const QRect r = CellRect(row, c);
            // Columns() order decides which of several overlapping cells keeps the place. Outside
            // the row panel, scrolled cells may well lie under frozen ones, and there the clipping
            // below separates them instead.
            if (panel && std::any_of(taken.cbegin(), taken.cend(), [&](const QRect &t) { return t.intersects(r); }))
                continue;
            taken << r;
            const bool frozen = m_grid->horizontalHeader()->visualIndex(c->Index()) < m_grid->FrozenCols() && m_grid->FrozenView();
            p.save();
            p.setClipRect(frozen ? QRect(indicator, 0, width(), height()) : QRect(frozenRight, 0, width(), height()));
            p.fillRect(r, back);
            p.setPen(back.darker(125));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(ColorToQColor(m_grid->FooterFont()->Color()));
            p.drawText(r.adjusted(3, 0, -3, 0), ha | Qt::AlignVCenter, ShownText(row, c));
            p.restore();
        }
    }
}

// ---- frozen columns ------------------------------------------------------------------------------

TGridFrozenView::TGridFrozenView(TDBGridEh *grid) : QTableView(grid), m_grid(grid)
{
    // This is a second view on the grid's own model, selection and delegate, so the current cell
    // and the selection need no copying. The model comes first because setModel creates a fresh
    // selection model, which the next call replaces with the shared one.
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    setItemDelegate(grid->itemDelegate());
    setHorizontalHeader(new TGridHeader(grid, this));
    verticalHeader()->hide();
    // The keyboard stays with the grid; this view reacts to the mouse only.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Editors are opened in the grid itself, see mouseDoubleClickEvent.
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setSelectionBehavior(grid->selectionBehavior());
    setSelectionMode(grid->selectionMode());
    // The two connections keep both views on the same row whichever of them scrolls. They do not
    // loop, because a scroll bar emits valueChanged only when its value really changes.
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] { Follow(); });
    // The border takes 2 pixels, which Follow adds to the width. The colour is read here once, as
    // the text of the style sheet.
    setStyleSheet(QStringLiteral("QTableView { border-right: 2px solid %1; }").arg(ColorToQColor(grid->FrozenColor()).name()));
}

// Copies the grid's layout into this view: which columns show, their widths and order, header,
// place and scroll position. It is a copy and not a binding, so it must run again after a section
// is resized or moved.
void TGridFrozenView::Follow()
{
    QHeaderView *mh = m_grid->horizontalHeader();
    const int n = std::min(m_grid->FrozenCols(), int(m_grid->Columns().size()));
    int width = 0;
    for (int logical = 0; logical < model()->columnCount(); ++logical) {
        // A column is frozen by its place on the screen: with two frozen columns, those at visual
        // positions 0 and 1 are shown here, whatever their logical index.
        const bool frozen = mh->visualIndex(logical) < n;
        setColumnHidden(logical, !frozen);
        if (frozen) {
            setColumnWidth(logical, mh->sectionSize(logical));
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(logical), mh->visualIndex(logical));
            width += mh->sectionSize(logical);
        }
    }
    verticalHeader()->setDefaultSectionSize(m_grid->verticalHeader()->defaultSectionSize());
    horizontalHeader()->setFixedHeight(m_grid->horizontalHeader()->height());
    horizontalHeader()->setVisible(m_grid->horizontalHeader()->isVisible());
    const QRect vp = m_grid->viewport()->geometry();
    // The top is the frame's inner edge and not the viewport's, so the view covers the titles as
    // well as the rows. bottom() is inclusive, hence the + 1: with a frame of 1 and a viewport
    // bottom of 300, the height is 300, from 1 to 300.
    setGeometry(vp.left(), m_grid->frameWidth(), width + 2, vp.bottom() + 1 - m_grid->frameWidth());
    verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
    setSelectionBehavior(m_grid->selectionBehavior());
    viewport()->update();
}

// Handing the focus back after the click keeps the keys going to the grid.
void TGridFrozenView::mousePressEvent(QMouseEvent *e)
{
    QTableView::mousePressEvent(e);
    m_grid->setFocus();
}

// The index belongs to the shared model, so the grid can take it as it is and open its editor.
// DblClick is called even when no cell was hit.
void TGridFrozenView::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid())
        m_grid->edit(i, QAbstractItemView::DoubleClicked, e);
    m_grid->DblClick();
}

// The grid does the scrolling, and the linked scroll bars bring the new position back here.
void TGridFrozenView::wheelEvent(QWheelEvent *e) { QApplication::sendEvent(m_grid->viewport(), e); }

// ---- cells ---------------------------------------------------------------------------------------

TGridCellDelegate::TGridCellDelegate(TDBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

// Serves the grid and the frozen view alike. Focus is compared with the grid's current index, so
// both show the same current cell.
void TGridCellDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    TGridDrawState state;
    if (option.state & QStyle::State_Selected)
        state |= gdSelected;
    if (index == m_grid->currentIndex())
        state |= gdFocused;
    if (!m_grid->InRowPanel()) {
        m_grid->PaintDataCell(p, option.rect, index.row(), m_grid->m_columns.value(index.column()), state);
        return;
    }
    // a record of the row panel: every cell in its place, the current one focused
    p->fillRect(option.rect, ColorToQColor(m_grid->FixedColor()));
    // The whole record is one item for the view, so its focus flag would mark every cell. It is
    // kept for the selected column and removed from the others.
    const TColumnEh *current = m_grid->SelectedColumn();
    for (TColumnEh *c : m_grid->Columns())
        m_grid->PaintDataCell(p, m_grid->RowPanelCellRect(option.rect, c), index.row(), c,
                              c == current ? state : state & ~TGridDrawState(gdFocused));
}

// In the row panel option.rect is the whole record, and the default geometry would stretch the
// editor across it.
void TGridCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    if (m_grid->InRowPanel())
        editor->setGeometry(m_grid->RowPanelCellRect(option.rect, m_grid->SelectedColumn()));
    else
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

// Makes a combo box for a lookup field and Qt's default editor for the rest, and leaves it in
// m_openEditor. CellIndex first turns the view's index into that of the cell to edit;
// setEditorData, setModelData and editorEvent do the same, so all four work on one cell.
QWidget *TGridCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &view) const
{
    const QModelIndex index = m_grid->CellIndex(view);
    TColumnEh *c = m_grid->m_columns.value(index.column());
    TField *f = c ? c->Field() : nullptr;
    if (f && f->FieldKind() == fkLookup && f->LookupDataSet()) {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        // Any text may be typed, but Return must not add it to the list, or the search in
        // setModelData would find it there and OnNotInList would not be asked.
        box->setInsertPolicy(QComboBox::NoInsert);
        TDataSet *lookup = f->LookupDataSet();
        SafeCall([&] {
            // The callback runs before the rows are read, so what it changes in the lookup set
            // shows up in the list.
            if (m_grid->OnDropDownList)
                m_grid->OnDropDownList(c);
            TField *result = lookup->FindField(f->LookupResultField());
            // Once the buffered rows run out, EnsureRow is asked for the next one and the loop
            // goes on while it succeeds, so a large lookup set is walked to its end each time the
            // editor opens.
            if (result && lookup->Active())
                for (int r = 0; r < lookup->BufferedRows() || lookup->EnsureRow(r); ++r)
                    box->addItem(lookup->DisplayText(r, result));
        });
        // The column may be deleted before the editor, so it is held by a guarded pointer. The
        // grid is the connection's context, so the handler is dropped if the grid goes first.
        QPointer<TColumnEh> column(c);
        QObject::connect(box, &QObject::destroyed, m_grid, [grid = m_grid, column] {
            if (column && grid->OnDropUpList)
                SafeCall([&] { grid->OnDropUpList(column); });
        });
        m_grid->m_openEditor = box;
        return box;
    }
    QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
    m_grid->m_openEditor = w;
    // Reset for each editor made on this path, before any typing can reach BeginTypedEdit.
    m_grid->m_typedEditRefused = false;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // textEdited comes from the user's typing and not from setText, so filling the editor with
        // the cell's value does not begin an edit.
        QObject::connect(edit, &QLineEdit::textEdited, m_grid, [grid = m_grid] { SafeCall([grid] { grid->BeginTypedEdit(); }); });
        if (c && (c->CharCase != ccNormalEh || c->UpperFirst))
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, c = QPointer<TColumnEh>(c)] {
                if (!c)
                    return;
                // setText moves the cursor to the end, so without saving the position, typing in
                // the middle of a word would jump. It does not emit textEdited, so the handler
                // does not call itself.
                const int pos = edit->cursorPosition();
                edit->setText(c->CasedText(edit->text()));
                edit->setCursorPosition(pos);
            });
        // A size of zero, or a field that is not a string, keeps Qt's default length.
        if (f && f->Size() > 0 && (f->DataType() == ftString || f->DataType() == ftWideString))
            edit->setMaxLength(f->Size());
    }
    return w;
}

// A combo box is filled with the shown text and not a key. Being editable, it accepts a text that
// its list lacks.
void TGridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &view) const
{
    const QModelIndex index = m_grid->CellIndex(view);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TGridCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &view) const
{
    const QModelIndex index = m_grid->CellIndex(view);
    TColumnEh *c = m_grid->m_columns.value(index.column());
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const QString text = box->currentText();
        // The match ignores case, so "abc" is accepted for "ABC" and passed on as typed. An
        // unlisted text needs the handler to set accept; with no handler nothing is written and
        // the cell keeps its value. An empty text skips the question, so a lookup can be cleared.
        if (box->findText(text, Qt::MatchFixedString) < 0 && !text.isEmpty()) {
            bool accept = false;
            SafeCall([&] {
                if (c && c->OnNotInList)
                    c->OnNotInList(c, text, accept);
            });
            if (!accept)
                return;
        }
        model->setData(index, text);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // The case rule is applied again on commit, because the typing handler covers only user
        // edits and is connected only if a rule was set when the editor opened.
        model->setData(index, c ? c->CasedText(edit->text()) : edit->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Toggles a check box cell when the left button is released, without opening an editor. The first
// two KeyList entries are its states: a text equal to the first becomes the second, and everything
// else, an empty text included, becomes the first. With entries "Y" and "N", "Y" turns into "N"
// and an empty cell into "Y".
bool TGridCellDelegate::editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &view)
{
    const QModelIndex index = m_grid->CellIndex(view);
    TColumnEh *c = m_grid->m_columns.value(index.column());
    if (c && c->VisibleOptions()->VisibleType() == TVisibleEnums::vftCheckBox && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && m_grid->CanEditCell(index)) {
        TDataSet *ds = m_grid->DataSet();
        const QString text = ds->Text(index.row(), c->Field());
        model->setData(index, text == c->KeyList.value(0) ? c->KeyList.value(1) : c->KeyList.value(0));
        return true;
    }
    return QStyledItemDelegate::editorEvent(e, model, option, index);
}

// ---- the filter list -----------------------------------------------------------------------------

namespace {
// These words are stored in the filter expression itself, while the buttons and the list show them
// in brackets. If they change, an expression that holds the old words no longer ticks its entry.
const QString kEmpties = QStringLiteral("Пустые");
const QString kNotEmpties = QStringLiteral("Не пустые");
} // namespace

TGridFilterPopup::TGridFilterPopup(TDBGridEh *grid, TColumnEh *column)
    : QFrame(grid, Qt::Popup), m_grid(grid), m_column(column)
{
    // Closing destroys the popup, which is why Choose checks that it still exists before touching
    // it again.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    m_edit = new QLineEdit(column->STFilter()->Expression, this);
    m_edit->setPlaceholderText(QStringLiteral("Условие"));
    lay->addWidget(m_edit);
    auto command = [this, lay](const QString &caption, std::function<void()> run) {
        auto *b = new QPushButton(caption, this);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left"));
        // The action is copied into the connection, since the helper lambda ends with the
        // constructor while the button lives on.
        QObject::connect(b, &QPushButton::clicked, this, [run] { SafeCall(run); });
        lay->addWidget(b);
    };
    command(QStringLiteral("Очистить все фильтры"), [this] {
        m_grid->ClearFilter();
        m_grid->SetDataFilter();
        close();
    });
    command(QStringLiteral("Очистить фильтр колонки"), [this] { Choose(QString()); });
    command(QStringLiteral("(Пустые)"), [this] { Choose(kEmpties); });
    command(QStringLiteral("(Не пустые)"), [this] { Choose(kNotEmpties); });
    m_values = new QListWidget(this);
    // Reads the expression as the comma text that TickedExpression writes, so reopening the list
    // restores its ticks. A typed condition that names no listed value leaves them off.
    const QStringList ticked = TStrings::FromCommaText(column->STFilter()->Expression);
    QStringList values;
    SafeCall([&] { values = grid->FilterValues(column); });
    for (const QString &v : values) {
        auto *item = new QListWidgetItem(v.isEmpty() ? QStringLiteral("(Пустые)") : v, m_values);
        // The raw value is kept beside the label, so an empty value remains distinct from its
        // caption in brackets.
        item->setData(Qt::UserRole, v);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The empty value counts as ticked by the special word or by an empty entry in the
        // expression.
        const bool on = v.isEmpty() ? ticked.contains(kEmpties) || ticked.contains(QString()) : ticked.contains(v);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    lay->addWidget(m_values);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The text given to the editor at construction does not count as modified, so pressing OK
    // without typing applies the ticks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        SafeCall([this] {
            // a typed expression wins over the ticks when the user changed it
            if (m_edit->isModified())
                Choose(m_edit->text());
            else
                ApplyTicked();
        });
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    // Return takes the text as it stands, modified or not, and ignores the ticks.
    QObject::connect(m_edit, &QLineEdit::returnPressed, this, [this] { SafeCall([this] { Choose(m_edit->text()); }); });
    lay->addWidget(buttons);
    resize(std::max(220, grid->horizontalHeader()->sectionSize(column->Index())), 320);
}

// Builds the expression in list order from the stored values, not the labels. Ticks on the empty
// value and on "A" give the special word and "A".
QString TGridFilterPopup::TickedExpression() const
{
    QStringList ticked;
    for (int i = 0; i < m_values->count(); ++i) {
        QListWidgetItem *item = m_values->item(i);
        if (item->checkState() == Qt::Checked) {
            const QString v = item->data(Qt::UserRole).toString();
            ticked << (v.isEmpty() ? kEmpties : v);
        }
    }
    return TStrings::ToCommaText(ticked);
}

// The commands for one column and typed conditions end here; an empty expression is what the
// clear-column command passes. The grid's reaction may destroy the popup, so after that call
// nothing of it is used unless the guarded pointer still holds.
void TGridFilterPopup::Choose(const QString &expression)
{
    QPointer<TGridFilterPopup> self(this);
    if (m_column)
        m_grid->ChooseFilter(m_column, expression);
    if (self)
        close();
}

// ---- find dialog ---------------------------------------------------------------------------------

TGridFindDialog::TGridFindDialog(TDBGridEh *grid) : QDialog(grid), m_grid(grid)
{
    setWindowTitle(QStringLiteral("Локальный поиск"));
    auto *form = new QFormLayout(this);
    m_text = new QLineEdit(this);
    form->addRow(QStringLiteral("Текст:"), m_text);
    m_column = new QComboBox(this);
    // Item 0 carries no data and stands for all columns. The columns therefore begin at 1, which
    // explains the + 1 in the preselection and the test for a positive index in FindNext.
    m_column->addItem(QStringLiteral("Все колонки"));
    // Items show the lowest caption level, "Debit" for "Sum|Debit", but carry the field name, by
    // which FindNext identifies the column.
    for (TColumnEh *c : grid->Columns())
        m_column->addItem(c->Title()->Caption.split(QLatin1Char('|')).last(), c->FieldName());
    if (TColumnEh *c = grid->SelectedColumn())
        m_column->setCurrentIndex(c->Index() + 1);
    form->addRow(QStringLiteral("Колонка:"), m_column);
    m_case = new QCheckBox(QStringLiteral("С учётом регистра"), this);
    m_whole = new QCheckBox(QStringLiteral("Ячейка целиком"), this);
    m_back = new QCheckBox(QStringLiteral("Назад"), this);
    form->addRow(m_case);
    form->addRow(m_whole);
    form->addRow(m_back);
    auto *note = new QLabel(this);
    m_note = note;
    form->addRow(note);
    auto *buttons = new QDialogButtonBox(this);
    // The box's accepted signal is left unconnected, so a search does not close the dialog and the
    // button can be pressed again for the next match.
    QPushButton *find = buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    find->setDefault(true);
    QObject::connect(find, &QPushButton::clicked, this, [this] { SafeCall([this] { FindNext(); }); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    form->addRow(buttons);
}

// Looks the column up by field name at each search, so the dialog holds no column pointer between
// searches. A null column asks for all of them. The check box means backwards while the grid takes
// a forward flag, hence the negation.
bool TGridFindDialog::FindNext()
{
    TColumnEh *column = m_column->currentIndex() > 0 ? m_grid->FindColumn(m_column->currentData().toString()) : nullptr;
    const bool found = m_grid->FindNext(m_text->text(), column, m_case->isChecked(), m_whole->isChecked(), !m_back->isChecked());
    // m_note is the label made in the constructor, so the cast holds. A successful search clears
    // the earlier message.
    static_cast<QLabel *>(m_note)->setText(found ? QString() : QStringLiteral("Не найдено"));
    return found;
}

} // namespace kv
