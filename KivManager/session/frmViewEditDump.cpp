// The session window's settings dump, Save As Text and printing: its Dump
// page's view (DumpPageView) does the work over the pages' texts.
#include "frmViewEdit.h"

#include "CalibrationPageView.h"
#include "DumpPageView.h"
#include "ProgramsPageView.h"

// Creates the dump view on first use and returns the same one afterwards; saving, printing and
// dumping all go through it. The first call takes addresses from mCalibration, so
// bindCalibrationPages() must have run by then.
DumpPageView& frmViewEdit::dumpView()
{
    if (!mDumpView) {
        DumpPageView::Pages p;
        p.dump = mRtfDump;
        p.info = mRtfInfo;
        p.waveforms = mPageWaveforms;
        // Passed by address, so the view sees the waveform selected at the time of a dump, not the
        // one selected when it was built.
        p.waveIndex = &mWaveIndex;
        p.kFactorsText = &mCalibration->kFactorsText();
        p.setupText = &mSetupStr;
        p.progZoDirectText = &mCalibration->progZoDirectText();
        p.progZoXfmrText = &mCalibration->progZoXfmrText();
        // The three readers run with show set to false, so a dump can renew the texts without
        // asking for their pages to be shown.
        p.readKFactors = [this] { ReadKFactors(false); };
        p.readSetup = [this] { ReadSetup(false); };
        p.readProgZoCal = [this] { ReadProgZoCal(false); };
        p.dumpProgram = [this](int program) { mProgramsView->DumpProgram(program); };
        mDumpView = std::make_unique<DumpPageView>(mEngine, std::move(p));
    }
    return *mDumpView;
}

void frmViewEdit::DumpSettings(bool withWaveforms) { dumpView().DumpSettings(withWaveforms); }
void frmViewEdit::mnuFileSave_Click() { dumpView().mnuFileSave_Click(); }
void frmViewEdit::mnuFilePrint_Click() { dumpView().mnuFilePrint_Click(); }
