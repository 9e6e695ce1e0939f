#pragma once

#include "ControllerCapabilities.h"
#include "Database.h"
#include "QueryFlags.h"
#include "SettingsStep.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <array>
#include <functional>

class clsKiv;
class SettingsLender;

// The output forms a controller supports and how they were found. One
// routine decides this for reading and for writing settings.
struct FormSupport {
    QString list;                 // "1,2,3", or the Kiv.cfg entry as written
    std::array<bool, 4> supported{};   // index 1..3
    bool fromConfig = false;      // the list came from Kiv.cfg
};

// Which forms of 1..3 are to be tried on a controller (none when Kiv.cfg
// names them): a form is passed over for the "INCLUDES M5151/M5155" option
// (forms 1 and 2), form 3 on a KIV-5 or KIV-54, and a form above the number
// of amplifiers.
bool FormToBeProbed(int form, const QString& model, int amplifiers, bool includesM5151);

// The number of amplifiers of a controller: asked where it can be asked
// (extended query, or the small family other than the model code KIV5T),
// else 2 for KIV5T and 3 for the others.
int AmplifierCount(clsKiv& kiv, const QString& model, bool extendedQuery);

// The one routine that decides the supported output forms, for reading and
// for writing settings: the Kiv.cfg entry when there is one, else each form
// that FormToBeProbed keeps is tried (on the small family and with extended
// query without sending anything; otherwise with ":SOUR:FORM n", after
// ":IMPED:STAT 0" when impedanceOff). lastForm follows the forms selected;
// a refused form calls unsupported(n); step() runs before each form.
FormSupport DetectSupportedForms(clsKiv& kiv, const QString& idn, const QString& model, bool extendedQuery,
                                 int amplifiers, bool impedanceOff, int& lastForm,
                                 const std::function<void(int form)>& unsupported,
                                 const std::function<void()>& step);

// The reading steps of a settings read: identity, setup, calibration,
// programs and waveforms, from a controller session (clsKiv) into a settings
// database. The read window frmReceiveSettings drives them in its run and
// also lets a session call them one by one through its reader.
//
// Every step reports its progress through the progress model prgStatus and
// UpdateProgress (signal Progress), its status text through ShowStatus
// (signals StatusMessage and StatusRow), and lets the window system work
// meanwhile. Failures are KivErrors -123 whose text has three lines: the
// step's own sentence, "Last command = "..."", and the cause.
class SettingsReader : public SettingsStep {
    Q_OBJECT
public:
    explicit SettingsReader(QObject* parent = nullptr);
    ~SettingsReader() override;

    // ---- wiring ----------------------------------------------------------
    // mKiv (the controller session, not owned), mdb (the settings database
    // the steps write) and the lender come from SettingsStep.
    // The owning session window turns the output off without asking.
    bool mSlaveMode = false;
    // The cancel request of the read run (tested by the program reader).
    bool mCancelRequest = false;
    // How long a failed form probe shows its status, in seconds.
    double mFormProbeWait = 1.0;
    // Asks the user to agree (OK) to a step; the window that runs the read
    // shows it. Without one the step is refused: nothing the user did not
    // agree to goes to the controller.
    std::function<bool(const QString& text, const QString& title)> confirm;

    // ---- what the identity step found ----------------------------------------
    QString mIdn;
    QString mModel;
    float mFirmwareRev = 0;
    QString mAssembly;
    QString mMOD;
    QString mScpiVersion;
    // What the identified controller can do.
    ControllerCapabilities caps() const { return ControllerCapabilities::of(mModel, mFirmwareRev, mAssembly); }
    bool mHasProgZo = false;
    bool mHasCatalog = false;
    bool mExtendedQuery = false;
    qint16 mQueryFlags = 0;
    bool mHasPHAS1 = false;
    bool mHasCurrProt = false;
    bool mHasVoltProt = false;
    bool mHasMasterSlave = false;
    int mAmplifiers = 3;
    int mKivForm = 1;
    FormSupport mForms;
    std::array<bool, 4> mFormSupported{};   // index 1..3
    int mMaxBanks = 1;
    int mMaxWaveforms = 22;
    int mWaveformBank = 1;
    int mTransRMS = 1;
    QString mFreqLimRange;
    QString mVoltLimRange;
    QString mSerialNumber;
    // Programs 0..100 defined on the controller (all, without a catalog).
    std::array<bool, 101> mProgramPresent{};

    // ---- the steps -----------------------------------------------------------
    void SaveInfo();
    void SaveSetup();
    void SaveKFactors();
    void SaveProgZoCal();
    void ReadCatalog();
    int GetForm();
    void SaveProgram(int program, bool skipAbsent);
    void SaveWaveform(int bank, int waveform);

private:
    void SaveKFactorsKIV7();
    void SaveKFactorsKIV74();

    // The link, in one place.
    void wr(const QString& command);
    QString rd();
    QString query(const QString& command);
    QString readChunk(int count);
    bool morePending();
    void visaActive(int state);
    void readRest();
};
