#pragma once

// The built-in simulator: a controller played against a settings database
// (the simulation file). A session whose resource name is a file path hands
// every message it writes to send(), and takes its replies from readReply()
// and readChunk() instead of a device.
//
// The simulator keeps the controller's status model (status byte, event
// registers, a one-entry error queue, the output queue, a timed operation
// for ramps and transient runs) and answers commands from the tables of the
// file. The changes of each message are in the file before its reply can
// be read (see afterMessage in SimController.cpp and SimStore).

#include "SimClock.h"
#include "SimStore.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <array>
#include <complex>
#include <functional>
#include <memory>
#include <optional>

struct ProgZoInputs;

class SimController {
public:
    SimController();
    ~SimController();
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // The session's reset: empty output queue, no error, status byte 0,
    // operation done, program selection.
    void reset();

    // Opens the simulation file at `path` for exclusive use and loads the
    // simulated controller's model from it; adds program 0 and the missing
    // Setup fields "Output State", "Executing Program" and "System State".
    // Database errors reach the caller as KivError.
    void open(const QString& path);
    // The same on a store the caller built (tests: a store in memory).
    void open(std::unique_ptr<SimStore> store);
    bool isOpen() const { return bool(mStore); }
    // Writes pending changes and lets go of the file.
    void close();
    // Writes pending changes now.
    void flush();

    // One piece of a message. With endOfMessage false the piece is held back
    // and put in front of the next one; with true the whole message runs.
    void send(const QString& text, bool endOfMessage = true);
    // The whole output queue; an empty queue throws the simulator's timeout
    // (KivError 30521, source "VISA Simulator").
    QString readReply();
    // At most `count` characters of the output queue (same timeout).
    QString readChunk(int count);
    bool replyPending() const { return !mOutputQueue.isEmpty(); }
    // 0x3FFF0006 while a reply is waiting, else 0.
    long visaStatus() const;

    // The system beep of ":SYST:BEEP" (by default the program's beep, see
    // setProgramBeep; none when the program gave none).
    std::function<void()> beep;
    // The beep every simulator made afterwards starts with; the program
    // gives its window system's beep at start-up.
    static void setProgramBeep(std::function<void()> beep);

    // The clock of simulated operations (default: SimClock::global()).
    void setClock(SimClock* clock) { mClock = clock; }

    // A short across the output terminals (a test station's load). While
    // the output is on and shorted the controller shuts down after the
    // shutdown delay of the simulator's clock (0.1 s unless set; negative:
    // never): its output goes off and bit 0 of the status byte (shutdown)
    // is set until the output is switched (":OUTP 0" or ":OUTP 1") or "*CLS"
    // clears it.
    void setOutputShorted(bool shorted);
    bool outputShorted() const { return mShorted; }
    void setShutdownDelay(double seconds) { mShutdownDelay = seconds; }
    double shutdownDelay() const { return mShutdownDelay; }

    // What loads the output. For the output's form and frequency, the
    // admittance in siemens each phase's output sees (form 2: phases 1 and
    // 2 the line's). Unset, or no value: 6 ohms on every phase. A phase
    // drives at most the programmed current limit into a load given here
    // (see limitedShare); the 6 ohms are never limited.
    using Admittances = std::array<std::complex<double>, 3>;
    using Load = std::function<std::optional<Admittances>(int form, double hertz)>;
    void setLoad(Load load) { mLoad = std::move(load); }

