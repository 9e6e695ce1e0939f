#pragma once

// The Load Controls window: the fixture's three resistor banks, its
// contactor and relays, the connect button and the load status bar, over
// a LoadPanel that holds their state and runs their handling. The ZAD
// console creates it, connects it and drives it through the members below;
// the user's close box only hides it.

#include "InstrumentWindow.h"
#include "LoadPanel.h"

#include <QAbstractSpinBox>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class KeyedStatusBar;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

// Up and down arrows without a value of their own: each step is a click on
// one arrow (mouse, or the Up and Down keys).
class UpDownArrows : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void arrowClicked(bool up);

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

// A two-state button: "Connect" while off; while on, the text and colour
// the program gives it.
class ConnectToggle : public QPushButton {
    Q_OBJECT
public:
    explicit ConnectToggle(QWidget* parent = nullptr);
    void show(bool on, const QString& onText, const QColor& onColor);
    QColor onColor() const { return mOnColor; }

private:
    QColor mOnColor;
};

class frmLoad : public InstrumentWindow {
    Q_OBJECT
public:
    // The board the fixture hangs on (the absent board when none is given)
    // and the waits of the relays and power steps (the program's, which
    // keep windows painted and hold input back, when none are given).
    explicit frmLoad(std::unique_ptr<DigitalIoBoard> board = nullptr,
                     std::optional<LoadPanel::Waits> waits = std::nullopt, QWidget* parent = nullptr);
    ~frmLoad() override;

    LoadPanel& panel() { return *mPanel; }
    const LoadPanel& panel() const { return *mPanel; }
    DigitalIoBoard& board() { return *mBoard; }

    // The beep of a refused entry (tests count it).
    std::function<void()> beep;

    // ---- the owner's members ----
    const QString& mIdn() const { return mPanel->mIdn; }
    const QString& mErrorStr() const { return mPanel->mErrorStr; }
    bool mConnected() const { return mPanel->mConnected; }
    QString GetConfiguration() const { return mPanel->GetConfiguration(); }
    void SetContactor(int form) { mPanel->SetContactor(form); }
    void Connect() { mPanel->Connect(); }
    void Disconnect() { mPanel->Disconnect(); }
    void optContactor_Click(int index) { mPanel->optContactor_Click(index); }
    void ClearError() { mPanel->ClearError(); }
    void tmrRefresh_Timer() { mPanel->tmrRefresh_Timer(); }
    // Takes the current in the bank's amps field.
    void txtAmps_LostFocus(int bank);


    // ---- controls ----
    std::array<QGroupBox*, 3> fraBank{};
    std::array<QCheckBox*, 24> ckbResistor{};
    std::array<QComboBox*, 3> cboRange{};
    std::array<QLineEdit*, 3> txtOhms{};
    std::array<QLineEdit*, 3> txtAmps{};
    std::array<QDoubleSpinBox*, 3> numVolts{};
    std::array<QLabel*, 3> lblWatts{};
    std::array<UpDownArrows*, 3> UpDnOhms{};
    std::array<UpDownArrows*, 3> UpDnAmps{};
    std::array<QPushButton*, 3> cmdReset{};
    // The labels of each bank's value fields: Range, Ohms, Amps, Volts, Watts.
    std::array<std::array<QLabel*, 5>, 3> lblBank{};
    QGroupBox* fraModule = nullptr;
    QGroupBox* fraContactor = nullptr;
    std::array<QRadioButton*, 4> optContactor{};
    QCheckBox* ckbNeutral = nullptr;
    QCheckBox* ckbLoadOnOff = nullptr;
    QGroupBox* fraCapacitor = nullptr;
    std::array<QCheckBox*, 3> ckbCapacitor{};
    QCheckBox* ckbIsolation = nullptr;
    QCheckBox* ckbChassis = nullptr;
    QCheckBox* ckbDcOffset = nullptr;
    QComboBox* cboSense = nullptr;
    QComboBox* cboHpPhase = nullptr;
    ConnectToggle* cmdConnect = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QTimer* tmrRefresh = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildBank(int b);
    QWidget* buildModule();
    void buildStatusBar();
    void bindControls();
    void sync();
    void fieldDone(QLineEdit* field, bool always);
    void refused(LoadPanel::Field field, int bank);

    std::unique_ptr<DigitalIoBoard> mBoard;
    std::unique_ptr<LoadPanel> mPanel;
    bool mRefocusing = false;  // a refused field takes the keyboard back
    bool mSyncing = false;
};
