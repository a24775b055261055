#include "controls/TaskButtons.h"

#include "components/ControlBuilders.h"
#include "platform/core/Exceptions.h"

namespace kv {

namespace {

// etBeforeExecute may cancel: the click then ends without a message.
void FireClick(QObject *button, const TTaskEvents *events, const TTaskEventSink &sink)
{
    if (FireTaskEvent(button, events, etBeforeExecute, sink))
        Abort();
    FireTaskEvent(button, events, etExecute, sink);
}

} // namespace

TTaskButton::TTaskButton(TComponent *owner)
    : TButton(owner), m_events(new TTaskEvents(this)), m_running(new TTaskRunning(this))
{
}

void TTaskButton::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
    m_running->SetOID(oid);
}

void TTaskButton::InitAction()
{
    m_action = CreateAction(this, QStringLiteral("ButtonAction"), Caption(),
                            [this](QObject *sender) {
                                if (OnUpdateAction)
                                    OnUpdateAction(sender);
                            },
                            [this](QObject *) { ExecuteAction(); }, ImageIndex(), Hint());
    m_action->SetShortCut(m_shortCut);
    SetAction(m_action);
}

// A click that arrives while the previous one is still handled (a called object processing events) is
// dropped.
void TTaskButton::ExecuteAction()
{
    if (m_busy)
        return;
    m_busy = true;
    struct TClear {
        bool &flag;
        ~TClear() { flag = false; }
    } clear{m_busy};
    FireClick(this, m_events, m_sink);
}

TTaskSpeedButton::TTaskSpeedButton(TComponent *owner)
    : TMSpeedButton(owner), m_events(new TTaskEvents(this)), m_running(new TTaskRunning(this))
{
}

void TTaskSpeedButton::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
    m_running->SetOID(oid);
}

void TTaskSpeedButton::InitAction()
{
    m_action = CreateAction(this, QStringLiteral("SpeedButtonAction"), Caption(),
                            [this](QObject *sender) {
                                if (OnUpdateAction)
                                    OnUpdateAction(sender);
                            },
                            [this](QObject *) { FireClick(this, m_events, m_sink); }, ImageIndex(), Hint());
    m_action->SetShortCut(m_shortCut);
    SetAction(m_action);
}

} // namespace kv
