// Connecting and disconnecting the session window, and its control groups.
#include "frmViewEdit.h"

#include "clsKiv.h"

#include "CommandConsole.h"
#include "ConnectSequence.h"
#include "EngineConnect.h"
#include "AppSettings.h"
#include "ComboLists.h"
#include "Database.h"
#include "DialogService.h"
#include "Identity.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "Timing.h"
#include "Twips.h"
#include "ToggleButton.h"
#include "WindowPump.h"
#include "WindowRegistry.h"
#include "frmWarnBackup.h"

#include <QScreen>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>


void frmViewEdit::Connect()
{
    if (!mConnected)
        cmdConnect_Click();
}

void frmViewEdit::EnableStatusReporting()
{
    link().Wr(QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193"));
}

SessionLink& frmViewEdit::link()
{
    SessionLink* k = mRead ? mRead->kiv() : nullptr;
    if (!k)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"), QStringLiteral("No controller session is open."));
    return *k;
}

void frmViewEdit::cmdConnect_Click()
{
    if (mConnecting || mConnected)
        return;
    // The reads pump window messages: a close meanwhile waits for the end.
    OperationScope op(mOperations);
    long errNumber = 0;
    QString description;

    auto failure = [&] {
        // 40.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        description = ConnectSequence::failureText(errNumber, description);
        // 41.
        if (mSlaveMode != 3 && errNumber != 0) {
            if (mSlaveMode == 6)
                description = mEngine->ErrSource() + QStringLiteral("\r\n") + description;
            MsgBox(description, vbCritical, QStringLiteral("Error"));
        }
        // 42.
        EnableInterfaceControls(true);
        ShowConnectedLayout(false);
        ArrangeTabs();
        // 43.
        mMeter.reset();
        // 44.
        emit ConnectState(1);
        // 45. The link is closed and the databases released, so that the
        // window can connect again and no file stays held; a controller
        // locked out by this connect gets its front panel back first.
        mConnect->ReleaseLink();
        try {
            closeDatabase();
        } catch (...) {
        }
        mConnect->ReleaseCache();
        // 46., 47.
        mBusy = false;
        mConnecting = false;
        if (errNumber != 0)
            emit Error(description, QDateTime::currentDateTime());
    };

    // 1. A simulation file that a session uses as its cache, or this
    // window's own cache, is refused: the connect would replace it. So is a
    // cache that another session simulates on: the connect recreates it.
    QList<ConnectSequence::Session> others;
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        if (w != this)
            others.append({w->mFileName, w->mRsrcName, w->mMode});
    const QString inUse = ConnectSequence::fileInUse({mFileName, mRsrcName, mMode}, others);
    if (!inUse.isEmpty()) {
        errNumber = KivErr::BadData;
        description = QStringLiteral("The file \"") + inUse + QStringLiteral("\" is already open and in use.");
        failure();
        return;
    }
    // 2.-4.
    mConnecting = true;
    mConnectErrorLogged = false;
    emit ConnectState(4);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableInterfaceControls(false);
    if (!mRead) {
        errNumber = KivErr::BadData;
        description = QStringLiteral("Error Opening KIV Interface Connection.");
        failure();
        return;
    }
    // 5.-23. The link opened and the controller read into a new cache,
    // the engine's settings file; from here on any error ends the connect.
    try {
        for (const char* k : {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM"})
            SetPanelState(QString::fromLatin1(k));
        mErrorStr.clear();
        {
            BusyGuard busy(mBusy);
            for (ToggleButton* b : {mCmdOutput, mCmdTrans, mCmdExecute, mCmdLock})
                b->setValue(false);
            mConnect->Open({mFileTitle, mFileName, mRsrcName, mSlaveMode}, [this] {
                frmConnectSettingsUnload();
                armExchangeWait();
            });
        }
        LoadDatabase(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // 25.-26. The console.
        mProbe->ClearConsole();
        SetComboListAddress(mCboString, SettingsSection(), QStringLiteral("Command Query List"));
        LoadComboListSetting(mCboString, QStringLiteral("*IDN?\r:SYST:BEEP"));
        // 27.-28.
        ShowConnectedLayout(true);
        placeFrontPanelButtons();
        // 29.-30. The meter window.
        mMeter = SessionParts::makeMeter(this);
        if (mMeter) {
            bindMeter();
            mMeter->Init(mRead->mKiv(), mModel, mEngine->capabilities().harmonicAnalysis, mRsrcName, this, mSlaveMode);
            placeMeter();
        }
        // 31.-32.
        UpdateStatus();
        mExecuteStartTime = mTriggerStartTime = TimerSeconds();
        // 33.
        if (mSlaveMode == 3)
            mCmdLock->setValue(true);
        else
            mConnect->TakePanel();
        // 34.-35.
        // The meter opens beside this window, which keeps the focus; the
        // meter's stand-in takes no readings and opens nothing.
        if (mMeter && mMeter->window() && !mMeter->standIn() && isVisible()) {
            WindowRegistry::showBeside(mMeter->window());
            WindowRegistry::keepInside(mMeter->window());
        }
        QCoreApplication::processEvents();
        // 36.
        if (mMeter) {
            mMeter->pressVI();
            if (mSlaveMode == 0)
                mMeter->refresh();
        }
        // 37.-38.
        setWindowTitle(connectedCaption());
        // The connection page went away with the key that connected: the
        // keyboard goes on to the pages, not to the window's frame.
        QWidget* focus = QApplication::focusWidget();
        if (isVisible() && focus && focus == WindowRegistry::frameOf(this))
            WindowRegistry::focusInside(this);
        emit ConnectState(3);
    } catch (const KivError& e) {
        errNumber = e.number();
        description = e.description();
        failure();
        return;
    }
    // 39. Any error reported while connecting fails the connect, whatever
    // the kind of window.
    if (mConnectErrorLogged) {
        failure();
        return;
    }
    mConnected = true;
    mConnecting = false;
    HelpContextID = 1302;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mMnuFileSave->setEnabled(true);
    mnuFilePrint->setEnabled(true);
    mBusy = false;
    if (mSlaveMode == 0)
        RunBackupReminder(clsKiv::IsSimulationResource(mRsrcName));
    mConnect->Connected();
    if (!mConnect->pollArmed())
        panel(QStringLiteral("REM"))->setToolTip(QString());
}

void frmViewEdit::frmConnectSettingsUnload()
{
    // The connection dialog keeps no session of its own; nothing to unload.
}

void frmViewEdit::Disconnect()
{
    if (mConnected) {
        emit ConnectState(2);
        // 2. A running transient parks the disconnect.
        if (mCmdTrans->Value()) {
            mCmdTrans->setValue(false);
            mCmdExecute->Tag = QStringLiteral("DISCONNECT");
            return;
        }
        mConnect->ReleaseLink(true);
        EnableInterfaceControls(true);
        ShowConnectedLayout(false);
        ArrangeTabs();
        mMeter.reset();
        if (mTrans && mTrans->window())
            mTrans->window()->hide();
        try {
            closeDatabase();
        } catch (...) {
        }
        mConnect->ReleaseCache();
        setWindowTitle(QStringLiteral("KIV Test Setup"));
        mMnuFileSave->setEnabled(false);
        mnuFilePrint->setEnabled(false);
    }
    mConnected = false;
    emit ConnectState(1);
}

void frmViewEdit::EnableProgramControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{mTrvProgSeg, mTabGroup, mCmdOutput, mCmdTrans, mCmdRefresh,
                                                       mCmdStatus, mCmdBeep, mCmdLock, cmdQuery, cmdCommand})
        w->setEnabled(enable);
    mGridLocked = !enable;
    panel(QStringLiteral("PROG"))->setPanelEnabled(enable && mExecutingProgram >= 0 && mExtendedQuery);
    for (QPushButton* b : mOptWave)
        b->setEnabled(enable);
    if (mMeter) {
        if (!mMeter->DataLogging())
            mMeter->setToolbarEnabled(enable);
        mMeter->setWavePhaseEnabled(enable);
    }
}

void frmViewEdit::placeMeter()
{
    QWidget* m = mMeter ? mMeter->window() : nullptr;
    if (!m)
        return;
    const QString sec = SettingsSection();
    const QString dTop = GetSetting(sec, QStringLiteral("Meter Delta Top"));
    if (dTop.isEmpty()) {
        // No stored placement: the meter opens to the right of this window.
        QWidget* frame = WindowRegistry::frameOf(this);
        m->move(frame->x() + frame->width(), frame->y());
        return;
    }
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    auto twips = [](const QString& s) { return s.trimmed().toDouble(); };
    int top = int(std::lround(Twips::held(frameTopTwips() + twips(dTop))));
    int left = int(std::lround(Twips::held(frameLeftTwips() + twips(GetSetting(sec, QStringLiteral("Meter Delta Left"))))));
    const int screenH = Twips::fromPixels(screen.height()), screenW = Twips::fromPixels(screen.width());
    if (top > screenH - 100 || top < 0)
        top = Twips::fromPixels(m->y());
    if (left > screenW - 100 || left < 0)
        left = Twips::fromPixels(m->x());
    m->move(Twips::toPixels(left), Twips::toPixels(top));
    const double w = twips(GetSetting(sec, QStringLiteral("Meter Width")));
    const double h = twips(GetSetting(sec, QStringLiteral("Meter Height")));
    if (w > 0 && h > 0)
        m->resize(Twips::toPixels(w), Twips::toPixels(h));
}

void frmViewEdit::bindMeter()
{
    SessionMeter* m = mMeter.get();
    connect(m, &SessionMeter::Error, this, [this](const QString& description) {
        LogError(QStringLiteral("Metering Failed.\r\nLast command = \"") + LastWrittenCommand() +
                 QStringLiteral("\"\r\n") + description);
    });
    connect(m, &SessionMeter::EnableControls, this, &frmViewEdit::EnableSettingsControls);
    connect(m, &SessionMeter::Progress, this, &frmViewEdit::Progress);
    connect(m, &SessionMeter::StatusMessage, this, &frmViewEdit::StatusMessage);
    connect(m, &SessionMeter::VisaActive, this, &frmViewEdit::frmRead_VisaActive);
    connect(m, &SessionMeter::DataLog, this, &frmViewEdit::DataLog);
}

void frmViewEdit::EnableSettingsControls(bool enable)
{
    cmdProgView->setEnabled(enable && mProgSel >= 0);
    if (mCmdLock->isEnabled() == enable)
        return;
    emit EnableControls(enable);
    if (!enable) {
        mSavedEnabled.clear();
        for (auto* c : mCbo) { mSavedEnabled.push_back(c->isEnabled()); c->setEnabled(false); }
        for (auto* c : mCkb) { mSavedEnabled.push_back(c->isEnabled()); c->setEnabled(false); }
        for (auto* c : mNum) { mSavedEnabled.push_back(c->isEnabled()); c->setEnabled(false); }
        mSavedExecuteEnabled = mCmdExecute->isEnabled();
        mCmdExecute->setEnabled(false);
        for (auto* o : mOptTransBased) o->setEnabled(false);
        EnableProgramControls(false);
    } else {
        size_t i = 0;
        auto restore = [&](QWidget* w) {
            if (i < mSavedEnabled.size())
                w->setEnabled(mSavedEnabled[i]);
            ++i;
        };
        for (auto* c : mCbo) restore(c);
        for (auto* c : mCkb) restore(c);
        for (auto* c : mNum) restore(c);
        mCmdExecute->setEnabled(mSavedExecuteEnabled);
        for (auto* o : mOptTransBased) o->setEnabled(true);
        EnableProgramControls(true);
    }
    WindowPump::pump();
}
