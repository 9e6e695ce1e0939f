// The session window's settings dump, Save As Text and printing: its Dump
// page's view (DumpPageView) does the work.
#include "frmViewEdit.h"

#include "DumpPageView.h"

DumpPageView& frmViewEdit::dumpView()
{
    if (!mDumpView)
        mDumpView = std::make_unique<DumpPageView>(*this, mEngine);
    return *mDumpView;
}

void frmViewEdit::ClearDump() { dumpView().ClearDump(); }
void frmViewEdit::AppendDumpText(const QString& text) { dumpView().AppendDumpText(text); }
void frmViewEdit::DumpSettings(bool withWaveforms) { dumpView().DumpSettings(withWaveforms); }
void frmViewEdit::mnuFileSave_Click() { dumpView().mnuFileSave_Click(); }
void frmViewEdit::mnuFilePrint_Click() { dumpView().mnuFilePrint_Click(); }
void frmViewEdit::PrintSettings(int mode) { dumpView().PrintSettings(mode); }
