#pragma once

// What the ZAD console holds besides its controls: the check state of each
// step row, the error text each instrument reported last, and the flags
// the window's handlers work with. No widgets: the window shows it, a run reads and
// writes it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

class ZadConsoleState {
public:
    ZadConsoleState();

    // ---- steps ----
    static constexpr int kLastStep = 16;
    static constexpr int kRows = 21;   // rows 0 to 20 have a check state
    // Check states: 1 skipped, 2 and 4 to be run, 3 not applicable.
    enum CheckState { Skipped = 1, Checked = 2, NotApplicable = 3, CheckedFirst = 4 };

    const QString mCellIndent = QStringLiteral("      ");

    // The text of column 0 of step row `step`: the indent and the number
    // with one decimal, as the screen writes numbers.
    QString stepCellText(int step) const;
    // The check state of a row (0 outside rows 0 to 20).
    int CheckBoxState(int row) const;
    // Records a state for the row; false for a row outside 0 to 20.
    bool setCheckState(int row, int state);
    // A click on the row's check picture: 1 and 2 swap, other states stay.
    // The new state.
    int toggle(int row);

    // What is wrong with an operator's entry (named `what`) that goes into
    // file names and documents: empty, longer than kLongestEntry, or holding
    // control characters; empty when it can be used.
    static constexpr int kLongestEntry = 64;
    static QString entryProblem(const QString& what, const QString& text);

    // ---- the instruments' errors ----
    QString mDaqError, mHpError, mKivError, mLoadError, mKivOscError;
    // The load's errors add up, one line each, until they are cleared.
    void addLoadError(const QString& message);
    void ClearInstrumentErrors();
    // The title of the controller's error box: "KIV Error - ", the long
    // date, two blanks and the long time.
    static QString kivErrorTitle(const QDateTime& when);

    // ---- flags ----
    bool mOperatorOK = false;
    // Set through a scoped rollback, so every exit restores it.
    bool mBypassEvent = false;

private:
    std::array<int, kRows> mStates{};
};
