#pragma once

// The test sequence model: one header (TestSequenceInfo), an ordered list of
// steps (TestStepRecord) and, for Steady State steps, the step program with
// its transient segments (StepSegmentRecord) and user waveforms
// (StepWaveformRecord).
//
// Records are values: copying one copies every text, list and sample array,
// so a saved copy never shares anything with the records being edited.
//
// One set of names for the whole test sequence code (document, editor, runs):
//   ProgramSlot     the controller program number a run stores the step's
//                   program in (0: none chosen yet). Older code and texts
//                   also say "program number" for it.
//   SourceProgram   the "Program" key of the row the step program was built from.
//   BaseStep        the index of the Steady State step whose program a step
//                   uses: its own index for a Steady State step, the nearest
//                   Steady State step above for a Transient, -1 otherwise
//                   (also called the step's link).
//   Crc             the program's CRC-16 exactly as the file stores it, as text.
//   ModCrc          the modified CRC: Crc continued over what the bound
//                   controller supports (CalcModCRC); this is what change
//                   detection compares and what is matched against the
//                   controller's programs. Files never store ModCrc.
//   WaveformData    the step's user waveforms; entry k is waveform k + 1.
//   Values          a waveform's 1024 samples in percent of full scale.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>

// The value of a step's Type.
enum class TestStepType : qint16 {
    SteadyState = 1,
    Transient = 2,
    Timer = 3,
    UserPrompt = 4,
    Meter = 5,
    Control = 6,
    Visa = 7,
    UserInput = 8,
    Script = 9,
};

constexpr int kWaveformSamples = 1024;

// The result of the last run of a step (kept by runs, never stored).
struct StepResult {
    int Code = 0;
    QDateTime Date;
    double Elapsed = 0;
    QString IconKey;
    QString Title;
    QString Rtf;
    bool operator==(const StepResult&) const = default;
};

// One transient segment of a step program.
struct StepSegmentRecord {
    QString Program;                       // the owning step's key, as text
    QString Seg;                           // SEG
    QString Fseg;                          // FSEG
    bool FsegInvalid = false;
    std::array<QString, 3> Vseg;           // VSEG1..3
    std::array<bool, 3> VsegInvalid{};
    std::array<qint16, 3> Wfseg{};         // WFSEG1..3
    std::array<bool, 3> WfsegInvalid{};
    QString Tseg;                          // TSEG
    QString Flags;                         // FLAGS: bit i, VSEG of phase i + 1 in percent of nominal
    bool operator==(const StepSegmentRecord&) const = default;
};

// One user waveform of a step program.
struct StepWaveformRecord {
    QString Title;
    QString Source;
    QDateTime Date;
    QString Comments;
    qint16 Crc = 0;                        // CRC-16 of the 1024 twelve-bit codes
    QByteArray Preview;                    // the preview picture's bytes
    QList<float> Values;                   // 1024 samples, percent of full scale
    float RmsFactor = 0;
    float MaxVrms = 0;                     // in memory only
    float DcOffset = 0;                    // in memory only
    bool operator==(const StepWaveformRecord&) const = default;
};

// One step, 41 fields; fields 11 to 41 (ProgramSlot .. WaveformData) are the
// step program, which only Steady State steps own.
struct TestStepRecord {
    bool Enable = false;                   // 1
    qint16 Type = 0;                       // 2  TestStepType
    QString Desc;                          // 3
    QString Comment;                       // 4  rich text
    double Seconds = 0;                    // 5  negative: open-ended
    bool Invalid = false;                  // 6
    QString Summary;                       // 7  rich text
    QString Parameter;                     // 8
    StepResult Result;                     // 9
    qint16 ReportFlags = 0;                // 10
    qint16 ProgramSlot = 0;                // 11
    QString SourceProgram;                 // 12
    QString Form;                          // 13
    bool FormInvalid = false;              // 14
    QString Freq;                          // 15
    bool FreqInvalid = false;              // 16
    QString Coupl;                         // 17
    bool CouplInvalid = false;             // 18
    QString XfmrRatio;                     // 19
    QString CurrLim;                       // 20
    QString CurrProtLev;                   // 21
    QString CurrProtTout;                  // 22
    std::array<QString, 3> Volt;           // 23
    std::array<bool, 3> VoltInvalid{};     // 24
    std::array<qint16, 3> Waveform{};      // 25
    std::array<bool, 3> WaveformInvalid{}; // 26
    std::array<qint16, 3> Phas{};          // 27
    std::array<bool, 3> PhasInvalid{};     // 28
    QString Events;                        // 29
    QString AutoRms;                       // 30
    QString Crc;                           // 31  stored CRC, text
    qint16 ModCrc = 0;                     // 32  modified CRC
    QString EventType;                     // 33
    QString NumberOfSegments;              // 34  "0": no transient
    QString EventMode;                     // 35
    QString EventCount;                    // 36
    QString EventTime;                     // 37
    QString CycleResetTime;                // 38
    qint16 BaseStep = 0;                   // 39
    QList<StepSegmentRecord> Segments;     // 40
    QList<StepWaveformRecord> WaveformData;// 41

    bool isType(TestStepType t) const { return Type == static_cast<qint16>(t); }
    bool operator==(const TestStepRecord&) const = default;
};

// The header of a sequence, 11 fields.
struct TestSequenceInfo {
    qint16 AllowEdit = 1;
    QString AllowEditPassword;
    qint32 ReportFlags = 1;
    QString Desc;                          // the objective, RTF
    QString ProgramList = QStringLiteral("90-99");
    QString PartNumber;
    QString Version;
    qint32 GraphWidth = 500;
    qint32 GraphHeight = 360;
    QString Limits;                        // "fmin,fmax,vmin,vmax"
    QString ReportTemplate;
    bool operator==(const TestSequenceInfo&) const = default;
};

namespace TestDocument {
// The header of a new sequence: Allow Edit 1, Report Flags 1, program list
// "90-99", graph 500 x 360, the objective the program's blank rich text, and
// the given limits.
TestSequenceInfo newSequenceInfo(const QString& limits = QString());
// A step as a step list starts it: every text empty, every number 0, no
// segments or waveforms, NumberOfSegments "0".
TestStepRecord freshStep();
// A waveform entry with its 1024 samples, all 0.
StepWaveformRecord freshWaveform();
// The version a changed document is saved under: the number after the last
// "." goes up by one ("1.9" -> "1.10", "2.0.4" -> "2.0.5"); a version whose
// text after the last "." is not a number stays as it is.
QString nextVersion(const QString& version);
// The save question of a test document: "Save changes to "<fileName>"?"
// with Yes, No and Cancel under `title`. Yes runs `save`; when `changed`
// still holds afterwards (the save failed or was cancelled) the answer is
// Cancel, so that the command that asked stops. Returns 0 after a Yes that
// saved, vbNo or vbCancel.
int promptSave(const QString& fileName, const QString& title, const std::function<void()>& save,
               const std::function<bool()>& changed);
// The title of a sequence that was never saved.
inline QString untitled() { return QStringLiteral("Untitled"); }
} // namespace TestDocument
