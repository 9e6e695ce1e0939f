#include "ConnectFlow.h"

#include "frmViewEdit.h"

#include "clsKiv.h"
#include "CommandConsole.h"
#include "ComboLists.h"
#include "ConnectSequence.h"
#include "DialogService.h"
#include "EngineConnect.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "SessionMenusView.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "WindowRegistry.h"
#include "frmWarnBackup.h"

#include <QApplication>

void ConnectFlow::Connect()
{
    if (mW.mConnecting || mW.mConnected)
        return;
    // The reads pump window messages: a close meanwhile waits for the end.
    frmViewEdit::OperationScope op(mW.mOperations);
    long errNumber = 0;
    QString description;

    auto failure = [&] {
        // 40.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        description = ConnectSequence::failureText(errNumber, description);
        // 41.
        if (mW.mSlaveMode != 3 && errNumber != 0) {
            if (mW.mSlaveMode == 6)
                description = mW.mEngine->ErrSource() + QStringLiteral("\r\n") + description;
            MsgBox(description, vbCritical, QStringLiteral("Error"));
        }
        // 42.
        mW.EnableInterfaceControls(true);
        mW.ShowConnectedLayout(false);
        mW.ArrangeTabs();
        // 43.
        mW.mMeter.reset();
        // 44.
        emit mW.ConnectState(1);
        // 45. The link is closed and the databases released, so that the
        // window can connect again and no file stays held; a controller
        // locked out by this connect gets its front panel back first.
        mW.mConnect->ReleaseLink();
        try {
            mW.closeDatabase();
        } catch (...) {
        }
        mW.mConnect->ReleaseCache();
        // 46., 47.
        mW.mBusy = false;
        mW.mConnecting = false;
        if (errNumber != 0)
            emit mW.Error(description, QDateTime::currentDateTime());
    };

    // 1. A simulation file that a session uses as its cache, or this
    // window's own cache, is refused: the connect would replace it. So is a
    // cache that another session simulates on: the connect recreates it.
    QList<ConnectSequence::Session> others;
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        if (w != &mW)
            others.append({w->mFileName, w->mRsrcName, w->mMode});
    const QString inUse = ConnectSequence::fileInUse({mW.mFileName, mW.mRsrcName, mW.mMode}, others);
    if (!inUse.isEmpty()) {
        errNumber = KivErr::BadData;
        description = QStringLiteral("The file \"") + inUse + QStringLiteral("\" is already open and in use.");
        failure();
        return;
    }
    // 2.-4.
    mW.mConnecting = true;
    mW.mConnectErrorLogged = false;
    emit mW.ConnectState(4);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mW.EnableInterfaceControls(false);
    if (!mW.mRead) {
        errNumber = KivErr::BadData;
        description = QStringLiteral("Error Opening KIV Interface Connection.");
        failure();
        return;
    }
    // 5.-23. The link opened and the controller read into a new cache,
    // the engine's settings file; from here on any error ends the connect.
    try {
        for (const char* k : {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM"})
            mW.SetPanelState(QString::fromLatin1(k));
        mW.mErrorStr.clear();
        {
            frmViewEdit::BusyGuard busy(mW.mBusy);
            for (ToggleButton* b : {mW.mCmdOutput, mW.mCmdTrans, mW.mCmdExecute, mW.mCmdLock})
                b->setValue(false);
            mW.mConnect->Open({mW.mFileTitle, mW.mFileName, mW.mRsrcName, mW.mSlaveMode},
                              [this] { mW.armExchangeWait(); });
        }
        mW.LoadDatabase(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // 25.-26. The console.
        mW.mProbe->ClearConsole();
        SetComboListAddress(mW.mCboString, SettingsSection(), QStringLiteral("Command Query List"));
        LoadComboListSetting(mW.mCboString, QStringLiteral("*IDN?\r:SYST:BEEP"));
        // 27.-28.
        mW.ShowConnectedLayout(true);
        mW.placeFrontPanelButtons();
        // 29.-30. The meter window.
        mW.mMeter = SessionParts::makeMeter(&mW);
        if (mW.mMeter) {
            mW.bindMeter();
            mW.mMeter->Init(mW.mRead->mKiv(), mW.mModel, mW.mEngine->capabilities().harmonicAnalysis, mW.mRsrcName,
                            &mW, mW.mSlaveMode);
            mW.mPlacement.placeMeter(mW.mMeter->window());
        }
        // 31.-32.
        mW.UpdateStatus();
        mW.mExecuteStartTime = mW.mTriggerStartTime = TimerSeconds();
        // 33.
        if (mW.mSlaveMode == 3)
            mW.mCmdLock->setValue(true);
        else
            mW.mConnect->TakePanel();
        // 34.-35.
        // The meter opens beside this window, which keeps the focus; the
        // meter's stand-in takes no readings and opens nothing.
        if (mW.mMeter && mW.mMeter->window() && !mW.mMeter->standIn() && mW.isVisible()) {
            WindowRegistry::showBeside(mW.mMeter->window());
            WindowRegistry::keepInside(mW.mMeter->window());
        }
        QCoreApplication::processEvents();
        // 36.
        if (mW.mMeter) {
            mW.mMeter->pressVI();
            if (mW.mSlaveMode == 0)
                mW.mMeter->refresh();
        }
        // 37.-38.
        mW.setWindowTitle(mW.connectedCaption());
        // The connection page went away with the key that connected: the
        // keyboard goes on to the pages, not to the window's frame.
        QWidget* focus = QApplication::focusWidget();
        if (mW.isVisible() && focus && focus == WindowRegistry::frameOf(&mW))
            WindowRegistry::focusInside(&mW);
        emit mW.ConnectState(3);
    } catch (const KivError& e) {
        errNumber = e.number();
        description = e.description();
        failure();
        return;
    }
    // 39. Any error reported while connecting fails the connect, whatever
    // the kind of window.
    if (mW.mConnectErrorLogged) {
        failure();
        return;
    }
    mW.mConnected = true;
    mW.mConnecting = false;
    mW.HelpContextID = 1302;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mW.mMenus->enableFileOutput(true);
    mW.mBusy = false;
    if (mW.mSlaveMode == 0)
        RunBackupReminder(clsKiv::IsSimulationResource(mW.mRsrcName));
    mW.mConnect->Connected();
    if (!mW.mConnect->pollArmed())
        mW.panel(QStringLiteral("REM"))->setToolTip(QString());
}

void ConnectFlow::Disconnect()
{
    if (mW.mConnected) {
        emit mW.ConnectState(2);
        // 2. A running transient parks the disconnect.
        if (mW.mCmdTrans->Value()) {
            mW.mCmdTrans->setValue(false);
            mW.mCmdExecute->Tag = QStringLiteral("DISCONNECT");
            return;
        }
        mW.mConnect->ReleaseLink(true);
        mW.EnableInterfaceControls(true);
        mW.ShowConnectedLayout(false);
        mW.ArrangeTabs();
        mW.mMeter.reset();
        if (mW.mTrans && mW.mTrans->window())
            mW.mTrans->window()->hide();
        try {
            mW.closeDatabase();
        } catch (...) {
        }
        mW.mConnect->ReleaseCache();
        mW.setWindowTitle(QStringLiteral("KIV Test Setup"));
        mW.mMenus->enableFileOutput(false);
    }
    mW.mConnected = false;
    emit mW.ConnectState(1);
}
