// The Studio's connect: owned windows, the reference database, the engine's
// connect, the firmware gate, the backup reminder, the CONTROL menu, the
// waveform check, the library's placement and the live view; any failure
// goes back to the connection view.
#include "frmKivStudio.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "StudioRules.h"
#include "StudioStandIns.h"
#include "Twips.h"
#include "WaveformCheck.h"
#include "WaveformRefStore.h"
#include "WindowList.h"
#include "WindowPump.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "frmMDI.h"
#include "frmViewEdit.h"
#include "frmWarnBackup.h"
#include "WaitCursor.h"
#include "HeldFits.h"
#include "ProgressValue.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTableWidget>
#include <optional>
#include <span>
#include <utility>
#include <time.h>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }

} // namespace

double LibrarySplitRatio(const QString& stored)
{
    bool ok = false;
    double ratio = QLocale().toDouble(ToLocaleDecimal(stored.trimmed()), &ok);
    if (!ok)
        ratio = 0;
    if (ratio < 0.1 || ratio > 0.9)
        ratio = 0.41;
    return ratio;
}

namespace {
// CPU seconds the calling thread has used.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
} // namespace

// The waveform check against the engine and the library: the engine's
// side of the connect writes the cache (StudioConnect), the Studio shows.
class StudioWaveformCheck : public WaveformCheckHost {
public:
    StudioWaveformCheck(frmKivStudio& s, StudioConnect& connect) : s(s), mConnect(connect) {}
    std::optional<std::vector<float>> copyKnown(int n, Database& ref, int number) override
    {
        // Copied from file to file inside the database where it can be;
        // else read from the reference and stored.
        if (std::optional<std::vector<float>> copied =
                mConnect.CopyKnownWaveform(n, ref.path(), WaveformRefStore::samplesTable(number))) {
            mStored = *copied;
            return copied;
        }
        return WaveformCheckHost::copyKnown(n, ref, number);
    }
    void storeInCache(int n, const std::vector<float>& samples) override
    {
        // The library's row takes the same samples, read once.
        mStored = samples;
        mConnect.StoreKnownWaveform(n, std::span<const float>(samples.data(), samples.size()));
    }
    void commit() { mConnect.Commit(); }
    void checking(int percent) override
    {
        s.lblStatus->setText(QStringLiteral("Checking Waveforms..."));
        s.showProgressLater(percent);
        // A waveform copied from the reference takes a millisecond or two:
        // the windows are let work every 50 ms, not after each one.
        WindowPump::pump();
    }
    void showFromReference(int n, Database& ref, Recordset& record) override
    {
        s.engine().ShowWaveformChanged(n);
        if (s.mOwned.library)
            s.mOwned.library->ReadWaveInfoDB(ref, record, n, mStored);
    }
    void readFromController(int n) override
    {
        commit();
        ++s.mWaveformsRead;
        s.ReadWaveform(n - 1);
    }

private:
    frmKivStudio& s;
    StudioConnect& mConnect;
    std::vector<float> mStored;   // the samples of the waveform stored last
};

void frmKivStudio::ReadWaveform(int index)
{
    // The engine reads the waveform into its cache and reports it with
    // UpdateWaveform, on which it is recorded in the reference database.
    mFrmKiv->ReadWaveform(index);
    CheckError();
}

