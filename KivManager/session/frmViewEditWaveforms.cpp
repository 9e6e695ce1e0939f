// The session window's Waveforms page: its view is bound to the window's
// menus, panels and error report, and the window's operations on waveforms
// are the view's.
#include "frmViewEdit.h"

#include "ProgramsPageView.h"
#include "SessionEnabling.h"
#include "SetupPageView.h"
#include "WaveformsPageView.h"


// Creates the waveforms view and gives it callbacks for what lies outside its page: the tab
// choice, menus, panels, settings, bank and transient grid. The window's waveform methods forward
// to that view, so createWaveformsPage has to run before them. The callbacks look up the other
// views when they run, not while this one is being made.
void frmViewEdit::createWaveformsPage()
{
    WaveformsPageView::Hooks hooks;
    hooks.pageSelected = [this] { return selectedTabKey() == QLatin1String("Waveforms"); };
    // Needs frmRead() and lenderKiv() to be non-null as well as a slash in the resource name;
    // lenderKiv() gives null while mRead is unset.
    hooks.simulatorImport = [this] { return frmRead() && lenderKiv() && mRsrcName.contains(u'/'); };
    hooks.menus = mMenus;
    hooks.enableControls = [this](bool enable) {
        // The session's program controls are switched first, then the signal passes the same state
        // to its listeners.
        mEnabling->EnableProgramControls(enable);
        emit EnableControls(enable);
    };
    hooks.busyPanels = [this](bool busy) { UpdatePanels(busy); };
    hooks.enableSettings = [this](bool enable) { EnableSettingsControls(enable); };
    hooks.report = [this](const QString& text) { LogError(text); };
    hooks.status = [this](const QString& text) { emit StatusMessage(text); };
    hooks.switchBank = [this](int index) { mSetupView->switchBank(index); };
    hooks.transientGrid = [this](bool changed) { mProgramsView->refreshTransient(changed); };
    // The hooks are moved into the view, so each has to be set above this line.
    mWaveforms = new WaveformsPageView(*mEngine, mPageArea, mBypassEvent, mWaveIndex, std::move(hooks));
    mPageWaveforms = mWaveforms->page();
}

void frmViewEdit::DrawButtonWaveform(int wfNum) { mWaveforms->DrawButtonWaveform(wfNum); }
bool frmViewEdit::IsWaveformShown(int index) { return mWaveforms->IsWaveformShown(index); }
void frmViewEdit::ShowCheckedWaveform() { mWaveforms->ShowCheckedWaveform(); }
void frmViewEdit::ShowWaveform(int index) { mWaveforms->ShowWaveform(index); }
void frmViewEdit::SelectAllWaveforms(bool alt) { mWaveforms->SelectAllWaveforms(alt); }
void frmViewEdit::frmRead_WaveformUpdated(int wfNum) { mWaveforms->WaveformUpdated(wfNum); }
void frmViewEdit::ReadWaveform(int index) { mWaveforms->ReadWaveform(index); }

void frmViewEdit::frmTrans_GetWaveform(int bank, int wfNum, QList<float>* samples)
{
    // The samples come back through the pointer; when it is null the view is not asked at all.
    if (samples)
        *samples = mWaveforms->GetWaveform(bank, wfNum);
}

void frmViewEdit::SendWaveform(int wfNum, int bank, const QString& title, const QString& source,
                               const QDateTime& dateTime, const QString& comments, const QList<float>& samples)
{
    mWaveforms->SendWaveform(wfNum, bank, title, source, dateTime, comments, samples);
}

void frmViewEdit::UpdateWaveform(int wfNum, int bank, const QString& source, const QDateTime& dateTime,
                                 std::span<const float> samples)
{
    mWaveforms->UpdateWaveform(wfNum, bank, source, dateTime, samples);
}
