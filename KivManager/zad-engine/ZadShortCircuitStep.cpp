/*
 * Runs the short circuit test: StepShortCircuit walks through the supported forms and their
 * line-neutral and line-line arrangements, and runShort handles one short of each. runShort turns
 * the output on, closes the short and lets shortCircuitWait poll until mKivShutdown is set, then
 * opens the short and reads the captured waveform. The row and the graph are written before the
 * shutdown is cleared and the values go to CheckLimit. mCancelRequest ends the wait and stops
 * further shorts.
 */
#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"
#include "ZadClosedShort.h"
#include "ZadLoadBanks.h"
#include "ZadShutdownWait.h"

// Step 13: the output is shorted phase by phase through the load's short
// relays; the source must shut down within the model's "Shutdown Time".
// The short-circuit current is captured and recorded with its RMS value and
// peaks, in a table and a graph of the data document.

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");

// The phase counts from 1. Line-line pairs go round, so phase 3 is CA; line-neutral phase 2 is B.
// Form 1 has the single name 1.
QString shortName(short form, bool lineLine, int phase)
{
    if (form == 1)
        return QStringLiteral("1");
    if (lineLine) {
        static const char* const pairs[] = {"AB", "BC", "CA"};
        return QLatin1String(pairs[phase - 1]);
    }
    return QString(QChar(u'A' + (phase - 1)));
}

// Form 3 has three line pairs, form 2 only one (AB). Line-neutral takes one short per phase, so
// form 2 shorts A, then B.
int shortsOf(short form, bool lineLine)
{
    if (form == 1)
        return 1;
    if (lineLine)
        return form == 3 ? 3 : 1;
    return form;
}

} // namespace

void ZadEngine::StepShortCircuit()
{
    KivInit();
    SetLoadBanks(true);
    ZadDigitizer& daq = loadStepDaq();
    daq.setTxt(2, QStringLiteral("20000"));
    daq.setTxt(3, QStringLiteral("100"));
    daq.setCboCapture(1);
    loadStepMeter().mnuMeterWave_Click();

    for (short form = 1; form <= 3; ++form) {
        if (mCancelRequest)
            break;
        const QString forms = kivSupportedForms();
        if (!forms.contains(QChar(u'0' + form)))
            continue;
        // Form 1 is tested only where neither of the other forms is supported: with "123" the loop
        // passes over 1 and tests 2 and 3.
        if (form == 1 && (forms.contains(u'2') || forms.contains(u'3')))
            continue;
        daq.setCboForm(form - 1);
        // Form 1 has no second line to short to, so it gets the line-neutral pass alone.
        for (int type = 0; type < (form == 1 ? 1 : 2); ++type) {
            const bool lineLine = type == 1;
            const QString typeText = lineLine ? QStringLiteral(", Line-Line") : QStringLiteral(", Line-Neutral");
            SetTabStops(400, 2100, 3);
            WriteSubTestHeading(QStringLiteral("Form %1").arg(form) + typeText + CrLf, 3);
            // Off before the voltage, the load and the neutral are set up; runShort turns it on
            // for each short.
            SetKivOutput(false);
            const float volts = ModelNumber(QStringLiteral("Form %1 Volt Set").arg(form));
            SetKivFormVolts(form, volts);
            ReportKivConfig();
            LoadOff(form);
            if (lineLine)
                loadNeutral(false);
            ReportLoadConfig();
            SetTabStops(400, 2100, 3);
            WriteText(QStringLiteral("Form %1").arg(form) + typeText + QStringLiteral(":") + CrLf, 1);
            WriteResultsHeader();
            SetTabStops(800, 1200, 1);
            for (int p = 1; p <= shortsOf(form, lineLine) && !mCancelRequest; ++p)
                runShort(form, lineLine, p);
            WriteText(CrLf, 3);
        }
    }
    SetKivOutput(false);
}

