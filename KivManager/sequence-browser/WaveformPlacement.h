#pragma once

// Where the browser's editor keeps its waveform window: top, left, width
// and height in twips (the locale's number form) and the splitter fraction
// ("." as decimal sign), under the "Output Sequence Waveform ..." settings.
// A stored value that is not a number counts as not stored.

#include <QString>
#include <optional>

struct WaveformPlacement {
    std::optional<double> top, left;   // none: the window keeps its own
    double width = 8520;
    double height = 7095;
    double splitter = 0.41;

    static WaveformPlacement read(const QString& section);
    void store(const QString& section) const;
    // A stored splitter text as the fraction it stands for: 0.1 to 0.9
    // (both kept), anything else (no number too) 0.41.
    static double splitterOf(const QString& stored);
};