void frmKivStudio::cmdConnect_Click()
{
    if (mConnecting || !mFrmKiv)
        return;  // a second press while the first runs
    struct Running {
        bool& f;
        explicit Running(bool& f) : f(f) { f = true; }
        ~Running() { f = false; }
    } running(mConnecting);
    QPointer<frmKivStudio> self(this);
    frmViewEdit* engine = mFrmKiv;
    WaitCursor wait;
    // The tables the connect fills fit their columns once, at its end.
    HeldFits::Hold fitsAtTheEnd;
    mWaveformsRead = 0;
    try {
        // 1.
        mErrDesc.clear();
        mErrSource = QStringLiteral("Initializing Kiv Studio");
        lblStatus->setText(QStringLiteral("Loading Output Sequence Browser..."));
        ShowProgressValue(prgStatus, 0);
        WindowPump::pumpNow();
        if (!self)
            return;
        // 2. and 3.
        const StudioWindowFactories make = StudioWindows();
        mOwned.browser = make.browser(this);
        mOwned.testPlan = make.testPlan(this);
        mOwned.testSequence = make.testSequence(this);
        mOwned.library = make.library(this);
        // 4.
        mOwned.library->setCaption(QStringLiteral("Kiv Studio Waveforms - ") + ResourceDisplayName(engine->sessionRsrcName()));
        // 5. and 6.
        mWaveDB = WaveformRefStore::openOrCreate(AppInfo::programFolder());
        // 7.
        mOwned.adjust = make.adjust(this);
        // 8.
        mErrSource = QStringLiteral("Connecting to Kiv");
        engine->Connect();
        CheckError();
        if (!engine->sessionConnected())
            throw KivError(KivErr::BadData, mErrSource, QStringLiteral("Not connected."));
        // 9.
        if (const std::optional<QString> refusal = StudioFirmwareRefusal(engine->mFirmwareRev, engine->mModel))
            throw KivError(KivErr::FirmwareTooOld, mErrSource, *refusal);
        // 10.
        if (!clsKiv::IsSimulationResource(engine->sessionRsrcName())) {
            const QString prompt = GetSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("1"));
            if (prompt.trimmed().toDouble() == 1) {
                frmWarnBackup dlg;
                ShowModal(dlg);
                if (dlg.mBackup)
                    if (frmMDI* main = frmMDI::instance())
                        main->mnuFileRead_Click();
            }
        }
        // 11.
        delete ControlMenu;
        ControlMenu = new QMenu(this);
        ControlMenu->addAction(QStringLiteral("Refresh"))->setData(24576);
        ControlMenu->addSeparator()->setData(24577);
        const QStringList tabs = engine->tabCaptions();
        for (int i = 0; i < tabs.size(); ++i)
            ControlMenu->addAction(tabs[i])->setData(24577 + i + 1);
        attachDropDown(QStringLiteral("CONTROL"), ControlMenu);
        if (frmMDI* main = frmMDI::instance())
            main->refreshMenus(this);
        // The live panel is refreshed once, when it shows (23.): what the
        // steps up to there read from the controller waits for it.
        std::optional<QScopedValueRollback<bool>> refreshAtShow(std::in_place, mRefreshAfterCheck, true);
        mRefreshWaiting = false;
        // 12. and 13.
        engine->SelectTab(QStringLiteral("Setup"));
        CheckError();
        if (engine->mHasProgZo) {
            engine->SelectTab(QStringLiteral("ProgZo Cal"));
            CheckError();
        }
        // 14. and 15.
        SelectProgram(QStringLiteral("P0"));
        mKivForm = GetProgramField(0, QStringLiteral("FORM")).trimmed().toInt();
        mCoupling = GetProgramField(0, QStringLiteral("COUPL")).trimmed() == QLatin1String("DIRECT") ? 0 : 1;
        // 16.
        engine->SelectTab(QStringLiteral("Waveforms"));
        for (QComboBox* c : cboWave)
            c->clear();
        // 17.
        StudioConnect controllerSide(this->engine());
        const auto crcs = controllerSide.ReadWaveformCrcs(mErrSource);
        mOwned.library->InitWaves(1);
        StudioWaveformCheck check(*this, controllerSide);
        QElapsedTimer stepTime;
        stepTime.start();
        const double stepCpu = threadCpuSeconds();
        RunWaveformCheck(mWaveDB, crcs, check);
        check.commit();
        mWaveformStepSeconds = stepTime.nsecsElapsed() / 1e9;
        mWaveformStepCpuSeconds = threadCpuSeconds() - stepCpu;
        // 18.
        placeLibrary();
        // 19. The program grid's link marks follow the engine's once the grid is built.
        // 20.
        mOwned.testSequence->Init();
        mOwned.testPlan->Init();
        // 21.
        ShowConnectionView(false);
        // 22.
        staStatus1->panel(QStringLiteral("IDN"))->setPanelText(engine->mIdn);
        mFrmKiv_StatusMessage(QString());
        for (const char* k : {"PAS", "SENSE", "CTLOC", "AVR"})
            staStatus1->panel(QString::fromLatin1(k))->setPanelText(QString());
        // 23. The view shows program 0 as the controller holds it: it is
        // refreshed once as it shows, before the window takes its size.
        refreshAtShow.reset();
        mRefreshWaiting = true;
        ShowLiveView(true);
        if (mOwned.browser)
            mOwned.browser->ProgramChanged(0);
        tblProgram->setFocus();
        engine->SelectTab(QStringLiteral("Setup"));
        // 24.
        // The meter's stand-in takes no readings and stays hidden.
        if (SessionMeter* meter = engine->frmMeter(); meter && meter->window() && !meter->standIn()) {
            QWidget* m = meter->window();
            if (GetSetting(SettingsSection(), QStringLiteral("Meter Delta Top")).isEmpty()) {
                QWidget* frame = WindowRegistry::frameOf(this);
                m->move(frame->x() + frame->width() + tw(100), frame->y());
            }
            ActivateForm(m);
            WindowPump::pumpNow();
            if (!self)
                return;
            meter->pressVI();
            meter->refresh();
        }
        // 25.
        CheckError();
        // 26.
        ActivateForm(this);
        mErrSource.clear();
        HelpContextID = 1102;
        // The session reloaded its programs during the engine's connect,
        // before it could answer (the browser did not read them then); the
        // browser asks for them now that the connect has ended, between no
        // other exchanges.
        if (mOwned.browser)
            mOwned.browser->RefreshPrograms();
    } catch (const KivError& e) {
        if (self)
            connectFailed(&e);
    } catch (const std::exception& e) {
        if (self) {
            const KivError wrapped(1, mErrSource, QString::fromLocal8Bit(e.what()));
            connectFailed(&wrapped);
        }
    }
}

