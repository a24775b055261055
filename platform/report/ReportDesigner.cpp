/*
 * Runs a modal window in which a report template is edited through a tree of its bands and
 * objects, a drawn sheet of the first page and a property panel. Execute builds the window and
 * returns when it closes, while the editing methods act on the one selected object that all three
 * parts share. Most edits go through Change, which puts the whole template as text on the undo
 * stack, applies the edit, marks the report modified and rebuilds the window. Mouse drags and
 * typing in the text box write to that stack themselves. A loading flag keeps widgets being filled
 * by code from being taken for user edits.
 */
#include "platform/report/ReportDesigner.h"
#include "platform/core/Notifier.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include "platform/ui/Dialogs.h"
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// The index links this array with kBandCaptions: the menu and BandTitle read both at the same
// position, so a class added here needs its caption in the same place there.
const char *const kBandClasses[] = {"TfrxReportTitle", "TfrxPageHeader", "TfrxHeader",        "TfrxGroupHeader",
                                    "TfrxMasterData",  "TfrxGroupFooter", "TfrxFooter",       "TfrxPageFooter",
                                    "TfrxReportSummary"};
const char *const kBandCaptions[] = {"Заголовок отчёта", "Заголовок страницы", "Заголовок данных", "Заголовок группы",
                                     "Данные",           "Подвал группы",      "Подвал данных",    "Подвал страницы",
                                     "Итог отчёта"};

} // namespace

// The page with its bands one under the other; objects are picked, moved and sized with the mouse.
class TfrxDesignPage : public QWidget {
public:
    // With tracking on, moves arrive with no button held too, which is why mouseMoveEvent tests
    // for the left button.
    explicit TfrxDesignPage(TfrxDesigner *d) : m_d(d) { setMouseTracking(true); }
    static constexpr double kCaption = 14; // band caption strip above each band

