#pragma once
// The task designer's centre for a module, container, group or analytics object: one object at a
// time, in its editor frame when its type has one, otherwise made off-screen for the inspector alone.
#include "components/BaseForms.h"

#include <functional>

namespace kv {

class TBaseDesignFrame;
class TBaseTreeView;
class TTask;
class TTaskCollectionObject;

// Frees a live task object the designer made: a component by the component rules, anything else deleted.
void FreeLiveObject(QObject *object);

class TTaskDesignerGroup : public TMFrame {
    Q_OBJECT
public:
    explicit TTaskDesignerGroup(TComponent *owner = nullptr);

    // Shows the row's editor frame or object (the previous ones freed first); returns the live object
    // the inspector edits, null for a type the factory does not build.
    QObject *ShowObject(TTaskCollectionObject *row);
    // The shown frame's check of pending edits; true without a frame.
    bool Check();
    // Whether the shown frame holds typed text its object does not have yet.
    bool HoldsTypedText() const;
    // Tells the shown frame that the designer window was resized.
    void DesignerResized();
    // Every frame's change notification comes here and goes on to OnModified.
    void FrameModified(TBaseDesignFrame *sender, bool refreshInspector);

    // The task being designed, handed to every frame.
    TTask *Task = nullptr;
    TBaseDesignFrame *Frame = nullptr;
    QObject *Object = nullptr;
    // The children of the editor root; shown for a module, container or group row.
    TBaseTreeView *TreeObject = nullptr;
    std::function<void(TTaskDesignerGroup *sender, bool refreshInspector)> OnModified;
};

} // namespace kv
