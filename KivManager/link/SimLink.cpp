/*
 * Passes a session's simulator calls on to the SimController that the link holds as a member.
 * Close logs a std::exception as a warning instead of passing it on. New sessions get their link
 * from the factory function at the end, which asks the maker function if one is set.
 */
#include "SimLink.h"

#include "clsKiv.h"

#include <cmath>
#include <limits>

SimLink::SimLink(clsKiv& owner)
{
    // The simulator works out the impedance range from its own settings.
    Q_UNUSED(owner)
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
    // The cast gives nullptr both for a session without a simulator and for a link of another
    // class.
    auto* link = dynamic_cast<SimLink*>(session.simulator());
    return link ? &link->controller() : nullptr;
}

namespace {
SimLink::Maker& linkMaker()
{
    static SimLink::Maker make;
    return make;
}
} // namespace

void SimLink::setMaker(Maker make)
{
    linkMaker() = std::move(make);
}

std::unique_ptr<SimulatorLink> CreateSimulatorLink(clsKiv& owner)
{
    if (const SimLink::Maker& make = linkMaker())
        return make(owner);
    return std::make_unique<SimLink>(owner);
}
