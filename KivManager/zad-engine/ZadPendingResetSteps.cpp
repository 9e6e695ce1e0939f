// Stand-ins for the ProgZo and factory reset steps until their procedures
// exist: remove each one when its procedure is defined.
#include "ZadEngine.h"
#include "ZadNotBuilt.h"

void ZadEngine::StepProgZo() { ZadNotBuilt(mStepNames.value(14)); }

void ZadEngine::StepFactoryReset() { ZadNotBuilt(mStepNames.value(15)); }
