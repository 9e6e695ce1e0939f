/*
 * Turns a step's stored texts, or the facts about preferences and source, into one formatted
 * summary. The builders that take a SummaryForm reset it, append their text and return its result,
 * so one form can serve many calls but only one at a time. Where data can be lacking, a Row writes
 * the values and a StepSummary carries the text with an invalid flag. A stored Invalid mark on a
 * value colours it but does not set that flag; a missing value does both. Transient steps read
 * their data from the Steady State step they point to.
 */
#include "SummarizeSteps.h"

#include "MeterParameter.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "StepParameters.h"
#include "Timing.h"
#include "VisaAttributes.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

using Colour = QColor;

// A stored number ("." as decimal sign); none for a text that is no number.
std::optional<double> number(const QString& text)
{
    // Infinity and NaN count as no number too, so callers can calculate with the result without
    // testing for them.
    const auto v = KivText::parseInvariant(KivText::trimBlanks(text));
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// The phase count of a program: 1, 2 or 3; none for any other FORM.
std::optional<int> phaseCount(const QString& formText)
{
    const auto f = number(formText);
    // The comparison is exact: a FORM of 1.5 gives none instead of being cut to 1.
    if (!f || (*f != 1 && *f != 2 && *f != 3))
        return std::nullopt;
    return int(*f);
}

// Writes values of one row in its colour, marked values in the mark colour.
class Row {
public:
    // The row keeps references to the form and to the caller's invalid flag, so both must outlive
    // it.
    Row(SummaryForm& form, const QColor& normal, const QColor& mark, bool& invalid)
        : mForm(form), mNormal(normal), mMark(mark), mInvalid(invalid)
    {
    }
    // Unmarked text takes whatever colour the form has at that moment, not mNormal. A builder must
    // therefore set the row's normal colour on the form before its first put.
    void put(const QString& text, bool marked = false)
    {
        if (!marked) {
            mForm.append(text);
            return;
        }
        mForm.colour(mMark);
        mForm.append(text);
        // Going back to the normal colour here keeps the mark from spreading to the text that
        // follows.
        mForm.colour(mNormal);
    }
    // "?" for a value the record lacks; the summary is then invalid.
    void missing(const QString& after = QString())
    {
        mInvalid = true;
        // The text in after, often the column's tab or the unit, is written even though the value
        // is lacking, so the next cells keep their columns.
        put(QStringLiteral("?") + after, true);
    }

private:
    SummaryForm& mForm;
    QColor mNormal, mMark;
    bool& mInvalid;
};

struct PhaseRows {
    int count = 1;     // rows shown: 1, or 3 for a three-phase program
    bool known = true; // FORM is 1, 2 or 3
    int phases = 1;
};

// A two-phase program shows a single row: phases 2 gives count 1, phases 3 gives count 3. An
// unreadable FORM is laid out like one phase, with known false so that callers can mark it.
PhaseRows phaseRows(const TestStepRecord& program)
{
    PhaseRows r;
    const auto f = phaseCount(program.Form);
    r.known = f.has_value();
    r.phases = f.value_or(1);
    r.count = r.phases < 3 ? 1 : 3;
    return r;
}

QString phaseLabel(const PhaseRows& rows, int p)
{
    // PhaseLabel is asked only with a FORM of 1, 2 or 3; p counts from 0.
    return rows.known ? PhaseLabel(rows.phases, p) : QStringLiteral("?");
}

// "2-Square"; "2-?" when the program has no waveform 2.
QString waveformCell(const TestStepRecord& program, int n, bool& missing)
{
    // Waveform numbers count from 1. With two waveforms, n = 2 reads entry 1 and n = 3 gives
    // "3-?". The missing flag is overwritten on each call, so the caller has to collect it into
    // the summary's invalid flag itself.
    missing = n < 1 || n > program.WaveformData.size();
    return QString::number(n) + u'-' + (missing ? QStringLiteral("?") : program.WaveformData[n - 1].Title);
}

bool segmentMarked(const StepSegmentRecord& seg, int rows)
{
    if (seg.FsegInvalid)
        return true;
    // Only the phases on show are tested; a mark on phase B or C of a program with one row does
    // not turn the outline red.
    for (int p = 0; p < rows; ++p)
        if (seg.VsegInvalid[p] || seg.WfsegInvalid[p])
            return true;
    return false;
}

int flagsOf(const StepSegmentRecord& seg)
{
    // Bits 1, 2 and 4 make the volts of the first, second and third phase show as a percentage,
    // and bit 8 makes a time-based duration show as cycles. Flags of 9 thus mean a first phase in
    // percent and a duration in cycles.
    return int(KivText::leadingNumber(seg.Flags));
}

} // namespace

