#pragma once

#include "SettingsWriter.h"
#include "TransferDialog.h"

#include <QIcon>
#include <QPointer>
#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class ExchangeWait;
class clsKiv;
class SettingsLender;
class VisaSession;

// The settings write window: writes a settings file back to a controller,
// step by step in a grid (Identify, Write Setup, Hardware Configuration,
// Write kFactors, Write Programs, Write Waveforms, Write ProgZo Cal), over
// its own connection or over that of a connected session window on the
// same resource. Hidden, it is the writer frmWrite of a session window,
// which calls SendProgram and SendWaveform on it (writer()).
//
// Before anything is sent, the file is checked: values that are not numbers
// or allowed words, and names that are not controller keys, refuse the run.
class frmSendSettings : public TransferDialog {
    Q_OBJECT
public:
    explicit frmSendSettings(QWidget* parent = nullptr);
    ~frmSendSettings() override;

    // Opens the settings file read-only (dialog role); a failure to open
    // reaches the caller.
    void InitTable(const QString& fileTitle, const QString& fileName);
    void GetKivInfoDB(bool forTarget) { mWriter.GetKivInfoDB(forTarget); }
    void SendProgram(int program, bool unconditional) { mWriter.SendProgram(program, unconditional); }
    void SendWaveform(int waveform, int bank) { mWriter.SendWaveform(waveform, bank); }

    SettingsWriter& writer() { return mWriter; }
    Database& mdb() { return mWriter.mdb; }
    clsKiv* kiv() const { return mKiv; }
    // The session window's link for the writer role (mKiv).
    void setKiv(clsKiv* kiv);
    VisaSession* visaSession() const { return kivVISA.get(); }
    // The Cancel bar of the window's controller exchanges.
    ExchangeWait* exchangeWait() const { return mWait; }
    void setResource(const QString& rsrcName, const QString& description);


    enum Row { RowIdentify = 1, RowSetup, RowHardware, RowKFactors, RowPrograms, RowWaveforms, RowProgZo };
    void gridClicked(int row, int column) override;


signals:
    void ShutDown(int status);
    void StatusMessage(const QString& status);
    void Progress(int percent);

private:
    void buildControls();
    void fileProgZoLimits(int* kivForm, QString* coupling, float* min, float* max);
    void refreshInterface();
    void changeInterface() override;
    void runSteps() override;
    void requestCancel() override;
    void writeWaveforms();
    void unload() override;
    void setResult(int row, const QString& text);
    QString hardwareQuestion();
    bool unticked(int row) const { return mActionImage[row] == 1 || mActionImage[row] == 3; }

    SettingsWriter mWriter;
    std::unique_ptr<VisaSession> kivVISA;
    std::unique_ptr<clsKiv> mOwnKiv;
    clsKiv* mKiv = nullptr;
    SettingsLender* mFrmKiv = nullptr;
    QPointer<QObject> mLenderObject;
    ExchangeWait* mWait = nullptr;
    QString mFileName;
    QString mFileTitle;
    QString mRsrcName;
    QString mIndent = QStringLiteral("      ");
    bool mCancel = false;
    bool mUnloaded = false;
};
