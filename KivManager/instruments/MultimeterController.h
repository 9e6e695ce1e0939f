#pragma once

// The bench multimeter: its connection, the measurement function, one
// reading and its overload marks, and the texts for the test report. The
// window binds its widgets to this class; every exchange runs here, on the
// window thread.
//
// While an exchange (or the settling time before a reading) waits, the
// session's wait hook runs: windows repaint, the user's input is held back
// and Escape ends the wait. A meter that stays silent costs one timeout
// per action: once an exchange of an action timed out or was cancelled,
// the action's further exchanges are skipped. A reply that comes after its
// timeout is dropped by the session before the next query goes out.

#include "ActionExchanges.h"
#include "VisaSession.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivError;
class VisaTransport;

class MultimeterController : public QObject {
    Q_OBJECT
public:
    // One measurement function: the caption of its list item, the key that
    // follows "*CLS;:CONF:", and the query of its aperture (integration
    // time in power line cycles, or gate time), empty when it has none.
    struct Function {
        const char* caption;
        const char* key;
        const char* apertureQuery;
    };
    static const std::vector<Function>& functions();

    // The marks of the questionable event register, bit by bit; any set bit
    // not named here is a plain "Overload".
    struct OverloadBit {
        int bit;
        const char* mark;
    };
    static const std::vector<OverloadBit>& overloadBits();
    static QStringList overloadMarks(int eventRegister);

    // The reading written after the settling time, twice (the second
    // reading is the one kept).
    static const QString& fetchCommand();
    // Replies longer than this are refused as no reading.
    static constexpr int kLongestReply = 256;

    using TransportLookup = std::function<std::shared_ptr<VisaTransport>(const QString& name)>;
    using Clock = std::function<double()>;   // seconds, steadily rising

    explicit MultimeterController(QObject* parent = nullptr);
    ~MultimeterController() override;

    // The transport a resource name reaches; by default the program's
    // VisaSessionFactory (nullptr: the name's own transport).
    void setTransportLookup(TransportLookup lookup) { mLookup = std::move(lookup); }
    // The clock of the settling time.
    void setClock(Clock clock) { mClock = std::move(clock); }
    // Lets pending window work run once while nothing else does (without a
    // wait hook on the session); by default window events without input.
    void setPump(std::function<void()> pump) { mPump = std::move(pump); }

    // ---- window life ----
    // Reads the stored set-up; opens nothing.
    void Form_Load();
    void SaveSettings() const;
    // A connected meter is disconnected first, then the set-up is stored.
    void Unload();

    // ---- the owner's members ----
    QString mIdn;
    bool mConnected = false;
    VisaSession hpVISA;
    void Connect();
    void Disconnect();
    void ClearError();
    QString GetConfigShort() const;
    QString GetConfigDetail() const;
    // One reading (see the window's Measure button).
    void cmdMeasure_Click();
    // Selects a function: sent to a connected meter at once, else when it
    // connects. An index outside the list is ignored.
    void setFunction(int index);
    int function() const { return mFunction; }
    QString functionText() const;

    // ---- set-up ----
    QString resource = QStringLiteral("GPIB0::8::INSTR");
    QString serialNumber = QStringLiteral("MM-000001");
    QDate calDue = QDate::currentDate();

    // ---- what the window shows ----
    const QString& lblResult() const { return mResult; }
    const QString& rangeText() const { return mRange; }
    const QString& resolutionText() const { return mResolution; }
    const QString& apertureText() const { return mAperture; }
    const QString& bandwidthText() const { return mBandwidth; }
    const QString& terminalsText() const { return mTerminals; }
    // The overload marks of the last reading, in bit order.
    const QStringList& overloads() const { return mOverloads; }
    const QString& mErrorStr() const { return mErrorText; }
    // What the meter is doing now; empty when idle.
    const QString& statusText() const { return mStatus; }
    bool busy() const { return mBusy; }

signals:
    void Error(const QString& message);
    void ConnectState(int state);
    void StatusMessage(const QString& text);
    // Anything shown changed.
    void changed();
    void busyChanged(bool busy);

private:
    using Action = ActionExchanges::Scope;
    using SkipRest = ActionExchanges::SkipRest;
    // The exchanges: a lost connection ends the connection.
    template <class Exchange>
    auto exchange(Exchange&& fn) -> decltype(fn());
    void wr(const QString& command);
    QString rd();
    QString query(const QString& command);
    void configure();
    void readSetup();
    void settle(double seconds);
    void report(const QString& firstLine, const QString& reason);
    void setBusy(bool busy, const QString& status = QString());
    void lost();
    void refresh() { emit changed(); }

    TransportLookup mLookup;
    Clock mClock;
    std::function<void()> mPump;
    int mFunction = 0;
    QString mResult;
    QString mRange;
    QString mResolution;
    QString mAperture;
    QString mBandwidth;
    QString mTerminals;
    QStringList mOverloads;
    QString mErrorText;
    QString mStatus;
    bool mBusy = false;
    ActionExchanges mExchanges;
};
