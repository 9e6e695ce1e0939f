/*
 * Judges voltages, waveforms, frequencies and typed setup values, and words the messages for the
 * user. CheckPhaseVoltages and RefuseWaveformForVoltages open message boxes themselves; the other
 * functions return a verdict or a text for the caller to show. Voltage texts from the panel are
 * turned into single-precision numbers before they are compared. Nothing is remembered between
 * calls, so each answer depends on the arguments and, where a box is shown, on the user's reply.
 */
#include "StudioVoltageChecks.h"

#include "StudioLiveRules.h"

#include "DialogService.h"
#include "NumberText.h"
#include "ProgramCrc.h"
#include "ReplyParsing.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A panel text read as the controller writes it ("." as decimal sign), in
// single precision.
float single(const QString& text) { return KivText::toSingle(KivText::leadingNumber(text.trimmed())); }

// An empty text means that no limit is known. Reading it as 0 instead would make every positive
// voltage exceed the maximum.
std::optional<float> limit(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return single(text);
}

// A waveform maximum in a message: the shortest digits of the single value
// with the locale's decimal sign (150, 127.35).
QString shortest(float v)
{
    return KivText::singleText(v).replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

QString twoDecimals(float v) { return KivText::formatLocale(double(v), u"0.00"); }
} // namespace

// ---------------------------------------------------------------- phase voltages

