/*
 * Hosts a form designer on a scrolling surface and passes the designer's events to the frame's own
 * handlers. An object is built on the surface from its task row by CreateObject, sized by
 * PlaceRoot and made the designer's target by Activate. Sizing depends on TaskKey: when a page of
 * that task is found with a usable size, the main form takes that size, otherwise it fills the
 * surface.
 */
#include "designer/DesignFrame.h"

#include "runner/TaskMainFrame.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>

namespace kv {

TDesignFrame::TDesignFrame(TComponent *owner) : TMFrame(owner)
{
    Surface = SetupControl(Create<TDesignSurface>(this), QStringLiteral("DesignSurface"), this, alClient);
    Surface->SetShowRuler(false);
    Designer = Create<TzFormDesigner>(this);
    Designer->SetName(QStringLiteral("Designer"));
    Designer->SetDesignSurface(Surface);
    // The frame's handler is looked up when the event fires, so it may be set or replaced after
    // construction. With none set, accept keeps the value the designer passed in.
    Designer->OnModified = [this](TzFormDesigner *, QObject *obj, TModifiedType kind, bool &accept) {
        if (OnModified)
            OnModified(this, obj, kind, accept);
    };
    Designer->OnAfterDelete = [this](TzFormDesigner *) {
        if (OnAfterDelete)
            OnAfterDelete(this);
    };
    Designer->OnAfterSelect = [this](TzFormDesigner *) {
        if (OnAfterSelect)
            OnAfterSelect(this);
    };
    Designer->OnDragOver = [this](TzFormDesigner *, QObject *source, int x, int y, TDragState state, bool &accept) {
        if (OnDragOver)
            OnDragOver(this, source, x, y, state, accept);
    };
    Designer->OnDragInsert = [this](TzFormDesigner *, QObject *component, bool &accept) {
        if (OnDragInsert)
            OnDragInsert(this, component, accept);
    };
    // One handler serves three questions; the kind tells them apart: 0 for move, 1 for resize, 2
    // for select.
    auto canModify = [this](int kind) {
        return [this, kind](TzFormDesigner *, QObject *component, bool &accept) {
            if (OnCanModify)
                OnCanModify(this, component, accept, kind);
        };
    };
    Designer->OnCanMove = canModify(0);
    Designer->OnCanResize = canModify(1);
    Designer->OnCanSelect = canModify(2);
    Designer->OnGetComponentHint = [this](TzFormDesigner *, QObject *component, QString &hint, bool &showHint) {
        if (OnGetComponentHint)
            OnGetComponentHint(this, component, hint, showHint);
    };
    Designer->OnGetComponentName = [this](TzFormDesigner *, QObject *component, QString &name) {
        if (OnGetComponentName)
            OnGetComponentName(this, component, name);
    };
}

// Returns null when the row yields no windowed control, so the caller must test the result;
// PlaceRoot accepts null.
TWinControl *TDesignFrame::CreateObject(const TTaskCollectionObject *row)
{
    // No sink: nothing of a designed object may run.
    QObject *object = CreateTaskObject(Surface, Surface, row, TTaskEventSink(), Task);
    auto *control = dynamic_cast<TWinControl *>(AsComponent(object));
    if (!control) {
        // A component that is no windowed control can't be placed on the surface, so it is freed
        // here.
        if (TComponent *c = AsComponent(object))
            Free(c);
        return nullptr;
    }
    if (control->Parent() != Surface)
        control->SetParent(Surface);
    return control;
}

void TDesignFrame::Activate(TWinControl *component)
{
    Designer->SetTarget(component);
    Designer->SkipModified = true;
    // The destructor clears the flag on every way out, even if SetActive throws; left set, it
    // would outlast the activation.
    struct TRestore {
        TzFormDesigner *d;
        ~TRestore() { d->SkipModified = false; }
    } restore{Designer};
    Designer->SetActive(true);
}

TWinControl *TDesignFrame::GetActiveContainer() const { return Designer->ActiveContainer(); }

// An owning page decides at once, even with an empty size; among the other windows' pages, a
// hidden or empty one is passed over and the search goes on.
QSize TDesignFrame::RunningPageSize() const
{
    const auto pageSize = [](const TTaskMainFrame *page) {
        const TWinControl *panel = page->ClassPanel();
        return panel ? panel->AlignRect().size() : QSize();
    };
    // opened from a task's page
    for (TComponent *o = Owner(); o; o = o->Owner())
        if (auto *page = dynamic_cast<TTaskMainFrame *>(o); page && page->Node().ID == TaskKey)
            return pageSize(page);
    // An empty key would match a page whose node has an empty ID.
    if (TaskKey.isEmpty())
        return {};
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (auto *page : top->findChildren<TTaskMainFrame *>())
            if (page->isVisible() && page->Node().ID == TaskKey)
                if (const QSize s = pageSize(page); !s.isEmpty())
                    return s;
    }
    return {};
}

void TDesignFrame::PlaceRoot(TWinControl *root, bool mainForm)
{
    if (!root)
        return;
    // hidden while its objects are made and placed, it shows them placed as a page shows them after its load
    root->SetVisible(false);
    if (!mainForm)
        return;
    const QSize run = RunningPageSize();
    if (run.isEmpty()) {
        // no page runs it: the form fills the surface, and the surface scrolls below the form's own size
        Surface->SetLeastClientSize(root->Widget()->size());
        // Aligned only after its size was read above, as alClient may stretch it.
        root->SetAlign(alClient);
        return;
    }
    // Alignment is dropped first so that it can't override the bounds: a page area of 800 by 600
    // gives a form of 800 by 600 at 0, 0, and the same least client size.
    root->SetAlign(alNone);
    root->SetBounds(0, 0, run.width(), run.height());
    Surface->SetLeastClientSize(run);
}

} // namespace kv
