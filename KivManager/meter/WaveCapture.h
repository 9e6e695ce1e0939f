#pragma once

// The meter's waveform view without its window: one captured cycle of the
// volts and amps of each phase (read from the controller as comma-separated
// samples, a piece at a time), the line-to-line differences, the axis
// scales, the zero-crossing phase angles, the six trace selectors with their
// captions for the output form and the line choice, and the cursor readout.

#include "MeterDataFile.h"
#include "TraceGraph.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>

// Takes the samples of one ":FETCH:...?" reply from the pieces it arrives
// in. A number split between two pieces is completed by the next one; a
// field of nothing but blanks and line-end characters (a CR LF pair split
// between pieces) is no sample. A field that does not start with a number,
// or more samples than the capture holds, throws KivError.
class WaveFetch {
public:
    explicit WaveFetch(QString name, int capacity = 512) : mName(std::move(name)), mCapacity(capacity) {}

    // One piece as read, with the read's status after it: 0 or the
    // termination-character status end the reply, the more-data status
    // asks for the next piece. Returns true when the reply has ended.
    bool feed(const QString& piece, long status);
    static bool ends(long status);
    const QVector<float>& samples() const { return mSamples; }
    // The largest magnitude taken so far.
    float maxValue = 0;

private:
    void take(QStringView field);

    QString mName;
    int mCapacity;
    QString mBuffer;
    QVector<float> mSamples;
};

namespace Wave {
// The names of the six fetched traces.
QString traceName(int index);
// The caption a trace selector starts with.
QString designCaption(int index);
// The 1-2-5 half range for a largest magnitude (0 and 0.8 give 1, 230
// gives 500). Above 20000 the range has no place: throws KivError.
int scaleLimit(float value);
// A volts trace (0, 2, 4, 6, 8, 10), else amps.
inline bool isVolts(int trace) { return trace % 2 == 0; }
} // namespace Wave

class WaveCapture {
public:
    WaveCapture();

    // ---- the data of the last refresh ----------------------------------------
    // Traces 0..5 as fetched (VOLT1, CURR1, VOLT2, CURR2, VOLT3, CURR3),
    // 6..11 the differences A-B, B-C and C-A of the volts and of the amps.
    std::array<QVector<float>, 12> mTraceData;
    float mMaxVolts = 0, mMaxAmps = 0, mMaxVoltsLL = 0, mMaxAmpsLL = 0;
    float mVoltScale = 200, mAmpScale = 20;
    double mPhaseScale = 360;
    double mDegreesPerSample = 360.0 / 511;
    float mPhaseAngle[2][3] = {{0, 0, 0}, {0, 0, 0}};
    QColor mTraceColor[2][3];
    int mForm = 3;
    QDateTime mDateTime;
    // The graph's header for a meter data file and the view's caption.
    QString tag;
    QString caption;
    TraceGraph graph;

    // A copy of fetched trace 0..5; empty for any other index.
    QVector<float> GetWaveform(int index) const;
    // A copy of trace 0..11; empty for any other index.
    QVector<float> graphData(int index) const;
    // The phase angle of a fetched trace (0 volts, 1 amps; phase 0..2) and
    // the colour it was drawn with. Throws KivError out of range.
    float GetPhaseAngle(int voltsAmps, int phase, QColor* color) const;

    // ---- the trace selectors ---------------------------------------------------
    struct Selector {
        QString caption;
        bool ticked = true;
        bool shown = true;
    };
    const Selector& selector(int index) const { return mSelectors[size_t(index)]; }
    // The line choice: 0 phase-to-neutral ("L-N"), 1 line-to-line ("L-L"),
    // and whether the choice is offered.
    int line() const { return mLine; }
    bool lineShown() const { return mLineShown; }
    // Captions and shown states for the form and the line choice, and the
    // plots that follow them.
    void UpdatePhaseSelectors();
    // A trace selector clicked: its tick inverts, the plots follow.
    void selectTrace(int index);
    // Sets a trace's tick (a graph file that names the trace).
    void setTicked(int index, bool ticked) { mSelectors[size_t(index)].ticked = ticked; }
    bool PlotVisible(int index) const;
    // The line choice picked: selectors, readout and both scales follow.
    void setLine(int line);
    void SetDefaultScale(float voltScale, float ampScale)
    {
        mVoltScale = voltScale;
        mAmpScale = ampScale;
    }

    // ---- the axes and the cursor --------------------------------------------------
    // Sets the Volts or Amps scale from the maxima of the line choice.
    void ScaleWaveAxis(bool isVolts);
    // The axes back to the ranges of the last refresh.
    void defaultAxes();
    // Moves the cursor, held to 0 .. the phase scale; the readout follows.
    void moveCursor(double x);
    void UpdateCursorReadout();

    // ---- a refresh, step by step ---------------------------------------------------
    // Every trace back to 512 zeros and the maxima to 0.
    void beginRefresh(int form);
    // Draws the trace as it is (before it is asked for); false when it is not
    // fetched (its selector is hidden: only VOLT2 of the two-phase form is
    // fetched hidden, the differences need it).
    bool beginFetch(int index);
    // The samples received so far: drawn, and the axis widened when needed.
    void fetchProgress(int index, const WaveFetch& fetch);
    // The whole trace: its samples, scale, phase angle and colour.
    void endFetch(int index, const WaveFetch& fetch);
    // The differences, their plots and the scales; throws KivError when a
    // trace holds fewer samples than trace 0.
    void deriveDifferences();
    // A waveform graph read from a file, measured with that form: its
    // scales, X axis, traces (the differences derived again), selectors.
    void importGraph(const MeterData::Graph& graph, int form);
    // The time stamp, the tag and the caption.
    void stamp(const QDateTime& when, const QString& rsrcDisplayName);

private:
    bool drawn(int index) const;
    float& maxFor(int index);
    std::array<Selector, 6> mSelectors;
    int mLine = 0;
    bool mLineShown = true;
};