    // Bands in order with their top on the sheet.
    // A band as tall as it is, or as its lowest object reaches: an object below the band's edge would
    // otherwise be drawn over the next band's title.
    static double ShownHeight(TfrxBand *b)
    {
        double h = b->Height;
        // Example: a band 20 high holding an object at Top 15 with Height 18 counts as 33 high.
        for (TfrxView *v : b->Views())
            h = std::max(h, v->Top + v->Height);
        return h;
    }
    // Computed afresh on each call and used for painting, hit testing and sizing alike, so the
    // three cannot disagree about where a band stands. The stored Top of a band only decides its
    // order here, not its place on the sheet.
    std::vector<std::pair<TfrxBand *, double>> Layout() const
    {
        std::vector<std::pair<TfrxBand *, double>> out;
        TfrxReport *r = m_d->Report();
        if (!r)
            return out;
        // Only the first page is designed, and at(0) throws if the report has none.
        std::vector<TfrxBand *> bands = r->Pages().at(0)->Bands();
        // A stable sort keeps bands with equal Top in their page order, so they do not change
        // places between two repaints.
        std::stable_sort(bands.begin(), bands.end(), [](auto *a, auto *b) { return a->Top < b->Top; });
        double y = 10;
        for (TfrxBand *b : bands) {
            y += kCaption;
            // The position kept is the top of the band's body, below its strip. Example: the first
            // band gets 10 + 14 = 24; if it is 20 high, the next one gets 24 + 20 + 6 + 14 = 64.
            out.push_back({b, y});
            y += ShownHeight(b) + 6;
        }
        return out;
    }
    // The strip above a band that carries its title.
    static QRectF TitleStrip(TfrxBand *band, double y) { return QRectF(10 + band->Left, y - kCaption, band->Width, kCaption); }
    // Finds bands and their direct children only; anything else, such as a page, gives an empty
    // rectangle. The component must not be null, since its parent is read. A band's rectangle uses
    // its stored Height, not the taller ShownHeight, so the outline shows the real edge even when
    // an object hangs below it.
    QRectF SheetRect(TfrxComponent *c) const
    {
        for (auto &[band, y] : Layout()) {
            if (c == band)
                return QRectF(10 + band->Left, y, band->Width, band->Height);
            if (c->Parent() == band)
                return QRectF(10 + band->Left + c->Left, y + c->Top, c->Width, c->Height);
        }
        return {};
    }
    // The page is as large as the sheet and everything drawn on it (an object dragged past its band's right
    // edge too), no larger: its scroll area (which does not size it) scrolls exactly to its edges.
    void Relayout()
    {
        // Smallest size of the sheet, kept when there is no report to measure.
        double bottom = 40, right = 40;
        TfrxReport *r = m_d->Report();
        if (r) {
            right = r->Pages().at(0)->BodyWidth() + 20;
            for (auto &[band, y] : Layout()) {
                bottom = std::max(bottom, y + ShownHeight(band) + 20);
                right = std::max(right, 10 + band->Left + band->Width + 10);
                for (TfrxView *v : band->Views())
                    right = std::max(right, 10 + band->Left + v->Left + v->Width + 10);
            }
        }
        // Rounded up so that a fractional edge is not cut off: 200.3 becomes 201.
        setFixedSize(int(std::ceil(right)), int(std::ceil(bottom)));
        update();
    }

protected:
    // Bands are painted from top to bottom, each with its objects after its own outline, and the
    // selection comes last so that nothing covers its frame and handle.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (auto &[band, y] : Layout()) {
            const QRectF br(10 + band->Left, y, band->Width, band->Height);
            p.fillRect(TitleStrip(band, y).adjusted(0, 0, 0, -1), QColor(0xE0, 0xE8, 0xF0));
            p.setPen(Qt::darkGray);
            p.setFont(QFont(QStringLiteral("Arial"), 8));
            p.drawText(QRectF(br.left() + 4, y - kCaption, br.width(), kCaption), Qt::AlignVCenter,
                       TfrxDesigner::BandTitle(band));
            p.setPen(QPen(Qt::lightGray, 1, Qt::DashLine));
            p.drawRect(br);
            for (TfrxView *v : band->Views()) {
                // Each object is copied into a prepared item and drawn by PaintItem, so this class
                // has no drawing code for separate kinds of object. The object's coordinates are
                // relative to its band, hence the band's offset is added.
                TPreparedItem it;
                it.Rect = QRectF(br.left() + v->Left, y + v->Top, v->Width, v->Height);
                it.Frame = v->Frame;
                it.Fill = v->Color;
                if (auto *m = dynamic_cast<TfrxMemoView *>(v)) {
                    // A bound memo shows its binding instead of its text: data set DBSet_3 with
                    // field NAME is drawn as [DBSet_3."NAME"]. Both names go into one arg call, so
                    // a percent sign in the first is not taken for a placeholder.
                    it.Text = m->DataField.isEmpty() ? m->Text() : QStringLiteral("[%1.\"%2\"]").arg(m->DataSetName, m->DataField);
                    it.Font = m->Font;
                    it.HAlign = m->HAlign;
                    it.VAlign = m->VAlign;
                    it.WordWrap = m->WordWrap;
                    it.Rotation = m->Rotation;
                } else if (auto *pv = dynamic_cast<TfrxPictureView *>(v)) {
                    it.Kind = TPreparedItem::ikPicture;
                    it.Picture = pv->Picture;
                } else if (dynamic_cast<TfrxLineView *>(v)) {
                    it.Kind = TPreparedItem::ikLine;
                }
                PaintItem(p, it);
                // An object without a frame gets a dotted outline, otherwise an empty memo would
                // be invisible on the sheet. Lines are visible by themselves.
                if (v->Frame.Typ == 0 && it.Kind != TPreparedItem::ikLine) {
                    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
                    p.drawRect(it.Rect);
                }
            }
        }
        if (m_d->Selected()) {
            const QRectF r = SheetRect(m_d->Selected());
            p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p.drawRect(r);
            // The resize handle is centred on the bottom right corner; mousePressEvent accepts a
            // slightly larger square, 10 by 10, around the same point.
            p.fillRect(QRectF(r.right() - 3, r.bottom() - 3, 6, 6), Qt::blue);
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const QPointF pos = e->position();
        TfrxComponent *hit = nullptr;
        // The loop does not stop at the first match: a later object replaces an earlier one, which
        // follows the paint order, so the object drawn on top is picked. A band is taken only
        // while no object has been hit.
        for (auto &[band, y] : Layout()) {
            for (TfrxView *v : band->Views())
                if (SheetRect(v).adjusted(-2, -2, 3, 3).contains(pos))
                    hit = v;
            if (!hit && QRectF(10 + band->Left, y - kCaption, band->Width, band->Height + kCaption).contains(pos))
                hit = band;
        }
        // A click on empty space passes null and so clears the selection.
        m_d->Select(hit);
        m_dragging = hit != nullptr;
        if (!hit)
            return;
        const QRectF r = SheetRect(hit);
        m_resizing = QRectF(r.right() - 5, r.bottom() - 5, 10, 10).contains(pos);
        m_start = pos;
        m_startRect = QRectF(hit->Left, hit->Top, hit->Width, hit->Height);
        // The state before the drag has to be saved now, because mouseMoveEvent changes the object
        // directly. It reaches the undo stack only on release and only if something moved, so a
        // plain click leaves no undo step.
        m_before = m_d->Report()->SaveToText();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        TfrxComponent *c = m_d->Selected();
        if (!m_dragging || !c || !(e->buttons() & Qt::LeftButton))
            return;
        // The offset is measured from the press point and applied to the starting rectangle, not
        // to the last position, so rounding does not add up over many small moves.
        const QPointF d = e->position() - m_start;
        const bool band = dynamic_cast<TfrxBand *>(c) != nullptr;
        if (m_resizing) {
            // A band can only be made taller or shorter with the mouse; its width and position
            // stay. Sizes stop at 4 so the handle can still be grabbed: a width of 100 dragged by
            // 12.4 becomes 112, dragged by -98 it becomes 4.
            if (!band)
                c->Width = std::max(4.0, std::round(m_startRect.width() + d.x()));
            c->Height = std::max(4.0, std::round(m_startRect.height() + d.y()));
        } else if (!band) {
            // Objects cannot go left of or above their band, but they may pass its right and
            // bottom edges; Relayout then enlarges the sheet.
            c->Left = std::max(0.0, std::round(m_startRect.left() + d.x()));
            c->Top = std::max(0.0, std::round(m_startRect.top() + d.y()));
        }
        m_moved = true;
        Relayout();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_dragging && m_moved) {
            // Change would not do here: it takes its snapshot when called, which is after the
            // object has moved. The whole drag makes one undo step.
            m_d->m_undo.append(m_before);
            m_d->Report()->Modified = true;
            m_d->ShowProperties();
        }
        m_dragging = m_resizing = m_moved = false;
    }

