#pragma once

// The transient of one program as it will run: the steady state it starts
// from, the transient event, each segment (time-based segments split into
// their steps), the cycle reset and the steady state it returns to. One
// pass over the program's Program and Segment rows builds the row records,
// the table texts, the summary and the waveform cache from which the plot
// rebuilds the output voltage. No widgets here: the window binds to it.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class Database;

namespace Transient {

// What a table row shows (also the row's kind code in the table).
enum RowKind {
    SteadyBefore = 1,
    Event = 2,
    Segment = 3,
    CycleReset = 4,
    SteadyAfter = 5,
    Step = 6,
};

// How the program's transient runs.
enum Type {
    None = 1,   // no transient (no segments, or the first is not SEG 1)
    Cycle = 2,  // every segment lasts one cycle of its own frequency
    Time = 3,   // every segment lasts its TSEG seconds, split into steps
};

constexpr int kSlots = 22;       // waveform numbers 1..22
constexpr int kSamples = 1024;   // samples per waveform
constexpr int kMaxSteps = 100;   // steps of a time-based segment at most
constexpr double kForever = 1E+38;

} // namespace Transient

// One row of the table that is not a step row.
struct TransientRow {
    double StartTime = 0;          // seconds from the transient event
    int Kind = 0;                  // Transient::RowKind
    int SegmentNo = 0;             // SEG of a segment row
    int GridRow = 0;               // the table row that shows it
    int StepCount = 0;
    double StepTime = 0;           // seconds per step
    std::array<float, Transient::kMaxSteps> StepCycles{}; // cycle position (0..1) at each step's start
    float Frequency = 0;           // Hz at the row's start
    std::array<float, 3> Volts{};  // RMS volts at the row's start, phases 1..3
    float FrequencyStep = 0;       // Hz added per step
    std::array<float, 3> VoltsStep{};
    std::array<int, 3> WaveSlot{}; // waveform numbers of the three phases

    double endTime() const { return StartTime + StepCount * StepTime; }
};

struct WaveformStats {
    float Rms = 0;
    float Max = 0;
    float Min = 0;
};

// What the view needs from the window that owns it.
struct TransientOwnerInfo {
    float firmware = 0;
    QString model;
    int transRmsMode = 0;         // 1: the program's AUTORMS decides
    bool autoRmsChecked = false;  // the owner's "Transient Auto RMS" box
    int bank = 1;                 // the owner's waveform bank
};

class TransientModel {
public:
    TransientModel();

    // Fetches waveform wfNum of a bank: 1024 samples in percent of full
    // scale, or an empty list when it is not available.
    std::function<QList<float>(int bank, int wfNum)> getWaveform;
    TransientOwnerInfo owner;
    // The first line of the summary (the window's caption).
    QString caption = QStringLiteral("Transient Data");

    // Reads program `programNo` and its segments from db and expands them.
    // `segmentNo` (when given) picks the table row of that segment as the
    // current row. False when the program could not be read: the model is
    // then empty (form 0, only the heading row).
    bool update(Database& db, int programNo, std::optional<int> segmentNo = std::nullopt);

    // Every waveform still missing is reported again by the next update.
    void ClearWaves();
    // The notices of the last update (missing waveforms, frequencies of
    // 0 Hz), once: each returns its text and forgets it; empty when none.
    QString takeMissingNotice();
    QString takeZeroFrequencyNotice();

    // ---- the table -------------------------------------------------------
    // Rows, the heading row 0 included.
    int rowCount() const { return int(mGrid.size()); }
    // 5 columns, or 7 for a three-phase program.
    int columnCount() const { return mForm == 3 ? 7 : 5; }
    QString headerText(int column) const;
    // The text of a cell; the texts of step rows are made when asked for.
    QString cellText(int row, int column) const;
    int rowKind(int row) const;
    // The picture key of a row's first cell ("STEADY_STATE", "EVENT",
    // "SEG", "SEG_STEPS", "CYC_RST", "BOTH", "RIGHT").
    QString pictureKey(int row) const;
    // The row's number after its last blank (3 for "Segment 3"); 0 when none.
    int rowNumber(int row) const;
    // For a step row: the segment's record index and the step number (from 1).
    int stepRecord(int row) const;
    int stepNumber(int row) const;
    // The segment named in the heading's first cell when `topRow` is the
    // first row on screen: the step rows' segment, 0 for any other row.
    int headerSegment(int topRow) const;
    // The table row that an update leaves current.
    int currentRow() const { return mCurrentRow; }
    // Every row's texts as the export writes them, the heading row first.
    QStringList gridLines() const;

    // The summary: caption, blank line, the headings line and the values.
    const QString& tag() const { return mTag; }

    // ---- what the pass built ---------------------------------------------
    int mForm = 0;                         // 1, 2 or 3; 0 while no program is shown
    int mPhaseCount = 1;
    std::array<float, 3> mPhaseAngle{};    // degrees; phase 1 is 0
    bool mAutoRms = false;
    int mTransientType = Transient::None;
    std::vector<TransientRow> mRows;
    int mEventCount = 0;                   // 0: infinite
    float mEventTime = 0;                  // seconds from the event to the closing steady state
    int mLastSegment = 0;
    int mTotalSteps = 0;
    float mSteadyFrequency = 0;            // FREQ of the program
    int mProgram = 0;
    std::array<float, 3> mPeakVolts{};
    // Waveform cache: slot 0 holds the sine that stands in for a waveform
    // number outside 1..22; slots 1..22 the program's waveforms.
    std::array<std::array<float, Transient::kSamples>, Transient::kSlots + 1> mWaveData{};
    std::array<WaveformStats, Transient::kSlots + 1> mWaveStats{};

    int lastRow() const { return int(mRows.size()) - 1; }
    // The cache slot of a waveform number (0 for one outside 1..22).
    static int slotOf(int waveform) { return waveform >= 1 && waveform <= Transient::kSlots ? waveform : 0; }

private:
    struct GridRow {
        int kind = 0;
        int record = -1;   // index into mRows (the segment's, for a step row)
        int step = 0;      // step number from 1, for a step row
        std::array<QString, 7> cells;
    };

    void clear();
    void waveformStep(TransientRow& row, const std::array<float, 3>& volts);
    void fetch(int waveform);
    void setSine(int slot);

    std::vector<GridRow> mGrid;
    QString mTag;
    int mCurrentRow = 0;
    std::array<bool, Transient::kSlots + 1> mFetched{};
    // Report state per waveform number: 1 missing and not yet reported,
    // 2 reported.
    std::map<int, int> mWaveMissing;
    int mLastBank = 1;
    QStringList mZeroFrequency;
};
