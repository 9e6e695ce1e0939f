// The session window's settings controls: the Setup page's view binds the
// one set of controls that the Setup and Programs pages share and edits
// them; the window adds its keys, status exchange and transient view, and
// forwards the handlers callers name on it.
#include "frmViewEdit.h"

#include "ControlPageView.h"
#include "ProgramsPageView.h"
#include "SetupEditing.h"
#include "SetupPageView.h"
#include "Timing.h"
#include "ToggleButton.h"

#include <QApplication>

void frmViewEdit::createSetupPage()
{
    SetupPageView::Hooks hooks;
    hooks.transientOff = [this] {
        BusyGuard busy(mBusy);
        cmdTrans()->setValue(false);
    };
    hooks.outputOn = [this] { return cmdOutput()->Value(); };
    hooks.switchOutputOff = [this] { cmdOutput()->setValue(false); };
    hooks.updateStatus = [this] { UpdateStatus(); };
    hooks.refreshTransient = [this] { mProgramsView->refreshTransient(); };
    hooks.clearTransientWaves = [this] {
        if (SessionTransient* t = frmTrans()) {
            t->ClearWaves();
            mProgramsView->refreshTransient();
        }
    };
    hooks.valueCheck = [this] { return valueCheck(); };
    hooks.redrawForForm = [this] { mProgramsView->redrawForForm(); };
    hooks.replyShown = [this](const AppliedReply& r) { mControl->showAppliedReply(r); };
    hooks.dropSelectedProgram = [this] { DeleteSelectedProgram(true); };
    mSetupView = std::make_unique<SetupPageView>(*mEngine, mPageArea, mBypassEvent, std::move(hooks));
    mPageSetup = mSetupView->page();
    connect(mSetupView.get(), &SetupPageView::FormChanged, this, &frmViewEdit::FormChanged);
    connect(mSetupView.get(), &SetupPageView::ProgramChanged, this, &frmViewEdit::ProgramChanged);
}

// ---- the controls' handlers, as callers name them on the window ----

void frmViewEdit::num_LostFocus(int index) { mSetupView->num_LostFocus(index); }

SetupEditing::Hooks frmViewEdit::editingHooks()
{
    SetupEditing::Hooks h;
    h.report = [this](const QString& text, long number) { LogError(text, number); };
    h.shown = [this](const AppliedReply& r) { mControl->showAppliedReply(r); };
    h.rampCheck = [this](const QString& r) { mControl->StatusAndRampCheck(r); };
    h.executingStopped = [this] { UpdateExecutingProgram(); };
    h.wait = [this](double s) { waitSeconds(s); };
    return h;
}

void frmViewEdit::waitSeconds(double seconds)
{
    BusyGuard busy(mBusy);
    const double start = TimerSeconds();
    while (ElapsedSeconds(start) < seconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void frmViewEdit::ProgDefField(int prog, const QString& field, const QString& value, const QString& extra)
{
    // The engine changes the field, shows the read-back and keeps it; the
    // window adds the OUTPUT key and the PROG panel.
    mEngine->setupEditing().ProgDefField(prog, field, value, extra);
}