// Writes a table with one line per shown phase, then the settings common to the phases and a
// one-line outline of the transient. A step index out of range gives an empty, valid summary.
StepSummary SummarizeSteadyState(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                                 const SummarySource& source)
{
    StepSummary out;
    if (step < 0 || step >= steps.size())
        return out;
    const TestStepRecord& s = steps[step];
    bool& invalid = out.invalid;
    Row row(form, SummaryForm::Black, SummaryForm::Red, invalid);

    form.reset();
    form.tabStops({2100, 4200, 6300, 8400});
    form.colour(SummaryForm::Black);
    form.bold(true);
    form.append(u"Phase\tVolts\tWaveform\tDegrees\r\n");
    form.bold(false);

    const PhaseRows rows = phaseRows(s);
    if (!rows.known)
        invalid = true;
    for (int p = 0; p < rows.count; ++p) {
        row.put(phaseLabel(rows, p) + u'\t', !rows.known);
        row.put(s.Volt[p] + u'\t', s.VoltInvalid[p]);
        bool noEntry = false;
        const QString cell = waveformCell(s, s.Waveform[p], noEntry);
        // A waveform number without an entry makes the summary invalid, while the stored
        // WaveformInvalid mark below only changes the colour.
        invalid = invalid || noEntry;
        row.put(cell + u'\t', s.WaveformInvalid[p] || noEntry);
        row.put(QString::number(s.Phas[p]) + QStringLiteral("\r\n"), s.PhasInvalid[p]);
    }
    form.append(u"\r\n");
    row.put(QStringLiteral("Form: ") + s.Form + u'\t', s.FormInvalid || !rows.known);
    row.put(QStringLiteral("Coupling: ") + s.Coupl + QStringLiteral("\r\n"), s.CouplInvalid);
    row.put(QStringLiteral("Frequency: ") + s.Freq + u'\t', s.FreqInvalid);
    row.put(QStringLiteral("Current Limit: ") + s.CurrLim + QStringLiteral(" Amps\r\n"));
    if (source.currentProtect) {
        row.put(QStringLiteral("Current Protect: ") + s.CurrProtLev + QStringLiteral(" Amps, "));
        // The stored timeout is in tenths of a second: 15 is written as 1.5, with the decimal sign
        // of the user's locale.
        if (const auto tout = number(s.CurrProtTout))
            row.put(KivText::generalText(*tout / 10, 15, QLocale().decimalPoint().at(0)));
        else
            row.missing();
        row.put(QStringLiteral(" Sec\r\n"));
    }

    // The outline of the transient, red when a segment holds a value the
    // source cannot take.
    const auto count = number(s.NumberOfSegments);
    QString outline;
    bool outlineMissing = false;
    bool marked = false;
    if (!count) {
        outline = QStringLiteral("?");
        outlineMissing = true;
    } else if (*count > 0) {
        const qsizetype listed = s.Segments.size();
        // Index of the last segment: a count of 3 gives 2. It stays a double so that a huge stored
        // count can be compared with the list size without overflowing an integer.
        const double last = KivText::roundHalfEven(*count - 1);
        // The program announces more segments than the list holds. The outline is still written,
        // but the summary is invalid.
        if (last >= double(listed))
            invalid = true;
        for (qsizetype k = 0; k < listed && double(k) <= last; ++k)
            marked = marked || segmentMarked(s.Segments[k], rows.count);
        // The first segment's time decides for the whole program: zero means cycle based, anything
        // else time based. A count of 3 with a first time of 0.5 gives "Time based, 3 segments".
        const auto first = listed > 0 ? number(s.Segments[0].Tseg) : std::nullopt;
        if (!first) {
            outline = QStringLiteral("?");
            outlineMissing = true;
        } else {
            outline = (*first != 0 ? QStringLiteral("Time") : QStringLiteral("Cycle")) + QStringLiteral(" based, ")
                      + s.NumberOfSegments + QStringLiteral(" segment") + (*count > 1 ? QStringLiteral("s") : QString());
        }
    } else {
        outline = QStringLiteral("None");
    }
    if (outlineMissing)
        invalid = true;
    // A marked segment turns the line red without making the summary invalid; a missing outline
    // does both.
    row.put(QStringLiteral("Transient: ") + outline + QStringLiteral("\r\n"), marked || outlineMissing);
    row.put(QStringLiteral("CRC: ") + QString::number(s.ModCrc));
    out.rtf = form.result();
    return out;
}

