// Step 7, Auxillary and AM Input: on the highest supported form, the
// oscillator drives the AUX input without load (volts and gain per phase),
// then with nominal load (volts and distortion), then the AM input with a
// 20 Hz square wave whose swing on the output is judged.

#include "ZadEngine.h"

#include "ZadAuxAm.h"

#include "ControllerEngine.h"
#include "NumberText.h"

#include <QImage>

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const QString kAux = QStringLiteral("AUX Volts");
const QString kModulation = QStringLiteral("AM Modulation Volts");
} // namespace

// Runs AuxAmPass four times in a fixed order: AUX unloaded, AUX loaded, AM, and the closing AM
// pass. The order matters because the unloaded AUX pass fills the gains that the loaded pass
// divides by.
void ZadEngine::StepAuxAmInput()
{
    // The modulation voltage goes to the oscillator as a number or not at
    // all: a text that is none fails here, before anything is set up.
    QString modulationText;
    const float modulation = FieldNumber(ModelText(kModulation), kModulation, &modulationText);

    KivInit();
    LoadOff(0);
    SetKivRange(4);
    Daq().chooseCaptureItem(ZadDigitizer::CaptureList::Sync, 0);
    Daq().setTxt(7, QStringLiteral("0"));

    // Indexed by phase number, so slots 1 to 3 are used and slot 0 stays empty. The zeros matter:
    // a loaded pass reached without a measured gain raises -123 rather than driving the oscillator
    // with a wrong voltage.
    std::array<float, 4> gain{};
    for (int input = 0; input < 2; ++input) {
        for (int pass = 0; pass < 2; ++pass) {
            if (mCancelRequest)
                break;
            AuxAmPass(input, pass, modulation, modulationText, gain);
        }
        // The break above leaves only the pass loop, so the cancel request is tested again here to
        // leave the input loop as well.
        if (mCancelRequest)
            break;
    }
    // Reached after a cancel too, since both loops are left by break.
    SetKivOutput(false);
}

