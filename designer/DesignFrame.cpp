#include "designer/DesignFrame.h"

#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TDesignFrame::TDesignFrame(TComponent *owner) : TMFrame(owner)
{
    Surface = SetupControl(Create<TDesignSurface>(this), QStringLiteral("DesignSurface"), this, alClient);
    Surface->SetShowRuler(false);
    Designer = Create<TzFormDesigner>(this);
    Designer->SetName(QStringLiteral("Designer"));
    Designer->SetDesignSurface(Surface);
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

TWinControl *TDesignFrame::CreateObject(const TTaskCollectionObject *row)
{
    // No sink: nothing of a designed object may run.
    QObject *object = CreateTaskObject(Surface, Surface, row, TTaskEventSink(), Task);
    auto *control = dynamic_cast<TWinControl *>(AsComponent(object));
    if (!control) {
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
    struct TRestore {
        TzFormDesigner *d;
        ~TRestore() { d->SkipModified = false; }
    } restore{Designer};
    Designer->SetActive(true);
}

TWinControl *TDesignFrame::GetActiveContainer() const { return Designer->ActiveContainer(); }

} // namespace kv