// Writes a line of totals, then a table: the steady state (SS) in grey, the segments in black and,
// for a time-based program, the cycle reset (CR) in grey. The duration total is the caller's
// valueCell, taken as it is.
StepSummary SummarizeTransient(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                               const QString& valueCell)
{
    StepSummary out;
    if (step < 0 || step >= steps.size())
        return out;
    bool& invalid = out.invalid;
    // Both rows write to the same form and the same invalid flag. The form's colour has to be
    // switched by hand before going from one row to the other, since unmarked text does not set
    // it.
    Row black(form, SummaryForm::Black, SummaryForm::Red, invalid);
    Row grey(form, SummaryForm::Grey, SummaryForm::LightRed, invalid);

    form.reset();
    // The first two columns are wide enough for their bold headings
    // "Segment" and "Frequency" in the common sans faces, so the heading row
    // keeps its columns over the values.
    form.tabStops({1000, 2100, 3300, 4500, 5700, 6900, 8100, 9300});
    form.colour(SummaryForm::Black);

    const int base = steps[step].BaseStep;
    // BaseStep may be out of range or point to a step of another type after the list has changed,
    // so both are tested before the program is read.
    if (base < 0 || base >= steps.size() || !steps[base].isType(TestStepType::SteadyState)) {
        // No program to show: the line with what is known.
        black.put(QStringLiteral("Type: "));
        black.missing(QStringLiteral("\t"));
        black.put(QStringLiteral("Event Time: "));
        black.missing(QStringLiteral("\t"));
        black.put(QStringLiteral("Events: "));
        black.missing(QStringLiteral("\t"));
        black.put(QStringLiteral("Total Time: ") + valueCell + QStringLiteral("\tSegments: "));
        black.missing();
        out.rtf = form.result();
        return out;
    }
    const TestStepRecord& p = steps[base];
    const PhaseRows rows = phaseRows(p);
    if (!rows.known)
        invalid = true;

    // Time base from the first segment.
    std::optional<bool> timeBased;
    // This has three states: none when there is no segment or its time is unreadable, true for a
    // time other than zero, false for zero. It decides the Type text, the "+CR" suffix, the
    // durations and the CR row.
    if (!p.Segments.isEmpty())
        if (const auto t = number(p.Segments[0].Tseg))
            timeBased = *t != 0;
    black.put(QStringLiteral("Type: "));
    if (timeBased)
        black.put((*timeBased ? QStringLiteral("Time") : QStringLiteral("Cycle")) + u'\t');
    else
        black.missing(QStringLiteral("\t"));

    // Events.
    std::optional<qint32> events;
    // Mode 0 is a single event, mode 2 takes the number from EventCount, and other modes give 0,
    // which is written as Infinite. An unreadable EventCount in mode 2 leaves events empty, so a
    // marked "?" appears.
    const QString mode = p.EventMode.trimmed();
    if (mode == QLatin1String("0"))
        events = 1;
    else if (mode == QLatin1String("2")) {
        if (const auto n = number(p.EventCount))
            events = KivText::toInt32(*n);
    } else {
        events = 0;
    }
    black.put(QStringLiteral("Event Time: "));
    if (const auto t = number(p.EventTime))
        black.put(KivText::formatLocale(*t, u"0.0###") + QStringLiteral(" sec\t"));
    else
        black.missing(QStringLiteral(" sec\t"));
    black.put(QStringLiteral("Events: "));
    if (!events)
        black.missing(QStringLiteral("\t"));
    else
        black.put((*events == 0 ? QStringLiteral("Infinite") : QString::number(*events)) + u'\t');
    black.put(QStringLiteral("Total Time: ") + valueCell + QStringLiteral("\tSegments: ") + p.NumberOfSegments);
    // The suffix announces the CR row that ends the table of a time-based program.
    if (timeBased && *timeBased)
        black.put(QStringLiteral("+CR"));
    const QString autoRms = p.AutoRms.trimmed();
    const auto autoRmsNumber = number(autoRms);
    // The setting may be stored as a word or as a number: "true" in any letter case and -1 both
    // count as on.
    if (autoRms.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (autoRmsNumber && *autoRmsNumber != 0))
        black.put(QStringLiteral(", Auto RMS"));
    form.append(u"\r\n\r\n");

    form.bold(true);
    // The headings must match the cells written below: three volts and three waveform columns for
    // three phases, one of each otherwise.
    if (rows.phases == 3 && rows.known)
        form.append(u"Segment\tFrequency\tVa\tVb\tVc\tWaveform A\tWaveform B\tWaveform C\tDuration\r\n");
    else
        form.append(u"Segment\tFrequency\tVolts\tWaveform\tDuration\r\n");
    form.bold(false);

    // The steady state before the segments.
    form.colour(SummaryForm::Grey);
    grey.put(QStringLiteral("SS\t"));
    grey.put(p.Freq + u'\t', p.FreqInvalid);
    for (int k = 0; k < rows.count; ++k)
        grey.put(p.Volt[k] + QStringLiteral(" V\t"), p.VoltInvalid[k]);
    for (int k = 0; k < rows.count; ++k) {
        bool noEntry = false;
        const QString cell = waveformCell(p, p.Waveform[k], noEntry);
        invalid = invalid || noEntry;
        grey.put(cell + u'\t', p.WaveformInvalid[k] || noEntry);
    }
    // The steady state has no duration of its own, so dashes fill that column.
    grey.put(QStringLiteral("---"));
    form.colour(SummaryForm::Black);
    form.append(u"\r\n");

    const auto count = number(p.NumberOfSegments);
    if (!count)
        invalid = true;
    // Without a readable count, -1 keeps the segment loop from running and suppresses the CR row.
    const double last = count ? KivText::roundHalfEven(*count - 1) : -1;
    // These keep the volt cells of the segment written last, for the CR row to repeat.
    std::array<QString, 3> voltCells;
    std::array<bool, 3> voltMarks{};
    // The index is compared as a double, as the count may be far larger than the list. The loop
    // then ends at the first segment the list lacks, so a wrong count cannot produce endless rows.
    for (qsizetype sIndex = 0; double(sIndex) <= last; ++sIndex) {
        black.put(QString::number(sIndex + 1) + u'\t');
        if (sIndex >= p.Segments.size()) {
            // The first segment the list lacks ends the table.
            black.missing(QStringLiteral("\r\n"));
            break;
        }
        const StepSegmentRecord& seg = p.Segments[sIndex];
        const int flags = flagsOf(seg);
        black.put(seg.Fseg + u'\t', seg.FsegInvalid);
        for (int k = 0; k < rows.count; ++k) {
            QString cell;
            bool noValue = false;
            // The segment's volts as a percentage of the steady state volts: 60 V over 120 V gives
            // 50 %. Steady state volts of zero would mean dividing by zero, so that case shows a
            // marked "?" like an unreadable number.
            if (flags & (1 << k)) {
                const auto v = number(seg.Vseg[k]);
                const auto nominal = number(p.Volt[k]);
                if (v && nominal && *nominal != 0)
                    cell = FormatInvariant(double(float(*v * 100 / *nominal)), QStringLiteral("0.000000"))
                           + QStringLiteral(" %");
                else
                    noValue = true;
            } else {
                // Without the flag the stored text is shown unchanged, so it is not tested for
                // being a number.
                cell = seg.Vseg[k] + QStringLiteral(" V");
            }
            if (noValue) {
                cell = QStringLiteral("?");
                invalid = true;
            }
            voltCells[k] = cell;
            voltMarks[k] = seg.VsegInvalid[k] || noValue;
            black.put(cell + u'\t', voltMarks[k]);
        }
        for (int k = 0; k < rows.count; ++k) {
            bool noEntry = false;
            const QString cell = waveformCell(p, seg.Wfseg[k], noEntry);
            invalid = invalid || noEntry;
            black.put(cell + u'\t', seg.WfsegInvalid[k] || noEntry);
        }
        // The order of the cases matters: without a time base nothing can be said, a cycle-based
        // segment lasts one cycle whatever its flags, and bit 8 counts only in a time-based
        // program.
        if (!timeBased) {
            black.missing();
        } else if (!*timeBased) {
            black.put(QStringLiteral("1 Cyc"));
        } else if (flags & 8) {
            // The frequency ramps from the one before, which for the first segment is that of the
            // steady state. Cycles are the time multiplied by the mean of both: 2 seconds from 50
            // to 60 gives 2 * 110 / 2 = 110.
            const QString& previous = sIndex == 0 ? p.Freq : p.Segments[sIndex - 1].Fseg;
            const auto f0 = number(previous);
            const auto f1 = number(seg.Fseg);
            const auto t = number(seg.Tseg);
            if (f0 && f1 && t)
                black.put(FormatInvariant(*t * (double(float(*f0)) + *f1) / 2, QStringLiteral("0.000000"))
                          + QStringLiteral(" Cyc"));
            else
                black.missing(QStringLiteral(" Cyc"));
        } else {
            black.put(seg.Tseg + QStringLiteral(" Sec"));
        }
        form.append(u"\r\n");
        form.colour(SummaryForm::Black);
    }

    // The cycle reset after the last segment of a time-based program.
    if (timeBased && *timeBased && last >= 0) {
        form.colour(SummaryForm::Grey);
        grey.put(QStringLiteral("CR\t"));
        // Here the loop above has stopped early, so voltCells do not belong to the last segment
        // and must not be shown.
        if (last >= double(p.Segments.size())) {
            grey.missing();
        } else {
            // The loop has reached this segment, so voltCells and voltMarks hold its values,
            // percentages included.
            const StepSegmentRecord& seg = p.Segments[qsizetype(last)];
            grey.put(seg.Fseg + u'\t', seg.FsegInvalid);
            for (int k = 0; k < rows.count; ++k)
                grey.put(voltCells[k] + u'\t', voltMarks[k]);
            for (int k = 0; k < rows.count; ++k) {
                bool noEntry = false;
                const QString cell = waveformCell(p, seg.Wfseg[k], noEntry);
                // The summary needs no new invalid flag for a missing waveform: the loop has
                // already set it for this segment and phase.
                grey.put(cell + u'\t', seg.WfsegInvalid[k] || noEntry);
            }
            grey.put(p.CycleResetTime + QStringLiteral(" Sec"));
        }
    }
    out.rtf = form.result();
    return out;
}

