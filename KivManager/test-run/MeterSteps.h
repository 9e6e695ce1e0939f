#pragma once

// Meter steps: the session's meter measures the source's output and every
// reading is judged against the limits the step's text holds. Volts-and-amps
// steps let the meter take its timed readings itself (each reading comes
// back through DataLog); harmonic steps take their samples on a schedule of
// their own; a waveform step writes a legend and a picture of the meter's
// graph into the step's result. The readings are written into the run's
// result buffer line by line (two samples or more) or as a small table (one
// sample), a value outside its limits in red. No widgets here: the meter is
// reached through MeterDevice, the step panel's result view through a
// callback, and tests drive it all with a clock of their own.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class LineWriter;
class RunControl;

// What a Meter step asks of the session's meter window.
class MeterDevice {
public:
    virtual ~MeterDevice() = default;
    // The output form the meter measures: 1, 2 or 3 phases.
    virtual int form() const = 0;
    // 0 volts and amps, 1 to 4 the harmonic views, 5 the waveforms.
    virtual void setMode(int mode) = 0;
    // Where the meter's data-log lines go while a step runs (none: the
    // meter keeps them to itself). The receiver answers with the state the
    // meter goes on with: 7 ends the log as failed.
    using Receiver = std::function<int(int state, const QString& data, bool slow)>;
    virtual void setReceiver(Receiver receiver) = 0;
    // Starts the meter's own timed log of the quantities marked "1" (30
    // texts, quantity f and phase p at 3f + p).
    virtual void startDataLog(qint64 samples, float interval, const QStringList& selection) = 0;
    // The meter's REFRESH key: one reading in its current mode.
    virtual void refresh() = 0;
    // The harmonic grid of a harmonic view (meter type - 1): row 0 the
    // heading, row 1 THD, 2 OHD, 3 EHD, n + 3 harmonic n; phase p's
    // magnitude in column 2p + 1, its angle in 2p + 2.
    virtual int harmonicRows(int view) const = 0;
    virtual int harmonicColumns(int view) const = 0;
    virtual QString harmonicCell(int view, int row, int column) const = 0;

    // ---- the waveform view ----
    struct Trace {
        bool visible = false;
        bool ticked = false;
        QString caption;
        QColor colour;
    };
    // Trace k (phase A to C) of row 0 (volts) or row 1 (amps).
    virtual Trace trace(int row, int k) const = 0;
    // Shows or hides a trace as the operator's click on its box would.
    virtual void setTrace(int row, int k, bool shown) = 0;
    // The line option: 0 line-to-neutral, 1 line-to-line.
    virtual void setLine(int option) = 0;
    virtual void setGraphSize(QSize pixels) = 0;
    virtual void annotateWave(bool show) = 0;
    virtual QImage graphPicture() = 0;
};

// One limit entry of a Meter step.
struct MeterLimit {
    // -1: not in use; else where the quantity stands (volts and amps: its
    // column in the names line; harmonics: the harmonic code).
    int Position = -1;
    // The operator of each limit (a row of the operator table; -1 none).
    std::array<int, 2> Op{-1, -1};
    std::array<float, 2> Limit{0, 0};
    QString LastValue;
    bool Passed = true;
};

class MeterSteps {
public:
    static constexpr int kColumns = 105;
    static constexpr int kPhases = 3;
    // The data-log states.
    enum : int { Header = 3, Reading = 4, Cancelled = 5, Complete = 6, Failed = 7, Late = 8 };

    explicit MeterSteps(RunControl& run);

    // Whether value v passes limit l under operator row `op` of the limit
    // operators, as Singles.
    static bool passes(int op, float v, float l);

    // ---- the step ----
    // What the step needs of the session besides the meter.
    struct Session {
        // The output form the source is set to.
        int sourceForm = 3;
        // The controller's assembly text (whether it analyses harmonics).
        QString assembly;
        // The session's verbose error switch: off while the step runs, on
        // again on every way out.
        bool* verbose = nullptr;
        // The report graph size (pixels) of the sequence.
        QSize graphSize{640, 480};
    };
    // Runs the Meter step `step` whose text is `parameter`; posts the
    // outcome into the run (or leaves a stop or failure posted meanwhile).
    // A fault of the step's text or of the meter is a KivError.
    void Run(int step, const QString& parameter, MeterDevice& meter, const Session& session);

    // ---- set-up, sampling and judging ----
    void SetupMeterVI(const QString& parameter);
    void SetupMeterHarmonics(const QString& parameter);
    void ReadMeterSample(int& logMode, const QString& data, bool slow);
    // A line of the data log: judged, written and counted, or the end of
    // the log. Acts only while a Meter step of types 0 to 4 runs. The state
    // the meter goes on with.
    int DataLog(int state, const QString& data, bool slow);

    // The limits table (quantity or column, phase) and the VI selection.
    std::array<std::array<MeterLimit, kPhases>, kColumns> mMeterLimits;
    QStringList mMeterLogSelection;
    int mMeterType = 0;
    qint64 mMeterReadingCount = 0;
    qint64 mMeterSamples = 0;
    float mMeterInterval = 0;
    int mMeterIfOutside = 0;
    int mMeterForm = 3;

private:
    void clearLimits();
    // Reads the phase lines (3 to 5) into the table: entry (index of column
    // i, p), its flag setting Position to position(i).
    void readPhaseLines(const QString& text, const QList<int>& indices, const QList<int>& positions,
                        const QStringList& names);
    void judgeLine(int state, const QString& data, bool slow);
    void writeTable(LineWriter& c, int state, int form);
    // The elapsed time of the last line-mode line in red (a late sample)
    // or black.
    void recolour(bool slow);
    // The harmonic step's header name of code c on phase p.
    QString harmonicName(int code, int p, bool manyPhases) const;
    void harmonicLoop(MeterDevice& meter);
    void waveformPicture(int step, const QString& parameter, MeterDevice& meter, const Session& session);

    RunControl& mRun;
    MeterDevice* mMeter = nullptr;
    bool mActive = false;
    // The names of the step's columns (the message of a missing reading).
    QStringList mNames;
    // Where the elapsed time of the last line-mode line stands.
    int markStart = 0;
    int markLength = 0;
    // A harmonic limited by the step that the meter does not report.
    QString mMissing;
};
