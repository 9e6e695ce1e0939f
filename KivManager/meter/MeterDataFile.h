#pragma once

// The comma-delimited files in which meter readings leave the program and
// come back: a Grid file holds the cells of a table, a Graph file a waveform
// graph (its scales, the X axis, the trace names and the samples of up to
// six traces). Both start with the two header lines the measurement wrote
// ("Source,Type,Date/Time", then source, type and time); every line ends in
// CR LF; numbers use "." whatever the locale. A reader checks the whole file
// before anything is handed on, so a refused or broken file changes
// nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace MeterData {

// The cells of a table's shown rows, every column of each.
struct Table {
    QString tag;  // the two header lines, joined by CR LF
    QVector<QStringList> rows;
    // The time field of the header, as the caption shows it.
    QString when;
};

struct Graph {
    QString tag;
    // The lines "Volts,<scale>" and "Amps,<scale>": the axis each names and
    // its half range.
    QString firstAxis = QStringLiteral("Volts");
    float firstScale = 0;
    QString secondAxis = QStringLiteral("Amps");
    float secondScale = 0;
    QString xCaption = QStringLiteral("Degrees");
    double xMax = 360;
    double xStep = 0;
    // The names of the traces with a column, in order.
    QStringList names;
    // The samples of each named trace (the same count in each).
    std::array<QVector<float>, 6> traces;
    QString when;
};

// The text of a Grid file.
QByteArray gridText(const QString& tag, const QVector<QStringList>& rows);
// The text of a Graph file: `names[k]` names `traces[k]`; an empty name
// leaves its trace out. The rows follow trace 0.
QByteArray graphText(const QString& tag, float voltScale, float ampScale, const QString& xCaption, double xMax,
                     double xStep, const QStringList& names, const std::array<QVector<float>, 6>& traces);

// Reads a file's text. A file that is not of the kind throws KivError -123
// "Wrong file format" (source "ImportGrid"); a number that is not one, a line
// missing or an axis the graph lacks throws KivError too.
Table readGrid(const QByteArray& text);
Graph readGraph(const QByteArray& text);

// The folder of a chosen file, the way "Meter Data Path" keeps it.
QString folderOf(const QString& path);

} // namespace MeterData