// One pass of the step: input 0 is AUX, input 1 is AM. The modulation voltage comes in twice, as
// the text written to the oscillator and as the number the swing is judged with. The AM input's
// pass 1 measures nothing and runs only the closing lines at the end.
void ZadEngine::AuxAmPass(int input, int pass, float modulationVolts, const QString& modulationText,
                          std::array<float, 4>& gain)
{
    const bool aux = input == 0;
    if (aux || pass == 0) {
        const int form = HighestForm(SupportedForms());
        QString label = aux ? QStringLiteral("Auxillary Input") : QStringLiteral("AM Input");
        // The output stays off while the oscillator, the load and the input relay are changed; it
        // comes on again only after all of them are set and reported.
        SetKivOutput(false);
        float volts = 0;
        QString frequency;
        ZadOscillator& osc = KivOsc();
        if (aux) {
            if (pass == 0) {
                volts = ModelNumber(kAux);
                osc.LinkColumn(3, 1, true);
                osc.UpdateTableField(3, 1, 1, KivText::singleText(volts));
            } else {
                volts = ModelNumber(QStringLiteral("AUX Load Volts"));
                // The link is released because each phase gets its own voltage here, whereas the
                // unloaded pass writes row 1 alone.
                osc.LinkColumn(3, 1, false);
                for (int p = 1; p <= 3; ++p) {
                    // Phases 2 and 3 get 0 unless the form is 3, which also keeps an unmeasured
                    // gain of 0 from being used as a divisor. With 120 load volts and a measured
                    // gain of 0.96, a phase is driven with 125 volts.
                    const float v = form != 3 && p > 1 ? 0.0f : ZadAuxAm::oscillatorVolts(volts, gain[size_t(p)], p);
                    osc.UpdateTableField(3, p, 1, KivText::singleText(v));
                }
            }
            osc.UpdateTableField(3, 1, 2, QStringLiteral("1"));
            frequency = QStringLiteral("50");
            osc.setFrequencyText(frequency);
            // The controller's own voltage is set to 0, so that the output follows the oscillator.
            SetKivFormVolts(short(form), 0);
            // Doubled only after the oscillator entries are written: the oscillator keeps the
            // single-phase value, while form 2 is measured line to line. An entry of 120 is thus
            // judged as 240.
            if (form == 2)
                volts += volts;
        } else {
            volts = ModelNumber(QStringLiteral("AM Volts"));
            // Here the doubling comes before the voltage is set, because the controller itself,
            // not the oscillator, supplies the AM pass's output voltage.
            if (form == 2)
                volts += volts;
            SetKivVolts(volts);
            frequency = QStringLiteral("150");
            Kiv().SetSetupText(0, frequency);
            CheckInstrumentErrors();
            osc.LinkColumn(3, 1, true);
            // The checked text from StepAuxAmInput goes out, not the model's raw entry.
            osc.UpdateTableField(3, 1, 1, modulationText);
            osc.setFrequencyText(QStringLiteral("20"));
            osc.UpdateTableField(3, 1, 2, QStringLiteral("3"));
        }

        SetTabStops(400, 2100, 3);
        label += QStringLiteral(", Form %1").arg(form);
        float amps = 0;
        QString heading = label + QStringLiteral(", ") + KivText::formatLocale(double(volts), u"0.000")
                          + QStringLiteral(" volts");
        if (aux && pass == 1) {
            amps = ModelNumber(QStringLiteral("Nominal Current"));
            amps = ScaleFormCurrent(short(form), amps);
            // Keeps the power at the form's nominal value when the pass runs at another voltage.
            // For example, 10 A scaled at a Volt Set of 120 becomes 5 A at 240 volts, which is
            // 1200 VA both times.
            amps = ZadAuxAm::loadAmps(amps, ModelNumber(FormField(form, QStringLiteral("Volt Set"))), volts);
            heading += QStringLiteral(", Nominal load (") + KivText::formatLocale(double(amps), u"0.000")
                       + QStringLiteral(" amps)");
        } else {
            heading += QStringLiteral(", Load off");
        }
        WriteSubTestHeading(heading + CrLf, 3);

        // Unloaded passes arrive here with amps still 0.
        SetLoad(short(form), amps, volts);
        ReportKivConfig();
        // The relay index equals the input number: 0 for AUX, 1 for AM.
        osc.setRelay(input, true);
        CheckInstrumentErrors();
        ReportLoadConfig();
        ReportKivOscConfig();
        SetKivOutput(true);
        ZadDigitizer& daq = Daq();
        daq.setCboForm(form - 1);
        // The digitizer is given the output's frequency, 50 or 150, and not the 20 Hz of the
        // modulation.
        daq.setTxt(0, frequency);

        ZadDigitizerMeter& meter = DaqMeter();
        if (aux) {
            ShowStepStatus(QStringLiteral("Form %1 Daq Meter").arg(form));
            meter.mnuMeterVoltsAmps_Click();
            meter.RefreshVoltsAmps();
            CheckInstrumentErrors();
            ReportDaqResults(short(form));
        } else {
            ShowStepStatus(QStringLiteral("Form %1 Daq Waveform Capture").arg(form));
            // 50 msec is one full period of the 20 Hz modulation, so the capture holds both levels
            // of the square wave.
            daq.setTxt(3, QStringLiteral("50"));
            daq.setTxt(2, QStringLiteral("20000"));
            daq.chooseCaptureItem(ZadDigitizer::CaptureList::Capture, 1);
            daq.chooseCaptureItem(ZadDigitizer::CaptureList::Vpk, 0);
            daq.chooseCaptureItem(ZadDigitizer::CaptureList::Apk, 0);
            meter.mnuMeterWave_Click();
            meter.RefreshWaveforms();
            CheckInstrumentErrors();
            SetTabStops(800, 2100, 3);
        }

        WriteResultsHeader();
        const QString source = QStringLiteral("Daq6133");
        for (int p = 1; p <= PhaseCount(form, Form2Phases::LineToLine) && !mCancelRequest; ++p) {
            const QString name = PhaseName(form, p, Form2Phases::LineToLine);
            if (aux && pass == 0) {
                float tol = ModelNumber(QStringLiteral("AUX Volts Tol"));
                // The tolerance is doubled along with the volts, which leaves the gain window
                // unchanged: 5 with 0.1 and 10 with 0.2 both give 0.98 to 1.02.
                if (form == 2)
                    tol += tol;
                const float vrms = float(ReadingValue(meter.gridVI(1, p), source));
                // Stored unrounded for the loaded pass; only the limit check below uses the
                // rounded value. A gain of 1.0204 is judged as 1.020, the figure that the document
                // shows.
                gain[size_t(p)] = ZadAuxAm::gain(vrms, volts);
                const ZadAuxAm::Windows w = ZadAuxAm::windows(volts, tol);
                CheckLimit(name + QStringLiteral(" Volts"), w.low, vrms, w.high);
                CheckLimit(name + QStringLiteral(" Gain"), w.gainLow, ZadAuxAm::judgedGain(gain[size_t(p)]),
                           w.gainHigh);
                if (p == 1)
                    WriteText(QStringLiteral("Gain") + Tab, 1);
                WriteText(KivText::formatLocale(double(gain[size_t(p)]), u"0.000") + Tab, 1);
            } else if (aux) {
                float tol = ModelNumber(QStringLiteral("AUX Load Volts Tol"));
                if (form == 2)
                    tol += tol;
                const float vrms = float(ReadingValue(meter.gridVI(1, p), source));
                CheckLimit(name + QStringLiteral(" Volts"), volts - tol, vrms, volts + tol);
                const float limit = ModelNumber(FormField(form, QStringLiteral("Direct 50Hz Thd")));
                const float thd = float(ReadingValue(meter.gridVI(11, p), source));
                // Distortion has an upper limit only; the lower bound is so far down that it
                // cannot fail a reading.
                CheckLimit(name + QStringLiteral(" THD %"), -1e30f, thd, limit);
            } else {
                // Shows the volts trace of phase p alone, with the amps traces off, so the graph
                // copied below belongs to this phase.
                for (int c = 1; c <= 3; ++c) {
                    meter.setCkbVolts(c - 1, c == p);
                    meter.setCkbAmps(c - 1, false);
                }
                WriteText(QStringLiteral("Capture Interval: ") + daq.txt(3) + QStringLiteral(" msec") + Tab
                              + daq.lbl(19) + CrLf,
                          1);
                WriteText(QStringLiteral("Phase\tMin Peak\tMax Peak\tDelta") + CrLf, 1);
                float minPeak = 1e38f;
                float maxPeak = 0;
                meter.GetMinMax(p, minPeak, maxPeak);
                meter.showPeakCursors(maxPeak, minPeak, meter.ckbVoltsColor(p - 1));
                const float delta = maxPeak - minPeak;
                WriteText(name + Tab + KivText::formatLocale(double(minPeak), u"0.000") + Tab
                              + KivText::formatLocale(double(maxPeak), u"0.000"),
                          1);
                WriteText(Tab + KivText::formatLocale(double(delta), u"0.000") + CrLf, 1);
                meter.setWindowSize(7500, 6500);
                WriteGraph(meter.graphImage(), 1);
                WriteText(CrLf + CrLf, 1);
                const float tol = ModelNumber(QStringLiteral("AM Volts Tol"));
                const float expected = ZadAuxAm::expectedSwing(modulationVolts);
                // With 5 modulation volts the expected swing is 12; a tolerance of 1 then accepts
                // a delta from 11 to 13.
                CheckLimit(name + QStringLiteral(" Mod Volts"), expected - tol, delta, expected + tol);
            }
        }
    }
    // The end of every pass, the AM input's second (which has none) too.
    WriteText(CrLf, 2);
    if (aux || pass == 0)
        WriteText(CrLf, 1);
    // Both relays are opened whichever input was used, so the next pass starts with neither input
    // connected. A cancel only ends the phase loop, so it comes through here too.
    KivOsc().setRelay(0, false);
    KivOsc().setRelay(1, false);
}
