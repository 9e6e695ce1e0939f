/*
 * Judges a test step's voltages, frequencies, phases, waveforms, coupling and form against the
 * source and the sequence limits, and expands a typed program list into a table. CheckStepProgram
 * drives the step checks: it stores a mark for each value in the record and returns whether it set
 * one. Voltages go through CheckStepVoltage, which takes the ceiling of the waveform in use from
 * MaxStepVoltage. In these checks true means invalid, while ParseProgramList returns true for a
 * text it accepts.
 */
#include "StepChecks.h"

#include "NumberText.h"

#include <cmath>
#include <optional>

namespace {

std::optional<float> single(const QString& text)
{
    return KivText::parseInvariantSingle(KivText::trimBlanks(text));
}

std::optional<double> number(const QString& text)
{
    return KivText::parseInvariant(KivText::trimBlanks(text));
}

// The phases a program of this form is checked on: all three for form 3,
// else phase 1 only (none for a form that is no number or below 1).
int checkedPhases(const TestStepRecord& s)
{
    const auto f = number(s.Form);
    if (!f || *f < 1)
        return 0;
    return *f == 3 ? 3 : 1;
}

// A limit cell that holds no number bounds nothing (its own mark says so).
std::optional<float> limit(const SequenceLimits& limits, int i)
{
    return single(limits.Value[size_t(i)]);
}

bool waveformInvalid(int w, const StepChecks::Source& source)
{
    return w < 1 || w > source.maxWaveforms;
}

} // namespace

