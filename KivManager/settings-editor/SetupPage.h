#pragma once

#include "SessionPage.h"
#include "SetupText.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The Setup page: the one row of table Setup in the window's setup fields.
// The window's control arrays num, ckb and cbo are shared with the Programs
// page; this page holds num(5..13), ckb(0..5) and cbo(2..8), the others
// stay empty here.
class SetupPage : public SessionPage {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr);

    // Loads the Setup row into the controls with the page's visible and
    // enabled rules and returns the setup text (see LoadSetupRecord).
    QString readSetup(const Recordset& rs, ControllerIdentity& id, const SetupContext& ctx);
    void databaseClosed() override;

    std::array<QLineEdit*, 17> num{};
    std::array<QCheckBox*, 7> ckb{};
    std::array<QComboBox*, 9> cbo{};
    QGroupBox* fraSettings = nullptr;   // "Settings"
    QGroupBox* fraHardware = nullptr;   // the window's fra(6), "Hardware Configuration"
    QLabel* lblSystemState = nullptr;   // lbl(42)
    // Labels that turn red for a value the controller could not be asked for.
    QLabel* lblOhms = nullptr;          // lbl(15)
    std::array<QLabel*, 4> lblVoltLimits{};  // lbl(22) to lbl(25)
    QLabel* lblRange = nullptr;         // lbl(29)
    QLabel* lblAmpsVolts = nullptr;     // lbl(31)
    QLabel* lblCtLocation = nullptr;    // lbl(32)
    QLabel* lblAmplifiers = nullptr;    // lbl(33)
};
