// The session window's Programs page: its view (ProgramsPageView) does the
// page's work; the window forwards the operations callers name on it, and
// the phase grids' column links are the engine's cells'. Edit > Export and
// Import of program (".prg") and waveform (".wfd") files are the session
// files' transfer.
#include "frmViewEdit.h"

#include "PhaseGrid.h"
#include "ProgramsPageView.h"
#include "SessionFiles.h"
#include "SetupPageView.h"

#include <QAction>

PhaseGrid* frmViewEdit::phaseGrid(int index) const
{
    return mEngine->cells().grid(index);
}

int frmViewEdit::CheckBoxState(int index, int row, int col) const
{
    return mEngine->cells().CheckBoxState(index, row, col);
}

void frmViewEdit::TableLinkClick(int index, int row, int col)
{
    mEngine->cells().TableLinkClick(index, row, col);
}

void frmViewEdit::LinkColumn(int index, int col, bool link)
{
    mEngine->cells().LinkColumn(index, col, link);
}

bool frmViewEdit::linkState(int grid, int column) const
{
    return mEngine->cells().linkState(grid, column);
}

// ---- the page's operations, as callers name them on the window ----

void frmViewEdit::trvProgSeg_NodeClick(QTreeWidgetItem* node) { mProgramsView->trvProgSeg_NodeClick(node); }
void frmViewEdit::RefreshSelectedNode() { mProgramsView->RefreshSelectedNode(); }
void frmViewEdit::ClickProgramNode(const QString& key) { mProgramsView->ClickProgramNode(key); }
void frmViewEdit::ShowProgram(QTreeWidgetItem* node, bool readFlag, bool& found)
{
    mProgramsView->ShowProgram(node, readFlag, found);
}
void frmViewEdit::SelectAllPrograms(bool alt) { mProgramsView->SelectAllPrograms(alt); }
void frmViewEdit::frmRead_ProgramUpdated(int prog) { mProgramsView->frmRead_ProgramUpdated(prog); }
void frmViewEdit::frmTrans_Selected(int segment) { mProgramsView->frmTrans_Selected(segment); }
void frmViewEdit::cmdProgView_Click() { mProgramsView->cmdProgView_Click(); }
void frmViewEdit::UpdateEditMenu(bool enable) { mProgramsView->UpdateEditMenu(enable); }
void frmViewEdit::mnuEditInsert_Click() { mProgramsView->mnuEditInsert_Click(); }
void frmViewEdit::SendSelectedProgram() { mProgramsView->SendSelectedProgram(); }
void frmViewEdit::DumpProgram(int program) { mProgramsView->DumpProgram(program); }
QString frmViewEdit::ProgramDumpText(int program) { return mProgramsView->ProgramDumpText(program); }
void frmViewEdit::mnuEditPrint_Click() { mProgramsView->mnuEditPrint_Click(); }
void frmViewEdit::appendViewTextTails() { mProgramsView->appendViewTextTails(); }
void frmViewEdit::redrawForForm() { mProgramsView->redrawForForm(); }
void frmViewEdit::selectShownNode() { mProgramsView->selectShownNode(); }

void frmViewEdit::bindProgramsPage()
{
    mProgramsView = std::make_unique<ProgramsPageView>(*this, *mSetupView, mEngine, mPagePrograms);
    mProgramsView->bind();
    connect(mnuEditPrint, &QAction::triggered, this, [this] { mnuEditPrint_Click(); });
    connect(mMnuEditInsert, &QAction::triggered, this, [this] { mnuEditInsert_Click(); });
    connect(mMnuEditDelete, &QAction::triggered, this, [this] { mnuEditDelete_Click(); });
    connect(mMnuEditExport, &QAction::triggered, this, [this] { mnuEditExport_Click(); });
    connect(mMnuEditImport, &QAction::triggered, this, [this] { mnuEditImport_Click(); });
}

SessionFiles::Transfer frmViewEdit::fileTransfer()
{
    SessionFiles::Transfer::Hooks h;
    h.programsShown = [this] { return mMnuEditExport->text().contains(QStringLiteral("Program")); };
    h.waveform = [this] { return mWaveIndex + 1; };
    h.bank = [this] { return shownBank(); };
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
