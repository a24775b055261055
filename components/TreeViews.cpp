#include "components/TreeViews.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "platform/ui/Graphics.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeWidgetItemIterator>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace kv {

// ---- TBaseTreeView ----

TBaseTreeView::TBaseTreeView(TComponent *owner) : TTreeView(owner), m_timer(new TTimer(this))
{
    SetImages(GetImageList(16));
    SetHotTrack(true);
    SetHideSelection(false);
    // The selected node shows its own image, whatever selected index was set apart.
    QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *) {
        if (auto *n = static_cast<TTreeNode *>(cur))
            n->SetImageIndex(n->ImageIndex());
    });
    m_timer->SetEnabled(false);
    m_timer->SetInterval(50);
    m_timer->OnTimer = [this](QObject *) { DragScrollTimer(); };
}

void TBaseTreeView::SetDragScroll(bool on)
{
    if (m_timer->Enabled() != on)
        m_timer->SetEnabled(on);
}

bool TBaseTreeView::DragScroll() const { return m_timer->Enabled(); }

void TBaseTreeView::DragScrollTimer()
{
    if (TControl::DragTarget() != this)
        return;
    DragScrollAt(viewport()->mapFromGlobal(QCursor::pos()));
}

void TBaseTreeView::DragScrollAt(const QPoint &p)
{
    const int s = GetScrollBarHeight();
    const int h = Height();
    const bool upper = p.y() > 0 && p.y() < 35;
    const bool lower = h - s - 35 < p.y() && p.y() < h;
    if (m_ticks > 2 && p.x() > 0 && p.x() < Width()) {
        if (upper)
            ScrollLines(-1);
        else if (lower)
            ScrollLines(1);
    }
    m_ticks = upper || lower ? m_ticks + 1 : 0;
}

bool TBaseTreeView::viewportEvent(QEvent *event)
{
    const bool result = TTreeView::viewportEvent(event);
    if (event->type() == QEvent::Paint && OnPaint)
        SafeCall([this] { OnPaint(Widget()); });
    return result;
}

// ---- TObjectComboBox ----

TObjectComboBox::TObjectComboBox(TComponent *owner) : TComboBox(owner) { SetStyle(csOwnerDrawFixed); }

int TObjectComboBox::ItemImageIndex(int index) const
{
    if (index == 0)
        return 248;
    if (index < 0 || index >= Items()->Count())
        return 231;
    const int id = int(Items()->ObjectInt(index));
    const int image = ObjectImage ? ObjectImage(id) : -1;
    return image >= 0 ? image : 231;
}

void TObjectComboBox::DrawItem(int index, const QRect &rect, TOwnerDrawState state)
{
    TComboBox::DrawItem(index, rect, state);
    TCustomImageList *images = GetImageList(16);
    TCanvas *canvas = Canvas();
    if (!images || !canvas->IsBound() || index < 0)
        return;
    const bool selected = state & odSelected;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(selected ? clHighlight : Color());
    canvas->Font()->Assign(Font());
    if (state & odDisabled)
        canvas->Font()->SetColor(clGrayText);
    else if (selected)
        canvas->Font()->SetColor(clHighlightText);
    canvas->FillRect(rect);
    images->Draw(canvas, 3, rect.top(), ItemImageIndex(index));
    canvas->TextOut(rect.left() + 22, rect.top() + 2, Items()->Strings(index));
}

void TObjectComboBox::paintEvent(QPaintEvent *)
{
    // The closed box shows the current item the way the list draws it; without the shared
    // images the list draws plain text, and so does the box.
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    if (!GetImageList(16)) {
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
        return;
    }
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const int index = currentIndex();
    if (index < 0)
        return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state;
    if (!isEnabled())
        state |= odDisabled;
    Canvas()->SetPainter(&painter);
    SafeCall([&] { DrawItem(index, field, state); });
    Canvas()->SetPainter(nullptr);
}

namespace {

// A name of Latin, Greek or Cyrillic letters measured by its letters' own advances, each looked up once:
// shaping thousands of names costs more than the rest of a large tree's fill. Without the pairs' kerning,
// which narrows such text, the sum is the wider of the two; other scripts are shaped.
class TNameWidths {
public:
    explicit TNameWidths(const QFont &font) : m_fm(font), m_exact(font) {}
    int Of(const QString &name)
    {
        qreal w = 0;
        for (const QChar ch : name) {
            const char16_t u = ch.unicode();
            if (u >= 0x0590 || ch.isMark())
                return m_exact.horizontalAdvance(name);
            auto it = m_advances.constFind(u);
            if (it == m_advances.cend())
                it = m_advances.insert(u, m_fm.horizontalAdvance(ch));
            w += *it;
        }
        return int(std::ceil(w));
    }

private:
    QFontMetricsF m_fm; // fractional: rounding each letter would lose up to half a pixel a letter
    QFontMetrics m_exact;
    QHash<char16_t, qreal> m_advances;
};

} // namespace

int TreeNamesWidth(const TTreeView *tree)
{
    TNameWidths widths(tree->font());
    const int indent = tree->indentation();
    const int icon = tree->iconSize().width();
    int names = 0;
    for (QTreeWidgetItemIterator it(const_cast<TTreeView *>(tree)); *it; ++it) {
        int depth = 1;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        names = std::max(names, depth * indent + icon + 4 + widths.Of((*it)->text(0)) + 8);
    }
    return names + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace kv