PhaseCheckOutcome CheckPhaseVoltages(const PhaseCheckInput& in)
{
    PhaseCheckOutcome out;
    // Numbers the lines of the review message across all phases; a phase that needs both a new
    // voltage and a new waveform uses two numbers.
    int n = 1;
    QString lines;
    bool voltageCorrected = false, waveformReplaced = false;
    const std::optional<float> minimum = limit(in.voltLimMin), maximum = limit(in.voltLimMax);
    for (int row = 1; row <= 3; ++row) {
        // Row 1 counts for every form, rows 2 and 3 only when the change leads to form 3.
        if (row > 1 && in.form != 3)
            continue;
        const PhaseCheckRow& r = in.rows[size_t(row - 1)];
        float v = single(r.volts);
        // Visible rows hold values already in use, so a violation there stops the check. Hidden
        // rows fall through to the corrections further down.
        if (r.shown) {
            // The waveform's own maximum is tested before the programmed limits, so a voltage that
            // breaks both is reported as excessive for the waveform. A voltage equal to the
            // maximum passes.
            if (r.waveformMax && v > *r.waveformMax) {
                out.result = 2;
                const QString wmax = shortest(*r.waveformMax);
                if (in.changeName.isEmpty())
                    MsgBox(QStringLiteral("The voltage of Phase ") + r.label +
                               QStringLiteral(" exceeds the maximum voltage allowed (") + wmax +
                               QStringLiteral(" Volts) for the Form, Coupling and Waveform you selected."),
                           vbOKOnly | vbExclamation, QStringLiteral("Excessive Voltage"));
                else
                    MsgBox(QStringLiteral("The voltage setting for Phase ") + r.label +
                               QStringLiteral(" exceeds the maximum voltage allowed (") + wmax +
                               QStringLiteral(" Volts) for the Waveform, Form and Coupling you selected. Edit the "
                                              "voltage(s) first before attempting to change the ") +
                               in.changeName + QStringLiteral("."),
                           vbOKOnly | vbCritical, QStringLiteral("Excessive Voltage for Selected ") + in.changeName);
                break;
            }
            const bool above = maximum && v > *maximum;
            // A voltage of 0 or less never fails the lower limit.
            const bool below = !above && minimum && v > 0 && v < *minimum;
            if (above || below) {
                const QString text =
                    QStringLiteral("The voltage of Phase ") + r.label +
                    (above ? QStringLiteral(" is above the maximum voltage limit (") + twoDecimals(*maximum)
                           : QStringLiteral(" is below the minimum voltage limit (") + twoDecimals(*minimum)) +
                    QStringLiteral(" Volts) programmed in your KIV. Do you want to edit \"") +
                    (above ? QStringLiteral("Volt Limit Max") : QStringLiteral("Volt Limit Min")) +
                    QStringLiteral("\"?");
                // Either answer ends the check; the number only tells the caller whether the user
                // wants to edit the limit.
                out.result = MsgBox(text, vbYesNo | vbQuestion, QStringLiteral("Voltage Outside Limits")) == vbYes ? 6 : 7;
                break;
            }
            continue;
        }
        // A phase about to appear with form 3: corrected, not refused.
        const QString letter = QString(QChar(u'A' + (row - 1)));
        // Names the last correction applied, because each later step overwrites it. With 200
        // volts, a limit of 160 and a sine maximum of 150, the voltage goes to 160 and then 150,
        // and the message says "above Vrms Max".
        QString reason;
        if (maximum && v > *maximum) {
            v = *maximum;
            reason = QStringLiteral("above Volt Lim Max");
        }
        // Works on the voltage as the step above left it. As before, 0 or less is not raised to
        // the minimum.
        if (minimum && v > 0 && v < *minimum) {
            v = *minimum;
            reason = QStringLiteral("below Volt Lim Min");
        }
        // Comes after the minimum on purpose of order: a voltage just raised to the lower limit is
        // still cut to what a full-scale sine can reach.
        if (v > in.sineMax) {
            v = in.sineMax;
            reason = QStringLiteral("above Vrms Max");
        }
        // Tested with the corrected voltage, so a waveform is kept if the cuts above already
        // brought the voltage within its reach. For a waveform maximum of 130, a voltage cut from
        // 200 to 120 needs no substitute.
        const bool replace = r.waveformMax && v > *r.waveformMax;
        // The substitute must carry the voltage too: its own maximum caps it.
        if (replace && in.substituteMax && v > *in.substituteMax) {
            // For example, 140 volts on a waveform that allows 120, with a substitute that allows
            // 135, ends as waveform 1 at 135 volts.
            v = *in.substituteMax;
            reason = QStringLiteral("above Vrms Max");
        }
        PhaseCorrection c;
        c.row = row;
        if (!reason.isEmpty()) {
            voltageCorrected = true;
            // The same text goes into the message and into the correction, so what the user reads
            // is what the grid receives.
            const QString text = SingleVoltsText(v);
            lines += QString::number(n) + QStringLiteral(") The voltage of Phase ") + letter + QStringLiteral(" (") +
                     r.volts + QStringLiteral(") was ") + reason + QStringLiteral(" and was reset to ") + text +
                     QStringLiteral(".") + kCrLf;
            c.volts = text;
            ++n;
        }
        if (replace) {
            waveformReplaced = true;
            lines += QString::number(n) + QStringLiteral(") Waveform #") + QString::number(r.waveform) +
                     QStringLiteral(" cannot be used for Phase ") + letter +
                     QStringLiteral(" (voltage or limit too high). Waveform #1 was substituted.") + kCrLf;
            c.waveformReplaced = true;
            ++n;
        }
        // A phase that needed no change leaves no entry, so the caller touches only the rows
        // listed.
        if (c.volts || c.waveformReplaced)
            out.corrections.push_back(c);
    }
    // Without any correction both review texts stay empty, which tells the caller that there is
    // nothing to show.
    if (!lines.isEmpty()) {
        const QString word = waveformReplaced && voltageCorrected ? QStringLiteral("Waveform and Voltage")
                             : waveformReplaced                  ? QStringLiteral("Waveform")
                                                                  : QStringLiteral("Voltage");
        out.reviewTitle = word + QStringLiteral(" Changed");
        out.reviewText = QStringLiteral("In order to switch to Form 3, the following changes must be made:") + kCrLf +
                         lines + kCrLf +
                         QStringLiteral("Review these changes then press the Execute button (in the toolbar) to "
                                        "accept or choose \"Cancel\" from the Execute button drop down menu to "
                                        "restore the prior Form and values.");
    }
    return out;
}

