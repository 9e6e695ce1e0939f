#pragma once

// The ZAD console as a test run sees it: the operator's entries, the step
// grid's cells, pictures and check states, the status line and progress,
// the caption, the run controls, the adjustment panel, the elapsed-time
// timer and the instruments' errors, all over the window's controls and
// its state.

#include "ZadInterfaces.h"

#include <memory>

class frmZAD;

class ZadConsoleRun : public ZadRunConsole {
public:
    explicit ZadConsoleRun(frmZAD& window) : mWindow(window) {}
    ~ZadConsoleRun() override;

    QString entryText(int index) const override;
    bool modelSelected() const override;
    bool stopOnTolError() const override;

    QString cellText(int row, int column) const override;
    void setCellText(int row, int column, const QString& text) override;
    QString cellPicture(int row, int column) const override;
    void setCellPicture(int row, int column, const QString& key) override;
    StepRowState CheckBoxState(int row) const override;
    void CellCheckbox(StepRowState state, int row) override;
    int currentRow() const override;
    void selectRow(int row, int firstColumn, int lastColumn) override;
    bool rowVisible(int row) const override;
    void setTopRow(int row) override;
    void setRedraw(bool on) override;
    void setHighlightAlways(bool on) override;

    void setStatusText(const QString& text) override;
    void setProgress(int value) override;

    QString caption() const override;
    void setCaption(const QString& text) override;
    void setStartControlsEnabled(bool on) override;
    void setBusyPointer(bool on) override;
    void ShowAdjustPanel(bool show) override;
    void setElapsedTimerEnabled(bool on) override;
    void beep() override;
    void pumpEvents() override;

    ControllerEngine* mFrmKiv() override;
    QString instrumentError(ZadInstrumentKind kind) const override;
    void clearInstrumentError(ZadInstrumentKind kind) override;

    // ---- multimeter, phase and capture steps
    ZadPhaseGraph* phaseGraph() override;
    // ---- load steps: the current-limit pot adjustment
    bool currentLimitPot() const override;
    void setAdjustTexts(const QString& adjust, const QString& results) override;
    bool operatorOk() const override;

private:
    QString* errorOf(ZadInstrumentKind kind) const;

    frmZAD& mWindow;
    bool mBusy = false;
    std::unique_ptr<ZadPhaseGraph> mGraph; // multimeter, phase and capture steps
};
