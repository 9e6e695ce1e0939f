#include "ConnectFlow.h"

#include "frmViewEdit.h"

#include "clsKiv.h"
#include "CommandConsole.h"
#include "ComboLists.h"
#include "ControllerEngine.h"
#include "ConnectSequence.h"
#include "DialogService.h"
#include "EngineConnect.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "WindowRegistry.h"
#include "frmWarnBackup.h"

#include <QApplication>
#include <QScopedValueRollback>

namespace {
// Counts an operation that pumps window messages for its length.
struct CountScope {
    explicit CountScope(int& n) : count(n) { ++count; }
    ~CountScope() { --count; }
    int& count;
};
} // namespace

void ConnectFlow::Connect()
{
    if (mP.mConnecting || mE.session().connected)
        return;
    // The reads pump window messages: a close meanwhile waits for the end.
    const CountScope op(mP.mOperations);
    long errNumber = 0;
    QString description;

    auto failure = [&] {
        // 40.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        description = ConnectSequence::failureText(errNumber, description);
        // 41.
        if (mE.session().slaveMode != 3 && errNumber != 0) {
            if (mE.session().slaveMode == 6)
                description = mE.ErrSource() + QStringLiteral("\r\n") + description;
            MsgBox(description, vbCritical, QStringLiteral("Error"));
        }
        // 42.
        mW.EnableInterfaceControls(true);
        mW.ShowConnectedLayout(false);
        mW.ArrangeTabs();
        // 43.
        mW.setMeter(nullptr);
        // 44.
        emit mW.ConnectState(1);
        // 45. The link is closed and the databases released, so that the
        // window can connect again and no file stays held; a controller
        // locked out by this connect gets its front panel back first.
        mP.mConnect.ReleaseLink();
        try {
            mP.closeDatabase();
        } catch (...) {
        }
        mP.mConnect.ReleaseCache();
        // 46., 47.
        mP.mBusy = false;
        mP.mConnecting = false;
        if (errNumber != 0)
            emit mW.Error(description, QDateTime::currentDateTime());
    };

    // 1. A simulation file that a session uses as its cache, or this
    // window's own cache, is refused: the connect would replace it. So is a
    // cache that another session simulates on: the connect recreates it.
    QList<ConnectSequence::Session> others;
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        if (w != &mW)
            others.append({w->sessionFileName(), w->sessionRsrcName(), w->sessionMode()});
    const QString inUse = ConnectSequence::fileInUse({mE.session().fileName, mE.session().rsrcName, mE.session().mode}, others);
    if (!inUse.isEmpty()) {
        errNumber = KivErr::BadData;
        description = QStringLiteral("The file \"") + inUse + QStringLiteral("\" is already open and in use.");
        failure();
        return;
    }
    // 2.-4.
    mP.mConnecting = true;
    mP.mConnectErrorLogged = false;
    emit mW.ConnectState(4);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mW.EnableInterfaceControls(false);
    if (!mE.reader()) {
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
        mE.errors().text.clear();
        {
            const QScopedValueRollback<bool> busy(mP.mBusy, true);
            for (ToggleButton* b : {mW.cmdOutput(), mW.cmdTrans(), mW.cmdExecute(), mW.cmdLock()})
                b->setValue(false);
            mP.mConnect.Open({mE.session().fileTitle, mE.session().fileName, mE.session().rsrcName, mE.session().slaveMode},
                              [this] { mP.armExchangeWait(); });
        }
        mW.LoadDatabase(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // 25.-26. The console.
        mW.probe()->ClearConsole();
        SetComboListAddress(mW.cboString(), SettingsSection(), QStringLiteral("Command Query List"));
        LoadComboListSetting(mW.cboString(), QStringLiteral("*IDN?\r:SYST:BEEP"));
        // 27.-28.
        mW.ShowConnectedLayout(true);
        mP.placeFrontPanelButtons();
        // 29.-30. The meter window.
        mW.setMeter(SessionParts::makeMeter(&mW));
        if (mW.frmMeter()) {
            bindMeter();
            mW.frmMeter()->Init(mE.reader()->mKiv(), mE.identity().mModel, mE.capabilities().harmonicAnalysis, mE.session().rsrcName,
                            &mW, mE.session().slaveMode);
            mP.placeMeter(mW.frmMeter()->window());
        }
        // 31.-32.
        mW.UpdateStatus();
        mE.status().executeStartTime = mE.status().triggerStartTime = TimerSeconds();
        // 33.
        if (mE.session().slaveMode == 3)
            mW.cmdLock()->setValue(true);
        else
            mP.mConnect.TakePanel();
        // 34.-35.
        // The meter opens beside this window, which keeps the focus; the
        // meter's stand-in takes no readings and opens nothing.
        if (mW.frmMeter() && mW.frmMeter()->window() && !mW.frmMeter()->standIn() && mW.isVisible()) {
            WindowRegistry::showBeside(mW.frmMeter()->window());
            WindowRegistry::keepInside(mW.frmMeter()->window());
        }
        QCoreApplication::processEvents();
        // 36.
        if (mW.frmMeter()) {
            mW.frmMeter()->pressVI();
            if (mE.session().slaveMode == 0)
                mW.frmMeter()->refresh();
        }
        // 37.-38.
        mW.setWindowTitle(mP.connectedCaption());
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
    if (mP.mConnectErrorLogged) {
        failure();
        return;
    }
    mE.session().connected = true;
    mP.mConnecting = false;
    mP.HelpContextID = 1302;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mP.enableFileOutput(true);
    mP.mBusy = false;
    if (mE.session().slaveMode == 0)
        RunBackupReminder(clsKiv::IsSimulationResource(mE.session().rsrcName));
    mP.mConnect.Connected();
    if (!mP.mConnect.pollArmed())
        mW.panel(QStringLiteral("REM"))->setToolTip(QString());
}

void ConnectFlow::Disconnect()
{
    if (mE.session().connected) {
        emit mW.ConnectState(2);
        // 2. A running transient parks the disconnect.
        if (mW.cmdTrans()->Value()) {
            mW.cmdTrans()->setValue(false);
            mW.cmdExecute()->Tag = QStringLiteral("DISCONNECT");
            return;
        }
        mP.mConnect.ReleaseLink(true);
        mW.EnableInterfaceControls(true);
        mW.ShowConnectedLayout(false);
        mW.ArrangeTabs();
        mW.setMeter(nullptr);
        if (mW.frmTrans() && mW.frmTrans()->window())
            mW.frmTrans()->window()->hide();
        try {
            mP.closeDatabase();
        } catch (...) {
        }
        mP.mConnect.ReleaseCache();
        mW.setWindowTitle(QStringLiteral("KIV Test Setup"));
        mP.enableFileOutput(false);
    }
    mE.session().connected = false;
    emit mW.ConnectState(1);
}

void ConnectFlow::bindMeter()
{
    SessionMeter* m = mW.frmMeter();
    frmViewEdit* w = &mW;
    QObject::connect(m, &SessionMeter::Error, w, [w](const QString& description) {
        w->LogError(QStringLiteral("Metering Failed.\r\nLast command = \"") + LastWrittenCommand() +
                    QStringLiteral("\"\r\n") + description);
    });
    QObject::connect(m, &SessionMeter::EnableControls, w, &frmViewEdit::EnableSettingsControls);
    QObject::connect(m, &SessionMeter::Progress, w, &frmViewEdit::Progress);
    QObject::connect(m, &SessionMeter::StatusMessage, w, &frmViewEdit::StatusMessage);
    QObject::connect(m, &SessionMeter::VisaActive, w, &frmViewEdit::frmRead_VisaActive);
    QObject::connect(m, &SessionMeter::DataLog, w, &frmViewEdit::DataLog);
}
