#pragma once

// The line one simulated trace draws on the graph, in axis units (time,
// volts), for the pixel columns the graph has. Where the trace's cycles are
// wide enough to show their shape, every point is drawn and joined as it
// is. Where a cycle spans only a few columns, or the trace has more than
// two points per column, each pixel column is drawn as one vertical stroke
// from the lowest to the highest value the trace takes there (over a whole
// cycle around the column where its cycles are narrow), the strokes joined
// end to end: a dense waveform draws as a solid band instead of a beat
// pattern of points that fall on different parts of each cycle.

#include "TransientPlot.h"

#include <QList>
#include <QPointF>

namespace Transient {

// A cycle narrower than this many pixel columns is drawn as its band.
constexpr double kBandCycleColumns = 12;

// The line of phase `phase` of `plot` on a graph showing times x0 to x1
// across `columns` pixel columns.
QList<QPointF> traceLine(const Plot& plot, int phase, double x0, double x1, int columns);

} // namespace Transient
