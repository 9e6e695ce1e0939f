#pragma once

// The step list's summary builder: one scratch form, and per step the
// summary last built with what it was built from. A summary is built again
// only when its step (for a Transient step, the Steady State step it builds
// on), its value cell or the source changed; otherwise the kept one is
// returned, so Summary always reads what a build would give.

#include "StepSummaries.h"
#include "SummaryForm.h"

#include <QList>

class StepSummaryCache : public StepSummaryBuilder {
public:
    StepSummary summary(const QList<TestStepRecord>& steps, int step, const QString& valueCell,
                        const SummarySource& source) override;
    QString comment(const TestStepRecord& step) override;
    QString preferences(const PreferencesFacts& facts) override;
    QString sourceInfo(const SourceInfoFacts& facts) override;

    // How many summaries were built (not taken from the cache).
    int builds() const { return mBuilds; }

    // Registers this builder for the test sequence windows.
    static void install();

private:
    struct Entry {
        bool used = false;
        TestStepRecord step;
        TestStepRecord program;
        QString valueCell;
        SummarySource source;
        StepSummary result;
    };
    SummaryForm mForm;
    QList<Entry> mEntries;
    int mBuilds = 0;
};
