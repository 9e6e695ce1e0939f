#pragma once

// The oscillator controller window: the setup of its GPIB address, serial
// number and calibration date with the Connect button; once connected the
// configuration of program 0 (volts, waveform and phase angle per phase,
// frequency), the AUX and AM relay boxes and the two status bars, over an
// OscController that holds their state and runs every exchange. The ZAD
// console creates it and drives it through the members below; the user's
// close box only hides it.

#include "InstrumentWindow.h"
#include "OscController.h"

#include <QDateEdit>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class ExchangeWait;
class KeyedStatusBar;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// A date field with its month calendar that Tab leaves at once, as every
// other field (its day, month and year are moved between with the arrows).
class DateField : public QDateEdit {
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void keyPressEvent(QKeyEvent* e) override;
};

class frmKivOsc : public InstrumentWindow {
    Q_OBJECT
public:
    explicit frmKivOsc(QWidget* parent = nullptr);
    // Unloading: a connected controller is disconnected (its output
    // switched off) and the settings are stored.
    ~frmKivOsc() override;

    OscController& controller() { return *mOsc; }
    const OscController& controller() const { return *mOsc; }
    // The beep of a refused entry (tests count it).
    std::function<void()> beep;

    // ---- the owner's members ----
    const QString& mIdn() const { return mOsc->mIdn; }
    bool mConnected() const { return mOsc->mConnected; }
    clsKiv& mKiv() { return mOsc->mKiv; }
    QString GetConfigShort() const { return mOsc->GetConfigShort(); }
    QString GetConfigDetail() const { return mOsc->GetConfigDetail(); }
    bool UpdateTableField(int index, int row, int col, const QString& value);
    void LinkColumn(int index, int col, bool link) { mOsc->LinkColumn(index, col, link); }
    void Disconnect() { mOsc->Disconnect(); }
    void Connect();
    void ClearError() { mOsc->ClearError(); }
    // The frequency field's text set from outside: written at once.
    void setFrequencyText(const QString& text);

    // ---- controls ----
    QGroupBox* fraSetup = nullptr;
    QSpinBox* numBoard = nullptr;
    QSpinBox* numAddress = nullptr;
    QLineEdit* txtSerialNum = nullptr;
    DateField* monthView = nullptr;
    QPushButton* cmdConnect = nullptr;
    QGroupBox* fraConfigure = nullptr;
    QPushButton* cmdQuery = nullptr;
    QLineEdit* num = nullptr;
    std::array<QCheckBox*, 2> ckbKiv{};
    QTableWidget* table = nullptr;
    QLineEdit* txtCellEdit = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    KeyedStatusBar* staStatus1 = nullptr;
    ExchangeWait* exchangeWait() const { return mWait; }

signals:
    // Declared for the owner; the window never raises it.
    void StatusMessage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildSetup();
    QWidget* buildConfigure();
    KeyedStatusBar* buildStatusBar(const std::vector<OscController::PanelDesign>& designs, const char* name);
    void installCellEditor();
    bool beginCellEdit(int row, int col, const QString& first);
    bool commitCellEdit(bool enter);
    void cancelCellEdit();
    void mirrorEntry(const QString& text);
    void writeCell(const QString& text);
    void takeSetupFields();
    void frequencyDone(bool enter);
    void refused(QLineEdit* field);
    void sync();

    std::unique_ptr<OscController> mOsc;
    QWidget* mSetupArea = nullptr;
    ExchangeWait* mWait = nullptr;
    int mEditRow = 0;
    int mEditCol = 0;
    std::array<QString, 4> mEditSaved;   // the edited column before the edit
    bool mCommitting = false;
    bool mSyncing = false;
    bool mSyncPending = false;
};
