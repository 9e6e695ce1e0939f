#pragma once

// The multimeter window: the resource name, serial number and calibration
// date with the Connect button; the measurement function with the range,
// resolution and aperture the meter reports for it; the Measure button and
// the reading; and a status bar with the error panel, the overload marks and
// what the meter is doing. Thin over a MultimeterController, which runs
// every exchange. The ZAD console creates it and drives it through the
// members below; the user's close box only hides it.

#include "InstrumentWindow.h"
#include "MultimeterController.h"

#include <memory>

class DateField;
class ExchangeWait;
class KeyedStatusBar;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmHp34401 : public InstrumentWindow {
    Q_OBJECT
public:
    explicit frmHp34401(QWidget* parent = nullptr);
    // Unloading: a connected meter is disconnected and the set-up stored.
    ~frmHp34401() override;

    MultimeterController& controller() { return *mMeter; }
    const MultimeterController& controller() const { return *mMeter; }

    // ---- the owner's members ----
    const QString& mIdn() const { return mMeter->mIdn; }
    bool mConnected() const { return mMeter->mConnected; }
    void Connect();
    void Disconnect() { mMeter->Disconnect(); }
    void ClearError() { mMeter->ClearError(); }
    QString GetConfigShort() const { return mMeter->GetConfigShort(); }
    QString GetConfigDetail() const { return mMeter->GetConfigDetail(); }
    void cmdMeasure_Click() { mMeter->cmdMeasure_Click(); }

    // ---- controls ----
    QGroupBox* fraSetup = nullptr;
    QLineEdit* txtResource = nullptr;
    QLineEdit* txtSerialNum = nullptr;
    DateField* monthView = nullptr;
    QPushButton* cmdConnect = nullptr;
    QGroupBox* fraMeasure = nullptr;
    QComboBox* cboFunction = nullptr;
    QLabel* lblRange = nullptr;
    QLabel* lblResolution = nullptr;
    QLabel* lblAperture = nullptr;
    QPushButton* cmdMeasure = nullptr;
    QLabel* lblResult = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    ExchangeWait* exchangeWait() const { return mWait; }

signals:
    void StatusMessage(const QString& text);

private:
    void buildSetup(QWidget* parent);
    void buildMeasure(QWidget* parent);
    void buildStatusBar();
    void takeSetupFields();
    void sync();

    std::unique_ptr<MultimeterController> mMeter;
    ExchangeWait* mWait = nullptr;
};
