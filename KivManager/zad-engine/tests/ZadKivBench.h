#pragma once

// The bench with the controller alone: the run's engine is given no
// instrument but the controller and the model record.

#include "ZadSimBench.h"

struct ZadKivBench : ZadSimBench {
    explicit ZadKivBench(const QString& resource) : ZadSimBench(resource, ZadBenchInstruments::None) {}
};
