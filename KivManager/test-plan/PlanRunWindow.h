#pragma once

// The plan window's side of its runs: the window's grid, report, state and
// timers for the run, and the Studio's test sequence window that the steps
// run in.

#include "TestPlanRun.h"

class frmTestPlan;

class PlanRunWindow : public PlanRunHost, public PlanSequence {
public:
    explicit PlanRunWindow(frmTestPlan& w) : w(w) {}

    // PlanRunHost
    std::pair<int, int> selectedRows() const override;
    void setCurrentRow(int row) override;
    double showSelectionTimes(int first, int last) override;
    void clearStepResults(int first, int last) override;
    void showStepResult(int step) override;
    bool loadReportTemplate(bool newReport) override;
    void writePlanHeader() override;
    void writeStepBlock(int step, const QString& text) override;
    void showReport() override;
    void showRunState(int state) override;
    void bringToFront() override;
    void setWaitCursor() override;
    void setDefaultCursor() override;
    void armRunTick() override;
    void showFigures(const PlanRunFigures& figures) override;

    // PlanSequence: the Studio's test sequence window.
    int open(const QString& path, const QString& planName, int planStep, const QString& reportTemplate) override;
    void press(const QString& key) override;
    bool running() const override;
    void setSessionId(qint64 id) override;

private:
    frmTestPlan& w;
};
