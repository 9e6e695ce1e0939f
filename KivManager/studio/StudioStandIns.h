#pragma once

#include "StudioServices.h"

#include <functional>
#include <memory>

class frmKivStudio;

// How a connect creates the windows the Studio owns. Each later part of the
// program registers the factory of its own window; until then the small
// stand-ins below take the window's place. They show nothing, keep what
// their owner hands them and answer every close request with yes.
struct StudioWindowFactories {
    std::function<std::unique_ptr<StudioBrowser>(frmKivStudio*)> browser;
    std::function<std::unique_ptr<StudioTestPlan>(frmKivStudio*)> testPlan;
    std::function<std::unique_ptr<StudioTestSequence>(frmKivStudio*)> testSequence;
    std::function<std::unique_ptr<StudioWaveLibrary>(frmKivStudio*)> library;
    std::function<std::unique_ptr<StudioAdjustPanel>(frmKivStudio*)> adjust;
};

// The registered factories, with the stand-ins for those not set.
StudioWindowFactories StudioWindows();
void SetStudioWindowFactories(StudioWindowFactories factories);

// The browser's "PROG" panel for an executing program: "Manual Mode" with
// picture "SS" for 0, "Program n" with "SS" for a stored program, "Not
// Executing" with "NO_EXEC" for a negative number.
void ExecutingProgramPanel(int prog, QString& text, QString& picture);

class MinimalBrowser : public StudioBrowser {
public:
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
    void setExecutingProgram(int prog) override { ExecutingProgramPanel(prog, mProgText, mProgPicture); }
    QString progPanelText() const override { return mProgText; }
    QString progPanelPicture() const override { return mProgPicture; }

private:
    QString mProgText, mProgPicture;
};
