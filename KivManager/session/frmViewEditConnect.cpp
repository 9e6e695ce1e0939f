// Connecting and disconnecting the session window, and its control groups.
#include "frmViewEdit.h"

#include "ConnectFlow.h"
#include "EngineConnect.h"
#include "InterfacePageView.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "SessionEnabling.h"
#include "SessionMenusView.h"
#include "ToggleButton.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

// Opens and closes the window's session through a ConnectFlow built for each call, and hands
// control states to a SessionEnabling object that reaches the window by callbacks. Connect() does
// nothing once mConnected is set, while cmdConnect_Click() starts the flow without that test.
// bindEnabling() has to run before EnableSettingsControls() or ShowConnectedLayout(), since both
// work through the object it creates.
void frmViewEdit::Connect()
{
    if (!mConnected)
        cmdConnect_Click();
}

SessionLink& frmViewEdit::link()
{
    SessionLink* k = mRead ? mRead->kiv() : nullptr;
    // A window with no reader and a reader with no open session end in the same BadData error, so
    // callers get a usable reference and need no null test of their own.
    if (!k)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"), QStringLiteral("No controller session is open."));
    return *k;
}

ConnectFlow frmViewEdit::connectFlow()
{
    // The flow is a temporary that lives for one Connect() or Disconnect() statement, so state
    // that must outlast it has to stay in the window or the engine.
    ConnectFlow::Parts p{mConnecting, mBusy, mConnectErrorLogged, mOperations, HelpContextID, *mConnect};
    p.closeDatabase = [this] { closeDatabase(); };
    p.armExchangeWait = [this] { armExchangeWait(); };
    p.placeFrontPanelButtons = [this] { placeFrontPanelButtons(); };
    p.connectedCaption = [this] { return connectedCaption(); };
    p.placeMeter = [this](QWidget* meter) { mPlacement.placeMeter(meter); };
    p.enableFileOutput = [this](bool enable) { mMenus->enableFileOutput(enable); };
    return ConnectFlow(*this, *mEngine, std::move(p));
}

void frmViewEdit::cmdConnect_Click() { connectFlow().Connect(); }

void frmViewEdit::Disconnect() { connectFlow().Disconnect(); }

void frmViewEdit::EnableSettingsControls(bool enable) { mEnabling->EnableSettingsControls(enable); }

void frmViewEdit::ShowConnectedLayout(bool connected) { mEnabling->ShowConnectedLayout(connected); }

void frmViewEdit::bindEnabling()
{
    SessionEnabling::Parts p;
    // The widgets are gathered when the callback runs, not when it is bound, so the meter and keys
    // are those the window has at that moment.
    p.widgets = [this] {
        const StatusBarView& b = *mStatusBar;
        SessionEnabling::Widgets w;
        w.programKeys = {mTrvProgSeg, tabGroup(), b.cmdOutput, b.cmdTrans, b.cmdRefresh,
                         b.cmdStatus, b.cmdBeep, b.cmdLock, mProbe->cmdQuery, mProbe->cmdCommand};
        w.waveButtons.assign(mOptWave.begin(), mOptWave.end());
        w.settings.assign(mCbo.begin(), mCbo.end());
        w.settings.insert(w.settings.end(), mCkb.begin(), mCkb.end());
        w.settings.insert(w.settings.end(), mNum.begin(), mNum.end());
        w.transBased.assign(mOptTransBased.begin(), mOptTransBased.end());
        w.layoutKeys = {tabGroup(), b.staStatus, b.cmdRefresh, b.cmdStatus, b.cmdLock,
                        b.cmdBeep, b.cmdTrans, b.cmdOutput, b.cmdExecute, b.cmdProgView};
        w.programView = b.cmdProgView;
        w.lock = b.cmdLock;
        w.execute = b.cmdExecute;
        w.meter = mMeter.get();
        return w;
    };
    // Zero counts as a program here and in programSelected; only a negative number means none.
    p.executing = [this] { return mExecutingProgram >= 0; };
    p.extendedQuery = [this] { return mExtendedQuery; };
    p.programSelected = [this] { return mProgSel >= 0; };
    p.setGridLocked = [this](bool locked) { mGridLocked = locked; };
    p.panel = [this](const QString& key) { return panel(key); };
    p.announce = [this](bool enable) { emit EnableControls(enable); };
    p.interfaceLayout = [this](bool connected) { mInterface->ShowConnectedLayout(connected); };
    p.clearStatusMessage = [this] { emit StatusMessage(QString()); };
    p.placeKeys = [this] { placeFrontPanelButtons(); };
    p.tabIndex = [this] { return tabGroup()->currentIndex(); };
    // Calling the handler directly runs it even for the tab already current, when QTabBar would
    // emit no change.
    p.showTab = [this](int index) { tabGroupChanged(index); };
    p.shown = [this] { return isVisible(); };
    p.keepInside = [this] { WindowRegistry::keepInside(this); };
    mEnabling = std::make_unique<SessionEnabling>(std::move(p));
}
