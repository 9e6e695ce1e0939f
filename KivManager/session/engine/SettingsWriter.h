#pragma once

#include "ControllerCapabilities.h"
#include "Database.h"
#include "SettingsStep.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class clsKiv;
class SettingsLender;

// The controller a settings file is written to.
struct TargetIdentity {
    QString IDN;
    QString Model;
    QString Assembly;
    QString MOD;
    float FirmwareRev = 0;
    bool SupportsProgZo = false;
    bool SupportsCatalog = false;
    bool SupportsExtendedQuery = false;
    bool SupportsExecPhase = false;
    bool SupportsCurrentProtect = false;
    bool VoltageProtect = false;
    bool MasterSlave = false;
    int MaxBanks = 1;
    int MaxWaveforms = 22;
    int Form = 1;                          // the form of program 0
    std::array<bool, 4> FormSupported{};   // forms 1..3
    ControllerCapabilities caps() const { return ControllerCapabilities::of(Model, FirmwareRev, Assembly); }
};

// The controller a settings file was read from.
struct FileIdentity {
    QString IDN;
    QString Model;
    QString MOD;
    float FirmwareRev = 0;
    bool SupportsProgZo = false;
    bool SupportsCurrentProtect = false;
    bool VoltageProtect = false;
    bool MasterSlave = false;
    int QueryFlags = 0;                    // the queries its reader could not make
    ControllerCapabilities caps() const { return ControllerCapabilities::of(Model, FirmwareRev, {}); }
    QString SupportedForms;
    std::array<bool, 4> FormSupported{};   // forms 1..3
    // Taken by SendSetup:
    int WaveformBank = 1;
    int ExecutingProgram = 0;
    int TransRmsMode = 1;
};

// How a calibration writer ended.
enum class WriteOutcome { Done, NotInFile, NothingToWrite };

// The writing steps of a settings write: the identity of the target
// (GetKivInfo) and of the file (GetKivInfoDB), setup, hardware
// configuration, calibration, programs and waveforms, from a settings
// database (mdb) to a controller session (mKiv). The write window
// frmSendSettings drives them; a session window calls SendProgram and
// SendWaveform on its hidden writer.
//
// Values from the file go into controller commands only when they are
// numbers or words the controller knows, and names only when they are
// controller keys (CheckSettingsFile). Failures are KivErrors -123 with the
// three-line text of the step.
class SettingsWriter : public SettingsStep {
    Q_OBJECT
public:
    explicit SettingsWriter(QObject* parent = nullptr);
    ~SettingsWriter() override;

    // mKiv, mdb, the lender and the progress reporting come from SettingsStep.
    QString mFileTitle;
    // How long the frequency span takes to settle, in seconds.
    double mSpanWait = 4.0;
    double mFormProbeWait = 1.0;

    TargetIdentity target;
    FileIdentity file;
    std::array<bool, 101> mProgramPresent{};
    std::array<bool, 101> mProgramWritten{};
    // What the writers changed on the way, for the user (a FORM adapted,
    // segments beyond the target's limit left out).
    QStringList mNotes;

    // ---- identities ----------------------------------------------------------
    void GetKivInfo();
    void GetKivInfoDB(bool forTarget);

    // ---- writers -------------------------------------------------------------
    void SendSetup();
    bool SendHardwareConfig();
    WriteOutcome SendKFactorsKIV7();
    WriteOutcome SendKFactorsKIV74();
    WriteOutcome SendProgZoCal();
    void SendProgram(int program, bool unconditional);
    void SendWaveform(int waveform, int bank);
    // Reads the target's program catalog into mProgramPresent.
    void ReadTargetCatalog();

    // Everything in the file that would go into a controller command and is
    // not a number, an allowed word or a controller key: one line per
    // problem, empty when the file may be written.
    static QStringList CheckSettingsFile(Database& db);

private:
    void wr(const QString& command);
    QString query(const QString& command);
    void sendSetupField(const QString& command, const QVariantMap& row, const QString& field, QString value = {});
};
