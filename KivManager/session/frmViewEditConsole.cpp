// The session window's Probe page: its view runs the console over the
// session's link and the firmware update behind the hidden "Flash..."
// command.
#include "frmViewEdit.h"

#include "CommandConsole.h"
#include "ProbePageView.h"
#include "InterfacePageView.h"

#include <QProgressBar>
#include <QPushButton>

// Builds the Probe page's view and lends it the window's connection test, status texts, progress
// and control locking as callbacks. The calls below go to that view or to the page it owns, so
// this must run before them and before bindReader(), which connects the reader's sent and received
// strings to mProbe.
void frmViewEdit::buildProbePage()
{
    ProbePageView::Hooks h;
    // Being connected is not enough: the page also needs the Refresh key enabled, so it counts as
    // disconnected while that key is locked out.
    h.connected = [this] { return mConnected && mStatusBar && cmdRefresh()->isEnabled(); };
    h.visaActive = [this](int state) { frmRead_VisaActive(state); };
    h.enableSettings = [this](bool enable) { EnableSettingsControls(enable); };
    h.busyPanels = [this](bool busy) { UpdatePanels(busy); };
    h.status = [this](const QString& text) { frmRead_StatusMessage(text); };
    h.progress = [this](int percent) {
        mInterface->showProgress(percent);
        emit Progress(percent);
    };
    mProbeView = std::make_unique<ProbePageView>(*mEngine, mPageArea, mBusy, mFlashRunning, std::move(h));
    mProbe = mProbeView->page();
}

void frmViewEdit::mnuTextFlash_Click() { mProbeView->mnuTextFlash_Click(); }
QWidget* frmViewEdit::fraProbe() const { return mProbe; }
QTextEdit* frmViewEdit::txtReceived() const { return mProbe->txtReceived[0]; }
QMenu* frmViewEdit::mnuText() const { return mProbe->mnuText; }
QAction* frmViewEdit::mnuTextFlash() const { return mProbe->mnuTextFlash; }
