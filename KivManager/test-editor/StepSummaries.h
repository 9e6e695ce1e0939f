#pragma once

// The rich-text summaries the step list keeps in each step's Summary. The
// report side of the program builds them and registers its builder here;
// until one is registered the step list leaves Summary as it is.

#include "TestDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What a summary shows of the connected source.
struct SummarySource {
    SummarySource() = default;
    SummarySource(bool protect, QStringList items, std::function<bool(const QString&)> check = {})
        : currentProtect(protect), controlItems(std::move(items)), checkFormField(std::move(check))
    {
    }
    bool currentProtect = false; // it has current protection
    QStringList controlItems;    // the Control items it offers, by name
    // Whether the report's template has a form field of this name (an
    // empty name always passes); none: every name passes. Not compared:
    // User Input summaries are built again every time.
    std::function<bool(const QString&)> checkFormField;
    bool operator==(const SummarySource& o) const
    {
        return currentProtect == o.currentProtect && controlItems == o.controlItems;
    }
};

// A summary, and whether the step's stored text failed to hold together
// while it was built (a missing waveform entry or segment, a percent of a
// zero voltage, a kind or meter type outside its list, a report field the
// template lacks): the step is then invalid.
struct StepSummary {
    QString rtf;
    bool invalid = false;
    bool operator==(const StepSummary&) const = default;
};

class StepSummaryBuilder {
public:
    virtual ~StepSummaryBuilder() = default;
    // The summary of step `step` of its type (nothing for a User Prompt
    // step, which shows its own text). `valueCell`: the text of the
    // step's value cell in the step list.
    virtual StepSummary summary(const QList<TestStepRecord>& steps, int step, const QString& valueCell,
                                const SummarySource& source) = 0;
    // The "Comment: " block of a step.
    virtual QString comment(const TestStepRecord& step) = 0;
};

namespace StepSummaryBuilders {
// The registered builder factory; an empty one unregisters it.
void setFactory(std::function<std::unique_ptr<StepSummaryBuilder>()> factory);
// A new builder, or null when none is registered.
std::unique_ptr<StepSummaryBuilder> make();
} // namespace StepSummaryBuilders