QString SummarizeComment(SummaryForm& form, const QList<TestStepRecord>& steps, int step)
{
    form.reset();
    form.bold(true);
    form.append(u"Comment: ");
    form.bold(false);
    // An index out of range leaves the heading alone.
    if (step >= 0 && step < steps.size())
        form.append(steps[step].Comment);
    return form.result();
}

QString SummarizeTimer(SummaryForm& form, const QString& valueCell)
{
    form.reset();
    // The time is not formatted here; the caller passes it as the value cell shows it.
    form.append(QStringLiteral("Time (HOURS:MIN:SECONDS): ") + valueCell);
    return form.result();
}

QString SummarizeControl(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                         const SummarySource& source)
{
    form.reset();
    form.tabStops({1500});
    form.bold(true);
    form.append(u"Item\tValue");
    form.bold(false);
    const QString text = step >= 0 && step < steps.size() ? steps[step].Parameter : QString();
    int pos = 1;
    while (true) {
        const QString name = NextCommaField(text, pos);
        // An empty name is the end of the list, so pairs after a gap are not shown.
        if (name.isEmpty())
            break;
        // The value must be read even when the name is not shown, or the next value would be taken
        // for a name.
        const QString value = NextCommaField(text, pos);
        if (source.controlItems.contains(name))
            form.append(QStringLiteral("\r\n") + name + u'\t' + value);
    }
    return form.result();
}

