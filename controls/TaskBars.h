#pragma once
// The status bar of a task window with its panel of action buttons, the task's pop-up menu and the
// timer that fires etTimer while no earlier tick's handlers still run.
#include "components/SpeedButton.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "taskmodel/TaskEvents.h"

#include <map>

namespace kv {

class TTaskCollectionObject;

// A small image button at the left end of the status bar.
class TTaskStatusButton : public TMSpeedButton {
    Q_OBJECT
public:
    explicit TTaskStatusButton(TComponent *owner = nullptr);
};

class TTaskStatusBar : public TStatusBar {
    Q_OBJECT
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(int ImageListID READ ImageListID WRITE SetImageListID)
public:
    explicit TTaskStatusBar(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsImageListIDStored() const { return m_imageListId != 0; }

    int ImageListID() const { return m_imageListId; }
    void SetImageListID(int v) { m_imageListId = v; }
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
    int m_imageListId = 0;
};

class TTaskPopupMenu : public TPopupMenu {
    Q_OBJECT
    Q_PROPERTY(int ImageListID READ ImageListID WRITE SetImageListID)
public:
    explicit TTaskPopupMenu(TComponent *owner = nullptr) : TPopupMenu(owner) {}
    Q_INVOKABLE bool IsMenuAnimationStored() const { return MenuAnimation() != TMenuAnimation(); }
    Q_INVOKABLE bool IsTrackButtonStored() const { return TrackButton() != tbRightButton; }
    Q_INVOKABLE bool IsImageListIDStored() const { return m_imageListId != 0; }
    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    int ImageListID() const { return m_imageListId; }
    void SetImageListID(int v) { m_imageListId = v; }

private:
    int m_oid = 0;
    int m_imageListId = 0;
};

// Made stopped; "Active" and "Deactive" switch it. A tick that comes while the handlers of an earlier
// one still run (a modal dialog among them) is skipped.
class TTaskTimer : public TTimer {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskTimer(TComponent *owner = nullptr);
    ~TTaskTimer() override;

    int OID() const { return m_oid; }
    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    bool Idle() const { return m_idle; }

    void CallFunction(const QString &function, bool &cancel);

private:
    void Tick();
    int m_oid = 0;
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
    bool m_idle = true;
};

} // namespace kv
