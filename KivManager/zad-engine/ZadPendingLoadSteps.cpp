// Stand-ins for the amplifier, current limit, regulation and short circuit
// steps until their procedures exist: remove each one when its procedure
// is defined.
#include "ZadEngine.h"
#include "ZadNotBuilt.h"

void ZadEngine::StepAmplifierOutput() { ZadNotBuilt(mStepNames.value(8)); }

void ZadEngine::StepCurrentLimit() { ZadNotBuilt(mStepNames.value(9)); }

void ZadEngine::StepRegulation(short variant) { ZadNotBuilt(mStepNames.value(9 + variant)); }

void ZadEngine::StepShortCircuit() { ZadNotBuilt(mStepNames.value(13)); }
