// The session window's Edit > Delete (on the Waveforms page the pressed
// button's waveform, elsewhere the Programs page's selection), and the
// refresh of the shown page from the controller, which each page's view
// runs for its own page.
#include "frmViewEdit.h"

#include "CalibrationPageView.h"
#include "InfoPageView.h"
#include "PageRefresh.h"
#include "ProgramsPageView.h"
#include "SetupPageView.h"
#include "WaveformsPageView.h"

#include <QPushButton>

void frmViewEdit::mnuEditDelete_Click()
{
    if (selectedTabKey() == QLatin1String("Waveforms"))
        mWaveforms->deleteShownWaveform();
    else
        mProgramsView->mnuEditDelete_Click();
}

void frmViewEdit::RefreshFromController()
{
    if (mMode != 2)
        return;
    PageRefresh::Hooks hooks;
    hooks.report = [this](const QString& text) { LogError(text); };
    hooks.busyPanels = [this](bool busy) { UpdatePanels(busy); };
    hooks.enableSettings = [this](bool enable) { EnableSettingsControls(enable); };
    const PageRefresh refresh(std::move(hooks));
    // A hidden window's page selection leaves its controls (and the
    // owner's, which follow them) as they are while it reads.
    if (!mRefreshHidden)
        EnableSettingsControls(false);
    const QString key = selectedTabKey();
    if (key == QLatin1String("Info"))
        mInfo->refreshFromController(refresh, [this] { LoadDatabase(false); });
    else if (key == QLatin1String("Setup"))
        mSetupView->refreshFromController(refresh, [this] { ReadSetup(true); });
    else if (key == QLatin1String("Waveforms"))
        mWaveforms->refreshFromController(refresh);
    else if (key == QLatin1String("Programs"))
        mProgramsView->refreshFromController(refresh);
    else
        mCalibration->refreshFromController(key, refresh);
    refresh.step([this] { EnableSettingsControls(true); });
    // The button comes up again without asking for another refresh.
    BusyGuard bypass(mBypassEvent);
    if (mStatusBar)
        cmdRefresh()->setChecked(false);
}