// Stops at the first offending row, so the user sees one message however many phases use the
// waveform.
bool RefuseWaveformForVoltages(const std::vector<WaveUseRow>& rows, int wfNum, const QString& maxText,
                               const QString& action)
{
    // The maximum as the library shows it (the locale's form).
    const float max = MaxVrmsOf(maxText).value_or(0.0f);
    // A maximum that cannot be read counts as 0 here, which refuses the waveform for any positive
    // voltage.
    for (const WaveUseRow& r : rows) {
        if (r.waveform != wfNum || !(single(r.volts) > max))
            continue;
        MsgBox(QStringLiteral("The voltage currently programed for Phase ") + r.label +
                   QStringLiteral(" exceeds the maximum voltage allowed (") + shortest(max) +
                   QStringLiteral(" Volts) for the Form, Coupling and Waveform you are attempting to ") + action +
                   QStringLiteral("."),
               vbOKOnly | vbExclamation, QStringLiteral("Excessive Voltage"));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- frequency and span

bool FrequencyBelowLimits(float frequency, double minimum) { return double(frequency) < minimum; }

std::optional<QString> FrequencyOutsideLimitsText(float frequency, double minimum, double maximum)
{
    const double f = double(frequency);
    if (f >= minimum && f <= maximum)
        return std::nullopt;
    // The broken limit is both quoted and offered for editing. With limits 47 to 500, a frequency
    // of 45 quotes 47.00 and asks about "Freq Limit Min".
    const bool below = f < minimum;
    return QStringLiteral("The frequency you selected is ") +
           (below ? QStringLiteral("below the frequency limit minimum (") : QStringLiteral("above the frequency limit maximum (")) +
           KivText::formatLocale(below ? minimum : maximum, u"0.00") + QStringLiteral("Hz).") +
           QStringLiteral(" Do you want to edit \"") +
           (below ? QStringLiteral("Freq Limit Min") : QStringLiteral("Freq Limit Max")) + QStringLiteral("\"?");
}

SpanChoice SpanForFrequency(const std::vector<double>& spans, int current, double frequency, bool autoSpan)
{
    SpanChoice c;
    // The list is searched from the front, so it has to rise for the smallest fitting span to be
    // found. With spans 500 and 5000, 400 gives index 0, 500 still gives 0 and 600 gives 1.
    for (int i = 0; i < int(spans.size()); ++i)
        if (spans[size_t(i)] >= frequency) {
            c.index = i;
            break;
        }
    // A refused frequency keeps index -1 and asks for no change.
    if (c.index < 0) {
        c.refused = true;
        return c;
    }
    // With span 1 selected and a frequency that fits span 0, the change is made only under Auto
    // Span. The same index never asks for a change.
    c.change = c.index > current || (autoSpan && c.index < current);
    return c;
}

QString FrequencyAboveEverySpanText(const QString& frequency, const QString& largestSpan)
{
    return QStringLiteral("The frequency you selected (") + frequency +
           QStringLiteral("Hz) is above every frequency span of the power source (the largest is ") + largestSpan +
           QStringLiteral("Hz).");
}

// ---------------------------------------------------------------- setup fields

double ClampSeconds(double seconds) { return std::clamp(seconds, 0.1, 6553.5); }

SetupFieldEntry SetupFieldValue(int index, const QString& typed)
{
    // Number formats by field index, in the order of the live panel's numeric fields.
    static const char16_t* const formats[5] = {u"0.00", u"0.000", u"0.000", u"0.0", u"0.000"};
    SetupFieldEntry e;
    const QString t = typed.trimmed();
    // The entry is read in the user's locale, while the result below is written in the invariant
    // form.
    const std::optional<double> v = KivText::parseLocale(ToLocaleDecimal(t), QLocale(), false);
    if (!v) {
        e.refusal = QLatin1Char('"') + t + QStringLiteral("\" is not a numeric value.");
        return e;
    }
    double value = *v;
    if (index == 2 && value < 0) {
        e.refusal = QLatin1Char('"') + t + QStringLiteral("\" is below 0: a protection level cannot be negative.");
        return e;
    }
    // Clamping returns a value in range unchanged, so a difference shows that it was held: 7000
    // becomes 6553.5 and 0.05 becomes 0.1. The note needs the number as typed, which is why v is
    // left alone.
    if (index == 3 && ClampSeconds(value) != value) {
        value = ClampSeconds(value);
        e.heldNote = HeldNote(QStringLiteral("Protection Time"), *v, ValueRange{0.1, 6553.5}, value);
    }
    // An index outside the table gets an empty format instead of reading past the array.
    e.text = KivText::formatInvariant(value, index >= 0 && index < 5 ? formats[index] : u"");
    return e;
}

// All four texts are filled in by one call, so a percent sign inside the field name is not taken
// for another placeholder.
QString HeldNote(const QString& field, double asked, const ValueRange& range, double used)
{
    return QStringLiteral("%1: %2 held to %3 (%4).")
        .arg(field, KivText::generalText(asked, 7), KivText::generalText(used, 7), ValueCheck::rangeText(range));
}