namespace {

const QString& parameterOf(const QList<TestStepRecord>& steps, int step)
{
    // The function returns a reference, so the empty text for an index out of range has to outlive
    // the call. Otherwise the reference is good only as long as the list is unchanged.
    static const QString none;
    return step >= 0 && step < steps.size() ? steps[step].Parameter : none;
}

} // namespace

// The first line of the parameter is the preamble; each further line is one item with prompt,
// type, initial value and report field, separated by commas. The fields are taken by advancing one
// position, so they must be read in this order.
StepSummary SummarizeUserInput(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                               const SummarySource& source)
{
    // The order has to agree with the numbers readType returns, since they are used as index.
    static const QStringList typeNames{QStringLiteral("Textbox"), QStringLiteral("Checkbox"),
                                       QStringLiteral("Listbox")};
    StepSummary out;
    Row red(form, SummaryForm::Black, SummaryForm::Red, out.invalid);
    const QString& text = parameterOf(steps, step);
    form.reset();
    form.bold(true);
    form.append(u"Preamble: ");
    form.bold(false);
    int pos = 1;
    form.append(NextLine(text, pos) + QStringLiteral("\r\n"));
    // The items end at the first empty line or at the limit, whichever comes first.
    for (int i = 0; i < StepParameters::kMaxUserInputItems; ++i) {
        const QString line = NextLine(text, pos);
        if (line.isEmpty())
            break;
        if (i > 0)
            form.append(u"\r\n\r\n");
        int field = 1;
        form.append(QStringLiteral("Prompt: ") + NextCommaField(line, field) + QStringLiteral("\r\n"));
        const int type = StepParameters::readType(NextCommaField(line, field));
        // A negative type has no name in the list, so it is tested before indexing.
        if (type < 0)
            red.missing();
        else
            form.append(typeNames[type]);
        form.append(u" Initial Value: ");
        const QString initial = NextCommaField(line, field);
        // A list box stores its initial choice first and the entries after it, separated by tabs:
        // B, A, B, C is written as "B (A,B,C)". Without a tab the brackets stay empty.
        if (type == StepParameters::ListBox && !initial.isEmpty()) {
            int entry = 1;
            const QString chosen = NextTabField(initial, entry);
            const qsizetype tab = initial.indexOf(u'\t');
            const QString rest = tab < 0 ? QString() : initial.mid(tab + 1).replace(u'\t', u',');
            form.append(chosen + QStringLiteral(" (") + rest + u')');
        } else {
            form.append(initial);
        }
        form.append(u"\r\nReport Field: ");
        const QString name = NextCommaField(line, field);
        // A name is refused only when the source supplies a check and that check fails. An empty
        // name means no report field and is accepted.
        const bool known = name.isEmpty() || !source.checkFormField || source.checkFormField(name);
        if (!known)
            out.invalid = true;
        red.put(name, !known);
    }
    out.rtf = form.result();
    return out;
}

