// The configuration blocks of the data document: the controller's
// manual-mode settings, the load's set-up and the oscillator's.
#include "ZadEngine.h"

#include "ZadNotBuilt.h"

void ZadEngine::ReportKivConfig() { ZadActionNotBuilt(QStringLiteral("ReportKivConfig")); }
void ZadEngine::ReportLoadConfig() { ZadActionNotBuilt(QStringLiteral("ReportLoadConfig")); }
void ZadEngine::ReportKivOscConfig() { ZadActionNotBuilt(QStringLiteral("ReportKivOscConfig")); }
