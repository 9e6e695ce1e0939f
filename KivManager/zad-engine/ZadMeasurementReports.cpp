// The measurement reports of the ZAD steps: the digitizer meter's table,
// the digitizer's waveform capture with its sync angle and the amplifier
// delay derived from it, and the controller meter's waveform capture with
// its phase angles, each followed by the graph's picture, into the data
// document.
#include "ZadEngine.h"
#include "ZadReadings.h"

#include "KivError.h"
#include "NumberText.h"

#include <QImage>
#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const QString kDaq = QStringLiteral("Daq6133");

// The graph pictures are taken at this window size (twips).
constexpr int kGraphWidth = 7500;
constexpr int kGraphHeight = 6500;

// Turns a missing instrument into a KivError. The reports call it before their first write, so a
// missing instrument leaves no half report in the document.
template <class T> T& require(T* instrument, const QString& source, const QString& what)
{
    if (!instrument)
        throw KivError(KivErr::BadData, source, QStringLiteral("The %1 is not available.").arg(what));
    return *instrument;
}

} // namespace

// Seven digits are about what a float holds, so the noise of the conversion to double stays out of
// the text.
QString ZadReadings::singleText(float value)
{
    return KivText::generalText(double(value), 7, KivText::localeDecimalSign().at(0));
}

float ZadReadings::screenSingle(const QString& text, const QString& source, const QString& what, bool groups)
{
    const QStringView t = KivText::trimBlanks(text);
    // The locale's reading comes first and the "." form is only the fallback, so a text valid in
    // both is taken as the locale means it.
    std::optional<double> v = KivText::parseLocale(t, QLocale(), groups);
    if (!v)
        v = KivText::parseInvariant(t);
    // A Single holds no more than about 3.4e38: a larger number would be
    // an infinity.
    if (!v || !std::isfinite(*v) || !std::isfinite(float(*v)))
        throw KivError(KivErr::BadData, source,
                       text.trimmed().isEmpty() ? QStringLiteral("%1 shows no value.").arg(what)
                                                : QStringLiteral("%1 \"%2\" is not a number.").arg(what, text));
    return float(*v);
}

// One period is 360 degrees, so the delay is the angle divided by 360 times the frequency, in
// microseconds. An angle of 1.8 degrees at 50 Hz gives 1.8 / 18000 s, written as 100.00 usec. A
// negative angle keeps its sign.
QString ZadReadings::syncDelayLine(const QString& syncCaption, const QString& frequencyText)
{
    const float sync = screenSingle(syncCaption, kDaq, QStringLiteral("The sync angle"));
    const double f = double(screenSingle(frequencyText, QStringLiteral("KIV"), QStringLiteral("The output frequency")));
    // Zero would divide by zero, and a negative frequency would turn the sign of the delay.
    if (f <= 0)
        throw KivError(KivErr::BadData, QStringLiteral("KIV"),
                       QStringLiteral("The output frequency \"%1\" gives no amplifier delay.").arg(frequencyText));
    const double delay = double(sync) / (f * 360.0) * 1000000.0;
    return QStringLiteral("Sync Degrees: ") + singleText(sync) + Tab + QStringLiteral("Amplifier Delay: ") +
           KivText::formatLocale(delay, u"0.00") + QStringLiteral(" usec") + CrLf;
}

void ZadEngine::ReportDaqResults(short form)
{
    ZadDigitizerMeter& meter = require(mWiring.digitizerMeter, kDaq, QStringLiteral("digitizer meter"));
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("Form %1 Daq measurement results:").arg(form) + CrLf, 1);
    SetTabStops(800, 2100, 3);
    // Column 0 is included, so forms 1 and 2 write two cells a row and form 3 writes four.
    const int lastColumn = form < 3 ? 1 : 3;
    // A row goes in as one text: its cells, each followed by a tab, and the
    // line end. What a meter that fails part way gave is written first.
    for (int r = 0; r < meter.gridRows(); ++r) {
        QString row;
        row.reserve(80); // a row of four readings fits
        try {
            for (int c = 0; c <= lastColumn; ++c) {
                row += meter.gridVI(r, c);
                row += u'\t';
            }
        } catch (...) {
            // The row built so far goes in without a line end, and the same error then travels on
            // to the caller.
            WriteText(row, 1);
            throw;
        }
        row += CrLf;
        WriteText(row, 1);
    }
}