// Writes the resource name, then the attributes four to a line, then two closing attributes on
// lines of their own. Names come from the attribute table and values from VisaAttributeDefault
// with the step's parameter.
QString SummarizeVisa(SummaryForm& form, const QList<TestStepRecord>& steps, int step)
{
    const QString& text = parameterOf(steps, step);
    const QList<VisaAttribute>& table = VisaAttributes::table();
    form.reset();
    form.tabStops({2500, 5000, 7500, 10000});
    form.append(QStringLiteral("Resource Name: ") + BuildVisaResource(text) + QStringLiteral("\r\n"));
    const QString iface = VisaAttributeDefault(VisaAttributes::kInterface, text);
    const QStringList& choices = table[VisaAttributes::kInterface].Choices;
    // For two of the interface choices the list starts further on in the table, at index 19, so
    // the attributes before it are left out.
    const int first = iface == choices[3] || iface == choices[7] ? 19 : VisaAttributes::kFirstReadWrite;
    QString separator;
    int count = 0;
    for (int k = first; k < VisaAttributes::kCommand; ++k) {
        form.append(separator + table[k].Name + QStringLiteral(": ") + VisaAttributeDefault(k, text));
        // Four attributes fill a line. The separator is cleared so that the next line starts
        // without a tab: six attributes give a line of four and a line of two.
        if (++count == 4) {
            form.append(u"\r\n");
            separator.clear();
            count = 0;
        } else {
            separator = QStringLiteral("\t");
        }
    }
    // A separator still set means the last line is partly filled and has not been ended yet; after
    // a full line a second break would leave a gap.
    if (!separator.isEmpty())
        form.append(u"\r\n");
    for (int k : {VisaAttributes::kCommand, VisaAttributes::kCommand + 1}) {
        if (k > VisaAttributes::kCommand)
            form.append(u"\r\n");
        form.append(table[k].Name + QStringLiteral(": ") + VisaAttributeDefault(k, text));
    }
    return form.result();
}

QString SummarizeScript(const QList<TestStepRecord>& steps, int step)
{
    // The script is returned as stored, without going through a form.
    return parameterOf(steps, step);
}

