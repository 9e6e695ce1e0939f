#pragma once

// The load and relay panel without its window: the fixture's three
// resistor banks (seven binary-weighted resistors, a short relay and a
// range relay each), its contactor, capacitors and relays, the connection,
// the status poll of the three electronic loads and the error list.
//
// The panel holds the state of every control of its window (checked,
// selected, text, caption, enabled, shown) and runs the same handling when
// a control gets a new value, from the user or from code; a value a
// control already holds runs nothing. The window shows this state and
// passes the user's changes in.
//
// Relay changes go through two port images: the desired one that the
// handlers change, and the one last written. A port is brought up to date
// break-before-make: relays that open are written first and given half a
// second to settle before those that close are written.
//
// Waits (the relay settle time, the power steps) go through the sleeper
// the panel is given; so does the one message pump. In the program they
// keep windows painted and hold the user's input back; tests advance a
// clock.

#include "DigitalIoBoard.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class LoadPanel : public QObject {
    Q_OBJECT
public:
    struct Waits {
        std::function<void(double seconds)> sleep;
        std::function<void()> pump;  // lets pending window work run
    };

    // One status panel of the window's status bar.
    struct Panel {
        QString key;
        QString picture;  // key of a status picture, or empty
        QString text;
        bool enabled = true;
        bool raised = false;  // raised bevel (else inset)
    };

    // One resistor bank (0 = phase A, 1 = B, 2 = C) as its controls show it.
    struct Bank {
        std::array<bool, 8> resistor{};  // 0..6: resistor of weight 2^k; 7: Short
        std::array<QString, 7> caption;  // resistances in ohms
        std::array<bool, 8> resistorEnabled{};
        QStringList rangeItems{QStringLiteral("Low (125V)"), QStringLiteral("High (250V)")};
        int range = -1;  // 0 Low, 1 High
        QString ohms, amps;
        QString watts;
        double volts = 0;
        bool rangeEnabled = true, resetEnabled = true, ohmsEnabled = true, ampsEnabled = true,
             voltsEnabled = true, upDnOhmsEnabled = true, upDnAmpsEnabled = true;
        QString frameCaption;
        bool frameVisible = true;
        bool frameEnabled = true;
        bool detailsVisible = true;  // the value fields and their labels
    };

    // Status panel keys in bar order, with design texts, tool tips and widths
    // in twips.
    struct PanelDesign {
        const char* key;
        const char* text;
        const char* toolTip;
        int width;
    };
    static const std::array<PanelDesign, 11>& panelDesigns();

    // The contactor options.
    enum Contactor { Off = 0, OnePhase = 1, TwoPhase = 2, ThreePhase = 3 };
    // Controls whose entry the panel can refuse.
    enum class Field { Ohms, Amps };

    LoadPanel(DigitalIoBoard& board, Waits waits, QObject* parent = nullptr);

    // ---- window start ----
    // Port directions, identity, all outputs reset, the three-phase layout,
    // and the panel disabled until it is connected.
    void Form_Load();

    // ---- controls (the same handling for the user and for code) ----
    void setRange(int bank, int index);
    void setResistor(int index, bool checked);  // index = 8 x bank + k; k = 7 is Short
    void setVolts(int bank, double volts);
    void setOhmsText(int bank, const QString& text);  // the text only
    void setAmpsText(int bank, const QString& text);  // the text only
    void setContactor(int option);
    void setNeutral(bool checked);
    void setPower(bool checked);
    void setCapacitor(int i, bool checked);
    void setIsolation(bool checked);
    void setLeakage(bool checked);
    void setDcOffset(bool checked);
    void setSense(int index);
    void setHpPhase(int index);
    // The user switches the connect button.
    void setConnectValue(bool on);

    // ---- handlers ----
    void cmdReset_Click(int bank);
    // Take the field as the target; false when its text was refused (then
    // inputRefused was raised and nothing changed).
    bool txtOhms_LostFocus(int bank);
    bool txtAmps_LostFocus(int bank);
    // The arrows: up on the ohms arrows means more resistance (one unit
    // less), up on the amps arrows more current.
    void UpDnOhms_Click(int bank, bool up);
    void UpDnAmps_Click(int bank, bool up);
    // Selected again by code: runs the contactor reset for the selected option.
    void optContactor_Click(int index);
    void ckbLoadOnOff_Click();
    // A click on a status panel; only the enabled "ERROR" panel reacts.
    void staStatus_PanelClick(const QString& key);

    // ---- the owner's members ----
    void Connect();
    void Disconnect();
    void tmrRefresh_Timer();
    void ClearError();
    void LogError(const QString& message);
    QString GetConfiguration() const;
    void SetContactor(int form) { (void)form; }

    void WritePort(int port);
    void ResetLoadOutputs();

    // ---- state ----
    QString mIdn;
    QString mErrorStr;
    bool mConnected = false;
    bool mBypassEvent = false;

    int loadForm() const { return mLoadForm; }
    const Bank& bank(int b) const { return mBanks[size_t(b)]; }
    int contactor() const { return mContactor; }
    bool neutral() const { return mNeutral; }
    bool power() const { return mPower; }
    bool capacitor(int i) const { return mCapacitor[size_t(i)]; }
    bool isolation() const { return mIsolation; }
    bool leakage() const { return mLeakage; }
    bool dcOffset() const { return mDcOffset; }
    int sense() const { return mSense; }
    int hpPhase() const { return mHpPhase; }
    bool moduleEnabled() const { return mModuleEnabled; }
    bool statusBarVisible() const { return mStatusBarVisible; }
    const std::array<Panel, 11>& panels() const { return mPanels; }
    const Panel& panel(const QString& key) const;
    bool refreshEnabled() const { return mRefreshEnabled; }
    int portImage(int port) const { return mPortImage[size_t(port)]; }
    int portWritten(int port) const { return mPortWritten[size_t(port)]; }
    bool busy() const { return mBusy > 0; }

    // The connect button: its value, enabled state, and the text and colour
    // it shows while on (off it reads "Connect").
    bool connectValue() const { return mConnectValue; }
    bool connectEnabled() const { return mConnectEnabled; }
    const QString& connectOnText() const { return mConnectOnText; }
    // 0xRRGGBB of the on state.
    unsigned connectOnColor() const { return mConnectOnColor; }

    // The texts of the sense and HP phase lists.
    static QStringList senseItems();
    static QStringList hpPhaseItems();

