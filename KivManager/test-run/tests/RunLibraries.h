// The libraries a test sequence run reaches, registered as the program
// registers them: the steps' summaries, the run itself, its report window
// and its operator prompts. They are registered while the object lives.
#pragma once

#include "RunPrompt.h"
#include "RunWindow.h"
#include "SequenceReport.h"
#include "SequenceRun.h"
#include "StepSummaryCache.h"
#include "frmReport.h"
#include "frmUserPrompt.h"

struct RunLibraries {
    RunLibraries()
    {
        StepSummaryCache::install();
        RegisterTestRuns();
        RegisterReportWindow();
        RegisterRunPrompts();
    }
    ~RunLibraries()
    {
        SetSequenceRunFactory({});
        SetSequenceReportFactory({});
        SetRunPromptFactory({});
        StepSummaryBuilders::setFactory({});
    }
    RunLibraries(const RunLibraries&) = delete;
    RunLibraries& operator=(const RunLibraries&) = delete;
};
