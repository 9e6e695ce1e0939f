// The library window's status bar as its owner relays the controller
// session's status: the busy layout with a text and a progress bar, the
// editing controls enabled or not, the panels' states copied, and clicks on
// panels handed to the owner's session.

#include "frmWaves.h"
#include "ProgressValue.h"

#include "KeyedStatusBar.h"
#include "WaveCommands.h"
#include "WaveformGraph.h"

#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

namespace {

const QStringList& normalPanels()
{
    static const QStringList keys = {QStringLiteral("CAPTURE"), QStringLiteral("ERR"), QStringLiteral("PON"),
                                     QStringLiteral("SHUTDOWN"), QStringLiteral("URQ"), QStringLiteral("PROT"),
                                     QStringLiteral("REM"), QStringLiteral("PROG")};
    return keys;
}

} // namespace

void frmWaves::StatusMessage(const QString& text)
{
    if (text.isEmpty()) {
        ArrangeStatusPanels(false);
        return;
    }
    ArrangeStatusPanels(true);
    staStatus->panel(QStringLiteral("STATUS"))->setPanelText(text);
}

void frmWaves::ArrangeStatusPanels(bool busy)
{
    StatusPanel* progressPanel = staStatus->panel(QStringLiteral("PROGRESS"));
    if (busy) {
        setCursor(Qt::WaitCursor);
        for (const QString& key : normalPanels())
            staStatus->panel(key)->setPanelVisible(false);
        progressPanel->setPanelVisible(true);
        staStatus->panel(QStringLiteral("STATUS"))->setPanelVisible(true);
        ShowProgressValue(prgStatus, prgStatus->minimum());
        prgStatus->show();
        placeProgressBar();
        return;
    }
    // Only from the busy layout back to the normal one.
    if (!progressPanel->panelVisible())
        return;
    prgStatus->hide();
    progressPanel->setPanelVisible(false);
    staStatus->panel(QStringLiteral("STATUS"))->setPanelVisible(false);
    for (const QString& key : normalPanels())
        staStatus->panel(key)->setPanelVisible(true);
    unsetCursor();
}

void frmWaves::placeProgressBar()
{
    // Over the PROGRESS panel, a little inside it.
    StatusPanel* p = staStatus->panel(QStringLiteral("PROGRESS"));
    if (!prgStatus->isVisible() || !p)
        return;
    const QRect r = p->geometry();
    prgStatus->setGeometry(r.adjusted(2, 3, -2, -3));
    prgStatus->raise();
}

void frmWaves::progress(int value)
{
    ShowProgressValue(prgStatus, value);
}

void frmWaves::EnableControls(bool enabled)
{
    mControlsEnabled = enabled;
    // The editor's parts once it is built; it takes the state then.
    for (QWidget* w : {static_cast<QWidget*>(tblWave), static_cast<QWidget*>(grid[0]), static_cast<QWidget*>(grid[1]),
                       static_cast<QWidget*>(grid[2]), static_cast<QWidget*>(tabMode), static_cast<QWidget*>(graph),
                       static_cast<QWidget*>(toolBar)})
        if (w)
            w->setEnabled(enabled);
}

void frmWaves::StatusEvent(const StatusPanel& panel)
{
    staStatus->mirror(panel);
}

void frmWaves::staStatus_PanelClick(StatusPanel* panel)
{
    if (!panel || !panel->panelEnabled() || !owner())
        return;
    static const QStringList session = {QStringLiteral("ERR"), QStringLiteral("PON"), QStringLiteral("SHUTDOWN"),
                                        QStringLiteral("URQ"), QStringLiteral("PROT"), QStringLiteral("REM"),
                                        QStringLiteral("CAPTURE")};
    if (session.contains(panel->key()))
        owner()->sessionPanelClick(panel->key());
}