signals:
    void Error(const QString& message);
    void ConnectState(int state);
    // The state changed; raised once per outermost call and before each
    // wait, so that a window can show it.
    void changed();
    // The poll timer is to run (or stop).
    void refreshTimerChanged(bool enabled);
    // The pointer is to show that the panel works (or not any more).
    void busyChanged(bool busy);
    // An entry was refused: the window selects the field's text, beeps and
    // gives the field the keyboard.
    void inputRefused(LoadPanel::Field field, int bank);

private:
    class Notify;
    friend class Notify;

    template <class T, class F>
    void change(T& control, T value, F&& handler);
    // Handlers of value changes.
    void cboRange_Click(int bank);
    void ckbResistor_Click(int index);
    void numVolts_Change(int bank);
    void relaySwitch(int port, int bits, bool set);
    void cboHpPhase_Click();

    void SelectResistorBanks(int bank);
    void AddBankResistance(int base, int code, float& r) const;
    float captionValue(int bank, int k) const;
    float codeResistance(int bank, int code) const;
    void storeCode(int bank, int code, int keep);
    void EnableBank(int bank, bool enabled);
    void ApplyLoadForm();
    void ShowBankDetails(bool visible);
    void RestoreBankLayout();
    void SetStatusPanels(bool powered);
    void EnableLoadControls(bool enabled);
    void RelaySettleDelay();
    void connectSequence();
    void connectFailed(const QString& description);
    void evaluateLoad(int load, int value, int runBit, int localBit, int rangeBit, int bank);
    void reportOnce(int flag, const QString& text);
    Panel& panelRef(const QString& key);
    void setRefresh(bool enabled);
    void setBusy(bool busy);
    void setConnectButton(bool on);
    void wait(double seconds);
    void pump();
    bool refuse(Field field, int bank);

    DigitalIoBoard& mBoard;
    Waits mWaits;
    std::array<int, 6> mPortImage{};
    std::array<int, 6> mPortWritten{};
    std::array<Bank, 3> mBanks;
    std::array<Panel, 11> mPanels;
    std::array<bool, 10> mReported{};
    int mLoadForm = 3;
    bool mSuppressResistorClick = false;
    int mContactor = Off;
    bool mNeutral = false;
    bool mPower = false;
    std::array<bool, 3> mCapacitor{};
    bool mIsolation = false;
    bool mLeakage = false;
    bool mDcOffset = false;
    int mSense = 0;
    int mHpPhase = 0;
    bool mModuleEnabled = true;
    bool mStatusBarVisible = true;
    bool mRefreshEnabled = false;
    bool mConnectValue = false;
    bool mConnectEnabled = true;
    QString mConnectOnText = QStringLiteral("Connecting...");
    unsigned mConnectOnColor = 0;
    int mBusy = 0;
    int mHolding = 0;  // inside a wait or a pump: the poll stays out
    int mDepth = 0;    // nesting of public calls (Notify)
};
