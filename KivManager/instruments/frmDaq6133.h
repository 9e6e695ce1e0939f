#pragma once

// The digitizer window: the capture set-up entries and lists, the connect
// button, the capture result labels and the status bar with its "ERR"
// panel, over a DaqSetup that holds their state and runs their handling.
// Its meter window (frmMeter) measures with it. The ZAD console creates
// it, connects it and drives it through the members below; the user's
// close box only hides it.

#include "DaqSetup.h"
#include "InstrumentWindow.h"
#include "ShellInterfaces.h"
#include "frmDaq6133Meter.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class ConnectToggle;
class KeyedStatusBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class frmDaq6133 : public InstrumentWindow, public DigitizerWindow {
    Q_OBJECT
public:
    // The board to use: the absent board when none is given.
    explicit frmDaq6133(std::unique_ptr<Digitizer> board = nullptr, QWidget* parent = nullptr);
    ~frmDaq6133() override;

    DaqSetup& setup() { return *mSetup; }
    Digitizer& board() { return *mBoard; }

    // The beep of a refused entry (tests count it).
    std::function<void()> beep;

    // ---- the owner's members ----
    const QString& mIdn() const { return mSetup->mIdn; }
    bool mConnected() const { return mSetup->mConnected; }
    void Connect() { mSetup->Connect(); }
    void Disconnect() { mSetup->Disconnect(); }
    void ClearError() { mSetup->ClearError(); }
    QString GetConfigShort() const { return mSetup->GetConfigShort(); }
    QString GetConfigDetail() const { return mSetup->GetConfigDetail(); }
    frmDaq6133Meter* frmMeter() const { return mMeter; }

    // DigitizerWindow
    bool digitizerConnected() const override { return mSetup->mConnected; }
    QWidget* meterWindow() const override;

    // ---- controls ----
    std::array<QLineEdit*, DaqSetup::kEntries> txt{};
    QComboBox* cboForm = nullptr;
    QComboBox* cboCapture = nullptr;
    QComboBox* cboVpk = nullptr;
    QComboBox* cboApk = nullptr;
    QComboBox* cboSync = nullptr;
    QComboBox* cboCoupling = nullptr;
    QSpinBox* numMaxHarm = nullptr;
    QLabel* lbl19 = nullptr;
    QLabel* lbl20 = nullptr;
    ConnectToggle* cmdConnect = nullptr;
    QPushButton* cmdMeter = nullptr;
    KeyedStatusBar* staStatus = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void sync();
    void entryDone(int entry, bool always);
    void refused(int entry);
    void showMeter();

    std::unique_ptr<Digitizer> mBoard;
    std::unique_ptr<DaqSetup> mSetup;
    QPointer<frmDaq6133Meter> mMeter;
    bool mRefocusing = false;
    bool mSyncing = false;
};
