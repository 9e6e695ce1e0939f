// The configuration blocks of the data document: the controller's
// manual-mode settings, the load's set-up and the oscillator's.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "Identity.h"
#include "ZadKivProgram.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");
} // namespace

// Selects manual mode first, so that the settings read afterwards are those of manual mode. The
// Prog Zo and Freq Span items appear only for controllers that have them, so the line varies in
// length.
void ZadEngine::ReportKivConfig()
{
    // Names this report as the source of an error raised while it is written; cleared at the
    // normal end.
    mErrSource = QStringLiteral("Report KIV Configuration");
    ZadKivProgram::SelectManualMode(*this, QStringLiteral("ReportKivConfig"));
    ControllerEngine& kiv = Kiv();
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("KIV Configuration:") + kCrLf, 1);
    // The heading uses a stop at 400, the lines below it one at 800.
    SetTabStops(800, 2100, 3);
    const SetupValues& values = kiv.setup();
    WriteText(QStringLiteral("CSC: "), 1);
    WriteOnOff(values.checked(0));
    WriteText(kTab + QStringLiteral("Sense: ") + values.currentText(4) + kTab, 1);
    if (kiv.identity().mHasProgZo) {
        WriteText(QStringLiteral("Prog Zo: "), 1);
        WriteOnOff(values.checked(1));
        WriteText(QStringLiteral(", ") + values.text(5) + QStringLiteral(" Ohms") + kTab, 1);
    }
    if (IsFamilySmall(kiv.identity().mModel))
        WriteText(QStringLiteral("Freq Span: ") + values.currentText(2) + QStringLiteral(" Hz") + kTab, 1);
    WriteText(kCrLf, 1);
    WriteText(ZadKivProgram::Description(kiv), 1);
    mErrSource.clear();
}

// The load describes itself; this adds only the heading, the tab stops and the error source.
void ZadEngine::ReportLoadConfig()
{
    mErrSource = QStringLiteral("Report Load Configuration");
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("Load Configuration:") + kCrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(Load().GetConfiguration() + kCrLf, 1);
    mErrSource.clear();
}

// Built like ReportLoadConfig, with the oscillator's detailed configuration as its text. AuxAmPass
// calls it after the relay is set, so that the report reflects the state being measured.
void ZadEngine::ReportKivOscConfig()
{
    mErrSource = QStringLiteral("KIV Oscillator Configuration");
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("KIV Oscillator Configuration:") + kCrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(KivOsc().GetConfigDetail() + kCrLf, 1);
    mErrSource.clear();
}
