#include "SettingsFileLoad.h"

#include "CalibrationPageView.h"
#include "ControllerEngine.h"
#include "InfoPageView.h"
#include "KivError.h"
#include "LoadSteps.h"
#include "PageTabsView.h"
#include "ProgZoCalPage.h"
#include "SessionMenusView.h"
#include "SessionPage.h"
#include "SettingsLoad.h"
#include "SetupPageView.h"
#include "WaveformsPage.h"
#include "WaveformsPageView.h"

#include <QComboBox>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabBar>
#include <QWidget>

using LoadSteps::run;

SettingsFileLoad::SettingsFileLoad(ControllerEngine& engine, Views views, Hooks hooks, bool& readOnly, bool& bypass)
    : mEngine(engine), mViews(views), mHooks(std::move(hooks)), mReadOnly(readOnly), mBypassEvent(bypass)
{
}

void SettingsFileLoad::open()
{
    const ControllerEngine::Session& s = mEngine.session();
    Database& db = mEngine.database();
    bool readOnly = false;
    db = OpenSettingsDatabase(s.fileName, WindowKind{s.mode, s.editable}, readOnly);
    mReadOnly = readOnly;
    if (!db.tableExists(QStringLiteral("Info"))) {
        db.close();
        throw KivError(DbErr::NotADatabase, QStringLiteral("LoadDatabase"),
                       QStringLiteral("The file holds no table Info."));
    }
}

void SettingsFileLoad::load(bool openFile, bool joining)
{
    const ControllerEngine::Session& s = mEngine.session();
    const ControllerIdentity& id = mEngine.identity();
    Database& db = mEngine.database();
    const WindowKind kind{s.mode, s.editable};
    // 1. Caption.
    if (!kind.live())
        mViews.window.setWindowTitle(LoadCaption(kind, s.fileTitle));
    // 2., 3. Open.
    mReadOnly = false;
    if (openFile)
        open();
    // 4. The record sets of the pages, unless the window joins.
    if (!joining) {
        mEngine.shown().setup.close();
        mEngine.shown().program.close();
        mEngine.shown().segment.close();
        mEngine.programs().selected = -1;
    }
    // 5.
    if (!db.isOpen())
        return;
    // 6. Identity and the Info page.
    run([this] { mViews.info.ReadInfo(); });
    // 7.
    run(mHooks.hideTransient);
    // 8. The program tree.
    if (!joining || !mEngine.programNodes().loaded())
        run([this, &db] { mEngine.programNodes().Load(db); });
    else
        mHooks.selectShownNode();
    // 9. The graph drags as a zoom rectangle; the cursor shows as stored.
    // The graph's drawing and 10., the thumbnails, belong to the waveform
    // views.
    run([this] { mViews.menus.showStoredWaveformChoices(); });
    // 11. Every settings control enabled; the steps below and the Setup
    // page's read disable some again.
    run([this] { mViews.setup.enableControls(true); });
    // 12.-14. The waveform buttons, the bank list, the shown bank and the
    // transient RMS state.
    const int t = mViews.waveforms.showLoaded(kind.live(), id.mMaxWaveforms, id.mMaxBanks);
    mHooks.buttonsMade();
    // 15. The Setup page's bank and transient RMS box, without writing.
    run([this, t] { mViews.setup.showBankAndRms(mViews.waveforms.page()->cboViewBank->currentIndex(), t); });
    // 9., 10. Thumbnails of the shown bank and the cursor as last chosen.
    mViews.waveforms.showLoadedWaves();
    // 16., 17. Tabs and the output impedance.
    PageTabsView& tabs = mViews.tabs;
    for (const QString& key : {QStringLiteral("Probe"), QStringLiteral("Dump"), QStringLiteral("ProgZo Cal")})
        tabs.removeTab(key);
    const QList<QPair<QString, QString>> added = AddedTabs(id.mHasProgZo, kind);
    if (id.mHasProgZo)
        tabs.addTab(added[0].first, added[0].second);
    else
        mViews.calibration.progZoPage()->setHidden(true);
    // 18. Fields that follow the query flags.
    run([this, &kind, &id] {
        mViews.setup.showQueryFlagFields(QueryFlagRules(id.mQueryFlags, id.mHasProgZo, kind.editable, id.mModel));
    });
    // 19.
    for (const auto& [key, caption] : added)
        if (key != QLatin1String("ProgZo Cal"))
            tabs.addTab(key, caption);
    // 20. The Info tab.
    if (!tabs.tabs()->isHidden() || !kind.live())
        tabs.select(QStringLiteral("Info"));
    else {
        QSignalBlocker b(tabs.tabs());
        tabs.tabs()->setCurrentIndex(0);
    }
    // The pages' own loads (kFactors, ProgZo Cal and the others).
    for (SessionPage* page : tabs.pages())
        run([&db, page] { page->databaseLoaded(db); });
    // 21.
    mHooks.refreshPrograms();
    run(mHooks.readSetup);
    if (mEngine.shown().setup.isOpen())
        mEngine.ShowSetupValue(QString(), QString());
    // 22.
    if (mReadOnly)
        mViews.window.setWindowTitle(mViews.window.windowTitle() + QStringLiteral(" - Read Only"));
}

void SettingsFileLoad::close()
{
    mEngine.shown().setup.close();
    mEngine.shown().program.close();
    mEngine.shown().segment.close();
    mEngine.database().close();
    const QScopedValueRollback bypass(mBypassEvent, true);
    for (SessionPage* page : mViews.tabs.pages())
        page->databaseClosed();
}

QString SettingsFileLoad::failureText(const QString& title, long number, const QString& description)
{
    QString text = QStringLiteral("The file \"") + title + QStringLiteral("\" could not be opened.\r\n");
    if (number == KivErr::BadData)
        return text + description;
    return text + QStringLiteral("Make sure this is a KIV Settings file.\r\n") + description;
}
