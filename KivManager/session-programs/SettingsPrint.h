#pragma once

#include <QList>
#include <QString>
#include <optional>

class PrinterPage;
class Database;

// The geometry of the waveform plots of a settings print, in twips, kept
// between the plots of one print.
struct PlotState {
    double lineHeight = 0;  // height of "Test" in the print font, whole twips
    double rowTop = 0;      // top of the next row of plots
    int columns = 3;        // plots per row
    double gap = 0, width = 0, height = 0, left = 0, top = 0;
};

// Draws one plot (title, 9 x 5 labelled grid, the samples as a line) in a
// column of the current row; starts a new page headed by pageTitle when the
// row does not fit. No samples: the grid stays empty.
void PrintWaveformPlot(PrinterPage& page, PlotState& s, int column, const QString& title, const QString& pageTitle,
                       const std::optional<QList<float>>& samples);

// The samples of a waveform table in row order; no value when the table
// cannot be read.
std::optional<QList<float>> ReadWaveformSamples(Database& db, int waveform, int bank);

// "Waveform 3", or "Waveform 3 Bank 2" when there are two banks or more.
QString WaveformTitle(int waveform, int bank, int maxBanks);
