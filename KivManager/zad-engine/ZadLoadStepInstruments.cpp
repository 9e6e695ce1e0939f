#include "ZadInterfaces.h"

#include "KivError.h"

// What an instrument of the load steps does until its window offers it: an
// error naming the instrument and the operation, never a reading it did not
// take.

namespace {

[[noreturn]] void unavailable(const char* operation)
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"),
                   QStringLiteral("The digitizer cannot do \"%1\" in this version of the program.")
                       .arg(QLatin1String(operation)));
}

} // namespace

void ZadDigitizer::setCboForm(int)
{
    unavailable("cboForm");
}
void ZadDigitizer::setTxt(int, const QString&)
{
    unavailable("txt");
}
void ZadDigitizer::setCboCapture(int)
{
    unavailable("cboCapture");
}
QStringList ZadDigitizer::cboApkItems() const
{
    unavailable("cboApk");
}
void ZadDigitizerMeter::mnuMeterVoltsAmps_Click()
{
    unavailable("mnuMeterVoltsAmps");
}
void ZadDigitizerMeter::mnuMeterWave_Click()
{
    unavailable("mnuMeterWave");
}
void ZadDigitizerMeter::RefreshVoltsAmps()
{
    unavailable("RefreshVoltsAmps");
}
void ZadDigitizerMeter::RefreshWaveforms()
{
    unavailable("RefreshWaveforms");
}
QString ZadDigitizerMeter::gridVI(int, int) const
{
    unavailable("gridVI");
}
void ZadDigitizerMeter::CalcRmsAmps(int, float, float&)
{
    unavailable("CalcRmsAmps");
}
float ZadDigitizerMeter::cursorY(const QString&) const
{
    unavailable("cursorY");
}
void ZadDigitizerMeter::setAmpsAxis(double, double)
{
    unavailable("setAmpsAxis");
}
void ZadDigitizerMeter::setWindowSize(int, int)
{
    unavailable("setWindowSize");
}
QImage ZadDigitizerMeter::graphImage() const
{
    unavailable("graphImage");
}