void frmKivStudio::connectFailed(const KivError* e)
{
    // 1.
    if (e)
        ReportStudioError(*e);
    mErrSource.clear();
    // 2.
    if (mFrmKiv)
        mFrmKiv->Disconnect();
    // 3. The reference database goes too, so Connect can be pressed again.
    mOwned.unloadAll();
    if (mWaveDB.isOpen()) {
        mWaveDB.close();
        mWaveDB = Database();
    }
    // 4.
    ShowLiveView(false);
    ShowConnectionView(true);
}

void frmKivStudio::placeLibrary()
{
    const QString sec = SettingsSection();
    StudioWaveLibrary* lib = mOwned.library.get();
    auto twips = [&](const char* key) -> std::optional<int> {
        bool ok = false;
        const double v = GetSetting(sec, QString::fromLatin1(key)).trimmed().toDouble(&ok);
        return ok ? std::optional<int>(tw(v)) : std::nullopt;
    };
    lib->setPlacement({twips("Kiv Studio Waveform  Left"), twips("Kiv Studio Waveform Top"),
                       twips("Kiv Studio Waveform Width").value_or(tw(8520)),
                       twips("Kiv Studio Waveform Height").value_or(tw(7095))});
    const double ratio = LibrarySplitRatio(GetSetting(sec, QStringLiteral("Kiv Studio Waveform Splitter"), "0.41"));
    lib->setSplitterTag(QLocale().toString(ratio, 'g', 15));
}

void frmKivStudio::mFrmKiv_ConnectState(int state)
{
    if (mBypassControls)
        return;
    mBypassControls = true;
    switch (state) {
    case 1:
        EnableConnectionControls(true);
        setWindowTitle(QStringLiteral("Kiv Studio Setup"));
        unsetCursor();
        break;
    case 2:
        EnableConnectionControls(false);
        EnableLiveControls(false);
        setCursor(Qt::WaitCursor);
        break;
    case 3:
        setWindowTitle(QStringLiteral("Kiv Studio - ") + ResourceDisplayName(engine().session().rsrcName));
        unsetCursor();
        break;
    case 4:
        EnableConnectionControls(false);
        setCursor(Qt::WaitCursor);
        break;
    default:
        break;
    }
    mBypassControls = false;
}
