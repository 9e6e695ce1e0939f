// The status bar of the session window and its error reporting.
#include "frmViewEdit.h"

#include "ShowThrottle.h"

#include "DialogService.h"
#include "Durations.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "ToggleButton.h"
#include "WaitCursor.h"
#include "StatusBarView.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QTabBar>
#include <QTreeWidget>
#include <optional>


StatusPanel* frmViewEdit::panel(const QString& key) const
{
    return mStaStatus->panel(key);
}

void frmViewEdit::showErrorBox(const QString& text)
{
    MsgBox(text, vbOKOnly | vbCritical, mErrors.boxTitle());
}

void frmViewEdit::LogError(const QString& text, long callerErrNumber)
{
    QString t = text;
    LogError(t, callerErrNumber);
}

void frmViewEdit::LogError(QString& text, long callerErrNumber)
{
    text = mEngine->LogError(text, callerErrNumber);
}

void frmViewEdit::ClearError() { mEngine->ClearError(); }

void frmViewEdit::SetPanelState(const QString& key)
{
    if (panel(key))
        mEngine->lamps().PutOut(key);
}

void frmViewEdit::ckbCapture_Click()
{
    if (mCkbCapture->isChecked()) {
        mEngine->lamps().Light(QStringLiteral("CAPTURE"), QStringLiteral("CAPTURE"), QStringLiteral("CAPTURE"));
    } else {
        SetPanelState(QStringLiteral("CAPTURE"));
    }
}

void frmViewEdit::UpdatePanels(bool busy)
{
    mStatusBar->showBusy(busy, *mStatusShow, mPrgStatus);
    emit StatusMessage(QString());
}

void frmViewEdit::staStatus_PanelClick(StatusPanel* clicked)
{
    if (!clicked || !clicked->panelEnabled())
        return;
    const QString key = clicked->key();
    if (key == QLatin1String("CAPTURE")) {
        SelectTab(QStringLiteral("Probe"));
        clicked->setBevel(StatusPanel::Bevel::Raised);
        return;
    }
    if (key == QLatin1String("PROG")) {
        clicked->setBevel(StatusPanel::Bevel::Inset);
        try {
            SelectTab(QStringLiteral("Programs"));
            const QString nodeKey = QStringLiteral("P%1").arg(mExecutingProgram);
            for (int i = 0; i < mTrvProgSeg->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = mTrvProgSeg->topLevelItem(i);
                if (item->data(0, Qt::UserRole).toString() == nodeKey) {
                    mTrvProgSeg->setCurrentItem(item);
                    RefreshSelectedNode();
                    break;
                }
            }
        } catch (const KivError& e) {
            LogError(StatusLamps::ClearFailedText(e.description()));
        }
        clicked->setBevel(StatusPanel::Bevel::Raised);
        return;
    }
    clicked->setBevel(StatusPanel::Bevel::Inset);
    std::optional<WaitCursor> wait;
    if (StatusLamps::Exchanges(key))
        wait.emplace();
    // The engine does the lamp's job; the lamp goes out on its Cleared.
    if (!mEngine->lamps().Click(key))
        clicked->setBevel(StatusPanel::Bevel::Raised);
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
