#pragma once

// The meter's harmonic views as data: the grid of one view (magnitudes and
// phases of every harmonic per phase, the distortion figures THD, OHD and
// EHD, and the limit column), the bar graph drawn from it, the spectrum
// queries and how their replies fill the grid, and the limits files that
// judge the magnitudes.
//
// There are four views, by index: 0 volts in % of the fundamental, 1 amps in
// % of the fundamental, 2 volts absolute, 3 amps absolute (bit 0: amps, bit
// 1: absolute).

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Harm {

constexpr int FirstHarmonicRow = 4;
// Rows 4 to 300: at most 297 harmonics.
constexpr int MaxRows = 301;
// A missing limit, in the limit series and the judgement.
constexpr float NoLimit = 1e10f;

inline bool isAmps(int index) { return (index & 1) != 0; }
inline bool isAbsolute(int index) { return (index & 2) != 0; }

// The phase colours of the bars (phase 1 to 3).
QColor phaseColor(int phase);

// The cell of a number with "." as decimal sign; none when it is no number.
bool cellNumber(const QString& text, float& value);

} // namespace Harm

// The cells of one harmonic view: row 0 the headers, rows 1 to 3 THD, OHD
// and EHD, row h + 3 harmonic h; column 0 the row names, column 2p - 1 the
// magnitude and column 2p the phase of phase p, the last column the limits.
class HarmonicGrid {
public:
    enum Mark { Plain = 0, Within = 1, Above = 2 };

    HarmonicGrid();
    int rows() const { return int(mCells.size()); }
    int columns() const { return mColumns; }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    Mark mark(int row, int column) const;
    void setMark(int row, int column, Mark m);
    void setRows(int rows);
    void setColumns(int columns);

    // (columns - 2) / 2, halves to even: 1 for 4 columns, 3 for 8.
    int phases() const;
    // The magnitude header up to its first blank ("Va").
    QString phaseName(int phase) const;
    int harmonicCount() const { return std::max(0, rows() - Harm::FirstHarmonicRow); }
    int limitColumn() const { return mColumns - 1; }

    // The export header of the data it holds.
    QString tag;

private:
    struct Cell {
        QString text;
        Mark mark = Plain;
    };
    QVector<QVector<Cell>> mCells;
    int mColumns = 8;
};

// What a harmonic bar graph shows: its plots by name, the distortion
// captions, and its two axes ("HARM" and "AMPL").
struct HarmonicPlot {
    QString name;
    QColor line;
    QColor fill;
    // Bars from the base line, or a plain line.
    bool bars = true;
    double x0 = 0;
    double dx = 1;
    QVector<float> y;
};

struct HarmonicAnnotation {
    QString name;
    QString caption;
    QColor color;
    // The caption's line from the top of the plot area (0, 1, 2).
    int line = 0;
};

struct HarmonicGraph {
    QList<HarmonicPlot> plots;
    QList<HarmonicAnnotation> annotations;
    double harmMin = 1;
    double harmMax = 20;
    double amplMin = 0;
    double amplMax = 100;
    QString amplCaption;

    bool hasPlots() const { return !plots.isEmpty(); }
    const HarmonicPlot* plot(const QString& name) const;
    void removePlot(const QString& name);
    void clear()
    {
        plots.clear();
        annotations.clear();
    }
};

// The range of harmonics the bar graphs show ("Show" ... "Thru"), shared by
// the four views.
struct HarmonicRange {
    int first = 2;
    int last = 20;
    // The largest value either may take.
    int limit = 51;
    // The harmonic count of the last drawn view.
    int maxHarmonic = 51;
};

namespace Harm {

// Lays a grid out for an output form (1 single, 2 split, 3 three phase):
// columns and headers, row names. A form other than the last layout's
// blanks every data cell and removes the view's plots; other forms than 1 to
// 3 keep the columns and headers as they are.
void layout(HarmonicGrid& grid, HarmonicGraph& graph, int form, int index, int& lastForm);

// The magnitude query of phase n (1 to 3): the percentages with the phase's
// RMS value (":MEAS:SPECT:VOLT2?;:MEAS:VOLT2?") or, absolute, the controller's
// own absolute spectrum (":MEAS:SPECT:VOLT2:ABS?").
QString magnitudeQuery(int phase, bool amps, bool withRms);
inline QString phaseQuery() { return QStringLiteral(":MEAS:SPECT:PHAS?"); }
inline QString distortionQuery() { return QStringLiteral(":MEAS:SPECT:THD?;:MEAS:SPECT:OHD?;:MEAS:SPECT:EHD?"); }

// Fills the magnitude column of phase n from a reply (fundamental first,
// comma-separated, "; RMS" after the last one when asked for): up to 297
// values, ending at the first empty field. The grid keeps the rows of the
// phases read before when this phase has fewer values (firstPhase: the rows
// are this phase's alone); cells of this phase beyond its values go blank.
// The large family reports a fundamental of 0 that stands for "100.00".
// Returns the number of values taken; rms is set when the reply had one.
int fillMagnitudes(HarmonicGrid& grid, int phase, const QString& reply, bool largeFamily, bool firstPhase,
                   float& rms, bool& hasRms);
// Turns the percentages of phase n's rows 4 .. 4 + count - 1 into absolute
// magnitudes: RMS x p / sqrt(sum of p squared), "0.000". False (cells
// unchanged) when the percentages are all zero or no number.
bool toAbsolute(HarmonicGrid& grid, int phase, int count, float rms);
// The phase column of phase n from a ":MEAS:SPECT:PHAS?" reply; the large
// family's fundamental is "0.0000".
void fillPhases(HarmonicGrid& grid, int phase, const QString& reply, bool largeFamily);
// THD, OHD and EHD of phase n from their ";"-separated reply.
void fillDistortion(HarmonicGrid& grid, int phase, const QString& reply);

// Draws the graph from the grid: one bar plot and one distortion caption per
// phase, the range capped at the harmonic count. Returns the largest
// magnitude drawn.
float plotHarmonics(const HarmonicGrid& grid, HarmonicGraph& graph, HarmonicRange& range);
// The end of the amplitude axis: the largest magnitude when the range starts
// at the fundamental, else the next of 1, 2, 5, 10, 20, 50 ... at or above the
// largest magnitude in the range; the axis's own end for a graph without
// plots.
double amplitudeScaleMax(const HarmonicGrid& grid, const HarmonicGraph& graph, const HarmonicRange& range,
                         float maxAmplitude);
// The 1-2-5 step at or above m (never below 1).
double scale125(float m);

// The tooltip over x on the harmonic axis.
QString tooltip(const HarmonicGrid& grid, int index, double x, bool percent);

// ---- limits files -----------------------------------------------------------------

// The folder of the limits files.
QString limitsFolder();
// The list names (file names without ".csv") of the folder's "*.csv" files.
QStringList limitsNames(const QString& folder);

// The verdict of an evaluation: -1 not judged, 1 pass, 0 fail.
struct LimitsVerdict {
    int passState = -1;
    bool indicatorShown = false;
};

// Fills the limit column from the lines of a limits file (no file: none
// chosen), judges the magnitude cells, and draws the plots "Failed" and
// "Limits" when the graph holds plots.
LimitsVerdict evaluateLimits(HarmonicGrid& grid, HarmonicGraph& graph, int index, const QStringList* fileLines);
// The lines of a limits file; none when it cannot be read.
bool readLimitsFile(const QString& path, QStringList& lines);

} // namespace Harm
