#include "SimLink.h"

#include "clsKiv.h"

#include <cmath>
#include <limits>

SimLink::SimLink(clsKiv& owner)
{
    // The session's owner computes the output impedance limits (the session
    // window from its pages, the settings write window from its file). When
    // no handler sets them, the simulator holds a written value to no
    // limits rather than to 0.
    mSim.calcProgZoLimits = [&owner](short& form, QString& coupling, float& min, float& max) {
        int f = form;
        float lo = std::numeric_limits<float>::quiet_NaN();
        float hi = lo;
        emit owner.CalcProgZoLimits(&f, &coupling, &lo, &hi);
        form = short(f);
        if (std::isnan(lo) || std::isnan(hi))
            return false;
        min = lo;
        max = hi;
        return true;
    };
}

SimLink::~SimLink() = default;

void SimLink::open(const QString& databasePath)
{
    mSim.open(databasePath);
}

void SimLink::close()
{
    try {
        mSim.close();
    } catch (const std::exception& e) {
        qWarning("Simulator: closing the simulation file failed: %s", e.what());
    }
}

void SimLink::reset()
{
    mSim.reset();
}

void SimLink::write(const QString& text, bool sendEnd)
{
    mSim.send(text, sendEnd);
}

QString SimLink::readReply()
{
    return mSim.readReply();
}

QString SimLink::readChunk(int count)
{
    return mSim.readChunk(count);
}

bool SimLink::replyPending() const
{
    return mSim.replyPending();
}

SimController* SimLink::of(const clsKiv& session)
{
    auto* link = dynamic_cast<SimLink*>(session.simulator());
    return link ? &link->controller() : nullptr;
}

std::unique_ptr<SimulatorLink> CreateSimulatorLink(clsKiv& owner)
{
    return std::make_unique<SimLink>(owner);
}
