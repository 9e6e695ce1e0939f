// The session window's pages: the settings database behind them, and what
// the window does when it loads or closes it. The pages themselves belong
// to the settings tables editor and the program views.
#include "frmViewEdit.h"

#include "InfoPage.h"
#include "CalibrationPageView.h"
#include "WaveformsPageView.h"
#include "KFactorsPage.h"
#include "AppSettings.h"
#include "KivError.h"
#include "ProgZoCalPage.h"
#include "ProgramValues.h"
#include "ProgramsPage.h"
#include "SetupPage.h"
#include "TextDumpPage.h"
#include "ToggleButton.h"
#include "WaveformsPage.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "Identity.h"
#include "InfoText.h"
#include "NumberText.h"
#include "SettingsLoad.h"
#include "SetupText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <functional>
#include <cmath>

namespace {
// Holds a flag set for a block and restores the value it found.
struct FlagGuard {
    FlagGuard(bool& f, bool value) : flag(f), old(f) { flag = value; }
    ~FlagGuard() { flag = old; }
    bool& flag;
    bool old;
};

// Runs one step of a load; a failing step is skipped.
void step(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KivError&) {
    } catch (const std::exception&) {
    }
}

void setColour(QLabel* label, bool red)
{
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? kRedText : QColor(0, 0, 0));
    label->setPalette(p);
}
} // namespace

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
    step([this] { ReadInfo(); });
    // 7.
    step([this] {
        if (frmTrans() && frmTrans()->window())
            frmTrans()->window()->hide();
    });
    // 8. The program tree.
    if (!joining || !mEngine->programNodes().loaded())
        step([this] { mEngine->programNodes().Load(mDb); });
    else
        selectShownNode();
    // 9. The graph drags as a zoom rectangle; the cursor shows as stored.
    // The graph's drawing and 10., the thumbnails, belong to the waveform
    // views.
    step([this] {
        mnuWaveformZoom_Click();
        mMnuWaveformCursor->setChecked(
            GetSetting(SettingsSection(), QStringLiteral("Waveform Cursor")).trimmed().compare(
                QStringLiteral("True"), Qt::CaseInsensitive) == 0);
    });
    // 11. Every settings control enabled; the steps below and ReadSetup
    // disable some again.
    step([this] {
        for (auto* c : mCbo) c->setEnabled(true);
        for (auto* c : mCkb) c->setEnabled(true);
        for (auto* c : mNum) c->setEnabled(true);
    });
    // 12. Waveform buttons, all released.
    step([this] { fillWaveformButtons(); });
    // 13. Bank list.
    step([this] { mPageWaveforms->setBanks(mMaxBanks); });
    // 14. Shown bank and transient RMS state.
    int t = 1;
    step([this, &kind, &t] {
        if (!kind.live()) {
            mPageWaveforms->pressWaveform(0);
            mWaveIndex = 0;
            mPageWaveforms->selectBank(0);
            Recordset setup = mDb.openTable(QStringLiteral("Setup"));
            if (const auto bank = KivText::parseInvariant(setup.text(QStringLiteral("Waveform Bank"))))
                if (const auto b = KivText::toInt16(*bank))
                    mPageWaveforms->selectBank(*b - 1);
            if (mEngine->capabilities().transRmsMode == 2)
                t = setup.toInteger16(QStringLiteral("Transient RMS State"));
        } else if (frmRead()) {
            mPageWaveforms->selectBank(frmRead()->waveformBank() - 1);
            t = frmRead()->transRMS();
        }
    });
    // 15. The Setup page's bank and transient RMS box, without writing.
    step([this, t] {
        FlagGuard bypass(mBypassEvent, true);
        const int bank = mPageWaveforms->cboViewBank->currentIndex();
        if (bank < mCbo[7]->count())
            mCbo[7]->setCurrentIndex(bank);
        if (t == 0 || t == 1)
            mCkb[5]->setChecked(t == 1);
    });
    // 9., 10. Thumbnails of the shown bank and the cursor as last chosen.
    step([this] {
        DrawAllButtonWaveforms();
        AnnotateWave(GetSetting(SettingsSection(), QStringLiteral("Waveform Cursor")) == QLatin1String("True"));
    });
    // 16., 17. Tabs and the output impedance.
    for (const QString& key : {QStringLiteral("Probe"), QStringLiteral("Dump"), QStringLiteral("ProgZo Cal")})
        RemoveTab(key);
    const QList<QPair<QString, QString>> added = AddedTabs(mHasProgZo, kind);
    if (mHasProgZo)
        AddTab(added[0].first, added[0].second);
    else
        mCalibration->progZoPage()->setHidden(true);
    // 18. Fields that follow the query flags.
    step([this, &kind] {
        const QueryFlagFields f = QueryFlagRules(mQueryFlags, mHasProgZo, kind.editable, mModel);
        SetupPage* s = mPageSetup;
        setColour(s->lblOhms, f.redOhms);
        mNum[9]->setEnabled(f.num9_10);
        mNum[10]->setEnabled(f.num9_10);
        for (QLabel* l : s->lblVoltLimits)
            setColour(l, f.redVoltLimits);
        mCbo[5]->setEnabled(f.cbo5);
        setColour(s->lblRange, f.redRange);
        mCbo[6]->setEnabled(f.cbo6);
        setColour(s->lblCtLocation, f.redCtLocation);
        mNum[12]->setEnabled(f.num11_12);
        mNum[11]->setEnabled(f.num11_12);
        setColour(s->lblAmpsVolts, f.redAmpsVolts);
        mNum[13]->setEnabled(f.num13);
        setColour(s->lblAmplifiers, f.redAmplifiers);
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
        step([this, page] { page->databaseLoaded(mDb); });
    // 21.
    emit RefreshPrograms();
    step([this] { ReadSetup(false); });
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
    FlagGuard bypass(mBypassEvent, true);
    for (SessionPage* page : pages())
        page->databaseClosed();
}

void frmViewEdit::ReadInfo()
{
    mRtfInfo->clear();
    InfoText text;
    if (!mDb.isOpen() || !ReadInfoTable(mDb, mEngine->identity(), text))
        return;
    pageInfo->showInfo(text);
}

void frmViewEdit::ReadSetup(bool show)
{
    FlagGuard bypass(mBypassEvent, true);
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

void frmViewEdit::fillWaveformButtons()
{
    mWaveforms->fillButtons(mMaxWaveforms);
    mOptWave = mPageWaveforms->optWave;
}

