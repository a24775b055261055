#pragma once
// The status bar of a task window with its panel of action buttons, the task's pop-up menu and the
// timer that fires etTimer while no earlier tick's handlers still run.
#include "components/SpeedButton.h"
#include "controls/TaskObjectIds.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <map>

namespace kv {

class TTaskCollectionObject;

// A small image button at the left end of the status bar.
class TTaskStatusButton : public TMSpeedButton {
    Q_OBJECT
public:
    explicit TTaskStatusButton(TComponent *owner = nullptr);
};

class TTaskStatusBar : public TStatusBar, public TTaskImageListID {
    Q_OBJECT
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    KV_P_ImageListID
public:
    explicit TTaskStatusBar(TComponent *owner = nullptr);
    KV_IMAGE_LIST_ID_STORED_TEST

    // A new list resizes the bar and every button to its images and lays the button panel out again.
    void SetImages(TCustomImageList *images);

    // A button for the action of the row, after the buttons already there.
    TTaskStatusButton *AddButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style);
    // The status panel under the buttons (the bar's first panel once a button was laid out).
    TStatusPanel *ButtonPanel() const { return m_buttonPanel; }
    struct TButtonEntry {
        TTaskStatusButton *Button;
        TToolButtonStyle Style;
    };
    const std::map<int, TButtonEntry> &Buttons() const { return m_buttons; }

private:
    void LayoutButtons();
    TStatusPanel *m_buttonPanel = nullptr;
    std::map<int, TButtonEntry> m_buttons;
};

class TTaskPopupMenu : public TPopupMenu, public TTaskObjectID, public TTaskImageListID {
    Q_OBJECT
    KV_P_ImageListID
public:
    explicit TTaskPopupMenu(TComponent *owner = nullptr) : TPopupMenu(owner) {}
    Q_INVOKABLE bool IsMenuAnimationStored() const { return MenuAnimation() != TMenuAnimation(); }
    Q_INVOKABLE bool IsTrackButtonStored() const { return TrackButton() != tbRightButton; }
    KV_IMAGE_LIST_ID_STORED_TEST
};

// Made stopped; "Active" and "Deactive" switch it. A tick that comes while the handlers of an earlier
// one still run (a modal dialog among them) is skipped.
class TTaskTimer : public TTimer, public TTaskObjectID, public ITaskObject {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskTimer(TComponent *owner = nullptr);
    ~TTaskTimer() override;

    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    bool Idle() const { return m_idle; }

    void CallFunction(const QString &function, bool &cancel) override;

private:
    void Tick();
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
    bool m_idle = true;
};

} // namespace kv
