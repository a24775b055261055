/*
 * Scrolls an inner widget, m_client, whose size is set by hand from the extent of the controls.
 * UpdateScrollRange works out that size and runs when the border, the least size or the box's own
 * size changes; ClientResized follows when the result differs.
 */
#include "platform/ui/StdCtrls.h"

#include <QScrollBar>

namespace kv {

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent *owner) : TControlT<QScrollArea>(owner), m_client(new QWidget)
{
    setWidget(m_client);
    setWidgetResizable(false);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v)
{
    m_borderStyle = v;
    setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    UpdateScrollRange();
}

QRect TScrollBox::ClientRect() const { return QRect(QPoint(0, 0), viewport()->size()); }

QRect TScrollBox::AlignRect() const { return QRect(QPoint(0, 0), m_client->size()); }

void TScrollBox::UpdateScrollRange()
{
    int right = std::max(m_least.width(), 0), bottom = std::max(m_least.height(), 0);
    for (TControl *c : ControlList())
        if (c->Visible() && c->Align() == alNone) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    const QSize vp = maximumViewportSize();
    // The client fills the viewport or grows to the controls. With a 185 by 41 viewport, controls
    // reaching down to 100 and a bar 15 wide, it becomes 170 by 100; without taking off the bar's
    // width, a horizontal bar would appear as well.
    const QSize want(std::max(vp.width() - (bottom > vp.height() ? verticalScrollBar()->sizeHint().width() : 0), right),
                     std::max(vp.height(), bottom));
    if (m_client->size() != want) {
        m_client->resize(want);
        ClientResized();
    }
}

void TScrollBox::SetLeastClientSize(QSize size)
{
    m_least = size;
    UpdateScrollRange();
}

void TScrollBox::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        UpdateScrollRange();
    TControlT<QScrollArea>::BoundsChanged(sizeChanged);
}

void TScrollBox::ColorChanged()
{
    TControlT<QScrollArea>::ColorChanged();
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color()));
    m_client->setPalette(pal);
    m_client->setAutoFillBackground(true);
    viewport()->setPalette(pal);
}

} // namespace kv