// Sets the volts and amps boxes of the phases first, then writes the angle rows, and takes the
// graph's picture last, after the boxes and the window size are set. Only the value 1 for volts or
// amps turns a quantity on.
void ZadEngine::ReportDaqWaveformCapture(const QString& heading, short form, short volts, short amps)
{
    ZadDigitizer& daq = require(mWiring.digitizer, kDaq, QStringLiteral("digitizer"));
    ZadDigitizerMeter& meter = require(mWiring.digitizerMeter, kDaq, QStringLiteral("digitizer meter"));
    ZadSessionView& kiv = require(mWiring.session, QStringLiteral("KIV"), QStringLiteral("controller session"));
    SetTabStops(400, 2100, 3);
    WriteText(heading + CrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(daq.lbl(20) + Tab + QStringLiteral("Interval: ") + daq.txt(3) + QStringLiteral(" msec") + Tab + daq.lbl(19) +
                  CrLf,
              1);
    WriteText(ZadReadings::syncDelayLine(meter.lblSync(), kiv.numText(0)), 1);

    WriteText(QStringLiteral("Waveform"), 1);
    for (int i = 0; i < form && i < 3; ++i) {
        meter.setCkbVolts(i, volts == 1);
        meter.setCkbAmps(i, amps == 1);
        // A phase without a voltage angle gets no heading, and angleRow skips an empty angle
        // together with its tab.
        if (!meter.lblVoltPhase(i).isEmpty())
            WriteText(Tab + meter.ckbVoltsCaption(i) + QStringLiteral(" Degrees"), 1);
    }
    WriteText(CrLf, 1);
    // Clears the boxes of the phases the form does not use: form 1 clears 1 and 2, form 3 none.
    // The lower bound of 0 keeps a negative form from giving a negative index.
    for (int i = std::max<int>(form, 0); i <= 2; ++i) {
        meter.setCkbVolts(i, false);
        meter.setCkbAmps(i, false);
    }
    // The colour and the text come in as callables, so the same loop serves the volts and the
    // amps. The last phase's colour stays set after the row, which is why black is set again at
    // the start of a row and before the graph.
    const auto angleRow = [&](const QString& name, auto colour, auto caption) {
        SetTextColor(qRgb(0, 0, 0), 1);
        WriteText(name, 1);
        for (int i = 0; i < form && i < 3; ++i) {
            SetTextColor(colour(i), 1);
            if (!caption(i).isEmpty())
                WriteText(Tab + caption(i), 1);
        }
        WriteText(CrLf, 1);
    };
    if (volts == 1)
        angleRow(QStringLiteral("Volts"), [&](int i) { return meter.ckbVoltsColor(i); },
                 [&](int i) { return meter.lblVoltPhase(i); });
    if (amps == 1)
        angleRow(QStringLiteral("Amps"), [&](int i) { return meter.ckbAmpsColor(i); },
                 [&](int i) { return meter.lblAmpPhase(i); });
    SetTextColor(qRgb(0, 0, 0), 1);
    meter.setWindowSize(kGraphWidth, kGraphHeight);
    WriteGraph(meter.graphImage(), 1);
    WriteText(CrLf, 1);
}

// The waveforms are refreshed and the instruments checked before the first write, so an error
// raised there leaves the document without a heading. The angles are then read one at a time while
// the rows are written.
void ZadEngine::ReportKivWaveformCapture(const QString& heading, short form, short volts, short amps)
{
    ShowStepStatus(QStringLiteral("Kiv Waveform Capture"));
    ZadKivMeter& meter = require(mWiring.kivMeter, QStringLiteral("KIV"), QStringLiteral("KIV meter"));
    meter.mnuMeterWave_Click();
    meter.RefreshWaveforms();
    CheckInstrumentErrors();
    SetTabStops(400, 2100, 3);
    WriteText(heading + CrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(QStringLiteral("Waveform"), 1);
    switch (form) {
    case 1:
        WriteText(Tab + QStringLiteral("Phase 1 Degrees"), 1);
        break;
    case 2:
        WriteText(Tab + QStringLiteral("Phase AB Degrees"), 1);
        break;
    case 3:
        WriteText(Tab + QStringLiteral("Phase A Degrees") + Tab + QStringLiteral("Phase B Degrees") + Tab +
                      QStringLiteral("Phase C Degrees"),
                  1);
        break;
    default:
        break;
    }
    WriteText(CrLf, 1);
    // Form 2 checks the boxes of both phases but writes one angle.
    const auto angleRow = [&](const QString& name, int kind) {
        SetTextColor(qRgb(0, 0, 0), 1);
        WriteText(name, 1);
        for (int i = 0; i < form && i < 3; ++i) {
            if (kind == 0)
                meter.setCkbVoltPhase(i, true);
            // The place of this exit matters: form 2 has checked volts boxes 0 and 1 by now, but
            // reaches the amps box below only for phase 0.
            if (form == 2 && i > 0)
                break;
            if (kind == 1)
                meter.setCkbAmpPhase(i, true);
            // Black is the starting value; the angle is written in whatever colour this variable
            // holds after the call.
            QRgb colour = qRgb(0, 0, 0);
            const float angle = meter.GetPhaseAngle(kind, i, colour);
            SetTextColor(colour, 1);
            WriteText(Tab + ZadReadings::singleText(angle), 1);
        }
        WriteText(CrLf, 1);
    };
    if (volts == 1)
        angleRow(QStringLiteral("Volts"), 0);
    if (amps == 1)
        angleRow(QStringLiteral("Amps"), 1);
    SetTextColor(qRgb(0, 0, 0), 1);
    // The size has to be set before the picture is taken, so that both kinds of waveform report
    // use the same dimensions.
    meter.setWindowSize(kGraphWidth, kGraphHeight);
    WriteGraph(meter.graphImage(), 1);
    WriteText(CrLf, 1);
}
