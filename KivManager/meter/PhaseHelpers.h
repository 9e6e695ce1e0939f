#pragma once

// The trace and phase helpers the meter shares with other windows: one
// trace put on a waveform graph (in the colour TraceColor gives it) and the
// phase angle of a sampled cycle.

#include "TraceColors.h"
#include "TraceGraph.h"

#include <QColor>
#include <QString>
#include <QVector>

// Puts trace `index` on the graph: plot index + 1 when the graph holds it,
// else one more plot (the caller fills the places in order). The plot is
// bound to the axis the name asks for ("Marker" or "Volts": "Volts", else
// "Freq": "Freq", else "Amps"), takes the graph's default x step, the data
// as y values, the name and the colour, and is shown or hidden. A name that
// asks for an axis the graph lacks throws KivError.
void PlotTrace(TraceGraph& graph, int index, const QString& name, const QColor& colour, const QVector<float>& data,
               bool visible);

// The angle in degrees of the first rising zero crossing of one cycle of
// samples: a sample at or above 0 after a negative one, unless the sample a
// quarter cycle later is negative again (a ripple: the search goes on after
// it). No crossing gives 0. The angle is more than -30 and at most 330
// (above 330 it is taken as negative), as text with two decimals and the
// locale's decimal sign.
QString ZeroCrossPhase(const QVector<float>& samples);
