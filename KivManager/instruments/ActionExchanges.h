#pragma once

// The exchanges of one user action with an instrument share one timeout:
// once one of them timed out, was cancelled or lost the connection, the
// action's further exchanges are skipped instead of each waiting in turn.

#include "KivError.h"
#include "VisaErrors.h"

class ActionExchanges {
public:
    // Thrown in place of an exchange that is skipped.
    struct SkipRest {};

    // The running action, for the length of a scope; an action started
    // inside another one joins it.
    class Scope {
    public:
        explicit Scope(ActionExchanges& e) : mE(e), mOuter(e.mRunning)
        {
            if (!mOuter) {
                e.mRunning = true;
                e.mDead = false;
            }
        }
        ~Scope()
        {
            if (!mOuter)
                mE.mRunning = mE.mDead = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ActionExchanges& mE;
        bool mOuter;
    };

    // Runs one exchange of the running action; its errors pass on.
    template <class Exchange>
    auto run(Exchange&& exchange) -> decltype(exchange())
    {
        if (mRunning && mDead)
            throw SkipRest{};
        try {
            return exchange();
        } catch (const KivError& e) {
            if (mRunning && VisaErr::leftUnanswered(e.number()))
                mDead = true;
            throw;
        }
    }

private:
    bool mRunning = false;
    bool mDead = false;
};
