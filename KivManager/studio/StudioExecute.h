#pragma once

#include "StudioStaging.h"

#include <QString>
#include <array>

class KivError;
#include <functional>

// What EXECUTE writes for the staged changes of the live panel: one program
// definition of P0 (with the commands that must go with it) and one control
// set, worked out without a window.

// The live panel's values, as EXECUTE takes them.
struct ExecutePanel {
    QString frequency;          // mFrequency ("." or the locale's sign)
    int form = 1;               // 1..3
    int coupling = 0;           // 0 DIRECT, 1 XFMR
    QString impedance;          // num(4)
    QString currentLimit;       // num(1)
    double currentLimitMax = 0; // the slider's upper end; 0: none known
    QString protLevel;          // num(2)
    QString protTimeout;        // num(3), seconds
    bool protState = false;     // ckb(0)
    bool impedanceState = false;// ckb(1)
    std::array<QString, 3> volts, waveforms, phases;
    std::array<bool, 3> phaseGrey{};  // no such phase angle on the controller
    QString span;               // cbo(0)
    QString engineSpan;         // the engine's present span
    bool outputOn = false;
    bool smallFamily = false;   // KIV-5, KIV-7: impedance changes keep the output
};

struct ExecutePlan {
    bool stopped = false;       // the user kept the output: nothing is written
    // ProgDefField(0, fields, value, progDefCommands) when fields is not empty.
    QString fields, value, progDefCommands;
    // UpdateControl(controlSet); empty writes nothing.
    QString controlSet;
};

// Works out EXECUTE over the staged flags, clearing each flag it takes.
// askDisable(label) asks whether the output may go off for an item (true:
// yes); it is asked at most once. adjustParams gives the adjust panel's
// changed limits as a control set. A stopped plan leaves the flags to the
// reload that follows.
ExecutePlan PlanExecute(StudioStaging& staging, const ExecutePanel& panel,
                        const std::function<bool(const QString& label)>& askDisable,
                        const std::function<QString()>& adjustParams);

// A failed control set as the user is told of it: "Update control failed.",
// the last command and the cause, with the failure's number and source.
KivError ControlSetFailure(const KivError& e);
