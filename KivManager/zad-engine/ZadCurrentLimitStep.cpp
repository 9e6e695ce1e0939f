#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"
#include "ZadLoadBanks.h"

// Step 9: the source must limit its output current at the model's
// programmed current limit, phase by phase, for every supported form. With
// "Current Limit Pot" checked the operator first trims the limit with a
// potentiometer while the live readings show.

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString LimitField = QStringLiteral("Program Current Limit");

QString limitPhaseName(short form, int phase)
{
    if (form == 1)
        return QStringLiteral("Phase 1");
    return QStringLiteral("Phase ") + QChar(u'A' + (phase - 1));
}

} // namespace

void ZadEngine::StepCurrentLimit()
{
    // The limit goes to the controller as a number, never as the field's
    // own text: a text that is no number stops the step before anything is
    // sent to the controller.
    const float limit = ModelNumber(LimitField);
    KivInit();
    const float saved = ZadLoadBanks::controllerValue(kivNum(1), QStringLiteral("Ilim"));
    setKivNum(1, KivText::generalText(double(limit), 7));

    for (short form = 1; form <= 3; ++form) {
        if (mCancelRequest)
            break;
        if (!kivSupportedForms().contains(QChar(u'0' + form)))
            continue;
        const float volts = ModelNumber(QStringLiteral("Form %1 Volt Set").arg(form));
        const float amps = ModelNumber(QStringLiteral("Nominal Current"));
        SetTabStops(400, 2100, 3);
        WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form) + KivText::formatLocale(volts, u"0.00")
                                + QStringLiteral(" Volts, Nominal load (") + KivText::formatLocale(amps, u"0.000")
                                + QStringLiteral(" Amps)") + CrLf,
                            3);
        SetKivOutput(false);
        SetKivFormVolts(form, volts);
        ReportKivConfig();
        SetLoad(form, amps, volts);
        ReportLoadConfig();
        SetKivOutput(true);
        loadStepDelay(1.0);

        loadStepDaq().setCboForm(form - 1);
        loadStepDaq().setTxt(0, kivNum(0));
        if (mConsole.currentLimitPot()) {
            currentLimitPotAdjustment(form);
        } else {
            loadStepMeter().mnuMeterVoltsAmps_Click();
            loadStepMeter().RefreshVoltsAmps();
            CheckInstrumentErrors();
        }
        mConsole.ShowAdjustPanel(false);

        ReportDaqResults(form);
        WriteResultsHeader();
        SetTabStops(400, 2100, 2);
        for (int p = 1; p <= ZadLoadBanks::judgedPhases(form); ++p) {
            const QString name = limitPhaseName(form, p) + QStringLiteral(" Amps");
            const float reading = ZadLoadBanks::readingValue(loadStepMeter().gridVI(2, p), name);
            const float tolerance = ModelNumber(QStringLiteral("Program Current Limit Tol"));
            const float low = ZadLoadBanks::controllerValue(kivNum(1), QStringLiteral("Ilim")) - tolerance;
            const float high = ZadLoadBanks::controllerValue(kivNum(1), QStringLiteral("Ilim")) + tolerance;
            CheckLimit(name, low, reading, high);
        }
        WriteText(CrLf, 3);
    }
    SetKivOutput(false);
    setKivNum(1, KivText::generalText(double(saved), 7));
}

void ZadEngine::currentLimitPotAdjustment(short form)
{
    const float target = ModelNumber(LimitField);
    mConsole.setAdjustTexts(QStringLiteral("Adjust pot on Torva board until values below = ")
                                + KivText::formatLocale(target, u"0.00") + QStringLiteral(" A:"),
                            QStringLiteral("Please wait..."));
    mConsole.ShowAdjustPanel(true);
    ShowStepStatus(QStringLiteral("Form %1 Pot Adjustment").arg(form));
    mConsole.setBusyPointer(false);
    ZadDigitizerMeter& meter = loadStepMeter();
    auto amps = [&](int column) {
        return ZadLoadBanks::readingValue(meter.gridVI(2, column), QStringLiteral("Phase %1 Amps").arg(column));
    };
    do {
        meter.mnuMeterVoltsAmps_Click();
        meter.RefreshVoltsAmps();
        CheckInstrumentErrors();
        QString text;
        if (form == 1) {
            text = QStringLiteral("Phase 1 = ") + KivText::formatLocale(amps(1), u"0.000") + QStringLiteral(" A");
        } else {
            text = QStringLiteral("Phase A = ") + KivText::formatLocale(amps(1), u"0.000") + QStringLiteral(" A")
                + CrLf + QStringLiteral("Phase B = ") + KivText::formatLocale(amps(2), u"0.000")
                + QStringLiteral(" A");
            if (form == 3)
                text += CrLf + QStringLiteral("Phase C = ") + KivText::formatLocale(amps(3), u"0.000")
                    + QStringLiteral(" A");
        }
        mConsole.setAdjustTexts(QStringLiteral("Adjust pot on Torva board until values below = ")
                                    + KivText::formatLocale(target, u"0.00") + QStringLiteral(" A:"),
                                text);
        pumpEvents();
        // Only OK ends the adjustment (Cancel is hidden); closing the
        // window asks for a cancel, which ends it too.
    } while (!mConsole.operatorOk() && !mCancelRequest);
    mConsole.setBusyPointer(true);
}

// A settling wait that lets the window's messages through (no caption, no
// cancel).
void ZadEngine::loadStepDelay(double seconds)
{
    const double t0 = mClock.seconds();
    while (mClock.seconds() - t0 < seconds) {
        pumpEvents();
        mClock.pause(10);
    }
}
