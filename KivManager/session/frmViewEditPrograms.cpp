// The session window's Programs page: its view (ProgramsPageView) does the
// page's work; the window forwards the operations callers name on it, and
// the phase grids' column links are the engine's cells'. Edit > Export and
// Import of program (".prg") and waveform (".wfd") files are the session
// files' transfer.
#include "frmViewEdit.h"

#include "ProgramsPageView.h"
#include "SessionFiles.h"
#include "SetupPageView.h"
#include "DumpPageView.h"
#include "ShowThrottle.h"
#include "WaveformsPageView.h"
#include "ToggleButton.h"

#include <QAction>
#include <QProgressBar>

// Passes the program operations on to the view that carries them out, and wires that view and the
// file transfer to the window through callbacks. Grid links go to the engine's cells instead.
// bindProgramsPage creates the view, so it has to run before the forwards that dereference it, and
// it needs the menus and the setup view to exist already. Export and import each build a fresh
// transfer, whose callbacks read the window's state when they run.
int frmViewEdit::CheckBoxState(int index, int row, int col) const { return mEngine->cells().CheckBoxState(index, row, col); }
void frmViewEdit::TableLinkClick(int index, int row, int col) { mEngine->cells().TableLinkClick(index, row, col); }
void frmViewEdit::LinkColumn(int index, int col, bool link) { mEngine->cells().LinkColumn(index, col, link); }
bool frmViewEdit::linkState(int grid, int column) const { return mEngine->cells().linkState(grid, column); }

// ---- the page's operations, as callers name them on the window ----

void frmViewEdit::trvProgSeg_NodeClick(QTreeWidgetItem* node) { mProgramsView->trvProgSeg_NodeClick(node); }
void frmViewEdit::RefreshSelectedNode() { mProgramsView->RefreshSelectedNode(); }
void frmViewEdit::ClickProgramNode(const QString& key) { mProgramsView->ClickProgramNode(key); }
void frmViewEdit::SelectAllPrograms(bool alt) { mProgramsView->SelectAllPrograms(alt); }
void frmViewEdit::frmTrans_Selected(int segment) { mProgramsView->frmTrans_Selected(segment); }
void frmViewEdit::UpdateEditMenu(bool enable) { mProgramsView->UpdateEditMenu(enable); }
void frmViewEdit::mnuEditInsert_Click() { mProgramsView->mnuEditInsert_Click(); }
void frmViewEdit::SendSelectedProgram() { mProgramsView->SendSelectedProgram(); }
QString frmViewEdit::ProgramDumpText(int program) { return mProgramsView->ProgramDumpText(program); }
void frmViewEdit::mnuEditPrint_Click() { mProgramsView->mnuEditPrint_Click(); }
void frmViewEdit::selectShownNode() { mProgramsView->selectShownNode(); }

void frmViewEdit::bindProgramsPage()
{
    // These values fill Window's leading members by position, so their order has to match its
    // declaration; the callbacks below are set by name.
    ProgramsPageView::Window w{this, mGridLocked, mBypassEvent, mUnloading, mRangeStart, mAltRefresh, mProgramStr,
                               mSegmentStr, mFra, mRtfDump, *mMenus};
    w.EnableSettingsControls = [this](bool enable) { EnableSettingsControls(enable); };
    w.UpdatePanels = [this](bool busy) { UpdatePanels(busy); };
    w.LogError = [this](const QString& text) { LogError(text); };
    w.DeleteSelectedProgram = [this](bool refresh) { DeleteSelectedProgram(refresh); };
    w.RefreshFromController = [this] { RefreshFromController(); };
    // dumpView() is asked for when the callback runs, not while the page is being bound.
    w.ClearDump = [this] { dumpView().ClearDump(); };
    w.PrintSettings = [this](int mode) { dumpView().PrintSettings(mode); };
    w.frmTrans = [this] { return frmTrans(); };
    w.executeEnabled = [this](bool enable) { cmdExecute()->setEnabled(enable); };
    w.progressReset = [this] {
        if (mInterface)
            mStatusShow->value(prgStatus()->minimum());
    };
    w.statusThrottled = [this](bool on) { on ? mStatusShow->begin() : mStatusShow->end(); };
    w.ProgramChanged = [this](int prog) { emit ProgramChanged(prog); };
    w.ProgramSelected = [this](int prog) { emit ProgramSelected(prog); };
    w.UpdateTableLinks = [this] { emit UpdateTableLinks(); };
    // w is moved from here, so a callback set below this line would never reach the view. The
    // callbacks capture this window, which holds the view in mProgramsView.
    mProgramsView = std::make_unique<ProgramsPageView>(std::move(w), *mSetupView, mEngine, mPagePrograms);
    mProgramsView->bind();
    const SessionMenusView& m = *mMenus;
    // With this as the context object the connections end with the window, so no action can run a
    // lambda on a destroyed one.
    connect(m.editPrint, &QAction::triggered, this, [this] { mnuEditPrint_Click(); });
    connect(m.editInsert, &QAction::triggered, this, [this] { mnuEditInsert_Click(); });
    // Delete goes through the window's handler because on the Waveforms page it removes a
    // waveform, not a program.
    connect(m.editDelete, &QAction::triggered, this, [this] { mnuEditDelete_Click(); });
    connect(m.editExport, &QAction::triggered, this, [this] { mnuEditExport_Click(); });
    connect(m.editImport, &QAction::triggered, this, [this] { mnuEditImport_Click(); });
}

// Returned by value and used for just the one export or import that asked for it. Its callbacks
// hold this, so it must not outlive the window.
SessionFiles::Transfer frmViewEdit::fileTransfer()
{
    SessionFiles::Transfer::Hooks h;
    // The caption of the export menu item decides between programs and waveforms. The test is
    // case-sensitive and made at the call, so a reworded caption without "Program" would change
    // the answer to false.
    h.programsShown = [this] { return mnuEditExport()->text().contains(QStringLiteral("Program")); };
    // mWaveIndex counts from 0 while the transfer gets a number from 1: index 0 is passed as 1,
    // index 4 as 5.
    h.waveform = [this] { return mWaveIndex + 1; };
    h.bank = [this] { return mWaveforms->shownBank(); };
    h.valueCheck = [this] { return valueCheck(); };
    h.refreshSelectedNode = [this] { RefreshSelectedNode(); };
    h.sendSelectedProgram = [this] { SendSelectedProgram(); };
    h.programChanged = [this](int program) { emit ProgramChanged(program); };
    h.sendWaveform = [this](int wfNum, int bank, const QString& title, const QString& source, const QDateTime& dateTime,
                            const QString& comments, const QList<float>& samples) {
        SendWaveform(wfNum, bank, title, source, dateTime, comments, samples);
    };
    h.updateStatus = [this] { UpdateStatus(); };
    return SessionFiles::Transfer(*mEngine, std::move(h));
}

void frmViewEdit::mnuEditExport_Click() { fileTransfer().Export(); }
void frmViewEdit::mnuEditImport_Click() { fileTransfer().Import(); }
