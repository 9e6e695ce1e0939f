// Stand-ins for the digitizer's reports that the load steps write, until
// the measurement reports exist: remove each one when it is defined.
#include "ZadEngine.h"
#include "ZadNotBuilt.h"

void ZadEngine::ReportDaqResults(short) { ZadActionNotBuilt(QStringLiteral("ReportDaqResults")); }

void ZadEngine::ReportDaqWaveformCapture(const QString&, short, short, short)
{
    ZadActionNotBuilt(QStringLiteral("ReportDaqWaveformCapture"));
}
