/*
 * Gives each task button an action that fires etBeforeExecute and then, unless cancelled,
 * etExecute; the push button also guards against overlapping clicks.
 */
#include "controls/TaskButtons.h"

#include "components/ControlBuilders.h"
#include "platform/core/Exceptions.h"

namespace kv {

template <class Base>
void TTaskButtonT<Base>::MakeAction(const QString &name, int imageIndex, std::function<void()> execute)
{
    m_action = CreateAction(
        this, name, this->Caption(),
        [this](QObject *sender) {
            if (OnUpdateAction)
                OnUpdateAction(sender);
        },
        [execute](QObject *) { execute(); }, imageIndex, this->Hint());
    // Copied once: a later SetShortCut changes the stored value but not this action.
    m_action->SetShortCut(m_shortCut);
    this->SetAction(m_action);
}

template <class Base> void TTaskButtonT<Base>::FireClick()
{
    // Abort raises a silent exception, so a cancelled click never reaches etExecute.
    if (FireTaskEvent(this, Events(), etBeforeExecute, m_sink))
        Abort();
    FireTaskEvent(this, Events(), etExecute, m_sink);
}

// The template's bodies live in this source, so a further base class needs its own line here to
// link.
template class TTaskButtonT<TButton>;
template class TTaskButtonT<TMSpeedButton>;

// A click that arrives while the previous one is still handled (a called object processing events) is
// dropped.
void TTaskButton::InitAction()
{
    MakeAction(QStringLiteral("ButtonAction"), ImageIndex(), [this] {
        if (m_busy)
            return;
        m_busy = true;
        // Also clears the flag when Abort leaves FireClick; otherwise one cancelled click would
        // block the button for good.
        struct TClear {
            bool &flag;
            ~TClear() { flag = false; }
        } clear{m_busy};
        FireClick();
    });
}

void TTaskSpeedButton::InitAction()
{
    MakeAction(QStringLiteral("SpeedButtonAction"), ImageIndex(), [this] { FireClick(); });
}

} // namespace kv
