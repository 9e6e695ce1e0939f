// The instrument members the multimeter, phase and capture steps use. An
// instrument that does not implement one raises an error naming it: a step
// never goes on as if the instrument had done what it was asked.

#include "ZadInterfaces.h"

#include "KivError.h"

#include <QImage>

namespace {

[[noreturn]] void notAvailable(const char* source, const char* member)
{
    throw KivError(KivErr::BadData, QString::fromLatin1(source),
                   QStringLiteral("%1 is not available in this version of the program.").arg(QLatin1String(member)));
}

} // namespace

void ZadRunConsole::setShowHpStatus(bool) {}
ZadPhaseGraph* ZadRunConsole::phaseGraph() { return nullptr; }

void ZadLoad::setMeterSwitch(MeterSwitch, bool) { notAvailable("Load", "The load panel's meter switch"); }
void ZadLoad::setHpPhase(int) { notAvailable("Load", "HP Phase"); }

void ZadDigitizer::chooseSetupItem(SetupList, int) { notAvailable("Daq6133", "The digitizer's set-up list"); }
void ZadDigitizer::setSetupText(int, const QString&) { notAvailable("Daq6133", "The digitizer's set-up entry"); }
QString ZadDigitizer::setupText(int) const { notAvailable("Daq6133", "The digitizer's set-up entry"); }
void ZadDigitizer::setMaxHarmonic(int) { notAvailable("Daq6133", "Max Harmonic"); }
QString ZadDigitizer::samplesInGraph() const { notAvailable("Daq6133", "Samples in Graph"); }

void ZadDigitizerMeter::mnuMeterVoltsAmps_Click() { notAvailable("Daq6133", "The meter's volts and amps view"); }
void ZadDigitizerMeter::mnuMeterWave_Click() { notAvailable("Daq6133", "The meter's waveform view"); }
void ZadDigitizerMeter::RefreshVoltsAmps() { notAvailable("Daq6133", "RefreshVoltsAmps"); }
void ZadDigitizerMeter::RefreshWaveforms() { notAvailable("Daq6133", "RefreshWaveforms"); }
QString ZadDigitizerMeter::gridVI(int, int) const { notAvailable("Daq6133", "The meter's readings"); }
QString ZadDigitizerMeter::lblVoltPhase(int) const { notAvailable("Daq6133", "The meter's phase angles"); }
QString ZadDigitizerMeter::lblSync() const { notAvailable("Daq6133", "The meter's sync angle"); }
QString ZadDigitizerMeter::voltsCaption(int) const { notAvailable("Daq6133", "The meter's trace boxes"); }
QRgb ZadDigitizerMeter::voltsColour(int) const { notAvailable("Daq6133", "The meter's trace colours"); }
void ZadDigitizerMeter::setTraceShown(bool, int, bool) { notAvailable("Daq6133", "The meter's trace boxes"); }
void ZadDigitizerMeter::GetMinMax(int, float&, float&) { notAvailable("Daq6133", "GetMinMax"); }
void ZadDigitizerMeter::showPeakCursors(float, float, QRgb) { notAvailable("Daq6133", "The meter's peak cursors"); }
QImage ZadDigitizerMeter::graphPicture(int, int) { notAvailable("Daq6133", "The meter's graph"); }

void ZadOscillator::LinkColumn(int, int, bool) { notAvailable("KIV Oscillator", "The oscillator's program table"); }
void ZadOscillator::UpdateTableField(int, int, int, const QString&)
{
    notAvailable("KIV Oscillator", "The oscillator's program table");
}
void ZadOscillator::setFrequencyText(const QString&) { notAvailable("KIV Oscillator", "The oscillator's frequency"); }
