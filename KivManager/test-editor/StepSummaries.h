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
#include <utility>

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

// What the "Preferences:" block shows: the Preferences panel as it stands.
struct PreferencesFacts {
    bool allowEdit = false;
    QString programList;
    // "Part Number: ...", "Version: ...", "File Path: ...", "Last Updated:
    // ..."; each empty when the sequence has none.
    QString partNumberLine, versionLine, filePathLine, updatedLine;
    QString templateLabel; // "Report Template:"
    QString templateCell;  // the template as its box shows it
    // Frequency Min, Frequency Max, Voltage Min, Voltage Max: name and value.
    QList<std::pair<QString, QString>> limits;
};

// What the "Info:" block shows: this program's version and the source the
// sequence is bound to, as its session window holds it.
struct SourceInfoFacts {
    int major = 0, minor = 0, revision = 0;
    QString idn, resource, serialNumber, forms;
    QString xfmrRatio, ampsVoltsRatio, ctLocation, amplifiers, range, sense, transitionTime;
    bool csc = false;
    bool hasProgZo = false, progZo = false;
    QString progZoOhms;
    bool hasCurrentProtect = false, currentProtect = false;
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
    // The "Preferences:" and "Info:" blocks.
    virtual QString preferences(const PreferencesFacts& facts) = 0;
    virtual QString sourceInfo(const SourceInfoFacts& facts) = 0;
};

namespace StepSummaryBuilders {
// The registered builder factory; an empty one unregisters it.
void setFactory(std::function<std::unique_ptr<StepSummaryBuilder>()> factory);
// A new builder, or null when none is registered.
std::unique_ptr<StepSummaryBuilder> make();
} // namespace StepSummaryBuilders
