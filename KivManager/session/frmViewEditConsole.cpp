// The session window's Probe page and the firmware update behind its hidden
// "Flash..." command.

#include "frmViewEdit.h"

#include "CommandConsole.h"
#include "DialogService.h"
#include "ExchangeWait.h"
#include "FlashUpdate.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "Timing.h"
#include "ToggleButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

void frmViewEdit::buildProbePage()
{
    mProbe = new CommandConsole(mPageArea);
    mFraProbe = mProbe;
    mCboString = mProbe->cboString;
    cmdQuery = mProbe->cmdQuery;
    cmdCommand = mProbe->cmdCommand;
    mCkbCapture = mProbe->ckbCapture;
    mTxtReceived = mProbe->txtReceived[0];
    mMnuText = mProbe->mnuText;
    mMnuTextFlash = mProbe->mnuTextFlash;

    mProbe->link = [this]() -> SessionLink* { return mRead ? mRead->kiv() : nullptr; };
    mProbe->connected = [this] { return mConnected && mCmdRefresh && mCmdRefresh->isEnabled(); };
    mProbe->logError = [this](const QString& text, long number) { LogError(text, number); };
    connect(mMnuTextFlash, &QAction::triggered, this, &frmViewEdit::mnuTextFlash_Click);
}

void frmViewEdit::mnuTextFlash_Click()
{
    // Not while the session is busy or a program or transient runs: the
    // update needs the controller to itself from the start.
    if (mFlashRunning || mBusy || mCmdExecute->Value() || mCmdTrans->Value() || !mCmdExecute->Tag.isEmpty())
        return;
    const Flash::Settings settings = Flash::Settings::load();
    // 1. The firmware file.
    FileDialogRequest req;
    req.title = QStringLiteral("Open Flash File:");
    req.filter = QStringLiteral("Flash File (*.hex)|*.hex");
    req.initialDir = settings.firmwareFolder;
    const std::optional<FileDialogResult> chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;

    // 2. The update holds the session until it ends: no front-panel writes,
    // no status exchange or poll, no console, no disconnect and no close.
    QString failure;
    {
        BusyGuard busy(mBusy);
        BusyGuard running(mFlashRunning);
        Flash::UserInputBlock block;
        frmRead_VisaActive(1);
        EnableSettingsControls(false);
        const bool probeEnabled = mProbe->isEnabled();
        const bool connectEnabled = mCmdConnect->isEnabled();
        mProbe->setEnabled(false);
        mCmdConnect->setEnabled(false);
        UpdatePanels(true);  // hourglass and the progress layout
        QCoreApplication::processEvents();

        Flash::Updater::Hooks hooks;
        hooks.status = [this](const QString& text) { frmRead_StatusMessage(text); };
        hooks.progress = [this](int percent) {
            mPrgStatus->setValue(percent);
            emit Progress(percent);
        };
        hooks.pump = [] { QCoreApplication::processEvents(); };
        hooks.delay = [](double seconds) { DelaySeconds(seconds); };

        try {
            SessionLink* l = mConnected && mRead ? mRead->kiv() : nullptr;
            if (!l)
                throw KivError(KivErr::BadData, QStringLiteral("mnuTextFlash"),
                               QStringLiteral("Not connected to a controller."));
            Flash::Updater(*l, hooks).Run(settings.loaderFile, chosen->fileName, settings);
        } catch (const KivError& e) {
            failure = e.description();
        }

        // 12.
        EnableSettingsControls(true);
        UpdatePanels(false);
        mProbe->setEnabled(probeEnabled);
        mCmdConnect->setEnabled(connectEnabled);
        frmRead_VisaActive(0);
    }
    if (!failure.isEmpty())
        MsgBox(failure, vbCritical, QStringLiteral("Flash Update Failed"));
}
