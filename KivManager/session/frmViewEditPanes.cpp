// The pane members of the session window, carried out by its settings panes.
#include "frmViewEdit.h"

#include "SettingsPanes.h"

Database& frmViewEdit::mdb() { return mPanes->database(); }
void frmViewEdit::setDatabase(const Database& db) { mPanes->setDatabase(db); }
Recordset& frmViewEdit::mSetupRS() { return mPanes->mSetupRS; }
Recordset& frmViewEdit::mProgRS() { return mPanes->mProgRS; }
Recordset& frmViewEdit::mSegRS() { return mPanes->mSegRS; }

void frmViewEdit::LoadDatabase(bool openFile) { mPanes->LoadDatabase(openFile); }
void frmViewEdit::ReadInfo() { mPanes->ReadInfo(); }
void frmViewEdit::ReadSetup(bool show) { mPanes->ReadSetup(show); }
void frmViewEdit::ReadKFactors(bool show) { mPanes->ReadKFactors(show); }
void frmViewEdit::ReadProgZoCal(bool show) { mPanes->ReadProgZoCal(show); }
void frmViewEdit::RefreshFromController() { mPanes->RefreshFromController(); }
void frmViewEdit::RefreshSelectedNode() { mPanes->RefreshSelectedNode(); }
void frmViewEdit::ShowWaveform(int index) { mPanes->ShowWaveform(index); }
void frmViewEdit::UpdateEditMenu(bool programs) { mPanes->UpdateEditMenu(programs); }
void frmViewEdit::DumpSettings(bool show) { mPanes->DumpSettings(show); }

void frmViewEdit::LinkColumn(int grid, int column, bool linked)
{
    if (grid < 0 || grid > 4 || column < 0 || column > 3)
        return;
    mLinks[grid][column] = linked;
    emit UpdateTableLinks();
}

bool frmViewEdit::linkState(int grid, int column) const
{
    if (grid < 0 || grid > 4 || column < 0 || column > 3)
        return false;
    return mLinks[grid][column];
}
