#include "designer/DesignerGroup.h"

#include "components/TreeViews.h"
#include "designer/BaseDesignFrame.h"
#include "designer/DesignFrameRegistry.h"
#include "platform/ui/WindowLock.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

void FreeLiveObject(QObject *object)
{
    if (TComponent *c = AsComponent(object))
        Free(c);
    else
        delete object;
}

TTaskDesignerGroup::TTaskDesignerGroup(TComponent *owner) : TMFrame(owner)
{
    TreeObject = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeObject"), this, alClient);
    TreeObject->SetShowButtons(false);
    TreeObject->SetVisible(false);
}

QObject *TTaskDesignerGroup::ShowObject(TTaskCollectionObject *row)
{
    TLockWindowUpdate lock(this);
    // the object first: a frame may own what its object refers to
    if (Object) {
        QObject *old = Object;
        Object = nullptr;
        FreeLiveObject(old);
    }
    if (Frame) {
        TBaseDesignFrame *old = Frame;
        Frame = nullptr;
        Free(old);
    }
    if (!row)
        return nullptr;
    const int type = row->TypeCode();
    // a group of objects shows them in its tree; a group root without objects (an analytic) its frame alone
    TreeObject->SetVisible(ObjectTypeHas(type, &TObjectTypeInfo::GroupRoot) && ObjectTypeHas(type, &TObjectTypeInfo::Container));
    if (TBaseDesignFrame *frame = CreateDesignFrame(type, this)) {
        SetupControl(frame, frame->Name(), this, alClient);
        frame->Task = Task;
        frame->OnModified = [this](TBaseDesignFrame *sender, bool refresh) { FrameModified(sender, refresh); };
        Frame = frame;
        Object = frame->Load(row);
        return Object;
    }
    // no sink: nothing of a designed object may run
    Object = CreateTaskObject(this, nullptr, row, TTaskEventSink(), Task);
    return Object;
}

bool TTaskDesignerGroup::Check() { return Frame ? Frame->Check() : true; }

bool TTaskDesignerGroup::HoldsTypedText() const { return Frame && Frame->HoldsTypedText(); }

void TTaskDesignerGroup::DesignerResized()
{
    if (Frame)
        Frame->DesignerResized();
}

void TTaskDesignerGroup::FrameModified(TBaseDesignFrame *, bool refreshInspector)
{
    if (OnModified)
        OnModified(this, refreshInspector);
}

} // namespace kv