    // The unit's own output impedance in ohms (0 unless set: an ideal
    // source).
    void setOwnOhms(double ohms) { mOwnOhms = ohms; }
    // The impedance the output shows its load, in ohms: the unit's own with
    // ProgZo off; with it on, the programmed ohms plus what the calibration
    // leaves of the unit's own, the calibration worked out as the
    // impedance's range works it out (form 2 halved, the transformer row of
    // the unit's ratio shared among its amplifiers), negative when the
    // calibration takes away more than is programmed. Always finite: the own
    // ohms when program 0 or a number is missing.
    double outputOhms();
    // The share of its unloaded volts an output of impedance z keeps across
    // a load of admittance y.
    // The part of the output's volts its load sees. A negative impedance
    // near the load's own would drive the share without bound: it is held
    // at twenty times the volts, as an output's current limit would hold it.
    static std::complex<double> loadedShare(double z, std::complex<double> y)
    {
        constexpr double least = 0.05;
        std::complex<double> d = 1.0 + z * y;
        if (!(std::abs(d) >= least))
            d = std::abs(d) > 0 ? d / std::abs(d) * least : std::complex<double>(least);
        return 1.0 / d;
    }
    // The same under the output's current limit: an output that would drive
    // more than `limitAmps` through the load at `volts` keeps only the share
    // that drives the limit, so its volts fall and its current stays at the
    // limit. A limit that is not above 0 limits nothing.
    static std::complex<double> limitedShare(double z, std::complex<double> y, double volts, double limitAmps)
    {
        std::complex<double> share = loadedShare(z, y);
        const double amps = std::abs(volts * y * share);
        if (limitAmps > 0 && amps > limitAmps)
            share *= limitAmps / amps;
        return share;
    }
    // The output's current limit in amps per phase (form 2: the line's), as
    // ":CURR:LIM" programmed it; 0 when program 0 holds no number above 0.
    double currentLimit();

    // State, for the session and for tests.
    int statusByte() const { return mSTB; }
    int eventStatus() const { return mESR; }
    int operationEvent() const { return mOperEvent; }
    const QString& errorQueue() const { return mErrorQueue; }
    int outputState() const { return mOutputState; }
    int executingProgram() const { return mExecutingProgram; }
    const QString& model() const { return mModel; }
    float firmware() const { return mFirmware; }
    int maxWaveforms() const { return mMaxWaveforms; }
    bool supportsExecPhase() const { return mSupportsExecPhase; }
    float freqRangeLow() const { return mFreqRangeLow; }
    float freqRangeHigh() const { return mFreqRangeHigh; }
    float voltRangeLow() const { return mVoltRangeLow; }
    float voltRangeHigh() const { return mVoltRangeHigh; }
    SimStore* store() { return mStore.get(); }

    // The parameter text of a command: everything after its first blank or
    // comma; "ON" and "OFF" give "1" and "0".
    static QString nextParam(const QString& command);

private:
    // Framing and dispatch.
    void runMessage(QString message);
    void dispatchCommand(QString command);
    void executeCommand(int header, const QString& command, bool query);
    void executeCommonStatus(int header, const QString& command, bool query);
    void executeSystem(int header, const QString& command, bool query);
    void executeSetupField(int header, const QString& command, bool query);
    void executeCalibration(int header, const QString& command, bool query);
    void executeOutput(int header, const QString& command, bool query);
    void executePrograms(int header, const QString& command, bool query);
    void executeWaveforms(int header, const QString& command, bool query);
    void simulateMeasure(QString& message);
    void simulateFetch(QString& message);

    // State helpers.
    void queueReply(const QString& text);
    void pushError(int bit, const QString& text);
    void updateOperationComplete();
    void startOperation(double seconds, bool ramp);
    QString readDbValue(QStringView table, QStringView field);
    void writeDbValue(QStringView table, QStringView field, const QString& value);
    double timerSeconds() const;

    // Setup, impedance and calibration.
    void simulateSetupField(const QString& field, bool query, const QString& command);
    void simulateImpedance(const QString& command, bool query);
    // The programmable impedance range for a form and coupling, from the
    // simulator's own Setup, Info and ProgZo; false when they give none.
    bool storedProgZoLimits(short form, const QString& coupling, float& min, float& max);
    // The inputs of the impedance range from the simulator's own Setup,
    // Info and ProgZo tables.
    ProgZoInputs storedProgZoInputs();
    void simulateProgZoCal(bool query, const QString& command);
    void simulateKFactors(bool allFactors, bool query, const QString& command);
    QString currentRange();

    // Program rows.
    int programRow(int program);  // row index in Program, -1 when missing
    QString readProgramField(int program, QStringView field);
    void writeProgramField(int program, const QString& key, const QString& value);
    // A waveform number as stored: whole, at least 1 and at most the
    // controller's number of waveforms.
    QString waveformNumberText(const QString& value) const;

