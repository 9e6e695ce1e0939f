// The session window's pages: the settings database behind them, which
// their views load and close. The pages themselves belong to the settings
// tables editor and the program views.
#include "frmViewEdit.h"

#include "InfoPageView.h"
#include "SettingsFileLoad.h"
#include "SetupPage.h"
#include "SetupPageView.h"
#include "ToggleButton.h"
#include "WaveformsPage.h"

Database& frmViewEdit::mdb() { return mDb; }
void frmViewEdit::setDatabase(const Database& db) { mDb = db; }

SettingsFileLoad frmViewEdit::fileLoad()
{
    SettingsFileLoad::Hooks h;
    h.hideTransient = [this] {
        if (frmTrans() && frmTrans()->window())
            frmTrans()->window()->hide();
    };
    h.selectShownNode = [this] { selectShownNode(); };
    h.buttonsMade = [this] { mOptWave = mPageWaveforms->optWave; };
    h.refreshPrograms = [this] { emit RefreshPrograms(); };
    h.readSetup = [this] { ReadSetup(false); };
    return SettingsFileLoad(*mEngine, {*this, *mInfo, *mSetupView, *mWaveforms, *mCalibration, *mTabs, *mMenus},
                            std::move(h), mReadOnly, mBypassEvent);
}

void frmViewEdit::LoadDatabase(bool openFile) { fileLoad().load(openFile, mJoining && !openFile); }
void frmViewEdit::closeDatabase() { fileLoad().close(); }

void frmViewEdit::ReadInfo() { mInfo->ReadInfo(); }

void frmViewEdit::ReadSetup(bool show)
{
    mSetupView->readSetup({mEditable, cmdOutput()->Value(), cmdLock()->Value()}, mSetupStr,
                          show ? std::function<void()>([this] { showPage(mPageSetup); }) : nullptr);
}
