#pragma once

#include "SettingsDatabase.h"
#include "SettingsReader.h"
#include "TransferDialog.h"

#include <QIcon>
#include <QPointer>
#include <array>
#include <functional>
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

// The settings read window: reads every setting of a controller into a new
// settings database, step by step in a grid (Identify, Read Setup, Read
// kFactors, Read Programs, Read Waveforms, Read ProgZo Cal) with progress and
// cancel. It talks over its own connection, or over the connection of a
// connected session window on the same resource.
//
// It also serves, hidden, as the reader frmRead of every session window:
// the session calls InitCacheTable and the reading steps one by one, uses
// kiv() for all its controller traffic and handles the window's events.
//
// The file: as a dialog (InitTable) the new database is built in a temporary
// file beside the target and replaces the target only when a run succeeds;
// a closed window, a cancelled or failed run leave an existing file as it
// was. As a session cache (InitCacheTable) it is created in place.
class frmReceiveSettings : public TransferDialog {
    Q_OBJECT
public:
    explicit frmReceiveSettings(QWidget* parent = nullptr);
    ~frmReceiveSettings() override;

    // ---- public procedures ------------------------------------------------
    // Prepares a new settings file at fileName (dialog role). Fails with
    // -123 "Unable to open ...".
    void InitTable(const QString& fileTitle, const QString& fileName);
    // Creates a new session cache at fileName in place (session role).
    void InitCacheTable(const QString& fileTitle, const QString& fileName);
    void InitControls();
    void SaveInfo() { mReader.SaveInfo(); }
    void SaveSetup() { mReader.SaveSetup(); }
    void SaveKFactors() { mReader.SaveKFactors(); }
    void SaveProgZoCal() { mReader.SaveProgZoCal(); }
    void SaveProgram(int program, bool skipAbsent) { mReader.SaveProgram(program, skipAbsent); }
    void SaveWaveform(int bank, int waveform) { mReader.SaveWaveform(bank, waveform); }
    int GetForm() { return mReader.GetForm(); }

    // ---- public state ---------------------------------------------------------
    // The reading steps and what they found (mHasProgZo, mWaveformBank,
    // mTransRMS, mSlaveMode, the identity values, mdb...).
    SettingsReader& reader() { return mReader; }
    // The open settings database (mdb).
    Database& mdb() { return mReader.mdb; }
    // The controller session: the window's own, or the lender's during a
    // borrowing run (mKiv).
    clsKiv* kiv() const { return mKiv; }
    // The window's own VISA session (kivVISA).
    VisaSession* visaSession() const { return kivVISA.get(); }
    // The Cancel bar of the window's controller exchanges.
    ExchangeWait* exchangeWait() const { return mWait; }
    // The resource the window connects to (mRsrcName) and its description.
    QString rsrcName() const { return mRsrcName; }
    void setResource(const QString& rsrcName, const QString& description);
    QString fileName() const { return mFileName; }
    QString fileTitle() const { return mFileTitle; }

    // ---- the run ---------------------------------------------------------------
    // The cancel request (the Tag of cmdCancel).
    bool cancelRequested() const { return mReader.mCancelRequest; }

    // ---- step grid -----------------------------------------------------------------
    enum Row { RowIdentify = 1, RowSetup, RowKFactors, RowPrograms, RowWaveforms, RowProgZo };
    // A click on a cell of the grid.
    void gridClicked(int row, int column) override;

    // Opens a settings file in a new session window (read-only); installed
    // by the session windows. Used when the user wants to view the file
    // after a read.
    static std::function<void(const QString& title, const QString& path)>& openFileHook();
    // A read's question to the user (the reader's confirm): an OK/Cancel
    // message box; true for OK.
    static bool confirmByMessageBox(const QString& text, const QString& title);

    // Controls (tests reach them).

signals:
    // Relays of the controller session's events, and the window's own.
    void ShutDown(int status);
    void PowerOn(int status);
    void OperationComplete(int status);
    void UserRequest(int status);
    void CurrentProtect(int status);
    void OutputEnabled(int status);
    void VoltageProtect(int status);
    void ProgramRunning(int status);
    void StatusMessage(const QString& status);
    void Progress(int percent);
    void SentString(const QString& str);
    void ReceivedString(const QString& str);
    void VisaActive(int state);
    void RemoteStaus(int status);
    void InfoUpdated();
    void SetupUpdated();
    void KFactorsUpdated();
    void ProgramUpdated(int program);
    void WaveformUpdated(int waveform);
    void ProgZoCalUpdated();
    // The handler stores the limits into *min and *max for the simulator.
    void CalcProgZoLimits(int* kivForm, QString* coupling, float* min, float* max);

private:
    void buildControls();
    void relayEvents(clsKiv* kiv, bool connectIt);
    void refreshInterface();
    void changeInterface() override;
    void showStatusRow(int row, const QString& text);
    void runSteps() override;
    void requestCancel() override;
    void readWaveforms();
    void unload() override;
    void closeOwnSession();
    bool stepTicked(int row) const;
    void setResult(int row, const QString& text);

    SettingsReader mReader;
    std::unique_ptr<VisaSession> kivVISA;
    std::unique_ptr<clsKiv> mOwnKiv;
    clsKiv* mKiv = nullptr;
    QPointer<QObject> mLenderObject;
    ExchangeWait* mWait = nullptr;
    SettingsLender* mFrmKiv = nullptr;
    StagedSettingsFile mStaged;
    bool mStagedMode = false;
    QString mFileName;
    QString mFileTitle;
    QString mRsrcName;
    QString mIndent = QStringLiteral("      ");
    bool mUnloaded = false;
};
