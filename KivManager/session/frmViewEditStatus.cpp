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

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QTabBar>
#include <QTreeWidget>
#include <optional>

namespace {
const char* const kIndicators[] = {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};
} // namespace


StatusPanel* frmViewEdit::panel(const QString& key) const
{
    return mStaStatus->panel(key);
}

void frmViewEdit::setPanelSet(StatusPanel* p, const QString& picture, const QString& tag)
{
    p->setPicture(picture);
    p->setBevel(StatusPanel::Bevel::Raised);
    p->setPanelEnabled(true);
    p->setTag(tag);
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
    if (busy) {
        // The reads of a range walk keep the busy layout from the first read
        // to the walk's end.
        StatusPanel* progress = panel(QStringLiteral("PROGRESS"));
        if (mStatusShow->active() && mPrgStatus->parentWidget() == progress && progress->panelVisible()) {
            emit StatusMessage(QString());
            return;
        }
        mStatusShow->flush();
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        for (const char* k : kIndicators)
            panel(QString::fromLatin1(k))->setPanelVisible(false);
        progress->setPanelVisible(true);
        StatusPanel* status = panel(QStringLiteral("STATUS"));
        status->setPanelText(QString());
        status->setPanelVisible(true);
        mStatusShow->value(mPrgStatus->minimum());
        if (mPrgStatus->parentWidget() != progress)
            mPrgStatus->setParent(progress);
        mPrgStatus->setGeometry(progress->rect().adjusted(2, 3, -2, -3));
        mPrgStatus->show();
    } else {
        mStatusShow->flush();
        for (const char* k : kIndicators)
            panel(QString::fromLatin1(k))->setPanelVisible(true);
        panel(QStringLiteral("PROGRESS"))->setPanelVisible(false);
        panel(QStringLiteral("STATUS"))->setPanelVisible(false);
        mPrgStatus->hide();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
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
    StatusLamps& lamps = mEngine->lamps();
    // The panels draw the engine's lamps. A new session starts with every
    // lamp out; a guest shows the lamps its session has lit.
    if (!mGuest)
        lamps.Reset();
    auto draw = [this](StatusPanel* p) {
        const StatusLamps::Lamp l = mEngine->lamps().lamp(p->key());
        if (l.lit)
            setPanelSet(p, l.picture, l.tag);
        else
            p->reset();
        if (!l.toolTip.isEmpty())
            p->setToolTip(l.toolTip);
    };
    connect(&lamps, &StatusLamps::LampChanged, this, [this, draw](const QString& key) {
        StatusPanel* p = panel(key);
        if (!p)
            return;
        draw(p);
        emit StatusEvent(p);
    });
    if (mGuest)
        for (StatusPanel* p : mStaStatus->panels())
            if (lamps.lamp(p->key()).lit)
                draw(p);
}
