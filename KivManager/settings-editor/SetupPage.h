#pragma once

#include "SessionPage.h"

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

    // Shows the current row of a Setup record set, each control from the
    // field of its own name; a control whose field is missing shows nothing.
    // Without a row every control is emptied.
    void showSetup(const Recordset& rs);
    void databaseClosed() override;

    // The field of table Setup that a control shows (empty for none).
    static QString numField(int index);
    static QString ckbField(int index);

    std::array<QLineEdit*, 17> num{};
    std::array<QCheckBox*, 7> ckb{};
    std::array<QComboBox*, 9> cbo{};
    QGroupBox* fraSettings = nullptr;   // "Settings"
    QGroupBox* fraHardware = nullptr;   // the window's fra(6), "Hardware Configuration"
    QLabel* lblSystemState = nullptr;   // lbl(42)
};
