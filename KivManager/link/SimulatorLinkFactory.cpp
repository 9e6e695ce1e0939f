#include "SimulatorLink.h"

// Stand-in until the simulator is part of the build: no simulator, so a
// simulation resource fails to open with a clear message. The simulator
// replaces this file with its own CreateSimulatorLink.
std::unique_ptr<SimulatorLink> CreateSimulatorLink(clsKiv&)
{
    return nullptr;
}
