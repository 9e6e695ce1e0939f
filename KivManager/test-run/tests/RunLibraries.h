// The libraries a test sequence run reaches, registered as the program
// registers them: the run itself, its report window and its operator
// prompts. They are registered while the object lives.
#pragma once

#include "RunPrompt.h"
#include "RunWindow.h"
#include "SequenceReport.h"
#include "SequenceRun.h"
#include "frmReport.h"
#include "frmUserPrompt.h"

struct RunLibraries {
    RunLibraries()
    {
        RegisterTestRuns();
        RegisterReportWindow();
        RegisterRunPrompts();
    }
    ~RunLibraries()
    {
        SetSequenceRunFactory({});
        SetSequenceReportFactory({});
        SetRunPromptFactory({});
    }
    RunLibraries(const RunLibraries&) = delete;
    RunLibraries& operator=(const RunLibraries&) = delete;
};
