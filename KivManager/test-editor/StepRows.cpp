/*
 * Turns the document's steps into the rows of the list and fills in the fields derived from them.
 * refresh walks the steps from first to last, because a Transient step takes ModCrc and the
 * invalid mark from a Steady State step above it, which must be finished by then. It writes
 * BaseStep, Seconds, Invalid and Summary back into the steps. SumStepTimes, UpdateStepStatus and
 * UpdateMaxFrequency only read such fields, so after a change to the steps refresh has to run
 * before their figures hold.
 */
#include "StepRows.h"

#include "StepParameters.h"

#include "Durations.h"
#include "KivError.h"
#include "MeterParameter.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "RichText.h"
#include "StepChecks.h"
#include "StepPictures.h"
#include "VisaAttributes.h"
#include "TestSequenceDocument.h"

#include <QTextDocument>
#include <algorithm>

namespace {

bool isType(const TestStepRecord& s, TestStepType t)
{
    return s.isType(t);
}

// A stored number ("." as decimal sign) with one decimal in the locale; a
// text that is no number shows as it is.
QString oneDecimal(const QString& stored)
{
    const auto v = KivText::parseInvariant(KivText::trimBlanks(stored));
    return v ? KivText::formatLocale(*v, u"0.0") : stored;
}

double invariantOr(const QString& text, double fallback)
{
    return KivText::parseInvariant(KivText::trimBlanks(text)).value_or(fallback);
}

// Writes the value text and seconds of a Transient step and returns the
// Steady State step it builds on, -1 when there is none (then nothing is
// written).
int FillTransientValue(QList<TestStepRecord>& steps, int i, QString& text)
{
    int g = i - 1;
    while (g >= 0 && !isType(steps[g], TestStepType::SteadyState))
        --g;
    TestStepRecord& s = steps[i];
    if (g < 0) {
        s.BaseStep = -1;
        return -1;
    }
    const TestStepRecord& base = steps[g];
    s.BaseStep = qint16(g);
    s.ModCrc = base.ModCrc;
    const QString mode = base.EventMode.trimmed();
    // Mode 0 takes EventTime as the duration, mode 2 EventTime times EventCount: 0.5 and 10 give 5
    // seconds. A field that is no number counts as 0.
    if (mode == QLatin1String("0") || mode == QLatin1String("2")) {
        double seconds = invariantOr(base.EventTime, 0);
        if (mode == QLatin1String("2"))
            seconds *= invariantOr(base.EventCount, 0);
        s.Seconds = seconds;
        text = KivText::formatLocale(seconds, u"0.0###") + QStringLiteral(" sec");
    } else if (mode == QLatin1String("1")) {
        // Limits of 2 and 10 give 10 seconds, and both show after "Infinite". Without a usable
        // upper limit Seconds is negative, which SumStepTimes takes as open-ended.
        const auto [lower, upper] = StepRows::ParseTimeLimit(s.Parameter);
        s.Seconds = upper;
        text = QStringLiteral("Infinite");
        if (lower >= 0 || upper >= 0) {
            text += QStringLiteral(" (");
            if (lower >= 0)
                text += FormatDuration(lower, true);
            if (lower >= 0 && upper >= 0)
                text += QStringLiteral(" - ");
            if (upper >= 0)
                text += FormatDuration(upper, true);
            text += u')';
        }
    } else {
        text.clear();
    }
    return g;
}

// The prompts of a User Input step's item lines, joined by ",".
QString FillUserInputValue(const QString& parameter)
{
    int pos = 1;
    (void)NextLine(parameter, pos); // the preamble
    QStringList prompts;
    while (pos <= parameter.size()) {
        const int was = pos;
        const QString line = NextLine(parameter, pos);
        // An empty line ends the list; the test of pos stops the loop should NextLine make no
        // headway.
        if (line.isEmpty() || pos == was)
            break;
        int field = 1;
        prompts << NextCommaField(line, field);
    }
    return prompts.join(u',');
}

// The value text of a Script step (its first line without any "'") and its
// seconds (the number the script assigns to kScriptTime, else 0).
QString FillScriptValue(TestStepRecord& s)
{
    const QString plain = StepParameters::scriptText(s.Parameter);
    qsizetype end = 0;
    while (end < plain.size() && plain[end] != u'\n' && plain[end] != u'\r' && plain[end] != QChar::ParagraphSeparator)
        ++end;
    // The number needs "." as its decimal sign in every locale: "kScriptTime = 12.5" gives 12.5,
    // and a value that is no number gives 0.
    s.Seconds = KivText::parseInvariant(StepParameters::assignedValue(plain, QStringLiteral("kScriptTime"))).value_or(0);
    return plain.left(end).remove(u'\'');
}

// A step of types 3 to 9: its governing step and its type picture, with
// "_LINK" when a Transient step follows it.
void SetStepTypeIcon(QList<TestStepRecord>& steps, int i, StepRow& row, int governing)
{
    steps[i].BaseStep = qint16(governing);
    row.iconKey = row.typeKey + (StepRows::linked(steps, i) ? QStringLiteral("_LINK") : QString());
}

void clearMarks(TestStepRecord& s)
{
    // With no source to judge by, marks from an earlier check would otherwise stay on the step and
    // its segments.
    s.FormInvalid = s.FreqInvalid = s.CouplInvalid = false;
    s.VoltInvalid = s.WaveformInvalid = s.PhasInvalid = {};
    for (StepSegmentRecord& seg : s.Segments) {
        seg.FsegInvalid = false;
        seg.VsegInvalid = seg.WfsegInvalid = {};
    }
}

} // namespace

