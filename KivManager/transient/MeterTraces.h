#pragma once

// The trace helpers the meter shares with the transient view (the trace
// colours are TraceColor's): the comma-delimited export of a data table and
// the one-page printout of a graph's traces.

#include "TraceColors.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace MeterTraces {

// Asks for a file (title `title`, filter "Comma Delimited (*.csv)", starting
// in the "Meter Data Path" folder) and writes `tag` as it is (its own line
// breaks included), an empty line, then `lines`, each ended by CR LF.
// Returns the file written; empty when the user cancelled. A file that
// cannot be written is reported in a message box and left as it was.
QString ExportMeterData(const QString& title, const QString& tag, const QStringList& lines);

struct Trace {
    std::vector<float> points;   // spread evenly across the frame
    QColor colour;
    bool visible = true;
    bool volts = true;           // scaled by the volts full scale, else the amps one
};

// Asks for a printer and prints one page: the title, a frame with the time
// and value scales, and every visible trace scaled so that minus the full
// scale is the frame's bottom and plus the full scale its top. False when
// the user cancelled.
bool PrintMeterGraph(const QString& title, double timeStart, double timeEnd, float voltsScale, float ampsScale,
                     const std::vector<Trace>& traces);

} // namespace MeterTraces
