/*
 * Builds the status bar of a test window, fills it from the Studio's bar and passes clicks back,
 * matching panels by key throughout. AddSequenceStatusPanels has to run first, since the sizing,
 * the texts and the progress bar look the panels up. The bar then has two layouts sharing one row:
 * the indicators with PROG, or PROGRESS with STATUS.
 */
#include "SequenceStatusPanels.h"

#include "KeyedStatusBar.h"
#include "Twips.h"
#include "WindowList.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QHBoxLayout>
#include <QProgressBar>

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

QProgressBar* BuildTestStatusBar(KeyedStatusBar* bar, frmKivStudio* studio)
{
    AddSequenceStatusPanels(bar);
    // The program panel takes the room the indicators leave, the status
    // text the room beside the progress bar; only one of the two shows.
    auto* row = static_cast<QHBoxLayout*>(bar->layout());
    for (const auto& [key, minimum] : {std::pair{"PROG", 1600}, std::pair{"STATUS", 1440}}) {
        StatusPanel* p = bar->panel(QString::fromLatin1(key));
        p->setMinimumWidth(Twips::toPixels(minimum));
        // Lifts any fixed width the panel was given, which would otherwise keep the stretch factor
        // from widening it.
        p->setMaximumWidth(QWIDGETSIZE_MAX);
        p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->setStretchFactor(p, 1);
    }
    // The remaining panels get fixed widths, 1440 twips for PROGRESS and 300 for an indicator, in
    // place of those they were added with.
    for (StatusPanel* p : bar->panels())
        if (p->key() != QLatin1String("PROG") && p->key() != QLatin1String("STATUS"))
            p->setFixedWidth(Twips::toPixels(p->key() == QLatin1String("PROGRESS") ? 1440 : 300));
    bar->panel(QStringLiteral("PROG"))->setPanelText(QStringLiteral("MANUAL MODE"));
    bar->panel(QStringLiteral("STATUS"))->setPanelText(QStringLiteral("Program 99, Segment 100..."));
    QProgressBar* progress = bar->addProgressBar(QStringLiteral("PROGRESS"));
    for (const char* key : {"PROGRESS", "STATUS"})
        bar->panel(QString::fromLatin1(key))->setPanelVisible(false);
    // Comes after the default texts, so that the Studio's program text replaces "MANUAL MODE" when
    // there is a Studio bar to read.
    MirrorStudioStatus(bar, studio);
    return progress;
}

void MirrorStudioStatus(KeyedStatusBar* bar, frmKivStudio* studio)
{
    // Without a Studio or its bar the panels keep what they show, so a window can be built without
    // one.
    if (!studio || !studio->staStatus)
        return;
    // Panels whose key the Studio's bar lacks are passed over.
    for (StatusPanel* own : bar->panels())
        if (StatusPanel* theirs = studio->staStatus->panel(own->key())) {
            bar->mirror(*theirs);
            if (own->key() == QLatin1String("PROG"))
                own->setPanelText(theirs->panelText());
        }
}

bool ShowStatusProgressLayout(KeyedStatusBar* bar, QProgressBar* progress, bool show)
{
    StatusPanel* progressPanel = bar->panel(QStringLiteral("PROGRESS"));
    // The visibility of PROGRESS serves as the record of the current layout. Showing has no such
    // early return: calling with true again sets the bar back to its minimum and returns true.
    if (!show && !progressPanel->panelVisible())
        return false;
    for (StatusPanel* p : bar->panels()) {
        const bool progressLayout = p == progressPanel || p->key() == QLatin1String("STATUS");
        // One comparison serves both directions: with show true the progress layout appears and
        // the rest hides, with false the reverse.
        p->setPanelVisible(progressLayout == show);
    }
    progress->setValue(progress->minimum());
    return true;
}

void ForwardStatusPanelClick(frmKivStudio* studio, StatusPanel* panel)
{
    if (!panel || !panel->panelEnabled() || !studio)
        return;
    studio->sessionPanelClick(panel->key());
}