namespace StepChecks {

float MaxStepVoltage(const TestStepRecord& s, int w, const Source& source)
{
    // Waveform numbers count from 1, hence the index w - 1 below. An unknown waveform or a factor
    // of 0 gives a maximum of 0.
    if (w < 1 || w > s.WaveformData.size())
        return 0;
    const float rms = s.WaveformData[w - 1].RmsFactor;
    if (rms == 0)
        return 0;
    float max = 204.75f / rms - 0.01f;
    // A factor of 1 gives 204.74, cut to 150; a factor of 2 gives 102.365, which stays. Written as
    // a negation, the test also turns a NaN into 150.
    if (!(max < 150))
        max = 150;
    // The ratio and the doubling for form 2 follow the cut to 150, so they can lift the maximum
    // above it; the source's high range is the last bound. A ratio that is no number gives 0.
    if (s.Coupl == QLatin1String("XFMR"))
        max *= single(source.transformerRatio).value_or(0);
    if (number(s.Form) == 2.0)
        max *= 2;
    if (max > source.voltRangeHigh)
        max = source.voltRangeHigh;
    // Cuts to two decimals instead of rounding: 102.365 becomes 102.36.
    return float(std::trunc(double(max * 100.0f))) / 100.0f;
}

bool CheckStepVoltage(const TestStepRecord& s, int p, int seg, bool startValue, const Source& source,
                      const SequenceLimits& limits)
{
    if (p < 0 || p > 2)
        return true;
    QString text;
    int w = s.Waveform[size_t(p)];
    // A negative seg selects the step's own voltage, 0 and up a segment's start or end value.
    if (seg < 0) {
        text = s.Volt[size_t(p)];
    } else {
        if (seg >= s.Segments.size())
            return true;
        // A segment starts where the one before it ended: segment 0 at the step's voltage, segment
        // 2 at the end value of segment 1.
        if (startValue)
            text = seg == 0 ? s.Volt[size_t(p)] : s.Segments[seg - 1].Vseg[size_t(p)];
        else
            text = s.Segments[seg].Vseg[size_t(p)];
        // Without a nonzero AutoRms the segment's voltage is judged on the step's waveform, not on
        // the segment's own.
        if (number(s.AutoRms).value_or(0) != 0)
            w = s.Segments[seg].Wfseg[size_t(p)];
    }
    const auto value = single(text);
    // A voltage that is no number, or on a waveform the step does not carry,
    // cannot be judged: it is marked.
    if (!value || w < 1 || w > s.WaveformData.size())
        return true;
    const float max = MaxStepVoltage(s, w, source);
    // The limits hold frequency at 0 and 1, voltage at 2 and 3. A value equal to a limit passes.
    const auto vmin = limit(limits, 2);
    const auto vmax = limit(limits, 3);
    return *value > max || (vmin && *vmin > *value) || (vmax && *vmax < *value);
}

bool CheckStepFrequency(const QString& frequency, const SequenceLimits& limits)
{
    const auto value = number(frequency);
    if (!value)
        return true;
    const auto fmin = number(limits.Value[0]);
    const auto fmax = number(limits.Value[1]);
    return (fmin && *fmin > *value) || (fmax && *fmax < *value);
}

bool CheckStepProgram(TestStepRecord& s, const Source& source, const SequenceLimits& limits)
{
    bool invalid = false;
    const int phases = checkedPhases(s);
    for (int p = 0; p < phases; ++p) {
        s.VoltInvalid[size_t(p)] = CheckStepVoltage(s, p, -1, false, source, limits);
        s.WaveformInvalid[size_t(p)] = waveformInvalid(s.Waveform[size_t(p)], source);
        s.PhasInvalid[size_t(p)] = s.Phas[size_t(p)] < 0 || s.Phas[size_t(p)] >= 360;
        // The marks are stored before they are combined, so one bad value does not keep the others
        // from being marked.
        invalid = invalid || s.VoltInvalid[size_t(p)] || s.WaveformInvalid[size_t(p)] || s.PhasInvalid[size_t(p)];
    }
    s.FreqInvalid = CheckStepFrequency(s.Freq, limits);
    s.CouplInvalid = s.Coupl == QLatin1String("XFMR") && !source.transformerCoupling;
    const bool knownForm = s.Form == QLatin1String("1") || s.Form == QLatin1String("2") || s.Form == QLatin1String("3");
    s.FormInvalid = !knownForm || !source.supportedForms.contains(s.Form, Qt::CaseInsensitive);
    invalid = invalid || s.FreqInvalid || s.CouplInvalid || s.FormInvalid;
    const int segments = int(number(s.NumberOfSegments).value_or(0));
    if (segments != 0 && !s.Segments.isEmpty()) {
        // The first segment's time decides for all segments: when it is 0 or no number, only end
        // values are checked.
        const bool startCheck = number(s.Segments[0].Tseg).value_or(0) != 0;
        // Stops at the smaller of the stated count and the records present; a negative count runs
        // no pass.
        for (int k = 0; k < segments && k < s.Segments.size(); ++k) {
            StepSegmentRecord& seg = s.Segments[k];
            for (int p = 0; p < phases; ++p) {
                seg.VsegInvalid[size_t(p)] = (startCheck && CheckStepVoltage(s, p, k, true, source, limits))
                                             || CheckStepVoltage(s, p, k, false, source, limits);
                seg.WfsegInvalid[size_t(p)] = waveformInvalid(seg.Wfseg[size_t(p)], source);
                invalid = invalid || seg.VsegInvalid[size_t(p)] || seg.WfsegInvalid[size_t(p)];
            }
            seg.FsegInvalid = CheckStepFrequency(seg.Fseg, limits);
            invalid = invalid || seg.FsegInvalid;
        }
    }
    return invalid;
}

// Reads the text in one pass. For "88, 90-93" the comma marks entry 88, the dash keeps 90 as the
// range's start, and the closing comma marks 90 to 93. After a false return the table may still
// hold marks from earlier entries.
bool ParseProgramList(const QString& text, QStringList& table)
{
    // The index is the program number, so entry 0 stays empty and 99 is the last.
    table = QStringList(100, QString());
    // The added comma closes the last entry like the others. It also makes an empty text fail, as
    // no digits precede it.
    const QString s = KivText::trimBlanks(text).toString() + u',';
    QString num, first;
    bool inRange = false;
    bool blankAfterDigits = false;
    auto value = [](const QString& t) { return t.toInt(); };
    for (const QChar c : s) {
        if (c == u',') {
            if (num.isEmpty() || value(num) < 1)
                return false;
            if (inRange) {
                if (value(first) > value(num))
                    return false;
            } else {
                first = num;
            }
            for (int n = value(first); n <= value(num); ++n)
                table[n] = QStringLiteral("?");
            num.clear();
            first.clear();
            inRange = false;
            blankAfterDigits = false;
        } else if (c == u'-') {
            if (num.isEmpty() || inRange || value(num) < 1)
                return false;
            first = num;
            num.clear();
            inRange = true;
            blankAfterDigits = false;
        } else if (c >= u'0' && c <= u'9') {
            // Rejects "8 8", while blanks beside a comma or dash pass.
            if (blankAfterDigits)
                return false;
            num += c;
            // Checking after each digit keeps toInt from overflowing and the marking loop inside
            // the table.
            if (value(num) > 99)
                return false;
        } else if (c == u' ') {
            if (!num.isEmpty())
                blankAfterDigits = true;
        } else {
            return false;
        }
    }
    return true;
}

QString programListMessage()
{
    return QStringLiteral("Program numbers must be from 1 to 99 and and separated by \",\" or \"-\" (range).\r\n"
                          "Example: \"88, 90-93\"");
}

QString programListTitle()
{
    return QStringLiteral("Invalid Program List");
}

} // namespace StepChecks