// The parameter holds lines in fixed places: 1 the type, 2 the column names, 3 to 5 one row per
// phase, 6 the settings. The settings are read first because their form decides the labels and the
// number of rows.
StepSummary SummarizeMeter(SummaryForm& form, const QList<TestStepRecord>& steps, int step)
{
    StepSummary out;
    Row red(form, SummaryForm::Black, SummaryForm::Red, out.invalid);
    const QStringList lines = parameterOf(steps, step).split(QStringLiteral("\r\n"));
    // Lines count from 1 here; one that is absent reads as an empty text, so short parameters need
    // no other check.
    const auto line = [&lines](int n) { return lines.value(n - 1); };
    form.reset();
    QList<int> stops;
    // Gives 32 stops, from 600 to 31600 in steps of 1000.
    for (int t = 600; t <= 31600; t += 1000)
        stops << t;
    form.tabStops(stops);

    // A whole number from the stored text; none for anything else.
    const auto whole = [](const QString& t) -> std::optional<int> {
        const auto v = number(t);
        // The limit is tested before the conversion to int, which would be undefined for a value
        // out of its range. 2.5 gives none instead of 2.
        if (!v || *v != std::floor(*v) || std::abs(*v) > 32767)
            return std::nullopt;
        return int(*v);
    };
    const std::optional<int> type = whole(line(1));
    const QStringList& names = MeterParameter::TypeNames();
    const bool known = type && *type >= 0 && *type < names.size();
    // The waveform type has another layout: its settings begin with reference and form, and its
    // rows have no limits.
    const bool waveform = known && *type == MeterParameter::kWaveformType;

    // The first line: type, form and the settings.
    int pos = 1;
    const QString settingsLine = line(6);
    QString reference, formText;
    form.append(u"Type: ");
    if (known)
        form.append(names[*type]);
    else
        red.missing();
    form.append(u"\t");
    if (waveform) {
        reference = NextCommaField(settingsLine, pos);
        formText = NextCommaField(settingsLine, pos);
        // An empty form counts as three phases, here and for the other types; later steps use the
        // filled-in text.
        if (formText.isEmpty())
            formText = QStringLiteral("3");
        form.append(QStringLiteral("Form: ") + formText + u'\t');
        // One phase has no reference to choose. An unreadable form is unequal to 1 as well, so it
        // does show the reference.
        if (whole(formText) != 1) {
            form.append(u"Reference: ");
            if (const auto ref = whole(reference))
                form.append(*ref == 0 ? u"L-N" : u"L-L");
            else
                red.missing();
        }
    } else {
        // The form is the fourth field for these types, so the three before it have to be read in
        // order even though they are written after it.
        const QString samples = NextCommaField(settingsLine, pos);
        const QString interval = NextCommaField(settingsLine, pos);
        const QString action = NextCommaField(settingsLine, pos);
        formText = NextCommaField(settingsLine, pos);
        if (formText.isEmpty())
            formText = QStringLiteral("3");
        form.append(QStringLiteral("Form: ") + formText + u'\t');
        form.append(u"If Outside Limits: ");
        if (const auto a = number(action))
            form.append(*a != 0 ? u"Continue" : u"Fail");
        else
            red.missing();
        form.append(QStringLiteral("\tSamples: ") + samples + QStringLiteral("\tInterval: ") + interval
                    + QStringLiteral(" sec\t"));
    }
    form.append(u"\r\n\r\n");

    // The table: the column names, then per phase Yes/No and the limits.
    QStringList columns;
    // The position belongs to the settings line up to here and has to start again for the column
    // names.
    pos = 1;
    for (int k = 0; k < 10000; ++k) {
        const QString name = NextCommaField(line(2), pos);
        if (name.isEmpty())
            break;
        // The first name heads the label column; the checks and limits belong to the names from
        // index 1 on.
        columns << name;
    }
    form.bold(true);
    form.append(columns.join(u'\t'));
    form.bold(false);
    const std::optional<int> phases = whole(formText);
    // Only a waveform meter with reference 1 and three phases takes its labels from the stored
    // rows; the other cases derive them from the form.
    const bool storedLabels = waveform && reference == QLatin1String("1") && formText == QLatin1String("3");
    for (int r = 3; r <= 5; ++r) {
        const QString row = line(r);
        int field = 1;
        // The label field is read even when it is not shown, as the checks start right after it.
        const QString first = NextCommaField(row, field);
        form.append(u"\r\n");
        if (storedLabels)
            form.append(first);
        else if (phases && *phases >= 1 && *phases <= 3)
            form.append(PhaseLabel(*phases, r - 3));
        else
            red.missing();
        QString low, high, checks;
        // Each column takes one field for the check and, except for the waveform type, two more
        // for the limits. The row "A,1,5,10,0,0,0" with two columns after the label gives Yes and
        // No, then 5 and 0, then 10 and 0 on lines of their own.
        for (qsizetype c = 1; c < columns.size(); ++c) {
            checks += NextCommaField(row, field) == QLatin1String("1") ? QStringLiteral("\tYes") : QStringLiteral("\tNo");
            if (!waveform) {
                low += u'\t' + NextCommaField(row, field);
                high += u'\t' + NextCommaField(row, field);
            }
        }
        form.append(checks);
        if (!waveform)
            form.append(QStringLiteral("\r\n") + low + QStringLiteral("\r\n") + high);
        // Three rows are written for three phases only; any other form, an unreadable one
        // included, ends after the first.
        if (phases != 3)
            break;
    }
    out.rtf = form.result();
    return out;
}

