/*
 * Keeps the interface choice in the settings store and turns it into what a session needs. load()
 * reads each key, replaces unreadable numbers by a default and forces the rest into range, so that
 * the other methods can use the fields as list positions. The interface index then decides which
 * fields count for the resource name, the description, the termination character and the timeout.
 * Whether a GPIB library can be loaded decides the defaults for a missing interface and a missing
 * simulation path.
 */
#include "ConnectChoice.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "GpibTransport.h"
#include "ProgramValues.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {
std::optional<bool> gForcedGpib;

// Text that is no whole number, an empty one included, gives the default. The range is not checked
// here; load() clamps each result.
int intSetting(const QString& key, int def)
{
    bool ok = false;
    const int v = GetSetting(ConnectSettings::section(), key, QString::number(def)).trimmed().toInt(&ok);
    return ok ? v : def;
}
} // namespace

namespace ConnectSettings {

QString section()
{
    return SettingsSection();
}

QString simulateFolder()
{
    return AppInfo::programPath(QStringLiteral("Simulate"));
}

QString firstDemoFile()
{
    QDir dir(simulateFolder());
    const QStringList files = dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : dir.filePath(files.first());
}

bool gpibAvailable()
{
    // A forced answer comes before the probe, so the library is not touched while one is set.
    if (gForcedGpib)
        return *gForcedGpib;
    // The library is tried once per process and the answer kept, so a driver installed later is
    // noticed only after a restart.
    static const bool present = [] {
        QLibrary lib(GpibTransport::libraryName());
        if (!lib.load())
            return false;
        lib.unload();
        return true;
    }();
    return present;
}

void forceGpibAvailable(std::optional<bool> available)
{
    // An empty optional ends the forcing and brings back the probed answer.
    gForcedGpib = available;
}

} // namespace ConnectSettings

const QStringList& ConnectChoice::baudList()
{
    static const QStringList l{"300", "1200", "2400", "4800", "9600", "19200", "38400"};
    return l;
}
const QStringList& ConnectChoice::parityList()
{
    static const QStringList l{"None", "Odd", "Even"};
    return l;
}
const QStringList& ConnectChoice::flowList()
{
    static const QStringList l{"None", "Xon Xoff", "Hardware (RTS/CTS)"};
    return l;
}
const QStringList& ConnectChoice::eosList()
{
    static const QStringList l{"CR", "LF", "CR/LF"};
    return l;
}

ConnectChoice ConnectChoice::load()
{
    const QString sec = ConnectSettings::section();
    const bool gpib = ConnectSettings::gpibAvailable();
    ConnectChoice c;
    // The probe sets only the default: a stored 0 stays GPIB even where no library loads. A stored
    // 7 becomes 2.
    c.interfaceIndex = std::clamp(intSetting("Interface", gpib ? 0 : 2), 0, 2);
    c.board = std::clamp(intSetting("Board Number", 0), 0, 100);
    c.address = std::clamp(intSetting("Primary Address", 1), 0, 100);
    c.port = std::clamp(intSetting("COM Port", 1), 1, 255);
    // The position counts from 1, so baud - 1 stays within the seven entries of baudList().
    c.baud = std::clamp(intSetting("Baud", 6), 1, 7);
    c.parity = std::clamp(intSetting("Parity", 0), 0, 2);
    c.flow = std::clamp(intSetting("Flow Control", 0), 0, 2);
    c.eos = std::clamp(intSetting("Termination Character", 2), 0, 2);
    c.autoConnect = intSetting("Auto Connect", 0) ? 1 : 0;
    // The test is for the key, not for its text: a path stored as empty stays empty and does not
    // bring back the demo file.
    if (AppSettings::exists(sec, "Simulation File Path"))
        c.simulationPath = GetSetting(sec, "Simulation File Path");
    else if (!gpib)
        c.simulationPath = ConnectSettings::firstDemoFile();
    return c;
}

void ConnectChoice::save() const
{
    const QString sec = ConnectSettings::section();
    SaveSetting(sec, "Interface", QString::number(interfaceIndex));
    SaveSetting(sec, "Board Number", QString::number(board));
    SaveSetting(sec, "Primary Address", QString::number(address));
    SaveSetting(sec, "COM Port", QString::number(port));
    SaveSetting(sec, "Baud", QString::number(baud));
    SaveSetting(sec, "Parity", QString::number(parity));
    SaveSetting(sec, "Flow Control", QString::number(flow));
    SaveSetting(sec, "Termination Character", QString::number(eos));
    SaveSetting(sec, "Simulation File Path", simulationPath);
    SaveSetting(sec, "Auto Connect", QString::number(autoConnect));
}

QString ConnectChoice::simulationFolder() const
{
    if (simulationPath.isEmpty())
        return ConnectSettings::simulateFolder();
    // A trailing separator marks a path without a file: "/data/sim/" gives "/data/sim", and so
    // does "/data/sim/a.mdb" through the last line.
    if (simulationPath.endsWith(QLatin1Char('/')) || simulationPath.endsWith(QLatin1Char('\\')))
        return QDir::cleanPath(QDir::fromNativeSeparators(simulationPath));
    return QFileInfo(QDir::fromNativeSeparators(simulationPath)).absolutePath();
}

QString ConnectChoice::simulationFile() const
{
    if (simulationPath.endsWith(QLatin1Char('/')) || simulationPath.endsWith(QLatin1Char('\\')))
        return QString();
    return QFileInfo(QDir::fromNativeSeparators(simulationPath)).fileName();
}

QString ConnectChoice::resourceName() const
{
    // Board 0 with address 1 gives "GPIB0::1", port 3 gives "ASRL3::INSTR"; a simulation uses its
    // path as it is stored.
    switch (interfaceIndex) {
    case 0: return QStringLiteral("GPIB%1::%2").arg(board).arg(address);
    case 1: return QStringLiteral("ASRL%1::INSTR").arg(port);
    default: return simulationPath;
    }
}

QString ConnectChoice::description() const
{
    switch (interfaceIndex) {
    case 0: return QStringLiteral("GPIB Board %1, Primary Address %2").arg(board).arg(address);
    case 1: return QStringLiteral("Serial COM%1, %2 Baud").arg(port).arg(baudList().value(baud - 1));
    default: {
        const QString file = simulationFile();
        return QStringLiteral("Simulate: ") + (file.isEmpty() ? QStringLiteral("File not specified") : file);
    }
    }
}

int ConnectChoice::baudRate() const
{
    // A position outside the list, possible when the field was set without load(), counts as
    // 19200.
    return baudList().value(baud - 1, QStringLiteral("19200")).toInt();
}

int ConnectChoice::terminationChar() const
{
    // CR/LF ends in LF, so only the plain CR setting gives 13.
    if (interfaceIndex == 1)
        return eos == 0 ? 13 : 10;
    return 10;
}

int ConnectChoice::timeoutMs() const
{
    int t = 25000;
    // The extra time grows as the line gets slower: 19200 baud adds 500 ms (25500 in all), 300
    // baud adds 32000 ms (57000 in all). The test for a positive rate keeps the division valid.
    if (interfaceIndex == 1 && baudRate() > 0)
        t += int(38400.0 / (4.0 * baudRate()) * 1000.0);
    return t;
}
