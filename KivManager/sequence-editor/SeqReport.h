#pragma once

// The sequence report: a rich-text document with the comments, the nominal
// values, the events, one line per segment row with a picture of the
// preview graph, and one section per waveform of the editor's library with
// a picture of the waveform. The editor window prints it or saves it as an
// RTF file; building it needs no window.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

class OutputSeqModel;
class QTextDocument;

struct SeqReportWaveform {
    QString title;
    QString crcText;
    QString maxVrms;        // as the library shows it
    QString source;
    double rmsFactor = 0;
    QDateTime modified;
    QString comments;
    std::vector<float> samples;   // 1024 samples, percent of full scale
};

struct SeqReportInput {
    QString comments;
    // The nominal table from its heading row down to the first hidden row:
    // Phase, Volts, Waveform, Degrees.
    std::vector<std::array<QString, 4>> nominalRows;
    QString formText, couplingText;
    QString frequency, currentLimit;
    bool hasCurrProt = false;
    QString protLevel, protTime;
    int kivForm = 3;

    // The segment table from its second heading row (the first entry) to its
    // last row, the cycle reset row included; empty without data rows.
    struct SegmentRow {
        std::array<QString, 9> text;
        int flags = 0;                 // 2^k: phase k in percent; 8: duration in cycles
        std::array<int, 3> waveform{1, 1, 1};
    };
    std::vector<SegmentRow> segments;
    bool cycleBased = false;
    int eventCount = 0;                // 0: infinite
    double totalTime = 0;              // one pass through the segments (s)
    double eventsTime = 0;             // all events (s); 0 when infinite
    bool autoRms = false;
    QImage graph;                      // the preview graph

    std::vector<SeqReportWaveform> waveforms;

    // The editor's texts and tables as the report shows them; the counts,
    // times, pictures and waveforms are left to the caller.
    static SeqReportInput fromModel(const OutputSeqModel& model);
};

namespace SeqReport {

// Tab stops of an ordinary report paragraph: 10 stops, 1800 twips apart.
std::vector<double> standardTabStops();
// Tab stops of the segment lines (twips).
std::vector<double> segmentTabStops();
// Writes the report into doc (its old content goes). Base font "MS Sans
// Serif" 8 points; pictures are embedded in the document.
void build(QTextDocument& doc, const SeqReportInput& in);
// The picture of one waveform: its samples over one cycle of 360 degrees,
// 5000 x 2600 twips at the screen's resolution.
QImage waveformPicture(const std::vector<float>& samples);

} // namespace SeqReport