namespace {

// A block's heading in bold at 10 points; the rest plain at 8 points.
void blockHeading(SummaryForm& form, QStringView heading)
{
    // The reset comes first because it would discard what follows, so callers use this before
    // appending their own lines.
    form.reset();
    form.tabStops({300, 4000});
    form.bold(true);
    form.size(10);
    form.append(heading);
    form.append(u"\r\n");
    form.size(8);
    form.bold(false);
}

QString onOff(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

} // namespace

QString SummarizePreferences(SummaryForm& form, const PreferencesFacts& facts)
{
    blockHeading(form, u"Preferences:");
    form.append(QStringLiteral("\tAllow Edit: ") + (facts.allowEdit ? QStringLiteral("Yes") : QStringLiteral("No")));
    form.append(QStringLiteral("\tUse Programs: ") + facts.programList);
    // The part number and the version share the first line, after the
    // programs; without a part number the version starts a line; the path
    // and the last update have lines of their own; the template follows
    // whatever came last.
    QString separator = QStringLiteral("\r\n");
    if (!facts.partNumberLine.isEmpty()) {
        form.append(u'\t' + facts.partNumberLine);
        separator.clear();
    }
    if (!facts.versionLine.isEmpty())
        form.append(separator + u'\t' + facts.versionLine);
    for (const QString& line : {facts.filePathLine, facts.updatedLine})
        if (!line.isEmpty())
            form.append(QStringLiteral("\r\n\t") + line);
    // Asterisks are removed from a copy of the template cell, so the caller's facts stay
    // unchanged.
    form.append(u'\t' + facts.templateLabel + u' ' + QString(facts.templateCell).remove(u'*'));
    // Four limits are written, two to a line. A shorter list gives empty texts for the rest, so
    // the layout keeps its four places.
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0)
            form.append(u"\r\n");
        const std::pair<QString, QString> limit = facts.limits.value(i);
        form.append(u'\t' + limit.first + QStringLiteral(": ") + limit.second);
    }
    return form.result();
}

QString SummarizeSourceInfo(SummaryForm& form, const SourceInfoFacts& facts)
{
    blockHeading(form, u"Info:");
    // The line breaks at the ends of some texts form the rows: the version and the IDN share the
    // first, the interface has the second. Inserting or moving an entry therefore regroups its
    // neighbours.
    const QString lines[] = {
        QStringLiteral("\tKiv Manager Version: %1.%2.%3").arg(facts.major).arg(facts.minor).arg(facts.revision),
        QStringLiteral("\tIDN: ") + facts.idn + QStringLiteral("\r\n"),
        QStringLiteral("\tInterface: ") + facts.resource + QStringLiteral("\r\n"),
        QStringLiteral("\tSN: ") + facts.serialNumber,
        QStringLiteral("\tForms Supported: ") + facts.forms + QStringLiteral("\r\n"),
        QStringLiteral("\tXfmr Ratio: ") + facts.xfmrRatio,
        QStringLiteral("\tAmps Volts Ratio: ") + facts.ampsVoltsRatio + QStringLiteral("\r\n"),
        QStringLiteral("\tCT Location: ") + facts.ctLocation,
        QStringLiteral("\tAmplifiers: ") + facts.amplifiers + QStringLiteral("\r\n"),
        QStringLiteral("\tRange: ") + facts.range,
        QStringLiteral("\tSense: ") + facts.sense + QStringLiteral("\r\n"),
        QStringLiteral("\tTransition Time: ") + facts.transitionTime + QStringLiteral(" Sec\t"),
        QStringLiteral("\tCSC: ") + onOff(facts.csc),
    };
    for (const QString& line : lines)
        form.append(line);
    // Collected first so that the line break is written only when the source has at least one of
    // the two options; both then share a single line.
    QString optional;
    if (facts.hasProgZo)
        optional += QStringLiteral("\tProgZo: ") + onOff(facts.progZo) + QStringLiteral(", ") + facts.progZoOhms
                    + QStringLiteral(" Ohms");
    if (facts.hasCurrentProtect)
        optional += QStringLiteral("\tCurrent Protect: ") + onOff(facts.currentProtect);
    if (!optional.isEmpty())
        form.append(QStringLiteral("\r\n") + optional);
    return form.result();
}
