#include "SequenceStatusPanels.h"

#include "KeyedStatusBar.h"
#include "Twips.h"
#include "frmViewEdit.h"

void AddSequenceStatusPanels(KeyedStatusBar* bar)
{
    frmViewEdit::addStatusImages(bar);
    const int indicator = 22;
    const struct {
        const char* key;
        const char* tip;
        int width;
    } panels[] = {
        {"CAPTURE", "Query/Command Capture", indicator},
        {"ERR", "Error", indicator},
        {"PON", "Power On Event", indicator},
        {"SHUTDOWN", "Power Source Shutdown", indicator},
        {"URQ", "User Request (\"Local\" key pressed)", indicator},
        {"PROT", "Current/Voltage Protect", indicator},
        {"REM", "Remote Interface Status", indicator},
        {"PROG", "Program Executing", Twips::toPixels(1500)},
        {"PROGRESS", "Progress", Twips::toPixels(2400)},
        {"STATUS", "", 0},
    };
    for (const auto& p : panels)
        bar->addPanel(QString::fromLatin1(p.key), QString::fromLatin1(p.tip), QString(), p.width);
    bar->panel(QStringLiteral("STATUS"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->panel(QStringLiteral("PROG"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}
