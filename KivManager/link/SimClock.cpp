#include "SimClock.h"

#include <chrono>
#include <cmath>

namespace {

class SteadySimClock : public SimClock {
public:
    double timerSeconds() const override
    {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return double(static_cast<unsigned long long>(ms) % 4294967296ULL) / 1000.0;
    }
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
