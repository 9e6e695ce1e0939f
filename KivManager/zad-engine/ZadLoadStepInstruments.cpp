/*
 * Gives the digitizer and its meter method bodies that all end in the same KivError, raised by
 * unavailable with the name of the operation. No body returns a value or changes an argument, so a
 * caller cannot mistake a default for a measurement. A report that reaches one of them stops
 * there, and text it has already written stays in the document.
 */
#include "ZadInterfaces.h"

#include "KivError.h"

#include <QImage>
#include <QStringList>

// What an instrument of the load steps does until its window offers it: an
// error naming the instrument and the operation, never a reading it did not
// take.

namespace {

// The noreturn mark lets the methods with a result end in this call without a return statement.
[[noreturn]] void unavailable(const char* operation)
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"),
                   QStringLiteral("The digitizer cannot do \"%1\" in this version of the program.")
                       .arg(QLatin1String(operation)));
}

} // namespace

QString ZadDigitizer::txt(int) const
{
    unavailable("txt");
}
void ZadDigitizer::setTxt(int, const QString&)
{
    unavailable("txt");
}
void ZadDigitizer::setCboForm(int)
{
    unavailable("cboForm");
}
void ZadDigitizer::setNumMaxHarm(int)
{
    unavailable("numMaxHarm");
}
QString ZadDigitizer::lbl(int) const
{
    unavailable("lbl");
}
QString ZadDigitizer::GetConfigShort() const
{
    unavailable("GetConfigShort");
}
QString ZadDigitizer::GetConfigDetail() const
{
    unavailable("GetConfigDetail");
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
int ZadDigitizerMeter::gridRows() const
{
    // Reports the grid's name, as the cell access below does, so the error text alone does not
    // tell the row count from a cell.
    unavailable("gridVI");
}
QString ZadDigitizerMeter::gridVI(int, int) const
{
    unavailable("gridVI");
}
QString ZadDigitizerMeter::lblVoltPhase(int) const
{
    unavailable("lblVoltPhase");
}
QString ZadDigitizerMeter::lblAmpPhase(int) const
{
    unavailable("lblAmpPhase");
}
QString ZadDigitizerMeter::lblSync() const
{
    unavailable("lblSync");
}
void ZadDigitizerMeter::setCkbVolts(int, bool)
{
    unavailable("ckbVolts");
}
void ZadDigitizerMeter::setCkbAmps(int, bool)
{
    unavailable("ckbAmps");
}
QString ZadDigitizerMeter::ckbVoltsCaption(int) const
{
    // The caption, the colour and the setter of a volts box share one name in the error; the amps
    // colour and setter do likewise.
    unavailable("ckbVolts");
}
QRgb ZadDigitizerMeter::ckbVoltsColor(int) const
{
    unavailable("ckbVolts");
}
QRgb ZadDigitizerMeter::ckbAmpsColor(int) const
{
    unavailable("ckbAmps");
}
// The float reference is left untouched, so the caller's variable keeps its earlier value when the
// error is raised.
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
