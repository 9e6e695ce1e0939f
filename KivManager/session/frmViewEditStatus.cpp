// The status bar of the session window and its error reporting.
#include "frmViewEdit.h"

#include "DialogService.h"
#include "ProgramsPageView.h"
#include "StatusBarView.h"

#include <QCheckBox>

// Shows the session's state in the status bar and hands errors to the engine. The lamps belong to
// the engine: the window asks it to light them or put them out, and bindLamps ties them to the
// bar. takeLampReports points the lamps' own reports back at this window's LogError and
// showErrorBox.
StatusPanel* frmViewEdit::panel(const QString& key) const { return mStatusBar->panel(key); }
void frmViewEdit::showErrorBox(const QString& text) { MsgBox(text, vbOKOnly | vbCritical, mErrors.boxTitle()); }

void frmViewEdit::LogError(const QString& text, long callerErrNumber)
{
    // The copy is a non-const lvalue and so picks the other overload, which writes the engine's
    // text back into it. Passing text itself would call this overload again without end.
    QString t = text;
    LogError(t, callerErrNumber);
}

void frmViewEdit::LogError(QString& text, long callerErrNumber) { text = mEngine->LogError(text, callerErrNumber); }

void frmViewEdit::ClearError() { mEngine->ClearError(); }

void frmViewEdit::SetPanelState(const QString& key)
{
    // A key without a panel is ignored.
    if (panel(key))
        mEngine->lamps().PutOut(key);
}

void frmViewEdit::ckbCapture_Click()
{
    if (ckbCapture()->isChecked()) {
        mEngine->lamps().Light(QStringLiteral("CAPTURE"), QStringLiteral("CAPTURE"), QStringLiteral("CAPTURE"));
    } else {
        SetPanelState(QStringLiteral("CAPTURE"));
    }
}

void frmViewEdit::UpdatePanels(bool busy)
{
    mStatusBar->showBusy(busy, *mStatusShow, prgStatus());
    emit StatusMessage(QString());
}

void frmViewEdit::staStatus_PanelClick(StatusPanel* clicked)
{
    StatusBarView::PanelClick hooks;
    hooks.selectTab = [this](const QString& key) { SelectTab(key); };
    // mExecutingProgram is read when the hook runs.
    hooks.showExecutingProgram = [this] { mProgramsView->selectProgramNode(mExecutingProgram); };
    hooks.report = [this](const QString& text) { LogError(text); };
    mStatusBar->panelClick(clicked, mEngine->lamps(), hooks);
}

void frmViewEdit::takeLampReports()
{
    StatusLamps& lamps = mEngine->lamps();
    lamps.report = [this](const QString& text, long number) { LogError(text, number); };
    lamps.showError = [this](const QString& text) { showErrorBox(text); };
    mLampsReported = true;
}

void frmViewEdit::bindLamps()
{
    mStatusBar->bindLamps(mEngine->lamps(), mGuest);
}