void ZadEngine::runShort(short form, bool lineLine, int phase)
{
    WriteText(QStringLiteral("Phase") + Tab + QStringLiteral("Seconds") + Tab + QStringLiteral("RMS Amps") + Tab
                  + QStringLiteral("+Peak Amps") + Tab + QStringLiteral("-Peak Amps") + CrLf,
              1);
    SetKivOutput(true);
    const QString name = shortName(form, lineLine, phase);
    const QString typeText = lineLine ? QStringLiteral(", Line-Line") : QStringLiteral(", Line-Neutral");
    // Names the operation an error is reported with. outputOffAfterError keeps this text while it
    // switches the output off.
    mErrSource = QStringLiteral("Form %1, Phase ").arg(form) + name + typeText;
    ShowStepStatus(QStringLiteral("Short Form %1, Phase ").arg(form) + name);

    double seconds = 0;
    {
        // The block confines the short to the wait. On the normal path relays.open() ends it; the
        // callback is there for an error while the short is closed.
        ZadClosedShort relays(Load(), [this] { outputOffAfterError(); });
        // The second phase goes round as in shortName: 1 pairs with 2, 2 with 3 and 3 with 1. Zero
        // stands for a line-neutral short.
        relays.close(phase, lineLine ? (phase + 1 > 3 ? 1 : phase + 1) : 0);
        loadStepMeter().RefreshWaveforms();
        shortCircuitWait(seconds);
        mConsole.clearInstrumentError(ZadInstrumentKind::Load);
        ShowStepStatus(QStringLiteral("Remove Short"));
        relays.open();
    }

    // Looked at only after the short is open, so this throw does not leave with a relay closed.
    const QString daqError = mConsole.instrumentError(ZadInstrumentKind::Daq);
    if (!daqError.isEmpty())
        throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), daqError);

    ZadDigitizerMeter& meter = loadStepMeter();
    const float frequency = ZadLoadBanks::controllerValue(kivNum(0), QStringLiteral("Frequency"));
    float rms = 0;
    // The meter counts phases from 0, so phase 3 is index 2.
    meter.CalcRmsAmps(phase - 1, frequency, rms);
    const float peak1 = meter.cursorY(QStringLiteral("Peak1"));
    const float peak2 = meter.cursorY(QStringLiteral("Peak2"));
    const QStringList ranges = loadStepDaq().cboApkItems();
    // The range is chosen from both peaks, and its leading number becomes the axis in both
    // directions: an item that starts with "50" gives -50 to 50. An index outside the list leaves
    // the axis as it was.
    const int range = ZadLoadBanks::ampsRangeIndex(ranges, ZadLoadBanks::peakMagnitude(peak1, peak2));
    if (range >= 0 && range < ranges.size()) {
        const double amps = KivText::leadingNumber(ranges.at(range));
        meter.setAmpsAxis(-amps, amps);
    }

    const QString limitText = ModelText(QStringLiteral("Shutdown Time"));
    const float limit = ModelNumber(QStringLiteral("Shutdown Time"));
    WriteText(name + Tab, 1);
    WriteText(ZadLoadBanks::shutdownTimeText(float(seconds), limit, limitText) + Tab, 1);
    WriteText(KivText::formatLocale(rms, u"0.00") + Tab, 1);
    WriteText(KivText::formatLocale(peak1, u"0.00") + Tab, 1);
    WriteText(KivText::formatLocale(peak2, u"0.00") + CrLf, 1);
    meter.setWindowSize(7500, 6500);
    WriteGraph(meter.graphImage(), 1);
    WriteText(CrLf, 1);

    ShowStepStatus(QStringLiteral("Clear KIV Shutdown"));
    ClearKivShutdown();

    const QString phaseName = QStringLiteral("Phase ") + name;
    CheckLimit(phaseName + QStringLiteral(" Seconds"), -1e30f, float(seconds), limit);
    // The seconds alone have a real upper limit. The currents go through CheckLimit with bounds of
    // plus and minus 1e30, which set no practical limit.
    CheckLimit(phaseName + QStringLiteral(" Amps (RMS)"), -1e30f, rms, 1e30f);
    CheckLimit(phaseName + QStringLiteral(" Amps Max"), -1e30f, peak1, 1e30f);
    CheckLimit(phaseName + QStringLiteral(" Amps Min"), -1e30f, peak2, 1e30f);
}

void ZadEngine::shortCircuitWait(double& seconds)
{
    // Cleared before the wait because the loop ends on this flag: one left over from the phase
    // before would end the wait after a single pass.
    mKivShutdown = false;
    // The status line shows tenths of a second; the passes come far more
    // often, so it is set again only when its seconds change. The screen's
    // signs are taken once for the wait.
    const KivText::NumberSigns signs = KivText::localeSigns();
    QString shownSeconds;
    // The callbacks fill the struct's members by position. Several share a type, such as pump and
    // poll or shutdown and cancelled, so a swapped pair would still compile.
    ZadShutdownWait wait{
        mClock,
        [this] { return KivText::leadingNumber(ModelText(QStringLiteral("Shutdown Time"))); },
        [this, signs, &shownSeconds](double elapsed) {
            QString secs = KivText::formatPattern(elapsed, u"0.0", signs);
            if (secs == shownSeconds)
                return;
            ShowStepStatus(QStringLiteral("Wait For Shutdown (") + secs + QStringLiteral(" sec)"));
            shownSeconds = std::move(secs);
        },
        [this] { pumpEvents(); },
        [this] { kivFastStatus(); },
        [this] { return mKivShutdown; },
        [this] { return mCancelRequest; },
    };
    seconds = wait.run();
}

// The output goes off after an error with a short closed; the operation
// that failed and its status stay the ones the error is reported with.
void ZadEngine::outputOffAfterError()
{
    // Both are copied before kivOutputOff runs, since they are shared state that the switch-off
    // can reach.
    const QString source = mErrSource;
    const QString status = mConsole.cellText(mTestStep, 2);
    auto restore = [&] {
        mErrSource = source;
        mConsole.setCellText(mTestStep, 2, status);
    };
    // The texts are put back on both paths, and a failure of the switch-off itself still goes on
    // to the caller.
    try {
        kivOutputOff();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
