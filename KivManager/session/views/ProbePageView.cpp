// The session window's Probe page and the firmware update behind its hidden
// "Flash..." command.
#include "ProbePageView.h"

#include "CommandConsole.h"
#include "ControllerEngine.h"
#include "SessionReads.h"
#include "DialogService.h"
#include "FlashUpdate.h"
#include "KivError.h"
#include "Timing.h"
#include "ToggleButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QScopedValueRollback>

ProbePageView::ProbePageView(ControllerEngine& engine, QWidget* pageArea, bool& busy, bool& flashRunning, Hooks hooks)
    : mEngine(engine), mBusy(busy), mFlashRunning(flashRunning), mHooks(std::move(hooks))
{
    mPage = new CommandConsole(pageArea);
    mPage->link = [this]() -> SessionLink* { return mEngine.reader() ? mEngine.reader()->kiv() : nullptr; };
    mPage->connected = mHooks.connected;
    mPage->logError = [this](const QString& text, long number) { mEngine.LogError(text, number); };
    connect(mPage->mnuTextFlash, &QAction::triggered, this, &ProbePageView::mnuTextFlash_Click);
}

void ProbePageView::mnuTextFlash_Click()
{
    // Not while the session is busy or a program or transient runs: the
    // update needs the controller to itself from the start.
    if (mFlashRunning || mBusy || mKeys.execute->Value() || mKeys.trans->Value() || !mKeys.execute->Tag.isEmpty())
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
        const QScopedValueRollback busy(mBusy, true);
        const QScopedValueRollback running(mFlashRunning, true);
        Flash::UserInputBlock block;
        mHooks.visaActive(1);
        mHooks.enableSettings(false);
        const bool probeEnabled = mPage->isEnabled();
        const bool connectEnabled = mKeys.connect->isEnabled();
        mPage->setEnabled(false);
        mKeys.connect->setEnabled(false);
        mHooks.busyPanels(true);  // hourglass and the progress layout
        QCoreApplication::processEvents();

        Flash::Updater::Hooks hooks;
        hooks.status = mHooks.status;
        hooks.progress = mHooks.progress;
        hooks.pump = [] { QCoreApplication::processEvents(); };
        hooks.delay = [](double seconds) { DelaySeconds(seconds); };

        try {
            SessionLink* l = mEngine.session().connected ? mPage->link() : nullptr;
            if (!l)
                throw KivError(KivErr::BadData, QStringLiteral("mnuTextFlash"),
                               QStringLiteral("Not connected to a controller."));
            Flash::Updater(*l, hooks).Run(settings.loaderFile, chosen->fileName, settings);
        } catch (const KivError& e) {
            failure = e.description();
        }

        // 12.
        mHooks.enableSettings(true);
        mHooks.busyPanels(false);
        mPage->setEnabled(probeEnabled);
        mKeys.connect->setEnabled(connectEnabled);
        mHooks.visaActive(0);
    }
    if (!failure.isEmpty())
        MsgBox(failure, vbCritical, QStringLiteral("Flash Update Failed"));
}
