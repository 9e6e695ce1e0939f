#pragma once

#include <QString>
#include <optional>

class PhaseGrid;
class Recordset;

// The logic of the Programs page that needs no window: node keys, the
// phase grids' contents and the texts of the shown program and segment,
// and the state of the Edit menu for the shown node.
namespace ProgramView {

// "P12" -> 12, "P12S3" -> 12; -1 for a key of another form.
int programOfKey(const QString& key);
// "P12S3" -> 3; 0 for a program key.
int segmentOfKey(const QString& key);
QString programKey(int program);
QString segmentKey(int program, int segment);
// "Manual Mode", "Program 12".
QString programNodeText(int program);

// Fills the program grid (3) from the program row and, when segment is
// given, the segment grid (4) from the segment row, for an output form of
// 1 to 3 phases: labels, values, the gray Degrees cell of a program without
// its phase angle field (its link box cleared) and the hidden rows. Returns
// the heads of the program and segment texts. A volts or waveform field of
// phase 1 that cannot be read throws.
struct PhaseTexts {
    QString program;
    QString segment;
};
PhaseTexts ShowSegmentTable(PhaseGrid& programGrid, PhaseGrid& segmentGrid, int form, const Recordset& program,
                            const Recordset* segment);

// The shown program's fields, as its controls show them.
struct ProgramFields {
    QString coupling;          // "DIRECT" or "XFMR"
    QString xfmrRatio;
    QString freq;
    QString currentLimit;
    bool hasCurrProt = false;
    QString protectLevel;
    QString protectTime;       // tenths of a second
    bool hasSegments = false;
    QString events;
    bool showAutoRms = false;  // the transient RMS mode of the model is 1
    bool autoRms = false;
};
// The lines that follow the phase lines of the program text.
QString ProgramTextTail(const ProgramFields& f);
// The lines that follow the phase lines of the segment text.
QString SegmentTextTail(const QString& freq, bool cycleBased, const QString& duration);

// The Edit menu and the execute button for the shown node.
struct EditMenuState {
    bool change = false;                 // false: only the execute button changes
    QString insertCaption;
    std::optional<bool> insertVisible;   // no value: left as it is
    std::optional<bool> insertEnabled;   // no value: left as it is
    QString deleteCaption;
    bool deleteEnabled = false;
    bool executeEnabled = false;
};
struct ShownNode {
    bool segmentShown = false;   // a segment row is shown
    bool inCache = false;        // the program's row is in the cache
    int program = -1;
    bool live = false;
    bool editable = false;
    bool hasSegments = false;
};
EditMenuState EditMenuFor(bool enable, const ShownNode& n);

} // namespace ProgramView
