// The session window's pages: the settings database behind them, and what
// the window does when it loads or closes it. The pages themselves belong
// to the settings tables editor and the program views.
#include "frmViewEdit.h"

#include "AppSettings.h"
#include "CalibrationPageView.h"
#include "InfoPageView.h"
#include "KivError.h"
#include "LoadSteps.h"
#include "ProgZoCalPage.h"
#include "ProgramValues.h"
#include "SettingsLoad.h"
#include "SetupPage.h"
#include "SetupPageView.h"
#include "ToggleButton.h"
#include "WaveformsPage.h"
#include "WaveformsPageView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QScopedValueRollback>
#include <QTabBar>

using LoadSteps::run;

Database& frmViewEdit::mdb() { return mDb; }
void frmViewEdit::setDatabase(const Database& db) { mDb = db; }
Recordset& frmViewEdit::mSetupRS() { return mSetupRSet; }
Recordset& frmViewEdit::mProgRS() { return mProgRSet; }
Recordset& frmViewEdit::mSegRS() { return mSegRSet; }

void frmViewEdit::openDatabase()
{
    bool readOnly = false;
    mDb = OpenSettingsDatabase(mFileName, WindowKind{mMode, mEditable}, readOnly);
    mReadOnly = readOnly;
    if (!mDb.tableExists(QStringLiteral("Info"))) {
        mDb.close();
        throw KivError(DbErr::NotADatabase, QStringLiteral("LoadDatabase"),
                       QStringLiteral("The file holds no table Info."));
    }
}

void frmViewEdit::LoadDatabase(bool openFile)
{
    const WindowKind kind{mMode, mEditable};
    // 1. Caption.
    if (!kind.live())
        setWindowTitle(LoadCaption(kind, mFileTitle));
    // 2., 3. Open.
    mReadOnly = false;
    if (openFile)
        openDatabase();
    // 4. The record sets of the pages. A window that joins a session under
    // way leaves the rows, the program selection and the program tree as
    // the session shows them: the windows already over it show and edit
    // them, and an edit there goes to the program they show.
    const bool joining = mJoining && !openFile;
    if (!joining) {
        mSetupRSet.close();
        mProgRSet.close();
        mSegRSet.close();
        mProgSel = -1;
    }
    // 5.
    if (!mDb.isOpen())
        return;
    // 6. Identity and the Info page.
    run([this] { ReadInfo(); });
    // 7.
    run([this] {
        if (frmTrans() && frmTrans()->window())
            frmTrans()->window()->hide();
    });
    // 8. The program tree.
    if (!joining || !mEngine->programNodes().loaded())
        run([this] { mEngine->programNodes().Load(mDb); });
    else
        selectShownNode();
    // 9. The graph drags as a zoom rectangle; the cursor shows as stored.
    // The graph's drawing and 10., the thumbnails, belong to the waveform
    // views.
    run([this] {
        mnuWaveformZoom_Click();
        mMnuWaveformCursor->setChecked(
            GetSetting(SettingsSection(), QStringLiteral("Waveform Cursor")).trimmed().compare(
                QStringLiteral("True"), Qt::CaseInsensitive) == 0);
    });
    // 11. Every settings control enabled; the steps below and ReadSetup
    // disable some again.
    run([this] { mSetupView->enableControls(true); });
    // 12.-14. The waveform buttons, the bank list, the shown bank and the
    // transient RMS state.
    const int t = mWaveforms->showLoaded(kind.live(), mMaxWaveforms, mMaxBanks);
    mOptWave = mPageWaveforms->optWave;
    // 15. The Setup page's bank and transient RMS box, without writing.
    run([this, t] { mSetupView->showBankAndRms(mPageWaveforms->cboViewBank->currentIndex(), t); });
    // 9., 10. Thumbnails of the shown bank and the cursor as last chosen.
    mWaveforms->showLoadedWaves();
    // 16., 17. Tabs and the output impedance.
    for (const QString& key : {QStringLiteral("Probe"), QStringLiteral("Dump"), QStringLiteral("ProgZo Cal")})
        RemoveTab(key);
    const QList<QPair<QString, QString>> added = AddedTabs(mHasProgZo, kind);
    if (mHasProgZo)
        AddTab(added[0].first, added[0].second);
    else
        mCalibration->progZoPage()->setHidden(true);
    // 18. Fields that follow the query flags.
    run([this, &kind] {
        mSetupView->showQueryFlagFields(QueryFlagRules(mQueryFlags, mHasProgZo, kind.editable, mModel));
    });
    // 19.
    for (const auto& [key, caption] : added)
        if (key != QLatin1String("ProgZo Cal"))
            AddTab(key, caption);
    // 20. The Info tab.
    if (!mTabGroup->isHidden() || !kind.live())
        SelectTab(QStringLiteral("Info"));
    else {
        QSignalBlocker b(mTabGroup);
        mTabGroup->setCurrentIndex(0);
    }
    // The pages' own loads (kFactors, ProgZo Cal and the others).
    for (SessionPage* page : pages())
        run([this, page] { page->databaseLoaded(mDb); });
    // 21.
    emit RefreshPrograms();
    run([this] { ReadSetup(false); });
    if (mSetupRSet.isOpen())
        mEngine->ShowSetupValue(QString(), QString());
    // 22.
    if (mReadOnly)
        setWindowTitle(windowTitle() + QStringLiteral(" - Read Only"));
}

void frmViewEdit::closeDatabase()
{
    mSetupRSet.close();
    mProgRSet.close();
    mSegRSet.close();
    mDb.close();
    const QScopedValueRollback bypass(mBypassEvent, true);
    for (SessionPage* page : pages())
        page->databaseClosed();
}

void frmViewEdit::ReadInfo() { mInfo->ReadInfo(); }

void frmViewEdit::ReadSetup(bool show)
{
    const QScopedValueRollback bypass(mBypassEvent, true);
    mSetupRSet.close();
    try {
        if (!mDb.isOpen())
            throw KivError(DbErr::ObjectClosed, QStringLiteral("ReadSetup"), QString());
        mSetupRSet = mDb.openTable(QStringLiteral("Setup"));
    } catch (const KivError&) {
        // No Setup table: the page shows without its settings frame.
        mPageSetup->fraSettings->hide();
        if (show)
            showPage(mPageSetup);
        return;
    }
    const SetupContext ctx{mEditable, mCmdOutput->Value(), mCmdLock->Value()};
    mSetupStr = mPageSetup->readSetup(mSetupRSet, mEngine->identity(), ctx);
    if (show) {
        mPageSetup->fraSettings->show();
        showPage(mPageSetup);
    }
}