namespace StepRows {

QString typeKey(int type)
{
    return StepPictures::typeKey(type);
}

bool linked(const QList<TestStepRecord>& steps, int i)
{
    // The nearest Steady State or Transient step below decides. In the list Steady State, Timer,
    // Transient the first two are linked; the last is not, as nothing follows it.
    for (int j = i + 1; j < steps.size(); ++j) {
        if (isType(steps[j], TestStepType::SteadyState))
            return false;
        if (isType(steps[j], TestStepType::Transient))
            return true;
    }
    return false;
}

QString steadyStateValue(const TestStepRecord& s)
{
    const QString form = s.Form.trimmed();
    const QString freq = QStringLiteral(" F=") + oneDecimal(s.Freq);
    if (form == QLatin1String("1"))
        return QStringLiteral("V=") + oneDecimal(s.Volt[0]) + freq;
    if (form == QLatin1String("2"))
        return QStringLiteral("Vab=") + oneDecimal(s.Volt[0]) + freq;
    if (form == QLatin1String("3")) {
        QStringList parts;
        for (int p = 0; p < 3; ++p)
            parts << QStringLiteral("V%1=%2").arg(QChar(u'a' + p), oneDecimal(s.Volt[p]));
        return parts.join(u' ') + freq;
    }
    return QString();
}

QString GetAssignedValue(const QString& text, const QString& name)
{
    return StepParameters::assignedValue(text, name);
}

std::pair<double, double> ParseTimeLimit(const QString& text)
{
    return StepParameters::readTimeLimit(text);
}

QString plainText(const QString& rtf)
{
    return StepParameters::scriptText(rtf);
}

QList<StepRow> refresh(TestSequenceDocument& doc, int previousRows, const QList<ControlItem>* controlItems,
                       StepSummaryBuilder* summaries, const SummarySource& summarySource)
{
    static const QList<ControlItem> noItems = ControlItemTable::unbound();
    const QList<ControlItem>& items = controlItems ? *controlItems : noItems;
    QList<TestStepRecord>& steps = doc.mSteps;
    // Lives until refresh returns, so it spans every checkFiles call, the one after the loop
    // included.
    const TestSequenceDocument::StepFileBatch batch(doc);
    QList<StepRow> rows;
    rows.reserve(steps.size());
    // The last Steady State or Transient step passed so far, -1 before the first; steps of other
    // types leave it alone.
    int prev = -1;
    // The step files are housekeeping: a file that cannot be made or removed
    // (a step with a form that is no number) leaves the row as it is.
    auto checkFiles = [&doc](int step, int previous) {
        try {
            doc.CheckStepSequenceFiles(step, previous);
        } catch (const KivError&) {
        }
    };
    // The steps are judged against the source connected now; with none,
    // nothing is marked.
    const std::optional<StepChecks::Source> source = doc.host().stepCheckSource();
    for (int i = 0; i < steps.size(); ++i) {
        TestStepRecord& s = steps[i];
        StepRow row;
        row.number = doc.mPlanStep > 0 ? QStringLiteral("%1.%2").arg(doc.mPlanStep).arg(i + 1) : QString::number(i + 1);
        row.enable = s.Enable;
        row.desc = s.Desc;
        if (i == doc.mEditorDirtyStep)
            row.desc += u'*';
        row.comment = s.Comment;
        row.resultIcon = s.Result.IconKey;
        row.resultTitle = s.Result.Title;
        row.typeKey = typeKey(s.Type);
        // Cleared first, so that a mark from the last refresh cannot outlive its cause; the cases
        // below and the summary set it anew.
        s.Invalid = false;
        switch (s.Type) {
        case int(TestStepType::SteadyState): {
            s.BaseStep = qint16(i);
            const bool link = linked(steps, i);
            // The segment count only decides between SS and SS_T; a linked step gets SS_T_LINK
            // either way. A count that is no number is taken as 0.
            const bool plain = invariantOr(s.NumberOfSegments, 0) == 0;
            row.iconKey = link ? QStringLiteral("SS_T_LINK") : plain ? QStringLiteral("SS") : QStringLiteral("SS_T");
            row.value = steadyStateValue(s);
            if (source) {
                s.Invalid = StepChecks::CheckStepProgram(s, *source, doc.mLimits);
            } else {
                clearMarks(s);
            }
            checkFiles(i, prev);
            prev = i;
            break;
        }
        case int(TestStepType::Transient): {
            row.iconKey = linked(steps, i) ? QStringLiteral("TRANS_LINK") : QStringLiteral("TRANS");
            const int g = FillTransientValue(steps, i, row.value);
            // Step g lies above this one, so its mark is final by now and includes what its
            // summary found.
            s.Invalid = g >= 0 && steps[g].Invalid;
            checkFiles(i, prev);
            prev = i;
            break;
        }
        case int(TestStepType::Timer):
            SetStepTypeIcon(steps, i, row, -1);
            row.value = s.Parameter;
            s.Seconds = ParseDuration(s.Parameter);
            break;
        case int(TestStepType::UserPrompt):
            SetStepTypeIcon(steps, i, row, -1);
            row.value = FlattenWhitespace(plainText(s.Parameter));
            // The summary keeps the text as stored while the cell shows it flattened; the summary
            // builder below passes over this type and so does not overwrite it.
            s.Summary = s.Parameter;
            break;
        case int(TestStepType::Meter):
            SetStepTypeIcon(steps, i, row, -1);
            row.value = MeterParameter::FillMeterValue(s.Parameter);
            // A text that cannot be read (a damaged file) counts no time.
            try {
                s.Seconds = MeterParameter::ParseMeterParameter(s.Parameter).seconds;
            } catch (const KivError&) {
                s.Seconds = 0;
            }
            break;
        case int(TestStepType::Control):
            SetStepTypeIcon(steps, i, row, -1);
            row.value = ControlItemTable::ControlValueText(s.Parameter, items);
            break;
        case int(TestStepType::Visa):
            SetStepTypeIcon(steps, i, row, -1);
            // This changes the stored step and not just the row; the cell is then built from the
            // normal form.
            s.Parameter = VisaNormalForm(s.Parameter);
            row.value = VisaValueText(s.Parameter);
            s.Seconds = 0;
            break;
        case int(TestStepType::UserInput):
            SetStepTypeIcon(steps, i, row, -1);
            row.value = FillUserInputValue(s.Parameter);
            break;
        case int(TestStepType::Script): {
            SetStepTypeIcon(steps, i, row, -1);
            row.value = FillScriptValue(s);
            break;
        }
        default:
            s.BaseStep = -1;
            break;
        }
        // The builder is handed the finished value text, so this has to come after the switch. The
        // range test leaves out types that the switch sends to its default case.
        if (summaries && s.Type >= int(TestStepType::SteadyState) && s.Type <= int(TestStepType::Script)
            && !s.isType(TestStepType::UserPrompt)) {
            const StepSummary summary = summaries->summary(steps, i, row.value, summarySource);
            s.Summary = summary.rtf;
            // Joined with "or", so that a summary without faults cannot clear the mark a failed
            // check has set.
            s.Invalid = s.Invalid || summary.invalid;
        }
        row.invalid = s.Invalid;
        rows.append(std::move(row));
    }
    // The list got shorter: with 5 rows before and 3 steps now, checkFiles gets 5, an index past
    // the end of the steps.
    if (previousRows > steps.size())
        checkFiles(previousRows, prev);
    return rows;
}

double SumStepTimes(const QList<TestStepRecord>& steps, int first, int last)
{
    double total = 0;
    // Both ends may lie outside the list: first is raised to 0, and the loop stops at the last
    // step. When last is below first nothing is added and the sum is 0.
    for (int i = std::max(first, 0); i <= last && i < steps.size(); ++i) {
        // Tested before the seconds, so that a disabled open-ended step does not make the sum
        // open-ended: 5, a disabled -1 and 10 add up to 15.
        if (!steps[i].Enable)
            continue;
        if (steps[i].Seconds < 0)
            return -1;
        total += steps[i].Seconds;
    }
    return total;
}

float UpdateMaxFrequency(const QList<TestStepRecord>& steps, bool lockSpan)
{
    float highest = 0;
    if (!lockSpan)
        return highest;
    for (const TestStepRecord& s : steps) {
        if (!s.Enable || s.Invalid)
            continue;
        // refresh makes a Steady State step its own base, so both types reach their program
        // through BaseStep. An enabled Transient step counts its base's program even when the base
        // step itself is disabled.
        const int p = isType(s, TestStepType::SteadyState) ? int(s.BaseStep)
                      : isType(s, TestStepType::Transient) ? int(s.BaseStep)
                                                           : -1;
        if (p < 0 || p >= steps.size())
            continue;
        const TestStepRecord& program = steps[p];
        highest = std::max(highest, float(invariantOr(program.Freq, 0)));
        const int segments = int(invariantOr(program.NumberOfSegments, 0));
        // The stated count may be larger than the number of segments stored, so both bound the
        // loop.
        for (int k = 0; k < segments && k < program.Segments.size(); ++k)
            highest = std::max(highest, float(invariantOr(program.Segments[k].Fseg, 0)));
    }
    return highest;
}

namespace {
QString duration(double seconds)
{
    return seconds < 0 ? QStringLiteral("Infinite") : FormatDuration(seconds, false);
}
} // namespace

// The rows count from 1, the ranges for SumStepTimes from 0. With four enabled steps of 10 seconds
// and rows 2 to 3 selected, the sequence takes 40, the selection 20, the steps before it 10 and
// the remainder 30, and the bar stands at 25. With first at 1 the range before runs from 0 to -1,
// which is empty and gives 0.
StepStatus UpdateStepStatus(const QList<TestStepRecord>& steps, int first, int last)
{
    StepStatus st;
    const int n = int(steps.size());
    st.count = QStringLiteral("%1 of %2:").arg(first).arg(n);
    st.selection = (last != first ? QStringLiteral("%1 - %2").arg(first).arg(last) : QString::number(first))
                   + u':';
    st.sequenceSeconds = SumStepTimes(steps, 0, n - 1);
    st.total = duration(st.sequenceSeconds);
    st.selectionSeconds = SumStepTimes(steps, first - 1, last - 1);
    st.selected = duration(st.selectionSeconds);
    const double before = SumStepTimes(steps, 0, first - 2);
    st.before = duration(before);
    if (st.sequenceSeconds < 0) {
        st.remaining = QStringLiteral("Infinite");
        st.bar = 0;
    } else {
        // A total that is not negative means no enabled step is open-ended, so the time before is
        // finite too. Testing that time against 0 also keeps the division away from a total of 0.
        st.remaining = duration(st.sequenceSeconds - before);
        st.bar = before != 0 ? std::min(100, int(before * 100 / st.sequenceSeconds)) : 0;
    }
    return st;
}

QString allStepsCount(int steps)
{
    // No step and one step both give "All:", while 5 steps give "All 5:".
    return steps >= 2 ? QStringLiteral("All %1:").arg(steps) : QStringLiteral("All:");
}

} // namespace StepRows
