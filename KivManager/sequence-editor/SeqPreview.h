#pragma once

// The preview of a sequence: the frequency and phase volts sampled at 1000
// points over the visible time range, the event and time summary, and the
// warning flag for very short segments. It reads the editor's tables and
// writes the graph model; nothing here draws.

#include "OutputSeqModel.h"
#include "SeqGraphModel.h"

#include <QColor>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class SeqPreview {
public:
    static constexpr int Samples = 1000;

    SeqPreview(OutputSeqModel& model, SeqGraphModel& graph);

    // What the preview needs of the connected controller.
    QString controllerModel;     // "KIV-54", ...
    float firmwareRev = 0;
    // The fast open modes compute the flags but draw nothing.
    bool fastMode = false;
    // The graph's width in pixels (places the summary line).
    int graphWidth = 600;

    // A limit check of one cell: returns the window's new limit flag (the
    // flag given, or'ed with this cell's result). The default checks nothing.
    std::function<bool(SeqGrid* grid, int row, int col, bool limitError)> checkFreq, checkVolts;

    // The plot check boxes: "Frequency" and one per phase.
    struct TraceBox {
        QString caption;
        QColor color;
        bool visible = false;
        bool checked = true;
    };
    std::array<TraceBox, 4> ckbWave;
    // The line colour of the selected-segment band.
    QColor markerColor = QColor(51, 153, 255);
    bool fra1Visible = false;    // the sequence options
    bool fra2Visible = false;    // the plot check boxes

    // ---- results -------------------------------------------------------------------
    std::array<std::vector<float>, 4> mPlot;   // frequency, volts A, B, C
    int mEventCount = 0;                       // 0: infinite
    float mEventsTime = 0;                     // 0: infinite
    QString eventTimeCaption = QStringLiteral("Sec/Event");
    QString eventsCaption = QStringLiteral("Events");

    // The event fields, the two indicator captions and the summary line.
    void UpdateEventTime();
    // Samples the sequence over the visible time axis and (re)creates the
    // plots; with full also runs the segment limit checks and rescales the
    // Y axes. Returns the limit flag given, or'ed with the checks' results.
    bool BuildGraphPlots(bool full, bool limitError);
    // Empties the preview: plots, cursors, annotations, axes, boxes, and the
    // segment rows of the table.
    void InitGraphAnnotations();

    // 1, 2, 5, 10, 20, 50, ...: the smallest not below x; 1 for x up to 1.
    static float RoundUpAxisLimit(float x);

private:
    double nominalFrequency() const;
    double nominalVolts(int phase) const;

    OutputSeqModel& m;
    SeqGraphModel& g;
};
