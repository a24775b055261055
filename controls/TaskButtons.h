#pragma once
// The push button and the speed button of a task. A button does nothing itself: its own action (made
// when the runner wires the task) fires etBeforeExecute, which may cancel silently, and etExecute; the
// runner's update closure enables it by its run conditions.
#include "components/SpeedButton.h"
#include "taskmodel/TaskInterfaces.h"
#include "controls/TaskGeometry.h"
#include "controls/TaskObjectIds.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"

namespace kv {

// What both buttons keep and do on their different control bases.
template <class Base> class TTaskButtonT : public Base, public TTaskObjectID, public TTaskImageListID, public ITaskHandlers {
public:
    explicit TTaskButtonT(TComponent *owner) : Base(owner) {}

    // Made when first asked for (by the task text that holds them, the runner or the designer): most
    // buttons of a task being designed never are.
    TTaskEvents *Events() const
    {
        if (!m_events) {
            m_events = new TTaskEvents(const_cast<TTaskButtonT *>(this));
            m_events->SetOID(OID());
        }
        return m_events;
    }
    TTaskRunning *Running() const
    {
        if (!m_running) {
            m_running = new TTaskRunning(const_cast<TTaskButtonT *>(this));
            m_running->SetOID(OID());
        }
        return m_running;
    }
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut v) { m_shortCut = v; }

    void SetOID(int oid)
    {
        TTaskObjectID::SetOID(oid);
        if (m_events)
            m_events->SetOID(oid);
        if (m_running)
            m_running->SetOID(oid);
    }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // Set by the runner: enables the action by the run conditions.
    TNotifyEvent OnUpdateAction;
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnUpdateAction", bool(OnUpdateAction)}, {"RunEnabled", bool(Running()->RunEnabled()->OnGetValue())}});
    }
    TAction *ButtonAction() const { return m_action; }

protected:
    // The button's own action (caption, hint, image, short-cut), linked to it.
    void MakeAction(const QString &name, int imageIndex, std::function<void()> execute);
    // etBeforeExecute may cancel: the click then ends without a message.
    void FireClick();

private:
    mutable TTaskEvents *m_events = nullptr;
    mutable TTaskRunning *m_running = nullptr;
    TShortCut m_shortCut = 0;
    TTaskEventSink m_sink;
    TAction *m_action = nullptr;
};

class TTaskButton : public TTaskButtonT<TButton> {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskRunning *Running READ Running)
    Q_PROPERTY(kv::TShortCut ShortCut READ ShortCut WRITE SetShortCut)
    KV_P_ImageListID
    KV_P_Visible KV_P_Hint KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(kv::ui::TImageAlignment ImageAlignment READ ImageAlignment WRITE SetImageAlignment)
public:
    explicit TTaskButton(TComponent *owner = nullptr) : TTaskButtonT<TButton>(owner) {}
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsShortCutStored() const { return ShortCut() != 0; }
    KV_IMAGE_LIST_ID_STORED_TEST
    Q_INVOKABLE bool IsVisibleStored() const { return !Visible(); }
    Q_INVOKABLE bool IsHintStored() const { return !Hint().isEmpty(); }

    // Makes the button's own action "ButtonAction" and links it.
    void InitAction();
    bool Busy() const { return m_busy; }

private:
    bool m_busy = false;
};

class TTaskSpeedButton : public TTaskButtonT<TMSpeedButton> {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskRunning *Running READ Running)
    Q_PROPERTY(kv::TShortCut ShortCut READ ShortCut WRITE SetShortCut)
    KV_P_ImageListID
    KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
public:
    explicit TTaskSpeedButton(TComponent *owner = nullptr) : TTaskButtonT<TMSpeedButton>(owner) {}
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_IMAGE_LIST_ID_STORED_TEST

    // Makes the button's own action "SpeedButtonAction" and links it.
    void InitAction();
};

} // namespace kv
