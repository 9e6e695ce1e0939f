#pragma once

// Where the ZAD console finds its five instruments, kept in the settings:
// the controller under test (a VISA resource name, or a simulation file for
// the simulator), the oscillator controller ("GPIB": the address its own
// window holds, or a simulation file), the load fixture and the digitizer
// ("Bench": the simulated bench, "Board": the board), and the multimeter
// ("Bench", or a VISA resource name).

#include <QString>

struct ZadInterface {
    QString kiv, osc, load, daq, hp;

    static QString bench() { return QStringLiteral("Bench"); }
    static QString board() { return QStringLiteral("Board"); }
    static QString gpib() { return QStringLiteral("GPIB"); }
    // The folder of the demo controllers' simulation files.
    static QString simulationFolder();
    // Whether a choice names a simulation file (a path, not a VISA name).
    static bool isSimulationFile(const QString& choice);

    // The stored choices; the simulated bench when nothing is stored.
    static ZadInterface stored();
    void store() const;
    bool operator==(const ZadInterface&) const = default;
};
