/*
 * Maps changes of the key to actions and polls the link until the key goes off.
 */
#include "TransientKey.h"

#include "FrontPanelExchanges.h"
#include "SessionParts.h"

TransientKey::Action TransientKey::onChange(bool on, bool sessionBusy)
{
    if (on)
        return sessionBusy ? Action::WaitForEnd : Action::Trigger;
    return sessionBusy ? Action::ShowIdle : Action::Reset;
}

void TransientKey::trigger(SessionLink& link) { FrontPanelExchanges::TriggerTransient(link); }

bool TransientKey::waitForEnd()
{
    // The owner is asked first, so keyOn isn't called once it has gone; pump may end either
    // condition.
    while (alive() && keyOn()) {
        SessionLink* l = link ? link() : nullptr;
        if (!l)
            return false;
        l->RemoteStatus(fastPoll, true);
        if (pump)
            pump();
    }
    return alive();
}
