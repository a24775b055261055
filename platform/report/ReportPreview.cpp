/*
 * Shows a report's prepared pages on screen and lets the user zoom, page through, search, edit,
 * print and export them. The report stays the source of the pages: the preview keeps a pointer to
 * it, reads the ready pages through it and follows its PagesPrepared signal. A new zoom goes
 * through ApplyZoom, which lays out the page rectangles again; painting, hit testing and scrolling
 * then work from those rectangles. Page numbers shown to the user start at 1, with 0 for no page,
 * while the prepared pages and rectangles are indexed from 0. Paper and margin changes come from a
 * dialog, are written to the report's pages and make it prepare again. The report's own entry
 * points at the end choose between an attached preview and a separate window.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/ReportExport.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include "platform/ui/Dialogs.h"
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// The pages one under the other (two side by side for "many pages"), painted at the zoom. Their places are
// worked out once for all pages when the zoom or the pages change.
class TfrxPageArea : public QWidget {
public:
    explicit TfrxPageArea(TfrxPreview *owner) : QWidget(nullptr), m_owner(owner) {}
    // Screen pixels around and between the pages; the gap does not grow with the zoom.
    static constexpr int kGap = 10;
    int Columns() const { return m_owner->m_mode == zmManyPages ? 2 : 1; }
    // An index outside the laid out pages gives an empty rectangle, so callers need no range check
    // of their own.
    QRect PageRect(int index) const { return index >= 0 && index < int(m_rects.size()) ? m_rects[size_t(index)] : QRect(); }
    // The first page whose bottom lies at or below y.
    int PageAtOrBelow(int y) const
    {
        // The binary search relies on the rectangles being stored from top to bottom. A point in
        // the gap belongs to the next page: with bottoms at 500 and 1010, y = 505 gives index 1.
        // Below the last page the result equals the number of pages, which callers must test for.
        const auto it = std::lower_bound(m_rects.begin(), m_rects.end(), y,
                                         [](const QRect &r, int v) { return r.bottom() < v; });
        return int(it - m_rects.begin());
    }
    // Must run after each change of the zoom or of the number of ready pages, since the painting
    // and the mouse work only from the stored rectangles.
    void Relayout()
    {
        // May be null; the count is then 0 and the loop that uses it never runs.
        const TfrxReport *r = m_owner->Report();
        const int count = m_owner->PageCount();
        m_rects.clear();
        m_rects.reserve(size_t(count));
        const double z = m_owner->m_zoom;
        const int cols = Columns();
        QSize total(2 * kGap, 2 * kGap);
        int y = kGap;
        for (int row = 0; row < count; row += cols) {
            int x = kGap, rowH = 0;
            for (int c = row; c < row + cols && c < count; ++c) {
                const QSizeF s = r->PreparedPages().PageSize(c) * z;
                // Position and size are rounded separately, and the same rounded width moves x on,
                // so the gap between two pages stays exactly kGap at any zoom.
                m_rects.emplace_back(x, y, qRound(s.width()), qRound(s.height()));
                x += qRound(s.width()) + kGap;
                rowH = std::max(rowH, qRound(s.height()));
                // QRect::right() is the last pixel inside, hence the + 1. A page 794 wide at x =
                // 10 ends at 803, and 803 + 10 + 1 = 814 is the page with a gap on both sides.
                total = total.expandedTo(QSize(m_rects.back().right() + kGap + 1, m_rects.back().bottom() + kGap + 1));
            }
            y += rowH + kGap;
        }
        // The scroll area takes its scroll range from this size, so the widget must be as large as
        // all pages together.
        resize(total);
        update();
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (!m_owner->EditMode())
            return;
        // The event position is in this widget's pixels, the same coordinates as the page
        // rectangles. A page of -1 means that no text item was hit.
        const auto [page, item] = m_owner->ItemAt(e->position().toPoint());
        if (page >= 0)
            m_owner->BeginEdit(page, item);
    }
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(0x80, 0x80, 0x80));
        const TfrxReport *r = m_owner->Report();
        if (!r)
            return;
        // the rows that reach the region, and the first one below it
        for (int i = std::max(0, PageAtOrBelow(e->rect().top()) - Columns()); i < int(m_rects.size()); ++i) {
            const QRect pr = PageRect(i);
            if (pr.top() > e->rect().bottom())
                break;
            // The loop starts a row's worth of pages early, because in two columns a page to the
            // left may still reach the region; pages that do not are passed over here.
            if (!pr.intersects(e->rect()))
                continue;
            p.fillRect(pr.translated(2, 2), Qt::black);
            p.fillRect(pr, Qt::white);
            p.save();
            // After the shift and the scale the painter works in the page's own unzoomed pixels,
            // so PaintPage need not know the zoom. The clip is set last because it is given in
            // those same units.
            p.translate(pr.topLeft());
            p.scale(m_owner->m_zoom, m_owner->m_zoom);
            p.setClipRect(QRectF(QPointF(0, 0), r->PreparedPages().PageSize(i)));
            r->PreparedPages().PaintPage(p, i);
            p.restore();
        }
    }

private:
    TfrxPreview *m_owner;
    // One rectangle for each ready page at the last layout, in page order and in this widget's
    // pixels.
    std::vector<QRect> m_rects;
};

namespace {
const struct {
    const char *text;
    int percent;
} kZooms[] = {{"25%", 25}, {"50%", 50}, {"75%", 75}, {"100%", 100}, {"150%", 150}, {"200%", 200}};
} // namespace

// Builds the bars, the outline and the page area, and connects them. No report is attached yet, so
// the handlers look up m_report when they run and do not capture it.
TfrxPreview::TfrxPreview(TComponent *owner) : TControlT<QWidget>(owner)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_bars = new QWidget(this);
    m_bars->setObjectName(QStringLiteral("ToolBars"));
    // the zoom box on a bar of its own: a narrow preview puts it on a row of its own rather than cut it
    for (const char *name : {"ToolBar", "ZoomBar", "PagesBar", "FindBar", "EditBar"}) {
        auto *bar = new QToolBar(m_bars);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_toolBars << bar;
    }
    // The indexes follow the order of the names in the loop above; a bar added or moved there must
    // be changed here too.
    QToolBar *printBar = m_toolBars[0], *zoomBar = m_toolBars[1], *pagesBar = m_toolBars[2], *findBar = m_toolBars[3],
             *editBar = m_toolBars[4];
    lay->addWidget(m_bars);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageScroll"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_area = new TfrxPageArea(this);
    m_area->setObjectName(QStringLiteral("Pages"));
    // The scroll area takes ownership of the page area, which was created without a parent. It
    // does not resize the area itself, so Relayout alone decides its size.
    m_scroll->setWidget(m_area);
    // The viewport also changes its size when the outline is shown or the splitter is dragged,
    // without a resize of the preview itself; the filter fits the zoom again then.
    m_scroll->viewport()->installEventFilter(this);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("OutlineSplitter"));
    m_outline = new QTreeWidget(m_split);
    m_outline->setObjectName(QStringLiteral("OutlineTree"));
    m_outline->setHeaderHidden(true);
    m_outline->hide();
    connect(m_outline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { GoToOutline(item->data(0, Qt::UserRole).toInt()); });
    m_split->addWidget(m_outline);
    m_split->addWidget(m_scroll);
    // Only the pages take part in a change of the width; the outline keeps the width it was given.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({180, 600});
    lay->addWidget(m_split, 1);

    m_print = printBar->addAction(QStringLiteral("Печать"), this, [this] { Print(); });
    m_print->setObjectName(QStringLiteral("PrintB"));
    m_export = printBar->addAction(QStringLiteral("Экспорт"));
    m_export->setObjectName(QStringLiteral("ExportB"));
    auto *menu = new QMenu(this);
    // The menu is filled anew each time it opens, so it shows the filters that ExportFilters
    // returns at that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (TfrxCustomExportFilter *f : ExportFilters())
            menu->addAction(f->Description() + QStringLiteral("…"), this, [this, f] { ExportClicked(f); });
    });
    m_export->setMenu(menu);
    // The action has no handler of its own, so a click on any part of the button has to open the
    // menu.
    if (auto *b = qobject_cast<QToolButton *>(printBar->widgetForAction(m_export)))
        b->setPopupMode(QToolButton::InstantPopup);

    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("ZoomCB"));
    for (const auto &z : kZooms)
        m_zoomBox->addItem(QString::fromLatin1(z.text), z.percent);
    // One integer serves both kinds of entry: a positive value is a percentage, a negative one is
    // a fitted mode with its sign changed. 75 leads to SetZoom(0.75), and -int(zmPageWidth) leads
    // back to zmPageWidth.
    m_zoomBox->addItem(QStringLiteral("По ширине страницы"), -int(zmPageWidth));
    m_zoomBox->addItem(QStringLiteral("Страница целиком"), -int(zmWholePage));
    m_zoomBox->addItem(QStringLiteral("Две страницы"), -int(zmManyPages));
    // activated comes only from the user's choice, so the setCurrentIndex call in ApplyZoom does
    // not start another change of the zoom.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const int v = m_zoomBox->itemData(index).toInt();
        if (v > 0)
            SetZoom(v / 100.0);
        else
            SetZoomMode(TfrxZoomMode(-v));
    });
    m_zoomActions << zoomBar->addWidget(m_zoomBox);

    m_navActions << pagesBar->addAction(QStringLiteral("|<"), this, [this] { First(); });
    m_navActions << pagesBar->addAction(QStringLiteral("<"), this, [this] { Prior(); });
    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QStringLiteral("PageE"));
    m_pageEdit->setMaximumWidth(60);
    // With the validator, Enter does nothing for an empty field or 0. A number above the page
    // count is accepted here and clamped by SetPageNo.
    m_pageEdit->setValidator(new QIntValidator(1, 1000000, m_pageEdit));
    connect(m_pageEdit, &QLineEdit::returnPressed, this, [this] { SetPageNo(m_pageEdit->text().toInt()); });
    m_navActions << pagesBar->addWidget(m_pageEdit);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("PagesL"));
    m_pageCount->setContentsMargins(4, 0, 4, 0);
    m_navActions << pagesBar->addWidget(m_pageCount);
    m_navActions << pagesBar->addAction(QStringLiteral(">"), this, [this] { Next(); });
    m_navActions << pagesBar->addAction(QStringLiteral(">|"), this, [this] { Last(); });
    // The names are matched to the actions by position. The loop runs over the actions, so the
    // list needs one name for each of them, in the order they were added above.
    const char *navNames[] = {"FirstB", "PriorB", "PageE", "PagesL", "NextB", "LastB"};
    for (int i = 0; i < m_navActions.size(); ++i)
        m_navActions[i]->setObjectName(QString::fromLatin1(navNames[i]));

    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("FindE"));
    m_findEdit->setPlaceholderText(QStringLiteral("Найти"));
    m_findEdit->setMaximumWidth(160);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { Find(m_findEdit->text()); });
    // A new text is searched from the current page again; 0 means that there is no earlier match
    // to go on from.
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] { m_findFrom = 0; });
    m_findActions << findBar->addWidget(m_findEdit);

    m_outlineAction = findBar->addAction(QStringLiteral("Оглавление"), this, [this](bool on) { SetOutlineVisible(on); });
    m_outlineAction->setObjectName(QStringLiteral("OutlineB"));
    m_outlineAction->setCheckable(true);
    m_pageSetup = editBar->addAction(QStringLiteral("Параметры страницы"), this, [this] { SafeCall([this] { PageSetup(); }); });
    m_pageSetup->setObjectName(QStringLiteral("PageSetupB"));

    m_edit = editBar->addAction(QStringLiteral("Правка"), this, [this](bool on) { SetEditMode(on); });
    m_edit->setObjectName(QStringLiteral("EditB"));
    m_edit->setCheckable(true);
    // A child of the page area, so it scrolls with the pages and is placed in the same coordinates
    // as their rectangles.
    m_editor = new QLineEdit(m_area);
    m_editor->setObjectName(QStringLiteral("ItemEditor"));
    m_editor->hide();
    m_editor->installEventFilter(this);
    // The text goes to the item that BeginEdit remembered. This is the only way an edit is stored;
    // hiding the editor alone drops it.
    connect(m_editor, &QLineEdit::returnPressed, this, [this] {
        SetItemText(m_editing.first, m_editing.second, m_editor->text());
        m_editor->hide();
    });
    // Only raises a flag on the report; the button itself is enabled and disabled as the state of
    // the preparation changes.
    m_cancel = editBar->addAction(QStringLiteral("Отмена"), this, [this] {
        if (m_report)
            m_report->Terminated = true;
    });
    m_cancel->setObjectName(QStringLiteral("CancelB"));
    m_cancel->setEnabled(false);

    // Comes for scrolling by the user and for setValue calls made here alike; m_updating tells
    // ScrolledTo which of them to ignore.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { ScrolledTo(v); });
    // Must stay last: it touches every action and, through SetEditMode, the item editor. With no
    // report yet the edit button ends up hidden.
    SetButtons(pbAll);
}

TfrxPreview::~TfrxPreview() = default;

QWidget *TfrxPreview::PageArea() const { return m_area; }

// Only changes the connection and the pointer. Call Refresh afterwards to take over the report's
// options and show its pages.
void TfrxPreview::SetReport(TfrxReport *report)
{
    if (m_report == report)
        return;
    // The slot is a lambda and cannot be named, so every connection of this signal to the preview
    // is dropped.
    if (m_report)
        disconnect(m_report, &TfrxReport::PagesPrepared, this, nullptr);
    m_report = report;
    if (report)
        connect(report, &TfrxReport::PagesPrepared, this, [this] { PagesPrepared(); });
}

void TfrxPreview::SetButtons(int buttons)
{
    m_buttons = buttons;
    // The widgets of hidden actions are hidden here as well: the tool bar hides them only when it
    // lays itself out again.
    auto show = [this](QAction *a, bool on) {
        a->setVisible(on);
        for (QToolBar *bar : m_toolBars)
            if (QWidget *w = bar->widgetForAction(a))
                w->setVisible(on);
    };
    show(m_print, buttons & pbPrint);
    show(m_export, buttons & pbExport);
    for (QAction *a : m_zoomActions)
        show(a, buttons & pbZoom);
    for (QAction *a : m_navActions)
        show(a, buttons & pbNavigator);
    for (QAction *a : m_findActions)
        show(a, buttons & pbFind);
    show(m_outlineAction, buttons & pbOutline);
    show(m_pageSetup, buttons & pbPageSetup);
    // Editing needs both the button bit and the report's permission. When the button goes, the
    // edit mode is switched off too, so it cannot stay on without a way to leave it.
    show(m_edit, (buttons & pbEdit) && m_report && m_report->PreviewOptions.AllowEdit);
    if (!m_edit->isVisible())
        SetEditMode(false);
    ArrangeBars();
}

QList<QAction *> TfrxPreview::ToolActions() const
{
    QList<QAction *> all;
    for (QToolBar *bar : m_toolBars)
        all += bar->actions();
    return all;
}

// Must run after a change of the width or of the visible actions; the bars are placed by hand and
// no layout moves them.
void TfrxPreview::ArrangeBars()
{
    // a flow: each bar at its own width, a new row for a bar the row has no room for
    int x = 0, y = 0, row = 0;
    for (QToolBar *bar : m_toolBars) {
        bool shown = false;
        for (QAction *a : bar->actions())
            shown = shown || a->isVisible();
        bar->setVisible(shown);
        if (!shown)
            continue;
        const QSize size = bar->sizeHint();
        // In a width of 500, bars of 200 and 150 share a row, and one of 180 starts the next
        // because 350 + 180 is over 500. The test for x > 0 lets a bar wider than the preview take
        // a row alone without leaving an empty row above it.
        if (x > 0 && x + size.width() > width()) {
            x = 0;
            y += row;
            row = 0;
        }
        bar->setGeometry(x, y, std::max(size.width(), 1), size.height());
        x += size.width();
        row = std::max(row, size.height());
    }
    // The fixed height tells the outer layout how much room the rows need; with no bar shown it is
    // 0.
    m_bars->setFixedHeight(y + row);
}

void TfrxPreview::SetEditMode(bool on)
{
    // A request to switch on is refused without a report or its permission. The click has already
    // checked the button by then, so its state is set back from the result; setChecked does not
    // emit triggered, so this does not call itself.
    m_editMode = on && m_report && m_report->PreviewOptions.AllowEdit;
    m_edit->setChecked(m_editMode);
    if (!m_editMode && m_editor)
        m_editor->hide();
}

// Takes a point of the page area and returns the page and item indexes, both from 0, or -1 for
// both when the point is in a gap or on no text.
std::pair<int, int> TfrxPreview::ItemAt(const QPoint &pos) const
{
    if (!m_report)
        return {-1, -1};
    for (int p = std::max(0, m_area->PageAtOrBelow(pos.y()) - 1); p < PageCount(); ++p) {
        const QRect pr = m_area->PageRect(p);
        if (pr.top() > pos.y())
            break;
        if (!pr.contains(pos))
            continue;
        // Undoes the shift and scale used for painting: at zoom 2, a click at (110, 60) on a page
        // placed at (10, 10) is the point (50, 25) of the page.
        const QPointF at = QPointF(pos - pr.topLeft()) / m_zoom;
        const auto &items = m_report->PreparedPages().Page(p).Items;
        // Where texts overlap, the one later in the list wins.
        for (int i = int(items.size()) - 1; i >= 0; --i)
            if (items[size_t(i)].Kind == TPreparedItem::ikText && items[size_t(i)].Rect.contains(at))
                return {p, i};
    }
    return {-1, -1};
}

void TfrxPreview::BeginEdit(int page, int item)
{
    if (!m_editMode || !m_report || page < 0 || page >= PageCount())
        return;
    const auto &items = m_report->PreparedPages().Page(page).Items;
    if (item < 0 || item >= int(items.size()))
        return;
    // Kept for the Enter handler, which stores the text long after this method has returned.
    m_editing = {page, item};
    const QRectF r = items[size_t(item)].Rect;
    const QRect pr = m_area->PageRect(page);
    m_editor->setGeometry(QRect(pr.topLeft() + (r.topLeft() * m_zoom).toPoint(), (r.size() * m_zoom).toSize()).adjusted(0, 0, 0, 4));
    m_editor->setText(items[size_t(item)].Text);
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
}

bool TfrxPreview::SetItemText(int page, int item, const QString &text)
{
    if (!m_editMode || !m_report || page < 0 || page >= PageCount())
        return false;
    // The page is checked above; a refusal of the item by the prepared pages is passed on as
    // false. A new text leaves the page sizes alone, so a repaint without a new layout is enough.
    if (!m_report->PreparedPages().SetItemText(page, item, text))
        return false;
    m_area->update();
    return true;
}

void TfrxPreview::SetCancelEnabled(bool enabled) { m_cancel->setEnabled(enabled); }

// Starts the view afresh from the report's options: buttons, zoom, first page and top of the
// scroll range. To follow a report that is still growing use PagesPrepared, which keeps the user's
// place.
void TfrxPreview::Refresh()
{
    if (!m_report)
        return;
    SetButtons(m_report->PreviewOptions.Buttons);
    m_mode = m_report->PreviewOptions.ZoomMode;
    // A zoom of zero or less in the options counts as not set and becomes 100%.
    m_zoom = m_report->PreviewOptions.Zoom > 0 ? m_report->PreviewOptions.Zoom : 1;
    m_pageNo = PageCount() > 0 ? 1 : 0;
    m_findFrom = 0;
    // Needs the mode, the zoom and the page number set above. The report is not notified, because
    // these values came from it.
    ApplyZoom(false);
    m_scroll->verticalScrollBar()->setValue(0);
    UpdateNavigation();
    FillOutline();
    m_cancel->setEnabled(m_report->Preparing());
    SetOutlineVisible(m_report->PreviewOptions.OutlineVisible);
}

void TfrxPreview::FillOutline()
{
    // each entry under the last one of a smaller depth
    m_outline->clear();
    if (!m_report)
        return;
    // The item at position d is the one that an entry of depth d + 1 hangs under. For depths 0, 2,
    // 1 the second entry goes under the first and fills positions 1 and 2; the third cuts the list
    // back to one item and also goes under the first.
    std::vector<QTreeWidgetItem *> parents;
    const auto &outline = m_report->PreparedPages().Outline;
    for (size_t i = 0; i < outline.size(); ++i) {
        const int level = std::max(0, outline[i].Level);
        while (int(parents.size()) > level)
            parents.pop_back();
        auto *item = parents.empty() ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(parents.back());
        item->setText(0, outline[i].Text);
        // The entry's index in the prepared outline, which the click handler passes to
        // GoToOutline. The tree must therefore be filled again when the outline changes.
        item->setData(0, Qt::UserRole, int(i));
        while (int(parents.size()) < level)
            parents.push_back(item); // a deeper entry without its parent hangs under this one
        parents.push_back(item);
    }
}

void TfrxPreview::PagesPrepared()
{
    if (!m_report)
        return;
    const bool preparing = m_report->Preparing();
    m_area->Relayout();
    // The first ready page becomes the current one; later calls leave the page number as the user
    // set it.
    if (m_pageNo == 0 && PageCount() > 0)
        m_pageNo = 1;
    // The tree is built only once the preparation has ended, not again for each batch of pages.
    if (!preparing)
        FillOutline();
    m_cancel->setEnabled(preparing);
    UpdateNavigation();
}

// Tells whether the outline is switched on even while the preview itself is not on screen;
// isVisible would be false then.
bool TfrxPreview::OutlineVisible() const { return m_outline->isVisibleTo(this); }

void TfrxPreview::SetOutlineVisible(bool on)
{
    m_outline->setVisible(on);
    m_outlineAction->setChecked(on);
}

void TfrxPreview::GoToOutline(int index)
{
    if (!m_report || index < 0 || index >= int(m_report->PreparedPages().Outline.size()))
        return;
    const TPreparedOutlineItem &entry = m_report->PreparedPages().Outline[size_t(index)];
    // Sets the page number and scrolls to the top of the page; the scroll below then moves on to
    // the entry. With the page at 1010, Top = 300 and zoom 0.5 the bar goes to 1160. The guard
    // keeps the page number from being worked out again from that position.
    SetPageNo(entry.Page + 1);
    m_updating = true;
    m_scroll->verticalScrollBar()->setValue(m_area->PageRect(entry.Page).top() + qRound(entry.Top * m_zoom));
    m_updating = false;
}

bool TfrxPreview::PageSetup()
{
    if (!m_report || m_report->Pages().empty())
        return false;
    TfrxPageSetupDialog dialog(this);
    // The dialog starts from the first page's settings, but what is accepted is applied to all
    // pages of the report.
    dialog.SetSettings(TfrxPageSettings::Of(*m_report->Pages().front()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyPageSettings(dialog.Settings());
    return true;
}

void TfrxPreview::ApplyPageSettings(const TfrxPageSettings &settings)
{
    if (!m_report)
        return;
    // A running preparation is stopped before the pages change under it. The new one is started
    // before Refresh, which returns the view to the first page and the zoom of the options.
    m_report->StopPreparation();
    for (TfrxReportPage *page : m_report->Pages())
        settings.ApplyTo(*page);
    m_report->PrepareReport(true);
    Refresh();
}

// ---- page set-up

TfrxPageSettings TfrxPageSettings::Of(const TfrxReportPage &page)
{
    TfrxPageSettings s;
    s.PaperSize = page.PaperSize;
    s.Width = page.PaperWidth;
    s.Height = page.PaperHeight;
    s.Landscape = page.Landscape;
    s.Left = page.LeftMargin;
    s.Top = page.TopMargin;
    s.Right = page.RightMargin;
    s.Bottom = page.BottomMargin;
    return s;
}

void TfrxPageSettings::ApplyTo(TfrxReportPage &page) const
{
    page.PaperSize = PaperSize;
    // the long side runs across the page in landscape
    const double shortSide = std::min(Width, Height), longSide = std::max(Width, Height);
    // The order of the two sizes does not matter: 210 and 297 give a page 297 wide and 210 high in
    // landscape, and 210 by 297 in portrait. The margins are copied as they are and do not turn
    // with the paper.
    page.PaperWidth = Landscape ? longSide : shortSide;
    page.PaperHeight = Landscape ? shortSide : longSide;
    page.Landscape = Landscape;
    page.LeftMargin = Left;
    page.TopMargin = Top;
    page.RightMargin = Right;
    page.BottomMargin = Bottom;
}

namespace {
// The size code is the value kept in PaperSize, and the dimensions are millimetres in portrait. A
// width of 0 marks the entry whose dimensions the user types.
const struct {
    int size;
    const char *name;
    double width, height;
} kPapers[] = {{9, "A4 (210 × 297 мм)", 210, 297},     {8, "A3 (297 × 420 мм)", 297, 420},
               {11, "A5 (148 × 210 мм)", 148, 210},    {1, "Letter (216 × 279 мм)", 215.9, 279.4},
               {5, "Legal (216 × 356 мм)", 215.9, 355.6}, {256, "Свой размер", 0, 0}};

QDoubleSpinBox *MillimetreBox(QWidget *parent, const char *name, double max)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" мм"));
    return box;
}
} // namespace

// Returns false for the custom size and for unknown codes, and then leaves both dimensions as they
// were.
bool TfrxPageSetupDialog::PaperDimensions(int paperSize, double &width, double &height)
{
    for (const auto &p : kPapers)
        if (p.size == paperSize && p.width > 0) {
            width = p.width;
            height = p.height;
            return true;
        }
    return false;
}

TfrxPageSetupDialog::TfrxPageSetupDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    auto *lay = new QVBoxLayout(this);
    auto *paperBox = new QGroupBox(QStringLiteral("Бумага"), this);
    auto *paperLay = new QFormLayout(paperBox);
    m_paper = new QComboBox(paperBox);
    m_paper->setObjectName(QStringLiteral("PaperCB"));
    for (const auto &p : kPapers)
        m_paper->addItem(QString::fromUtf8(p.name), p.size);
    m_width = MillimetreBox(paperBox, "WidthE", 2000);
    m_height = MillimetreBox(paperBox, "HeightE", 2000);
    paperLay->addRow(QStringLiteral("Размер"), m_paper);
    paperLay->addRow(QStringLiteral("Ширина"), m_width);
    paperLay->addRow(QStringLiteral("Высота"), m_height);
    lay->addWidget(paperBox);
    auto *orientBox = new QGroupBox(QStringLiteral("Ориентация"), this);
    auto *orientLay = new QHBoxLayout(orientBox);
    m_portrait = new QRadioButton(QStringLiteral("Книжная"), orientBox);
    m_portrait->setObjectName(QStringLiteral("PortraitRB"));
    m_landscape = new QRadioButton(QStringLiteral("Альбомная"), orientBox);
    m_landscape->setObjectName(QStringLiteral("LandscapeRB"));
    orientLay->addWidget(m_portrait);
    orientLay->addWidget(m_landscape);
    lay->addWidget(orientBox);
    auto *marginBox = new QGroupBox(QStringLiteral("Поля"), this);
    auto *marginLay = new QFormLayout(marginBox);
    m_left = MillimetreBox(marginBox, "LeftE", 500);
    m_top = MillimetreBox(marginBox, "TopE", 500);
    m_right = MillimetreBox(marginBox, "RightE", 500);
    m_bottom = MillimetreBox(marginBox, "BottomE", 500);
    marginLay->addRow(QStringLiteral("Левое"), m_left);
    marginLay->addRow(QStringLiteral("Верхнее"), m_top);
    marginLay->addRow(QStringLiteral("Правое"), m_right);
    marginLay->addRow(QStringLiteral("Нижнее"), m_bottom);
    lay->addWidget(marginBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // the margins must leave room for the page's body
        const TfrxPageSettings s = Settings();
        // The sides are compared as ApplyTo will turn them, not as they were typed.
        const double across = s.Landscape ? std::max(s.Width, s.Height) : std::min(s.Width, s.Height);
        const double down = s.Landscape ? std::min(s.Width, s.Height) : std::max(s.Width, s.Height);
        // More than 10 mm of body must remain each way: on portrait A4, 210 mm across, side
        // margins of 100 and 100 are refused because 200 is not below 200. The dialog then stays
        // open with the focus on the left margin.
        if (s.Left + s.Right >= across - 10 || s.Top + s.Bottom >= down - 10 || s.Width < 20 || s.Height < 20) {
            m_left->setFocus();
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // Comes only from the user's choice, so SetSettings has to call PaperChosen itself.
    connect(m_paper, &QComboBox::activated, this, [this] { PaperChosen(); });
}

void TfrxPageSetupDialog::PaperChosen()
{
    double w = 0, h = 0;
    const bool named = PaperDimensions(m_paper->currentData().toInt(), w, h);
    // The dimensions of a named paper are fixed and only shown. For a custom size the fields open
    // with the values they last held, which makes a named paper a starting point.
    m_width->setEnabled(!named);
    m_height->setEnabled(!named);
    if (named) {
        m_width->setValue(w);
        m_height->setValue(h);
    }
}

void TfrxPageSetupDialog::SetSettings(const TfrxPageSettings &s)
{
    int index = m_paper->findData(s.PaperSize);
    // A size code that is not in the list is shown as the custom size, with the page's own
    // dimensions kept.
    if (index < 0)
        index = m_paper->findData(256);
    m_paper->setCurrentIndex(index);
    // The fields hold the portrait dimensions, and the direction is carried by the radio buttons
    // alone.
    m_width->setValue(std::min(s.Width, s.Height));
    m_height->setValue(std::max(s.Width, s.Height));
    // Must follow the two values: for a named paper it replaces them with those of the table, so
    // code 9 stored with 200 × 300 shows 210 × 297.
    PaperChosen();
    (s.Landscape ? m_landscape : m_portrait)->setChecked(true);
    m_left->setValue(s.Left);
    m_top->setValue(s.Top);
    m_right->setValue(s.Right);
    m_bottom->setValue(s.Bottom);
}

TfrxPageSettings TfrxPageSetupDialog::Settings() const
{
    TfrxPageSettings s;
    s.PaperSize = m_paper->currentData().toInt();
    s.Width = m_width->value();
    s.Height = m_height->value();
    s.Landscape = m_landscape->isChecked();
    s.Left = m_left->value();
    s.Top = m_top->value();
    s.Right = m_right->value();
    s.Bottom = m_bottom->value();
    return s;
}

// Counts only the pages ready so far, so it can grow during the preparation. It is 0 without a
// report, which is why methods that test it need no separate test for null.
int TfrxPreview::PageCount() const { return m_report ? m_report->ReadyPageCount() : 0; }

// Works out the zoom of a fitted mode, lays the pages out and brings the zoom box in line. Pass
// true only for a change made by the user, which the report is then told about; without pages the
// zoom stays as it is.
void TfrxPreview::ApplyZoom(bool notify)
{
    if (m_report && PageCount() > 0) {
        const QSizeF page = m_report->PreparedPages().PageSize(std::max(0, m_pageNo - 1));
        const QSize view = m_scroll->viewport()->size();
        // room for the vertical scroll bar, which the fitted pages will need
        const double gap = 2 * TfrxPageArea::kGap + 4 + m_scroll->verticalScrollBar()->sizeHint().width();
        switch (m_mode) {
        case zmPageWidth:
            // With a gap of 40 in all, a viewport 840 wide and a page 1000 wide give a zoom of
            // 0.8. The current page sets the measure, so a wider page elsewhere can still need
            // sideways scrolling.
            m_zoom = (view.width() - gap) / page.width();
            break;
        case zmWholePage:
            m_zoom = std::min((view.width() - gap) / page.width(), (view.height() - gap) / page.height());
            break;
        case zmManyPages:
            // Two pages side by side have three gaps: the two outer ones are already in gap, and
            // the one between the pages is taken off here.
            m_zoom = (view.width() - gap - TfrxPageArea::kGap) / (2 * page.width());
            break;
        case zmDefault:
            break;
        }
        // A viewport narrower than the gaps would give a zero or negative zoom, which the lower
        // limit prevents.
        m_zoom = std::clamp(m_zoom, 0.05, 10.0);
    }
    m_area->Relayout();
    m_updating = true;
    int idx = -1;
    if (m_mode == zmDefault) {
        for (int i = 0; i < m_zoomBox->count(); ++i)
            if (m_zoomBox->itemData(i).toInt() == qRound(m_zoom * 100))
                idx = i;
        if (idx < 0) {
            m_zoomBox->setEditable(false);
            m_zoomBox->setItemText(3, QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
            m_zoomBox->setItemData(3, qRound(m_zoom * 100));
            idx = 3;
        }
    } else {
        idx = m_zoomBox->findData(-int(m_mode));
    }
    m_zoomBox->setCurrentIndex(idx);
    m_updating = false;
    if (notify && m_report)
        m_report->DoPageZoom(m_mode, m_zoom);
}

void TfrxPreview::SetZoom(double zoom)
{
    // A fixed zoom leaves the fitted modes, so later resizes do not change it.
    m_mode = zmDefault;
    m_zoom = std::clamp(zoom, 0.05, 10.0);
    ApplyZoom(true);
    // The page rectangles have moved with the new zoom, so the current page is scrolled to its new
    // place.
    SetPageNo(m_pageNo);
}

void TfrxPreview::SetZoomMode(TfrxZoomMode mode)
{
    m_mode = mode;
    ApplyZoom(true);
    SetPageNo(m_pageNo);
}

void TfrxPreview::Resize()
{
    TControlT<QWidget>::Resize();
    ArrangeBars();
    // Only the fitted modes depend on the size of the window; a fixed zoom needs no new layout.
    if (m_mode != zmDefault && m_area)
        ApplyZoom(false);
}

bool TfrxPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport() && m_mode != zmDefault && m_area)
        ApplyZoom(false);
    // Escape in the text editor drops the edit; it must not reach the window, which Escape closes.
    if (event->type() == QEvent::KeyPress && watched == m_editor
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_editor->hide();
        m_area->setFocus();
        return true;
    }
    return TControlT<QWidget>::eventFilter(watched, event);
}

// Takes a number counted from 1 and clamps it to the ready pages: 0 goes to the first, and one
// past the end to the last.
void TfrxPreview::SetPageNo(int pageNo)
{
    if (PageCount() == 0)
        return;
    m_pageNo = std::clamp(pageNo, 1, PageCount());
    m_updating = true;
    // The last page often cannot be scrolled up to the top. Without the guard ScrolledTo would
    // work out the number from where the bar stopped and could replace the page asked for.
    m_scroll->verticalScrollBar()->setValue(m_area->PageRect(m_pageNo - 1).top() - TfrxPageArea::kGap);
    m_updating = false;
    UpdateNavigation();
}

void TfrxPreview::ScrolledTo(int value)
{
    if (m_updating || PageCount() == 0)
        return;
    // The current page is the one a third of the way down the view, not the one at its very top.
    // With pages 1000 high, a view of 600 and the bar at 900, the point tested is 1090; page 1
    // ends at 1009, so page 2 is current.
    const int probe = value + m_scroll->viewport()->height() / 3;
    const int i = m_area->PageAtOrBelow(probe - TfrxPageArea::kGap);
    if (i < PageCount())
        m_pageNo = i + 1;
    UpdateNavigation();
}

void TfrxPreview::UpdateNavigation()
{
    m_pageEdit->setText(m_pageNo > 0 ? QString::number(m_pageNo) : QString());
    // while the report is prepared the count grows; the ellipsis says more are coming
    const QString count = QString::number(PageCount()) + (m_report && m_report->Preparing() ? QStringLiteral("…") : QString());
    m_pageEdit->setToolTip(QStringLiteral("Страница %1 из %2").arg(m_pageNo).arg(count));
    m_pageCount->setText(QStringLiteral("из %1").arg(count));
}

bool TfrxPreview::Find(const QString &text)
{
    if (!m_report || text.isEmpty())
        return false;
    const int n = PageCount();
    // Goes on after the last match if there is one, otherwise starts on the current page.
    const int start = m_findFrom > 0 ? m_findFrom : std::max(1, m_pageNo);
    for (int k = 0; k < n; ++k) {
        // Wraps past the end, so each ready page is looked at once: with 5 pages and a start at 4
        // the indexes are 3, 4, 0, 1, 2.
        const int page = (start - 1 + k) % n;
        if (m_report->PreparedPages().PageText(page).contains(text, Qt::CaseInsensitive)) {
            SetPageNo(page + 1);
            // The next search starts on the following page, so a page is shown once however many
            // matches it has; after the last page it starts again at 1.
            m_findFrom = page + 2 > n ? 1 : page + 2;
            return true;
        }
    }
    return false;
}

bool TfrxPreview::Print() { return m_report && m_report->Print(); }

void TfrxPreview::Export(TfrxCustomExportFilter *filter, const QString &fileName)
{
    if (!m_report || !filter)
        return;
    // Done before the filter reads the pages, so that an export begun during the preparation does
    // not stop at the pages ready so far.
    m_report->FinishPreparation();
    if (m_report->OnProgressStart)
        m_report->OnProgressStart(ptExporting);
    filter->Export(m_report->PreparedPages(), fileName);
    if (m_report->OnProgressStop)
        m_report->OnProgressStop(ptExporting);
}

void TfrxPreview::ExportClicked(TfrxCustomExportFilter *filter)
{
    const QString name = filter->AskTarget(this, QStringLiteral("report"));
    // An empty target means that none was chosen, and nothing is exported.
    if (!name.isEmpty())
        SafeCall([&] { Export(filter, name); });
}

TfrxPreviewForm::TfrxPreviewForm(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frxPreviewForm"));
    SetCaption(QStringLiteral("Предварительный просмотр"));
    SetBounds(100, 60, 900, 700);
    m_preview = SetupControl(new TfrxPreview(this), QStringLiteral("Preview"), this, alClient);
}

// ---- the report's own preview ----

void TfrxReport::SetPreview(TfrxPreview *preview)
{
    // Links both sides, so the preview follows this report's signal as soon as it is set; its
    // pages appear with the next Refresh.
    m_preview = preview;
    if (preview)
        preview->SetReport(this);
}

// The cast is not checked, so nothing but a TfrxPreview may be stored in m_preview.
TfrxPreview *TfrxReport::Preview() const { return static_cast<TfrxPreview *>(m_preview.data()); }
TfrxPreviewForm *TfrxReport::PreviewForm() const { return static_cast<TfrxPreviewForm *>(m_previewForm.data()); }

void TfrxReport::ShowPreparedReport()
{
    // An attached preview takes precedence, and no window is opened then.
    if (TfrxPreview *preview = Preview()) {
        preview->SetReport(this);
        preview->Refresh();
        return;
    }
    // A window that is still open is used again. It has no owner and deletes itself when closed,
    // so its pointer must not be kept elsewhere.
    if (!m_previewForm) {
        m_previewForm = new TfrxPreviewForm(nullptr);
        m_previewForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    TfrxPreviewForm *form = PreviewForm();
    form->Preview()->SetReport(this);
    form->Preview()->Refresh();
    // shown as the form's own Visible, so that its close box hides it again
    form->SetVisible(true);
    form->raise();
}

} // namespace kv
