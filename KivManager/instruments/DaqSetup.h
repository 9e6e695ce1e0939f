#pragma once

// The digitizer window without its widgets: the set-up entries and lists,
// the connection to the board, the error panel and the configuration
// texts. Every control takes effect through its own change handler, the
// same for the user and for code; a value a control already holds runs
// nothing. An entry that is no valid value is refused: the control keeps
// its previous value, the set-up stays as it was, and the refusal is
// reported through Error and inputRefused.
//
// The capture length comes from the capture mode: "Cycles" takes
// txt(1) cycles of txt(0) hertz, "Interval" txt(3) milliseconds; txt(2)
// samples spread over it give the sample rate txt(6) (entering a rate sets
// the samples instead).

#include "Digitizer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class DaqSetup : public QObject {
    Q_OBJECT
public:
    // The set-up entries txt(0..7).
    enum Entry { Frequency = 0, Cycles, TotalSamples, Interval, VoltScale, AmpScale, SamplesPerSec, Threshold };
    static constexpr int kEntries = 8;
    static constexpr int kMaxHarmonicLimit = 200;

    explicit DaqSetup(Digitizer& board, QObject* parent = nullptr);

    // ---- controls ----
    const QString& txt(int i) const { return mText[size_t(i)]; }
    // The caption of entry i ("Frequency:").
    static QString entryCaption(int i);
    // Takes the text of entry i; false when it was refused.
    bool setText(int i, const QString& text);

    int cboForm() const { return mForm; }
    int cboCapture() const { return mCapture; }
    int cboVpk() const { return mVpk; }
    int cboApk() const { return mApk; }
    int cboSync() const { return mSync; }
    int cboCoupling() const { return mCoupling; }
    int numMaxHarm() const { return mMaxHarm; }
    void setForm(int index);
    void setCapture(int index);
    void setVpk(int index);
    void setApk(int index);
    void setSync(int index);
    void setCoupling(int index);
    void setMaxHarm(int value);

    static QStringList formItems();
    static QStringList captureItems();
    static QStringList vpkItems();
    static QStringList apkItems();
    static QStringList syncItems();
    static QStringList couplingItems();

    // lbl(19) and lbl(20); any other index gives an empty text.
    QString lbl(int i) const;

    // ---- the owner's members ----
    void Connect();
    void Disconnect();
    // The connect button's value; switching it connects or disconnects.
    void setConnectValue(bool on);
    bool connectValue() const { return mConnectValue; }
    void ClearError();
    QString GetConfigShort() const;
    QString GetConfigDetail() const;

    QString mIdn;
    QString mErrorStr;
    bool mConnected = false;
    // The "ERR" panel is lit.
    bool errorShown() const { return mErrorShown; }
    // The state text of the status bar.
    const QString& statusText() const { return mStatusText; }
    const DigitizerIdentity& identity() const { return mIdentity; }

    // ---- what the meter uses ----
    // The output form, 1 to 3.
    int form() const { return mForm + 1; }
    double frequency() const;
    // The set-up of the next capture at the present ranges.
    DigitizerSetup captureSetup() const;
    // One capture with that set-up; failures are KivErrors.
    DigitizerCapture capture();
    // lbl(19) and lbl(20) after a capture.
    void showCaptureResult(int samples, double measuredFrequency);
    // A failure of the digitizer or its meter: kept as the last error,
    // shown in the "ERR" panel and raised as Error.
    void reportError(const QString& message);

signals:
    void Error(const QString& message);
    void ConnectState(int state);
    // The state changed: a window shows it.
    void changed();
    // Entry i was refused with `message`: the window gives it the keyboard.
    void inputRefused(int entry, const QString& message);

private:
    template <class F>
    void changeList(int& control, int index, int count, F&& handler);
    bool refuse(int entry, const QString& text, const QString& why);
    double duration() const;
    void updateRate();

    Digitizer& mBoard;
    DigitizerIdentity mIdentity;
    std::array<QString, kEntries> mText;
    int mForm = 2;
    int mCapture = 0;
    int mVpk = 0;
    int mApk = 0;
    int mSync = 6;
    int mCoupling = 0;
    int mMaxHarm = 51;
    int mSamplesInGraph = -1;
    double mMeasuredFrequency = 0;
    bool mErrorShown = false;
    bool mConnectValue = false;
    QString mStatusText;
};
