#pragma once

// The printed pages of the meter: a grid as a table of its texts, a
// harmonic view as a bar chart with its limit line, and the waveforms over
// their volts and amps scales. Each page asks for a printer, prints one
// document and ends there: cancelling the printer dialog prints nothing and
// says nothing; a failure after that shows one "Printing Error" box. While
// a page is drawn, window messages run at most every half second.

#include "Harmonics.h"
#include "TraceGraph.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace MeterPrint {

// The texts of a grid by row, and which rows are hidden.
struct Table {
    QVector<QStringList> rows;
    QVector<bool> hidden;
    int columns = 0;
};

// The grid's rows that are not hidden, every column, 1450 twips apart from
// 300 twips on; a row that does not fit goes on a new page (no title there).
void PrintMeterData(const Table& grid, const QString& title);

// The bars of harmonics firstHarmonic .. lastHarmonic, one slot each: one
// bar over the slot for one phase, a third of it each for up to three
// phases; a bar above its limit is red; the limits as a staircase; the
// distortion captions and the heading.
void PrintHarmonics(const HarmonicGrid& grid, const QString& title, int firstHarmonic, int lastHarmonic,
                    const HarmonicGraph& graph);

// The visible plots firstPlot .. firstPlot + 5 (numbered from 1) with the
// samples of data[0..5]; a plot on a volts axis spans -voltsScale to
// voltsScale, any other -currentScale to currentScale. A current scale of 0
// or less leaves the right-hand labels out and gives a time axis in seconds
// (the graph's "Time" axis).
void PrintMeterGraph(const TraceGraph& graph, int firstPlot, const QString& title, float voltsScale,
                     float currentScale, const std::array<QVector<float>, 6>& data);

} // namespace MeterPrint
