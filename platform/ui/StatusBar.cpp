/*
 * Draws a status bar as either one simple text or a row of bevelled panels. A change to a panel's
 * properties goes through TStatusPanel::Changed, which finds the bar as the owner of the
 * collection and schedules a repaint; changes to the collection arrive through
 * TStatusPanels::Update. Paint then reads the current state and takes each panel's place from
 * PanelRect, so no layout is stored.
 */
#include "platform/ui/ComCtrls.h"

#include <QApplication>
#include <QPainter>

namespace kv {

// ---- TStatusBar ----

void TStatusPanel::Changed()
{
    // Each step may yield null, for a panel outside a collection or a collection not owned by a
    // widget; the change is then stored without a repaint.
    if (Collection())
        if (auto *bar = qobject_cast<TStatusPanels *>(Collection()))
            if (QWidget *w = qobject_cast<QWidget *>(bar->GetOwner()))
                w->update();
}

void TStatusPanel::SetAlignment(TAlignment v)
{
    m_alignment = v;
    Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v)
{
    m_bevel = v;
    Changed();
}

void TStatusPanel::SetText(const QString &t)
{
    if (m_text == t)
        return;
    m_text = t;
    Changed();
}

void TStatusPanel::SetWidth(int w)
{
    m_width = w;
    Changed();
}

TStatusPanels::TStatusPanels(TStatusBar *bar)
    : TCollection(TCollectionItemClass::Of<TStatusPanel>(), bar), m_bar(bar)
{
}

void TStatusPanels::Update(TCollectionItem *)
{
    if (m_bar)
        m_bar->Invalidate();
}

TStatusBar::TStatusBar(TComponent *owner) : TControlT<QWidget>(owner), m_panels(new TStatusPanels(this))
{
    SetOwnPaint(true);
    InitColor(clBtnFace, false);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool v)
{
    m_simplePanel = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const QString &t)
{
    m_simpleText = t;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool v)
{
    m_sizeGrip = v;
    Invalidate();
}

void TStatusBar::SetImages(TCustomImageList *l)
{
    const auto refresh = [this] {
        Invalidate();
        if (OnImagesChanged)
            OnImagesChanged(Widget());
    };
    TCustomImageList::Link(m_images, l, this, this, refresh);
    // Run here as well as handed to Link, so that setting the list repaints and reports at once.
    refresh();
}

void TStatusBar::Notification(TComponent *component, TOperation operation)
{
    // Drops the pointer when the list goes away, so it isn't left dangling.
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TControlT<QWidget>::Notification(component, operation);
}

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    const int n = m_panels->Count();
    for (int i = 0; i < n; ++i) {
        // The last panel takes what is left and its own Width is ignored. In a bar 200 wide,
        // panels of 50, 60 and 70 start at 0, 50 and 110, and the last is 90 wide. If the earlier
        // ones already overrun the bar, it gets 0.
        const int w = (i == n - 1) ? std::max(Width() - x, 0) : m_panels->Items(i)->Width();
        if (i == index)
            return QRect(x, 0, w, Height());
        x += w;
    }
    return QRect();
}

void TStatusBar::Paint()
{
    QPainter &p = *Canvas()->Painter();
    p.fillRect(ClientRect(), ColorToQColor(Color()));
    p.setFont(FontQFont());
    const QPalette pal = QApplication::palette();
    auto drawText = [&](const QRect &r, const QString &t, TAlignment a) {
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine |
                          (a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
        p.setPen(ColorToQColor(FontValues().Color()));
        p.drawText(r.adjusted(3, 0, -3, 0), flags, t);
    };
    if (m_simplePanel) {
        drawText(ClientRect(), m_simpleText, taLeftJustify);
        return;
    }
    for (int i = 0; i < m_panels->Count(); ++i) {
        TStatusPanel *sp = m_panels->Items(i);
        // Leaves 2 pixels above and to the right, so neighbouring bevels stay apart.
        const QRect r = PanelRect(i).adjusted(0, 2, -2, 0);
        if (sp->Bevel() != pbNone) {
            // Dark above and left with light below and right looks sunken; the reverse looks
            // raised.
            p.setPen(pal.color(sp->Bevel() == pbLowered ? QPalette::Dark : QPalette::Light));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(pal.color(sp->Bevel() == pbLowered ? QPalette::Light : QPalette::Dark));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        drawText(r, sp->Text(), sp->Alignment());
    }
}

} // namespace kv
