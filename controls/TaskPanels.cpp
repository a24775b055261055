/*
 * Gives a task's layout objects their run-time behaviour: a container that announces its end, and
 * two panels that can re-centre their children. Both panels follow one rule: centring needs a size
 * change or a show, some moving types, and either design mode or the loaded flag. The plain panel
 * gets that flag from SetLoaded, the size panel from Load. Raising the flag moves nothing by
 * itself; the next size change or show does.
 */
#include "controls/TaskPanels.h"

#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace kv {

// ---- TTaskContainer ----

TTaskContainer::TTaskContainer(TComponent *owner) : TTaskControl(owner) {}

void TTaskContainer::BeforeDestruction()
{
    // The flag goes up before the call, so a second BeforeDestruction, even one made from inside
    // the handler, does not fire the event again.
    if (!m_destroyFired) {
        m_destroyFired = true;
        if (OnObjectDestroy)
            OnObjectDestroy(this);
    }
    TTaskControl::BeforeDestruction();
}

// ---- groups and frames ----

TTaskGroup::TTaskGroup(TComponent *owner) : TControlT<QWidget>(owner) {}

TTaskFrame::TTaskFrame(TComponent *owner) : TBaseFrame(owner) {}

// ---- TTaskPanel ----

TTaskPanel::TTaskPanel(TComponent *owner) : TCustomPanel(owner) {}

void TTaskPanel::SetBevelEdges(TBevelEdges v)
{
    m_bevelEdges = v;
    Invalidate();
}

void TTaskPanel::SetBevelKind(TBevelKind v)
{
    m_bevelKind = v;
    Invalidate();
}

void TTaskPanel::BoundsChanged(bool sizeChanged)
{
    TCustomPanel::BoundsChanged(sizeChanged);
    // Sizes set while the task is still being built change nothing here, so children keep their
    // stored places until then.
    if (sizeChanged && (m_loaded || IsDesigning()) && m_movingTypes)
        CenterChildren(this, int(m_movingTypes));
}

void TTaskPanel::WidgetShowHide(bool shown)
{
    TCustomPanel::WidgetShowHide(shown);
    // shown once its children stand on it (a page after its load, a design surface after its build), and
    // again after every resize: the same block centred wherever the form shows
    if (shown && (m_loaded || IsDesigning()) && m_movingTypes)
        CenterChildren(this, int(m_movingTypes));
}

void TTaskPanel::Paint()
{
    TCustomPanel::Paint();
    if (m_bevelKind == bkNone)
        return;
    // the bevel kind draws a frame on the chosen edges only: flat a single dark line, the others sunk
    QPainter &p = *Canvas()->Painter();
    const QPalette pal = QApplication::palette();
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor light = m_bevelKind == bkFlat ? dark : pal.color(QPalette::Light);
    auto line = [&](QPoint a, QPoint b, const QColor &c) {
        p.setPen(c);
        p.drawLine(a, b);
    };
    if (m_bevelEdges & beLeft)
        line(r.topLeft(), r.bottomLeft(), dark);
    if (m_bevelEdges & beTop)
        line(r.topLeft(), r.topRight(), dark);
    if (m_bevelEdges & beRight)
        line(r.topRight(), r.bottomRight(), light);
    if (m_bevelEdges & beBottom)
        line(r.bottomLeft(), r.bottomRight(), light);
}

// ---- TTaskSizePanel ----

TTaskSizePanel::TTaskSizePanel(TComponent *owner) : TMNetScapePanel(owner)
{
    SetAlign(alLeft);
    SetSaveIni(true);
}

// Goes past TMNetScapePanel::Loaded to the ancestor's version on purpose: the remembered size has
// to wait for Load, which knows the window's size.
void TTaskSizePanel::Loaded() { TNetScapeSplit::Loaded(); }

void TTaskSizePanel::Load(int width, int height)
{
    TMNetScapePanel::Load(width, height);
    // Set last, so that outside design mode a resize made by the base Load does not centre the
    // children.
    m_loaded = true;
}

void TTaskSizePanel::SaveDefaultOptions(int width, int height)
{
    TMNetScapePanel::SaveDefaultOptions(width, height);
    // Told only after the base has saved.
    if (OnDefaultChanged)
        OnDefaultChanged(this, m_oid, 0);
}

void TTaskSizePanel::BoundsChanged(bool sizeChanged)
{
    TMNetScapePanel::BoundsChanged(sizeChanged);
    if (sizeChanged && (m_loaded || IsDesigning()) && m_movingTypes)
        CenterChildren(this, int(m_movingTypes));
}

void TTaskSizePanel::WidgetShowHide(bool shown)
{
    TMNetScapePanel::WidgetShowHide(shown);
    if (shown && (m_loaded || IsDesigning()) && m_movingTypes)
        CenterChildren(this, int(m_movingTypes));
}

} // namespace kv
