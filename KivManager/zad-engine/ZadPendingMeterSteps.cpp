// Stand-ins for the DC offset, isolation, phase and frequency, waveform and
// AUX/AM steps until their procedures exist: remove each one when its
// procedure is defined.
#include "ZadEngine.h"
#include "ZadNotBuilt.h"

void ZadEngine::StepDcOffset() { ZadNotBuilt(mStepNames.value(3)); }

void ZadEngine::StepIsolation() { ZadNotBuilt(mStepNames.value(4)); }

void ZadEngine::StepPhaseFrequency() { ZadNotBuilt(mStepNames.value(5)); }

void ZadEngine::StepKivWaveform() { ZadNotBuilt(mStepNames.value(6)); }

void ZadEngine::StepAuxAmInput() { ZadNotBuilt(mStepNames.value(7)); }
