#pragma once

// What a test run drives of the ZAD console: the step rows of its grid, the
// status line and progress, the elapsed-time caption, the adjustment panel,
// the two result documents, the models record and the controller engine.
// The console implements it; the run never touches its widgets.

#include <QString>

class ControllerEngine;
class ZadConsoleState;
class ZadModels;
class ZadResultsDocument;

class ZadRunView {
public:
    virtual ~ZadRunView() = default;

    virtual ZadConsoleState& state() = 0;
    virtual ZadModels& models() = 0;
    // The controller under test; its link is asked for at each use.
    virtual ControllerEngine& controller() = 0;
    virtual ZadResultsDocument& dataDocument() = 0;
    virtual ZadResultsDocument& reportDocument() = 0;

    // Step rows 1 to 16, columns 0 to 2 (check picture, name, status).
    virtual QString stepText(int row, int column) const = 0;
    // A cell's text and picture (a key of the status pictures, or empty).
    virtual void setStepCell(int row, int column, const QString& text, const QString& picture) = 0;
    virtual void CellCheckbox(int state, int row) = 0;
    virtual int currentStepRow() const = 0;
    virtual void setCurrentStepRow(int row) = 0;

    // The status line and the progress bar (0 to 100).
    virtual void showStatus(const QString& text, int percent) = 0;
    // The window caption's elapsed time; empty removes it.
    virtual void showElapsed(const QString& hhmmss) = 0;

    // Shows the adjustment panel (or the status controls); both clear the
    // operator's OK.
    virtual void ShowAdjustPanel(bool show) = 0;
    virtual void showAdjustment(const QString& instruction, const QString& readings) = 0;

    // Lets pending window work run (a Cancel, a close, an instrument event).
    virtual void pump() = 0;
};