    // Program and waveform definitions, CRC lists (SimPrograms.cpp).
    bool simulateProgramDefinition(const QString& command, bool query);
    void simulateWaveformDefinition(const QString& command, bool query);
    void writeSegmentField(const QString& key, const QString& value);
    void ensureSegment();
    // The Segment rows of a program in ascending "SEG" order.
    QVector<int> segmentRows(int program);
    // The Segment rows of every program (by whole program number) in
    // ascending "SEG" order, made in one pass over the table and kept until
    // the table changes.
    const QHash<int, QVector<int>>& segmentGroups(SimTable& seg);
    // After a change of `seg` by the simulator itself that leaves every
    // row's program and segment number as they were: the groups stay.
    void keepSegmentGroups(const SimTable& seg, quint64 versionBefore);
    QString programCrcList();

    // Measurements (SimMeasure.cpp).
    struct Wave {
        quint64 version = 0;
        QVector<float> values; // percent of full scale, in table order
        QVector<int> codes;    // the 12-bit codes of the values
        float rmsFactor = 0;
        float largest = 0, smallest = 0;
    };
    const Wave& waveData(int waveform);
    float synthesizeWaveform(float rmsValue, int waveform, float angle, QVector<float>& samples);
    void computeOutputLevels();
    QString measureValue(QString command, int key);
    void spectrum(float signal, int waveform, bool percent, QString& reply, const QString& sep);

    void afterMessage();
    void openSteps();
    // Starts timing a short on the live output, or trips the shutdown once
    // the delay has passed.
    void checkShort();

    std::unique_ptr<SimStore> mStore;
    SimClock* mClock = nullptr;

    QString mPendingCommand;
    QString mOutputQueue;
    QString mErrorQueue;
    int mSTB = 0;
    int mESR = 0;
    int mESE = 0;
    int mOperEvent = 0;
    int mOperEnable = 0;
    int mOperationDone = 1;
    bool mOpcPending = false;
    double mOperationStart = 0;
    double mOperationDelay = 0;
    bool mLocalLockout = false;

    QString mModel;
    float mFirmware = 0;
    bool mSupportsExecPhase = false;
    int mMaxWaveforms = 0;
    float mFreqRangeLow = 0, mFreqRangeHigh = 0, mVoltRangeLow = 0, mVoltRangeHigh = 0;
    int mOutputState = 0;
    int mExecutingProgram = 0;
    int mSelectedProgram = 0;
    int mSelectedWaveform = 0;
    int mSelectionKind = 1;
    int mCurrentSegment = 0;
    int mSegmentsToReport = 0;
    bool mDefinitionChanged = false;
    int mCurrentTripped = 0;
    int mVoltageTripped = 0;
    int mNesting = 0;
    bool mShorted = false;
    bool mShortTimed = false;
    double mShortStart = 0;
    double mShutdownDelay = 0.1;
    Load mLoad;
    double mOwnOhms = 0;

    // The cached segmentGroups() and the table version they were made from.
    QHash<int, QVector<int>> mSegmentGroups;
    const SimTable* mSegmentGroupsTable = nullptr;
    quint64 mSegmentGroupsVersion = 0;

    // The :PROG:CRC? reply of the Program and Segment tables it was made from.
    QString mCrcReply;
    quint64 mCrcProgramVersion = 0;
    quint64 mCrcSegmentVersion = 0;
    // Each program's piece of that reply, with a signature of the rows it
    // was computed from: unchanged programs are not computed again.
    struct CrcPiece {
        quint64 signature = 0;
        QString text;
    };
    CrcPiece mCrcPieces[100];

    // The output model of the last measurement, phases 0 to 2.
    float mPhaseVolts[3] = {0, 0, 0};
    float mPhaseAmps[3] = {0, 0, 0};
    int mPhaseWaveform[3] = {1, 1, 1};
    float mPhaseAngle[3] = {0, 0, 0};
    int mForm = 0;
    float mPeakAmps[3] = {0, 0, 0};
    float mCrest[3] = {0, 0, 0};
    float mLineVolts[3] = {0, 0, 0};
    // The last spectrum: magnitudes in percent of the fundamental, phases
    // in radians; empty before the first spectrum query.
    QVector<float> mSpectrumPercent;
    QVector<float> mSpectrumPhase;
    QHash<int, Wave> mWaves;
    struct Fft;
    std::shared_ptr<Fft> mFft;
};
