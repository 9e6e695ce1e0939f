// The load actions of the steps: the load panel's contactor, bank power and
// per-channel range, volts and amps, operated as the operator would.
#include "ZadEngine.h"

#include "ZadNotBuilt.h"

void ZadEngine::SetLoad(short, float, float) { ZadActionNotBuilt(QStringLiteral("SetLoad")); }
void ZadEngine::LoadOff(short) { ZadActionNotBuilt(QStringLiteral("LoadOff")); }
void ZadEngine::SetLoadBanks(bool) { ZadActionNotBuilt(QStringLiteral("SetLoadBanks")); }
