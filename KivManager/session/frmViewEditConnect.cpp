// Connecting and disconnecting the session window, and its control groups.
#include "frmViewEdit.h"

#include "ConnectFlow.h"
#include "EngineConnect.h"
#include "KivError.h"
#include "SessionMenusView.h"
#include "ToggleButton.h"
#include "WindowPump.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

void frmViewEdit::Connect()
{
    if (!mConnected)
        cmdConnect_Click();
}

SessionLink& frmViewEdit::link()
{
    SessionLink* k = mRead ? mRead->kiv() : nullptr;
    if (!k)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"), QStringLiteral("No controller session is open."));
    return *k;
}

ConnectFlow frmViewEdit::connectFlow()
{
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
