#include "designer/BaseDesignFrame.h"
#include "foundation/Host.h"
#include "inspector/ClassInspector.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TBaseDesignFrame::TBaseDesignFrame(TComponent *owner) : TMFrame(owner) {}

void TBaseDesignFrame::DoModified(bool refreshInspector)
{
    if (OnModified)
        OnModified(this, refreshInspector);
}

TDbSession *TBaseDesignFrame::Session() const
{
    THost *host = Task ? Task->Host() : HostOf(this);
    return host ? host->Session() : nullptr;
}

QObject *TBaseDesignFrame::CreateObject(const TTaskCollectionObject *row)
{
    // No sink: nothing of a designed object may run.
    return CreateTaskObject(this, nullptr, row, TTaskEventSink(), Task);
}

void TBaseDesignFrame::FitPaneToInspector(TClassInspector *inspector)
{
    if (!inspector || inspector->Count() == 0 || Width() <= 0)
        return;
    // the frame's side pane the inspector stands in
    TControl *pane = inspector;
    while (pane && pane->Parent() != this)
        pane = pane->Parent();
    if (!pane || (pane->Align() != alLeft && pane->Align() != alRight))
        return;
    const int wanted = pane->Width() - inspector->Width() + inspector->WantedWidth();
    if (wanted > pane->Width())
        pane->SetWidth(std::max(pane->Width(), std::min(wanted, Width() * 2 / 3)));
}

} // namespace kv
