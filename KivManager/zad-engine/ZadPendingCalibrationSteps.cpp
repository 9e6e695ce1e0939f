// Stand-ins for the configure, calibration and verify steps until their
// procedures exist: remove each one when its procedure is defined.
#include "ZadEngine.h"
#include "ZadNotBuilt.h"

void ZadEngine::StepConfigure() { ZadNotBuilt(mStepNames.value(1)); }

void ZadEngine::StepCalibration(bool calibrate) { ZadNotBuilt(mStepNames.value(calibrate ? 2 : 16)); }
