/*
 * Holds the fixed descriptions of the two status bars and decides what a click on the lower one
 * leads to. A panel's key ties the parts together: the tables define it, panelAction sorts it into
 * a kind of action, and ClickLitLamp passes it to the engine's lamps. The tables are built on
 * first use and stay unchanged, so the returned references remain valid.
 */
#include "StudioStatus.h"

#include "ControllerEngine.h"
#include "WaitCursor.h"

#include <QStringList>
#include <optional>

namespace StudioStatus {

const std::vector<PanelDef>& statusPanels()
{
    static const std::vector<PanelDef> panels = {
        {"CAPTURE", "", "Query/Command Capture", 529},
        {"ERR", "", "Error", 529},
        {"PON", "", "Power On Event", 529},
        {"SHUTDOWN", "", "Power Source Shutdown", 529},
        {"URQ", "", "User Request (\"Local\" key pressed)", 529},
        {"PROT", "", "Current/Voltage Protect", 529},
        {"REM", "", "Remote Interface Active", 529},
        {"PROG", "MANUAL MODE", "Program Executing", 0},
        {"PROGRESS", "", "Progress", 2540},
        {"STATUS", "Program 99, Segment 100...", "", 0},
    };
    return panels;
}

const std::vector<PanelDef>& summaryPanels()
{
    static const std::vector<PanelDef> panels = {
        {"IDN", "", "Identity (IDN)", 1058},
        {"PAS", "3 PAs", "Number of Installed Power Amplifiers", 1058},
        {"SENSE", "EXT", "Voltage Sense (Internal/External)", 776},
        {"CTLOC", "SEC", "Current Transformer Location (Primary/Secondary)", 776},
        {"AVR", "AVR 12.5:1", "Current Transformer Amps to Volts Ratio", 0},
    };
    return panels;
}

// These keys must match those in statusPanels; PROGRESS and STATUS are left out and so stay
// visible in the busy look.
const std::vector<QString>& idlePanelKeys()
{
    static const std::vector<QString> keys = {
        QStringLiteral("CAPTURE"), QStringLiteral("ERR"), QStringLiteral("PON"), QStringLiteral("SHUTDOWN"),
        QStringLiteral("URQ"),     QStringLiteral("PROT"), QStringLiteral("REM"), QStringLiteral("PROG"),
    };
    return keys;
}

PanelAction panelAction(const QString& key)
{
    // Keys are compared exactly, case included, so "err" would give Nothing.
    static const QStringList engineKeys = {QStringLiteral("ERR"), QStringLiteral("PON"), QStringLiteral("SHUTDOWN"),
                                           QStringLiteral("URQ"), QStringLiteral("PROT"), QStringLiteral("REM")};
    if (engineKeys.contains(key))
        return PanelAction::Engine;
    if (key == QLatin1String("CAPTURE"))
        return PanelAction::Capture;
    return PanelAction::Nothing;
}

bool ClickLitLamp(ControllerEngine& engine, const QString& key)
{
    // Checked first, so a dark lamp neither brings up the wait cursor nor reaches Click.
    if (!engine.lamps().lamp(key).lit)
        return false;
    // Declared outside the condition so that the cursor object lives until Click has returned; one
    // created inside the if would be destroyed before it.
    std::optional<WaitCursor> wait;
    if (StatusLamps::Exchanges(key))
        wait.emplace();
    return engine.lamps().Click(key);
}

} // namespace StudioStatus
