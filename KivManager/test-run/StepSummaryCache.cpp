/*
 * Looks up step summaries by index and runs a Summarize function again when the inputs kept in the
 * entry no longer match. Step types without a kept summary are sorted out first; then the step,
 * its base program, the value cell and the source are compared. Comments, preferences and source
 * information go past the entries but share the same scratch form.
 */
#include "StepSummaryCache.h"

#include "SummarizeSteps.h"

namespace {

// The fields of a step that its summaries show: everything but what the
// step list and runs keep beside the program.
TestStepRecord shown(const TestStepRecord& s)
{
    TestStepRecord k = s;
    // A change to a field blanked from here on causes no rebuild, so no cached summary may show
    // it. BaseStep and ModCrc stay in the key because summaries depend on them.
    k.Enable = false;
    k.Desc.clear();
    k.Comment.clear();
    k.Seconds = 0;
    k.Invalid = false;
    k.Summary.clear();
    k.Result = {};
    k.ReportFlags = 0;
    k.ProgramSlot = 0;
    return k;
}

} // namespace

StepSummary StepSummaryCache::summary(const QList<TestStepRecord>& steps, int step, const QString& valueCell,
                                      const SummarySource& source)
{
    if (step < 0 || step >= steps.size())
        return {};
    const TestStepRecord& s = steps[step];
    const bool transient = s.isType(TestStepType::Transient);
    if (s.isType(TestStepType::UserInput)) {
        // The report's template can change under it: always built.
        ++mBuilds;
        return SummarizeUserInput(mForm, steps, step, source);
    }
    if (s.Type < int(TestStepType::SteadyState) || s.Type > int(TestStepType::Script)
        || s.isType(TestStepType::UserPrompt))
        return {};
    // After a resize an entry may sit at the index of another step; the comparison below then
    // fails unless the content is equal. Resize before taking the reference e, which it could
    // leave dangling.
    if (mEntries.size() != steps.size())
        mEntries.resize(steps.size());
    Entry& e = mEntries[step];
    TestStepRecord key = shown(s);
    TestStepRecord program;
    // A BaseStep out of range leaves the program key at its default.
    if (transient && s.BaseStep >= 0 && s.BaseStep < steps.size())
        program = shown(steps[s.BaseStep]);
    if (e.used && e.step == key && e.program == program && e.valueCell == valueCell && e.source == source)
        return e.result;

    ++mBuilds;
    switch (s.Type) {
    case int(TestStepType::SteadyState):
        e.result = SummarizeSteadyState(mForm, steps, step, source);
        break;
    case int(TestStepType::Transient):
        e.result = SummarizeTransient(mForm, steps, step, valueCell);
        break;
    case int(TestStepType::Timer):
        e.result = {SummarizeTimer(mForm, valueCell), false};
        break;
    case int(TestStepType::Meter):
        e.result = SummarizeMeter(mForm, steps, step);
        break;
    case int(TestStepType::Visa):
        e.result = {SummarizeVisa(mForm, steps, step), false};
        break;
    case int(TestStepType::Script):
        e.result = {SummarizeScript(steps, step), false};
        break;
    default:
        e.result = {SummarizeControl(mForm, steps, step, source), false};
        break;
    }
    e.used = true;
    e.step = std::move(key);
    e.program = std::move(program);
    e.valueCell = valueCell;
    e.source = source;
    return e.result;
}

QString StepSummaryCache::comment(const TestStepRecord& step)
{
    // The step goes in as a list of one, hence index 0.
    return SummarizeComment(mForm, {step}, 0);
}

QString StepSummaryCache::preferences(const PreferencesFacts& facts)
{
    return SummarizePreferences(mForm, facts);
}

QString StepSummaryCache::sourceInfo(const SourceInfoFacts& facts)
{
    return SummarizeSourceInfo(mForm, facts);
}

void StepSummaryCache::install()
{
    StepSummaryBuilders::setFactory([] { return std::make_unique<StepSummaryCache>(); });
}
