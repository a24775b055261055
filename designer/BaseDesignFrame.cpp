#include "designer/BaseDesignFrame.h"
#include "foundation/Host.h"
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

} // namespace kv