private:
    TfrxDesigner *m_d;
    bool m_dragging = false, m_resizing = false, m_moved = false;
    QPointF m_start;
    QRectF m_startRect;
    QString m_before;
};

TfrxDesigner::TfrxDesigner(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

// Empty when the window is not open, since the sheet exists only while Execute runs.
QRectF TfrxDesigner::ShownRect(TfrxComponent *object) const { return m_page && object ? m_page->SheetRect(object) : QRectF(); }

QRectF TfrxDesigner::TitleRect(TfrxBand *band) const
{
    if (m_page)
        for (auto &[b, y] : m_page->Layout())
            if (b == band)
                return TfrxDesignPage::TitleStrip(b, y);
    return {};
}

TfrxDesigner::~TfrxDesigner()
{
    // Execute clears this pointer before deleting the form itself, so there is something to delete
    // here only when the designer goes while its window is still there.
    if (m_window)
        delete m_window.data();
}

// The snapshot must come before the edit, as it is the state Undo returns to. A step is recorded
// even if the edit alters nothing. When there is no report or the panel is being filled, the edit
// does not run at all, so callers must not count on its effects.
void TfrxDesigner::Change(const std::function<void()> &edit)
{
    if (!m_report || m_loading)
        return;
    m_undo.append(m_report->SaveToText());
    edit();
    m_report->Modified = true;
    Rebuild();
}

bool TfrxDesigner::Undo()
{
    if (!m_report || m_undo.isEmpty())
        return false;
    // The name is taken before loading, because the selected pointer refers to an object of the
    // template that is about to be replaced.
    const QString name = m_selected ? m_selected->Name : QString();
    // The snapshot is taken off the stack and the current state is not saved, so an undone step
    // cannot be redone.
    m_report->LoadFromText(m_undo.takeLast());
    m_report->Modified = true;
    // Null when the older state has no such object, as after undoing the step that added it.
    m_selected = name.isEmpty() ? nullptr : m_report->FindObject(name);
    Rebuild();
    return true;
}

// Called from the sheet and from the tree. It leaves the tree's highlight alone; that is set by
// Rebuild.
void TfrxDesigner::Select(TfrxComponent *object)
{
    m_selected = object;
    ShowProperties();
    if (m_page)
        m_page->update();
}

// Climbs from the selected object to the band that holds it, or returns the band itself if that is
// selected. Null when nothing is selected or no band is found on the way up.
TfrxBand *TfrxDesigner::SelectedBand() const
{
    TfrxComponent *c = m_selected;
    while (c && !dynamic_cast<TfrxBand *>(c))
        c = c->Parent();
    return static_cast<TfrxBand *>(c);
}

// Takes the lowest free number, so gaps are filled: with Memo1 and Memo3 present the result is
// Memo2. The search covers every page, and a report must be set.
QString TfrxDesigner::UniqueName(const QString &base) const
{
    for (int i = 1;; ++i) {
        const QString n = base + QString::number(i);
        if (!m_report->FindObject(n))
            return n;
    }
}

// Example: a TfrxMasterData band named MasterData1 gives "Данные: MasterData1". A class missing
// from the table keeps the general caption chosen first.
QString TfrxDesigner::BandTitle(const TfrxBand *band)
{
    const QString cls = band->ClassName();
    // a band the menu does not add (a child band, one of a class read from a file) is a band all the same
    QString kind = cls == QLatin1String("TfrxChild") ? QStringLiteral("Дочерний бэнд") : QStringLiteral("Бэнд");
    for (int i = 0; i < int(std::size(kBandClasses)); ++i)
        if (cls == QLatin1String(kBandClasses[i]))
            kind = QString::fromUtf8(kBandCaptions[i]);
    return QStringLiteral("%1: %2").arg(kind, band->Name);
}

// Returns null for a class that is not a band, or when no edit is possible. The new band goes to
// the first page and becomes the selection.
TfrxBand *TfrxDesigner::AddBand(const QString &className)
{
    auto obj = CreateReportObject(className);
    auto *band = dynamic_cast<TfrxBand *>(obj.get());
    if (!band || !m_report)
        return nullptr;
    TfrxBand *out = nullptr;
    Change([&] {
        TfrxReportPage *page = m_report->Pages().at(0);
        // The new band is placed 10 below the lowest stored edge, so it sorts last on the sheet:
        // if the bands end at 50, its Top is 60.
        double bottom = 0;
        for (TfrxBand *b : page->Bands())
            bottom = std::max(bottom, b->Top + b->Height);
        // Dropping the first four letters turns TfrxHeader into Header, so the first such band is
        // named Header1.
        band->Name = UniqueName(className.mid(4));
        band->Top = bottom + 10;
        band->Width = page->BodyWidth();
        band->Height = 20;
        // Ownership is given up inside the edit, just before the page takes it. If Change refuses
        // to run, obj still owns the band and frees it.
        obj.release();
        out = static_cast<TfrxBand *>(page->Add(std::unique_ptr<TfrxComponent>(band)));
        m_selected = out;
    });
    return out;
}

// Needs a selected band, or an object inside one, to put the new object into; otherwise returns
// null. The object starts in the band's top left corner and becomes the selection, so a following
// SetPicture or SetText acts on it.
TfrxView *TfrxDesigner::AddObject(const QString &className)
{
    TfrxBand *band = SelectedBand();
    auto obj = CreateReportObject(className);
    auto *view = dynamic_cast<TfrxView *>(obj.get());
    if (!band || !view)
        return nullptr;
    TfrxView *out = nullptr;
    Change([&] {
        view->Name = UniqueName(className == QLatin1String("TfrxMemoView")      ? QStringLiteral("Memo")
                                : className == QLatin1String("TfrxPictureView") ? QStringLiteral("Picture")
                                                                                : QStringLiteral("Line"));
        view->Left = 0;
        view->Top = 0;
        view->Width = dynamic_cast<TfrxLineView *>(view) ? 100 : 100;
        // Height 0 makes a line horizontal. Other objects are 20 high but no higher than the band:
        // in a band of 12 they get 12.
        view->Height = dynamic_cast<TfrxLineView *>(view) ? 0 : std::min(20.0, band->Height);
        obj.release();
        out = static_cast<TfrxView *>(band->Add(std::unique_ptr<TfrxComponent>(view)));
        m_selected = out;
    });
    return out;
}

void TfrxDesigner::DeleteSelected()
{
    // An object without a parent cannot be removed from anything, so it is left alone.
    if (!m_selected || !m_selected->Parent())
        return;
    Change([&] {
        m_selected->Parent()->Remove(m_selected);
        // Must be cleared within the edit: Change calls Rebuild right after it, and the panel
        // would then read an object that is no longer on the page.
        m_selected = nullptr;
    });
}

void TfrxDesigner::SetBounds(double left, double top, double width, double height)
{
    if (m_selected)
        Change([&] {
            // A band takes only the height, as it does when dragged; ShowProperties disables its
            // other three boxes to match.
            if (!dynamic_cast<TfrxBand *>(m_selected)) {
                m_selected->Left = left;
                m_selected->Top = top;
                m_selected->Width = width;
            }
            m_selected->Height = height;
        });
}

void TfrxDesigner::SetText(const QString &text)
{
    if (auto *m = dynamic_cast<TfrxMemoView *>(m_selected))
        Change([&] { m->SetText(text); });
}

void TfrxDesigner::SetFont(double points, bool bold)
{
    if (auto *m = dynamic_cast<TfrxMemoView *>(m_selected))
        Change([&] {
            m->Font.SetPoints(points);
            // Only the bold bit changes, so other style bits of the font survive.
            m->Font.Style = bold ? (m->Font.Style | fsBold) : (m->Font.Style & ~fsBold);
        });
}

void TfrxDesigner::SetAlignment(TfrxHAlign h)
{
    if (auto *m = dynamic_cast<TfrxMemoView *>(m_selected))
        Change([&] { m->HAlign = h; });
}

void TfrxDesigner::SetFrame(bool all)
{
    // All four sides or none; a frame with only some sides is replaced as a whole.
    if (auto *v = dynamic_cast<TfrxView *>(m_selected))
        Change([&] { v->Frame.Typ = all ? (ftLeft | ftRight | ftTop | ftBottom) : 0; });
}

void TfrxDesigner::SetStretch(TfrxStretchMode mode)
{
    if (auto *m = dynamic_cast<TfrxMemoView *>(m_selected))
        Change([&] {
            m->StretchMode = mode;
            // A memo cannot grow in a band that stays fixed, so the band's flag goes on with it.
            // Going back to smDontStretch leaves the flag, since other memos in the band may still
            // stretch.
            if (auto *b = dynamic_cast<TfrxBand *>(m->Parent()); b && mode != smDontStretch)
                b->Stretched = true;
        });
}

// A TfrxMasterData band takes only the data set, the one it runs over; an object takes the pair of
// data set and field.
void TfrxDesigner::Bind(const QString &dataSet, const QString &field)
{
    auto *v = dynamic_cast<TfrxView *>(m_selected);
    auto *band = dynamic_cast<TfrxMasterData *>(m_selected);
    if (!v && !band)
        return;
    Change([&] {
        if (band) {
            band->DataSetName = dataSet;
            return;
        }
        // An empty field drops the data set name too, so unbinding an object leaves neither half
        // behind.
        v->DataSetName = field.isEmpty() ? QString() : dataSet;
        v->DataField = field;
    });
}

void TfrxDesigner::SetPicture(const QImage &image)
{
    if (auto *p = dynamic_cast<TfrxPictureView *>(m_selected))
        Change([&] { p->Picture = image; });
}

QStringList TfrxDesigner::DataSetNames() const
{
    QStringList out;
    if (m_report)
        for (TfrxDBDataset *d : m_report->DataSets())
            out << d->UserName();
    return out;
}

QStringList TfrxDesigner::FieldNames(const QString &dataSet) const
{
    QStringList out;
    // The list is empty when there is no report, the name is unknown or the wrapper has no data
    // set now; callers need not tell these cases apart.
    if (TfrxDBDataset *d = m_report ? m_report->FindDataSet(dataSet) : nullptr)
        if (TDataSet *ds = d->DataSet())
            for (int i = 0; i < ds->FieldCount(); ++i)
                out << ds->Fields(i)->FieldName();
    return out;
}

// Does nothing without a window, so the editing methods can also be used when none is open.
void TfrxDesigner::Rebuild()
{
    if (!m_window)
        return;
    // The items hold raw pointers to report objects, so after an edit or an undo the whole tree is
    // made anew rather than patched.
    m_tree->clear();
    for (TfrxReportPage *page : m_report->Pages()) {
        auto *pi = new QTreeWidgetItem(m_tree, {page->Name});
        std::vector<TfrxBand *> bands = page->Bands();
        // The same order as in Layout, so the tree and the sheet list the bands alike.
        std::stable_sort(bands.begin(), bands.end(), [](auto *a, auto *b) { return a->Top < b->Top; });
        for (TfrxBand *b : bands) {
            auto *bi = new QTreeWidgetItem(pi, {b->Name});
            bi->setData(0, Qt::UserRole, QVariant::fromValue<void *>(b));
            for (TfrxView *v : b->Views()) {
                auto *vi = new QTreeWidgetItem(bi, {v->Name});
                vi->setData(0, Qt::UserRole, QVariant::fromValue<void *>(v));
                if (v == m_selected)
                    m_tree->setCurrentItem(vi);
            }
            if (b == m_selected)
                m_tree->setCurrentItem(bi);
        }
    }
    m_tree->expandAll();
    m_page->Relayout();
    ShowProperties();
}

void TfrxDesigner::ShowProperties()
{
    if (!m_window)
        return;
    // Filling the widgets fires signals such as textChanged; while this flag is set their handlers
    // and Change ignore them, so showing an object does not count as editing it.
    m_loading = true;
    auto *memo = dynamic_cast<TfrxMemoView *>(m_selected);
    auto *view = dynamic_cast<TfrxView *>(m_selected);
    auto *data = dynamic_cast<TfrxMasterData *>(m_selected);
    m_name->setText(m_selected ? m_selected->Name : QString());
    m_name->setEnabled(m_selected);
    m_text->setPlainText(memo ? memo->Text() : QString());
    m_text->setEnabled(memo);
    const double g[4] = {m_selected ? m_selected->Left : 0, m_selected ? m_selected->Top : 0,
                         m_selected ? m_selected->Width : 0, m_selected ? m_selected->Height : 0};
    for (int i = 0; i < 4; ++i) {
        m_geo[i]->setValue(g[i]);
        // Objects have all four values open for editing; for a band only index 3, the height, is.
        m_geo[i]->setEnabled(m_selected && (view || i == 3));
    }
    m_fontSize->setValue(memo ? memo->Font.Points() : 10);
    m_fontSize->setEnabled(memo);
    m_bold->setChecked(memo && (memo->Font.Style & fsBold));
    m_bold->setEnabled(memo);
    m_halign->setCurrentIndex(memo ? int(memo->HAlign) : 0);
    m_halign->setEnabled(memo);
    // Checked only when all four sides are on; a partial frame shows as unchecked.
    m_frame->setChecked(view && view->Frame.Typ == (ftLeft | ftRight | ftTop | ftBottom));
    m_frame->setEnabled(view);
    m_stretch->setCurrentIndex(memo ? int(memo->StretchMode) : 0);
    m_stretch->setEnabled(memo);
    m_dataSet->clear();
    m_dataSet->addItem(QString(), QString());
    for (const QString &n : DataSetNames()) {
        QString shown = n;
        if (OnDataSetName)
            OnDataSetName(shown);
        // The caption may have been altered by OnDataSetName, so the real name travels as item
        // data. Lookups and Bind use that data and not the visible text.
        m_dataSet->addItem(shown, n);
    }
    const QString ds = view ? view->DataSetName : data ? data->DataSetName : QString();
    // An unknown or empty name gives -1 from findData, which max turns into 0, the blank first
    // row.
    m_dataSet->setCurrentIndex(std::max(0, m_dataSet->findData(ds)));
    m_dataSet->setEnabled(view || data);
    m_field->clear();
    m_field->addItem(QString());
    m_field->addItems(FieldNames(ds));
    m_field->setCurrentIndex(std::max(0, m_field->findText(view ? view->DataField : QString())));
    m_field->setEnabled(view && !ds.isEmpty());
    m_loading = false;
    if (m_page)
        m_page->update();
}

// The report must not be null and is edited in place. Its Modified flag is cleared at the start,
// so after the return it tells the caller whether anything was changed.
void TfrxDesigner::Execute(TfrxReport *report)
{
    m_report = report;
    m_undo.clear();
    m_selected = nullptr;
    report->Modified = false;
    auto *form = new TForm(nullptr);
    m_window = form;
    form->SetName(QStringLiteral("frxDesignerForm"));
    form->SetCaption(QStringLiteral("Дизайнер отчёта"));
    form->SetBounds(60, 40, 1100, 760);
    QWidget *w = form->Widget();
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(w);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    lay->addWidget(bar);
    auto *bandMenu = new QMenu(w);
    for (int i = 0; i < int(std::size(kBandClasses)); ++i) {
        const QString cls = QString::fromLatin1(kBandClasses[i]);
        bandMenu->addAction(QString::fromUtf8(kBandCaptions[i]), this, [this, cls] { AddBand(cls); });
    }
    QAction *bandAction = bar->addAction(QStringLiteral("Бэнд"));
    bandAction->setMenu(bandMenu);
    // The action has no handler of its own, so a click anywhere on the button has to open the
    // menu.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(bandAction)))
        b->setPopupMode(QToolButton::InstantPopup);
    bar->addAction(QStringLiteral("Текст"), this, [this] { AddObject(QStringLiteral("TfrxMemoView")); });
    bar->addAction(QStringLiteral("Рисунок"), this, [this] {
        // The object is added before the file is asked for, so cancelling the dialog leaves an
        // empty picture on the band. Adding and filling it are two undo steps.
        if (!AddObject(QStringLiteral("TfrxPictureView")))
            return;
        const QString file = ChooseOpenFileName(m_window, QStringLiteral("Рисунок"), QString(),
                                                          QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp)"));
        if (!file.isEmpty())
            SetPicture(QImage(file));
    });
    bar->addAction(QStringLiteral("Линия"), this, [this] { AddObject(QStringLiteral("TfrxLineView")); });
    bar->addAction(QStringLiteral("Удалить"), this, [this] { DeleteSelected(); });
    bar->addAction(QStringLiteral("Отменить"), this, [this] { Undo(); })->setShortcut(QKeySequence::Undo);
    if (SaveVisible)
        bar->addAction(QStringLiteral("Сохранить в файл"), this, [this] {
            const QString file = ChooseSaveFileName(m_window, QStringLiteral("Шаблон"), QStringLiteral("report.fr3"),
                                                              QStringLiteral("Шаблоны (*.fr3)"));
            if (file.isEmpty())
                return;
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                m_report->SaveToStream(f);
        });
    bar->addAction(QStringLiteral("Закрыть"), this, [form] { form->SetModalResult(mrOk); });

    auto *split = new QSplitter(w);
    lay->addWidget(split, 1);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("ObjectTree"));
    m_tree->setHeaderHidden(true);
    // itemClicked comes from the user only, so setCurrentItem in Rebuild does not lead back here.
    // Page items carry no pointer, and clicking one clears the selection.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it) {
        Select(static_cast<TfrxComponent *>(it->data(0, Qt::UserRole).value<void *>()));
    });
    auto *scroll = new QScrollArea(split);
    m_page = new TfrxDesignPage(this);
    m_page->setObjectName(QStringLiteral("DesignPage"));
    scroll->setWidget(m_page);
    scroll->setWidgetResizable(false);
    auto *props = new QWidget(split);
    props->setObjectName(QStringLiteral("Properties"));
    auto *fl = new QFormLayout(props);
    m_name = new QLineEdit(props);
    m_name->setReadOnly(true);
    fl->addRow(QStringLiteral("Имя"), m_name);
    m_text = new QPlainTextEdit(props);
    m_text->setMaximumHeight(90);
    fl->addRow(QStringLiteral("Текст"), m_text);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Change is avoided here because its Rebuild would refill the text box and lose the
        // cursor. The comparison keeps a signal without a real difference from adding an undo
        // step.
        if (!m_loading && dynamic_cast<TfrxMemoView *>(m_selected) &&
            static_cast<TfrxMemoView *>(m_selected)->Text() != m_text->toPlainText()) {
            m_loading = true; // one undo step per edit, the editor keeps its cursor
            m_undo.append(m_report->SaveToText());
            static_cast<TfrxMemoView *>(m_selected)->SetText(m_text->toPlainText());
            m_report->Modified = true;
            m_loading = false;
            m_page->update();
        }
    });
    const char *geo[] = {"Слева", "Сверху", "Ширина", "Высота"};
    for (int i = 0; i < 4; ++i) {
        m_geo[i] = new QDoubleSpinBox(props);
        m_geo[i]->setRange(0, 5000);
        m_geo[i]->setDecimals(1);
        fl->addRow(QString::fromUtf8(geo[i]), m_geo[i]);
        // Fires on Enter or loss of focus, not on every keystroke. All four values are sent
        // together, the untouched ones as ShowProperties set them.
        connect(m_geo[i], &QDoubleSpinBox::editingFinished, this, [this] {
            if (!m_loading)
                SetBounds(m_geo[0]->value(), m_geo[1]->value(), m_geo[2]->value(), m_geo[3]->value());
        });
    }
    m_fontSize = new QSpinBox(props);
    m_fontSize->setRange(4, 72);
    fl->addRow(QStringLiteral("Размер шрифта"), m_fontSize);
    m_bold = new QCheckBox(QStringLiteral("Жирный"), props);
    fl->addRow(QString(), m_bold);
    auto fontChanged = [this] {
        if (!m_loading)
            SetFont(m_fontSize->value(), m_bold->isChecked());
    };
    connect(m_fontSize, &QSpinBox::editingFinished, this, fontChanged);
    // Unlike toggled, clicked is not emitted by setChecked, so refreshing the panel does not
    // trigger it. The activated signal of the combo boxes behaves the same way.
    connect(m_bold, &QCheckBox::clicked, this, fontChanged);
    m_halign = new QComboBox(props);
    // The row number is cast straight to TfrxHAlign and back, so the rows must keep the order of
    // the enum. The stretch list below depends on TfrxStretchMode in the same way.
    m_halign->addItems({QStringLiteral("Влево"), QStringLiteral("Вправо"), QStringLiteral("По центру"),
                        QStringLiteral("По ширине")});
    fl->addRow(QStringLiteral("Выравнивание"), m_halign);
    connect(m_halign, &QComboBox::activated, this, [this](int i) { SetAlignment(TfrxHAlign(i)); });
    m_frame = new QCheckBox(QStringLiteral("Рамка"), props);
    fl->addRow(QString(), m_frame);
    connect(m_frame, &QCheckBox::clicked, this, [this](bool on) { SetFrame(on); });
    m_stretch = new QComboBox(props);
    m_stretch->addItems({QStringLiteral("Не растягивать"), QStringLiteral("По тексту"), QStringLiteral("По строке")});
    fl->addRow(QStringLiteral("Высота"), m_stretch);
    connect(m_stretch, &QComboBox::activated, this, [this](int i) { SetStretch(TfrxStretchMode(i)); });
    m_dataSet = new QComboBox(props);
    fl->addRow(QStringLiteral("Набор данных"), m_dataSet);
    // For a data band the choice is stored at once. For an object it only refills the field list;
    // nothing is written to the report until a field is picked.
    connect(m_dataSet, &QComboBox::activated, this, [this](int i) {
        const QString ds = m_dataSet->itemData(i).toString();
        if (dynamic_cast<TfrxMasterData *>(m_selected))
            Bind(ds, QString());
        else {
            m_field->clear();
            m_field->addItem(QString());
            m_field->addItems(FieldNames(ds));
            m_field->setEnabled(!ds.isEmpty());
        }
    });
    m_field = new QComboBox(props);
    fl->addRow(QStringLiteral("Поле"), m_field);
    connect(m_field, &QComboBox::activated, this, [this](int) {
        Bind(m_dataSet->currentData().toString(), m_field->currentText());
    });
    split->setSizes({180, 680, 240});
    form->OnCloseQuery = [this](QObject *, bool &canClose) {
        // The question is asked only when CloseQuery is on and there are changes; otherwise
        // canClose keeps the value it came with.
        if (CloseQuery && m_report && m_report->Modified)
            canClose = AskQuestion(QStringLiteral("Закрыть дизайнер?"));
    };
    Rebuild();
    form->ShowModal();
    // Cleared before the form is deleted, because later calls on the designer test m_window and
    // m_page to learn whether there is anything to refresh. The other widget pointers need no
    // reset: ShowProperties reaches them only after its check of m_window.
    m_window = nullptr;
    m_tree = nullptr;
    m_page = nullptr;
    delete form;
}

} // namespace kv
