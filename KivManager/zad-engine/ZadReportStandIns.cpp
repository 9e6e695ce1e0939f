// Stand-ins for the measurement reports until they are joined with the
// steps: each makes the capture the step judges and writes nothing, so the
// documents never show a block that was not measured. Remove this file
// when the reports are defined.

#include "ZadEngine.h"

void ZadEngine::ReportDaqResults(short) {}

void ZadEngine::ReportDaqWaveformCapture(const QString&, short, short, short) {}

void ZadEngine::ReportKivWaveformCapture(const QString&, short form, short volts, short amps)
{
    ZadKivMeter& meter = KivMeter();
    for (int i = 0; i < 3; ++i) {
        meter.setCkbVoltPhase(i, i < form && volts == 1);
        meter.setCkbAmpPhase(i, i < form && amps == 1);
    }
    meter.mnuMeterWave_Click();
    meter.RefreshWaveforms();
    CheckInstrumentErrors();
}
