// The instrument members the multimeter, phase and capture steps use. An
// instrument that does not implement one raises an error naming it: a step
// never goes on as if the instrument had done what it was asked.

#include "ZadInterfaces.h"

#include "KivError.h"

#include <QImage>

namespace {

// Being noreturn lets the members below that return a value consist of this call alone. If it ever
// came back, they would run off their end without a result, which is undefined behaviour.
[[noreturn]] void notAvailable(const char* source, const char* member)
{
    throw KivError(KivErr::BadData, QString::fromLatin1(source),
                   QStringLiteral("%1 is not available in this version of the program.").arg(QLatin1String(member)));
}

} // namespace

// The one default that does not raise: it returns null, and ZadEngine::Graph() turns that into an
// error once a step asks for the graph. A console without a graph can therefore still be wired.
ZadPhaseGraph* ZadRunConsole::phaseGraph() { return nullptr; }

// These are defaults, not pure virtuals, so an instrument class compiles without them and fails
// only when called. ZadFakeDigitizer leaves this one out, for example.
void ZadDigitizer::chooseCaptureItem(CaptureList, int) { notAvailable("Daq6133", "The digitizer's capture list"); }

void ZadDigitizerMeter::RefreshWaveforms() { notAvailable("Daq6133", "RefreshWaveforms"); }
// Raises before either reference is written, so the caller's minimum and maximum keep their old
// values.
void ZadDigitizerMeter::GetMinMax(int, float&, float&) { notAvailable("Daq6133", "GetMinMax"); }
void ZadDigitizerMeter::showPeakCursors(float, float, QRgb) { notAvailable("Daq6133", "The meter's peak cursors"); }

void ZadOscillator::LinkColumn(int, int, bool) { notAvailable("KIV Oscillator", "The oscillator's program table"); }
void ZadOscillator::UpdateTableField(int, int, int, const QString&)
{
    notAvailable("KIV Oscillator", "The oscillator's program table");
}
void ZadOscillator::setFrequencyText(const QString&) { notAvailable("KIV Oscillator", "The oscillator's frequency"); }

void ZadKivMeter::mnuMeterVoltsAmps_Click() { notAvailable("KIV", "The controller meter's volts and amps view"); }
void ZadKivMeter::mnuMeterWave_Click() { notAvailable("KIV", "The controller meter's waveform view"); }
void ZadKivMeter::RefreshVoltsAmps(bool) { notAvailable("KIV", "The controller meter's readings"); }
QString ZadKivMeter::gridVI(int, int) const { notAvailable("KIV", "The controller meter's readings"); }
QString ZadKivMeter::mVIData() const { notAvailable("KIV", "The controller meter's readings"); }
void ZadKivMeter::RefreshWaveforms() { notAvailable("KIV", "The controller meter's waveform capture"); }
void ZadKivMeter::setCkbVoltPhase(int, bool) { notAvailable("KIV", "The controller meter's traces"); }
void ZadKivMeter::setCkbAmpPhase(int, bool) { notAvailable("KIV", "The controller meter's traces"); }
// In KivAngleChecks this ends the step at the first phase, after the results header is written but
// before any limit is checked.
float ZadKivMeter::GetPhaseAngle(int, int, QRgb&) const { notAvailable("KIV", "The controller meter's phase angles"); }
void ZadKivMeter::setWindowSize(int, int) { notAvailable("KIV", "The controller meter's graph"); }
QImage ZadKivMeter::graphImage() const { notAvailable("KIV", "The controller meter's graph"); }
// ZadFakeKivMeter does not override this or the three table members after it, so a step that reads
// the meter's table raises this error in tests that use it.
int ZadKivMeter::rowCount() const { notAvailable("KIV", "The controller meter's table"); }
int ZadKivMeter::columnCount() const { notAvailable("KIV", "The controller meter's table"); }
bool ZadKivMeter::rowHidden(int) const { notAvailable("KIV", "The controller meter's table"); }
QString ZadKivMeter::cellText(int, int) const { notAvailable("KIV", "The controller meter's table"); }
