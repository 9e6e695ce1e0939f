/*
 * Supplies the default clock, which reads TimerSeconds(), and the elapsed-time sum that carries on
 * over one wrap; a clock set with setGlobal() replaces the default until nullptr is set.
 */
#include "SimClock.h"

#include "Timing.h"

namespace {

// The program's seconds clock (the shared tick count).
class SteadySimClock : public SimClock {
public:
    double timerSeconds() const override { return TimerSeconds(); }
};

SteadySimClock gSteady;
SimClock* gClock = nullptr;

} // namespace

double SimClock::elapsedSeconds(double start) const
{
    double now = timerSeconds();
    if (now < start)
        now += 4294967.295;
    return now - start;
}

SimClock& SimClock::global()
{
    return gClock ? *gClock : static_cast<SimClock&>(gSteady);
}

void SimClock::setGlobal(SimClock* clock)
{
    gClock = clock;
}
