#pragma once

#include <QString>
#include <optional>

// The stored interface choice that the session windows, the Studio and the
// connection dialog share, read and written under the keys of this copy's
// settings section, and the VISA resource name and description it gives.
struct ConnectChoice {
    int interfaceIndex = 0;       // "Interface": 0 GPIB, 1 serial, 2 simulation
    int board = 0;                // "Board Number"
    int address = 1;              // "Primary Address"
    int port = 1;                 // "COM Port"
    int baud = 6;                 // "Baud": list position + 1 (1 = 300 ... 7 = 38400)
    int parity = 0;               // "Parity": 0 None, 1 Odd, 2 Even
    int flow = 0;                 // "Flow Control": 0 None, 1 Xon Xoff, 2 Hardware
    int eos = 2;                  // "Termination Character": 0 CR, 1 LF, 2 CR/LF
    QString simulationPath;       // "Simulation File Path": folder, separator, file
    int autoConnect = 0;          // "Auto Connect"

    // The stored choice, with the defaults for missing keys. On a system
    // without GPIB a missing "Interface" means the simulator, and a missing
    // simulation path the first demo file of the Simulate folder.
    static ConnectChoice load();
    // Stores all ten keys.
    void save() const;

    // The VISA resource name and the one-line description.
    QString resourceName() const;
    QString description() const;

    // Serial line settings for the session.
    int baudRate() const;           // 9600 ...
    int terminationChar() const;    // 10 on GPIB; 13 or 10 on serial
    int timeoutMs() const;          // 25000, longer on slow serial lines

    // The folder and file name of the simulation path (file empty when the
    // path names a folder only).
    QString simulationFolder() const;
    QString simulationFile() const;

    static const QStringList& baudList();
    static const QStringList& parityList();
    static const QStringList& flowList();
    static const QStringList& eosList();
};

namespace ConnectSettings {
// This copy's settings section: the program folder and the executable name.
QString section();
// The demo simulation folder, "Simulate" below the program folder.
QString simulateFolder();
// The first settings database (*.mdb) of the demo folder by name, or empty.
QString firstDemoFile();
// Whether a GPIB bus can be used here (linux-gpib present). Tests may force it.
bool gpibAvailable();
void forceGpibAvailable(std::optional<bool> available);
} // namespace ConnectSettings
