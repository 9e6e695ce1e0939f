// The Studio's connect, its relays of the engine's events and the error
// hand-over, against stand-in owned windows and the simulator.
#include "StudioTestSupport.h"
#include "StudioUserPath.h"
#include "MarkerSlider.h"

#include "Database.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimStore.h"
#include "StudioRules.h"
#include "Twips.h"
#include "ProgramCrc.h"
#include "WaveformRefStore.h"
#include "StudioLiveRules.h"
#include "StudioStaging.h"
#include "StudioStandIns.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "clsKiv.h"
#include "SetupMap.h"
#include "StudioAdjust.h"
#include "frmAdjust.h"
#include "NumberText.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"
#include "ScriptedDialogService.h"
#include "frmWaves.h"
#include "LoopbackScpiServer.h"
#include "SimController.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <sqlite3.h>

namespace {

TEST(StudioRules, ErrorSourceFirmwareGateAndLibrarySplit)
{
    EXPECT_EQ(StudioErrSourceAnswer("Execute Output Sequence"), QStringLiteral("Execute Output Sequence failed.\r\n"));
    EXPECT_EQ(StudioErrSourceAnswer(""), QString());

    const std::tuple<const char*, float, bool> firmware[] = {{"KIV-5", 4.38f, true},  {"KIV-7", 4.37f, false},
                                                             {"KIV-74", 2.63f, true}, {"KIV-54", 2.62f, false},
                                                             {"KIV-9", 1.0f, true},   {"KIV-5", 4.3f, false}};
    for (const auto& [model, rev, ok] : firmware)
        EXPECT_EQ(!StudioFirmwareRefusal(rev, model).has_value(), ok) << model << " " << rev;
    EXPECT_EQ(*StudioFirmwareRefusal(4.3f, "KIV-5"),
              QStringLiteral("Your Kiv firmware (Rev = v4.30) is too old for Kiv Studio. Contact Calverra for a "
                             "firmware upgrade."));

    const std::pair<const char*, double> ratios[] = {{"0.95", 0.41}, {"abc", 0.41}, {"", 0.41},
                                                     {"0.5", 0.5},   {"0.1", 0.1},  {"0.09", 0.41}};
    for (const auto& [text, ratio] : ratios)
        EXPECT_DOUBLE_EQ(LibrarySplitRatio(text), ratio) << text;
    ScopedLocale de("de_DE");
    EXPECT_DOUBLE_EQ(LibrarySplitRatio("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(LibrarySplitRatio("0,5"), 0.5);
}

// Owned windows that record what reached them.
struct RelayLog {
    QStringList calls;
};

template <class Base>
class Recording : public Base {
public:
    Recording(QString name, RelayLog& log) : name(std::move(name)), log(log) {}
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
    void progress(int p) override { log.calls << QStringLiteral("%1 progress %2").arg(name).arg(p); }
    void StatusMessage(const QString& s) override { log.calls << name + " message " + s; }
    void ButtonStatus(int item, bool v) override { log.calls << QStringLiteral("%1 button %2 %3").arg(name).arg(item).arg(v); }
    void setProgPanel(const QString& text, const QString& picture) override
    {
        log.calls << name + " prog " + text + " " + picture;
    }
    QString name;
    RelayLog& log;
};

class RecordingSequence : public Recording<StudioTestSequence> {
public:
    using Recording::Recording;
    StudioStatusRelay* userPrompt() override { return &prompt; }
    void RunError(int code, const QString& text, const QDateTime&) override
    {
        log.calls << QStringLiteral("sequence error %1 ").arg(code) + text;
    }
    Recording<StudioTestPlan> prompt{"prompt", log};
};

class RecordingLibrary : public Recording<StudioWaveLibrary> {
public:
    using Recording::Recording;
    QString splitterTag() const override { return QString(); }
    void setSplitterTag(const QString&) override {}
    QByteArray CreatePreview(const std::vector<float>&) override { return QByteArray(); }
};

class RecordingAdjust : public StudioAdjustPanel {
public:
    explicit RecordingAdjust(RelayLog& log) : log(log) {}
    void ButtonStatus(int item, bool v) override { log.calls << QStringLiteral("adjust button %1 %2").arg(item).arg(v); }
    RelayLog& log;
};

class StudioRelays : public StudioTest {};

TEST_F(StudioRelays, AbsentWindowsArePassedOverAndPresentOnesFollowTheFixedOrder)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    // Nothing owned yet: every event is handled without a window to pass it to.
    emit s->mFrmKiv->Progress(10);
    emit s->mFrmKiv->StatusMessage("Reading...");
    emit s->mFrmKiv->ButtonStatus(1, true);
    s->engine().ShowExecutingProgram();  // the engine shows program 0 executing
    emit s->mFrmKiv->EnableControls(true);
    emit s->mFrmKiv->ProgramChanged(0);
    emit s->mFrmKiv->RefreshPrograms();
    s->engine().ShowSetupValue("CSC", "1");  // the engine shows a setup value
    emit s->mFrmKiv->TransientDone();
    emit s->mFrmKiv->DataLog(1, "1,2", false);
    emit s->engine().Error("boom", QDateTime::currentDateTime());  // the engine reports an error
    EXPECT_FALSE(s->tlbButton("OUTPUT")->isChecked());  // no browser, no change
    EXPECT_TRUE(s->tlbButton("CSC")->isChecked());
    EXPECT_EQ(s->lblStatus->text(), QStringLiteral("Reading..."));  // the connection view shows it

    RelayLog log;
    s->mOwned.browser = std::make_unique<MinimalBrowser>();
    s->mOwned.library = std::make_unique<RecordingLibrary>("library", log);
    s->mOwned.testPlan = std::make_unique<Recording<StudioTestPlan>>("plan", log);
    s->mOwned.testSequence = std::make_unique<RecordingSequence>("sequence", log);
    s->mOwned.adjust = std::make_unique<RecordingAdjust>(log);

    s->engine().ShowExecutingProgram();  // the engine shows program 0 executing
    EXPECT_EQ(s->staStatus->panel("PROG")->panelText(), QStringLiteral("Manual Mode"));
    emit s->mFrmKiv->ButtonStatus(1, true);
    EXPECT_TRUE(s->tlbButton("OUTPUT")->isChecked());
    EXPECT_EQ(s->tlbButton("OUTPUT")->property("picture").toString(), QStringLiteral("OUTPUT_ON"));
    emit s->mFrmKiv->Progress(40);
    s->cmdConnect->hide();  // the live view: messages go to the status bar and on
    emit s->mFrmKiv->StatusMessage("Busy");
    EXPECT_EQ(s->staStatus->panel("STATUS")->panelText(), QStringLiteral("Busy"));
    EXPECT_FALSE(s->staStatus->panel("ERR")->panelVisible());
    emit s->engine().Error("boom", QDateTime::currentDateTime());  // the engine reports an error
    EXPECT_EQ(s->mErrDesc, QStringLiteral("boom"));
    EXPECT_EQ(log.calls, QStringList({"library prog Manual Mode SS", "plan prog Manual Mode SS",
                                      "sequence prog Manual Mode SS", "prompt prog Manual Mode SS",
                                      "plan button 1 1", "sequence button 1 1", "adjust button 1 1",
                                      "library progress 40", "plan progress 40", "sequence progress 40",
                                      "library message Busy", "plan message Busy", "sequence message Busy",
                                      "sequence error 5 boom"}));
    s->mOwned.unloadAll();
}

// Progress that the engine reports chunk by chunk inside an exchange is
// shown from the event loop, the latest value once, on the Studio and on the
// windows it owns; a reset of the Studio's bar drops a value still waiting,
// while the owned windows hear it before the message that follows.
TEST_F(StudioRelays, ProgressDuringAnExchangeShowsTheLatestValueFromTheEventLoop)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    RelayLog log;
    s->mOwned.library = std::make_unique<RecordingLibrary>("library", log);
    s->mOwned.testPlan = std::make_unique<Recording<StudioTestPlan>>("plan", log);
    QList<int> shown;
    const QMetaObject::Connection watch =
        QObject::connect(s->prgStatus, &QProgressBar::valueChanged, [&shown](int v) { shown << v; });
    for (int p = 1; p <= 100; ++p)
        emit s->mFrmKiv->Progress(p);
    EXPECT_TRUE(shown.isEmpty()) << "set value by value inside the exchange";
    EXPECT_TRUE(log.calls.isEmpty()) << "owned windows told value by value inside the exchange";
    QTRY_COMPARE_WITH_TIMEOUT(s->prgStatus->value(), 100, 5000);
    EXPECT_EQ(shown, QList<int>({100}));
    QTRY_COMPARE_WITH_TIMEOUT(log.calls, QStringList({"library progress 100", "plan progress 100"}), 5000);

    log.calls.clear();
    emit s->mFrmKiv->Progress(70);
    s->cmdConnect->hide();                      // the live view: a busy status bar starts at the minimum
    emit s->mFrmKiv->StatusMessage("Busy");
    EXPECT_EQ(log.calls, QStringList({"library progress 70", "plan progress 70", "library message Busy",
                                      "plan message Busy"}));
    QTest::qWait(300);
    EXPECT_EQ(s->prgStatus->value(), s->prgStatus->minimum());
    EXPECT_FALSE(shown.contains(70));
    EXPECT_EQ(log.calls.size(), 4) << "a value was told twice";
    QObject::disconnect(watch);
    s->mOwned.unloadAll();
}

TEST_F(StudioRelays, AnEngineErrorIsNamedAfterTheOperationAndRaisedOnceCleared)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    ScriptedDialogService dialogs;
    s->ClearError();
    s->mErrSource = QStringLiteral("Execute Output Sequence");
    s->mFrmKiv->LogError(QStringLiteral("KIV Reports: -222 = \"Data out of range\""));
    EXPECT_TRUE(s->mErrDesc.startsWith("Execute Output Sequence failed.\r\n")) << qPrintable(s->mErrDesc);
    try {
        s->CheckError();
        ADD_FAILURE() << "no error raised";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_EQ(e.source(), QStringLiteral("Execute Output Sequence"));
    }
    EXPECT_THROW(s->CheckError(), KivError);  // until cleared
    s->ClearError();
    EXPECT_NO_THROW(s->CheckError());
    EXPECT_TRUE(s->mErrSource.isEmpty());
}

// ---------------------------------------------------------------- connect

void setFirmware(const QString& sim, const QString& rev)
{
    Database db = Database::open(sim);
    Recordset rs = db.openTable("Info");
    rs.edit();
    rs.setValue("IDN", "HLXC KIV-74 v" + rev + " 7403-5");
    rs.setValue("Firmware Rev", rev);
    rs.update();
}

class StudioConnect : public StudioTest {
protected:
    frmKivStudio* onSimulator(const QString& sim)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", sim);
        return open();
    }
    // The Studio on this simulation file after a click on its Connect
    // (nullptr when it did not connect; the box it showed is reported).
    frmKivStudio* connectedByClick(const QString& sim, const ScriptedDialogService& dialogs)
    {
        QPointer<frmKivStudio> s = onSimulator(sim);
        if (!s)
            return nullptr;
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        const bool connected = s && s->engine().connected();
        EXPECT_TRUE(connected) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        return connected ? s.data() : nullptr;
    }
};

TEST_F(StudioConnect, KnownWaveformsComeFromTheReferenceOnTheNextConnect)
{
    const QString sim = demoFile("KIV-74");
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = onSimulator(sim);
    ASSERT_TRUE(s);
    s->cmdConnect_Click();
    ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Kiv Studio - SIM::KIV-74"));
    EXPECT_TRUE(s->cmdConnect->isHidden());
    EXPECT_FALSE(s->tblProgram->isHidden());
    EXPECT_EQ(s->HelpContextID, 1102);
    // Each content is read once: a repeated waveform is found by its CRC.
    ASSERT_TRUE(s->mWaveDB.isOpen());
    const int records = s->mWaveDB.countRows(Query("WaveformInfo"));
    EXPECT_GE(records, 2);
    EXPECT_EQ(s->mWaveformsRead, records);
    Recordset first = s->mWaveDB.openRecordset(Query("WaveformInfo").orderBy("Number"));
    EXPECT_EQ(first.toInteger16("Number"), 1);
    EXPECT_EQ(first.text("Title"), QStringLiteral("Untitled"));
    EXPECT_EQ(first.text("Comments"), QStringLiteral(" "));
    EXPECT_EQ(s->staStatus1->panel("IDN")->panelText(), s->engine().identity().mIdn);

    // Closing compacts the reference; the next Studio reads no waveform.
    s->close();
    flush();
    EXPECT_FALSE(s);
    ASSERT_TRUE(QFileInfo::exists(WaveformRefFile::databasePath(AppInfo::programFolder())));
    QPointer<frmKivStudio> again = open();
    ASSERT_TRUE(again);
    again->cmdConnect_Click();
    ASSERT_TRUE(again->engine().connected());
    EXPECT_EQ(again->mWaveformsRead, 0);
    EXPECT_EQ(again->mWaveDB.countRows(Query("WaveformInfo")), records);
}

// Every waveform table created, and every statement that writes, on any
// database connection the process opens while it is alive, by file.
class WaveformTableCreates {
public:
    WaveformTableCreates()
    {
        sCurrent = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&WaveformTableCreates::watch));
    }
    ~WaveformTableCreates()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&WaveformTableCreates::watch));
        sCurrent = nullptr;
    }
    // Table name -> how often it was created in file path.
    std::map<QString, int> in(const QString& path) const
    {
        const auto it = mByFile.find(QFileInfo(path).canonicalFilePath());
        return it == mByFile.end() ? std::map<QString, int>() : it->second;
    }
    // The statements that changed file path's content (not its transactions).
    QStringList writesIn(const QString& path) const
    {
        return mWrites.value(QFileInfo(path).canonicalFilePath());
    }

private:
    static int traced(unsigned type, void*, void* statement, void* sql)
    {
        static const QRegularExpression create(QStringLiteral("^CREATE TABLE \"?(Waveform[0-9_]+)\"?"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression transaction(QStringLiteral("^(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)"),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (type != SQLITE_TRACE_STMT || !sCurrent)
            return 0;
        auto* st = static_cast<sqlite3_stmt*>(statement);
        const QString text = QString::fromUtf8(static_cast<const char*>(sql)).trimmed();
        const char* file = sqlite3_db_filename(sqlite3_db_handle(st), "main");
        const QString path = QFileInfo(QString::fromUtf8(file ? file : "")).canonicalFilePath();
        const QRegularExpressionMatch m = create.match(text);
        if (m.hasMatch())
            ++sCurrent->mByFile[path][m.captured(1)];
        if (!sqlite3_stmt_readonly(st) && !transaction.match(text).hasMatch())
            sCurrent->mWrites[path] << text;
        return 0;
    }
    static int watch(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &WaveformTableCreates::traced, nullptr);
        return SQLITE_OK;
    }
    static inline WaveformTableCreates* sCurrent = nullptr;
    std::map<QString, std::map<QString, int>> mByFile;
    QHash<QString, QStringList> mWrites;
};

TEST_F(StudioConnect, AConnectStoresEachWaveformOnceInTheCacheWhetherReadOrKnown)
{
    // The first connect knows no waveform and reads each new content; the
    // second finds every one in the reference. Either way each of the
    // controller's waveforms is written to the session's cache once; the
    // second leaves the reference as it was.
    ScriptedDialogService dialogs;
    const QString sim = demoFile("KIV-74");
    for (const char* pass : {"read", "known"}) {
        SCOPED_TRACE(pass);
        WaveformTableCreates creates;
        QPointer<frmKivStudio> s = onSimulator(sim);
        ASSERT_TRUE(s);
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        const QStringList referenceWrites = creates.writesIn(s->mWaveDB.path());
        if (QLatin1String(pass) == QLatin1String("read")) {
            EXPECT_GE(s->mWaveformsRead, 2);
            EXPECT_FALSE(referenceWrites.isEmpty());
        } else {
            EXPECT_EQ(s->mWaveformsRead, 0);
            EXPECT_TRUE(referenceWrites.isEmpty()) << qPrintable(referenceWrites.join(u'\n'));
        }
        const std::map<QString, int> cache = creates.in(s->mFrmKiv->mdb().path());
        EXPECT_EQ(int(cache.size()), s->engine().capabilities().waveformsPerBank);
        for (const auto& [table, count] : cache)
            EXPECT_EQ(count, 1) << qPrintable(table);
        s->close();
        flush();
    }
}

// What the session's cache holds of the controller's waveforms: each
// waveform table's definition and its rows (row number, kind and exact
// value of each sample), by table.
std::map<QString, QStringList> cachedWaveforms(const Database& cache)
{
    std::map<QString, QStringList> out;
    sqlite3* h = cache.handle();
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name GLOB 'Waveform*'", -1,
                       &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        QStringList& rows = out[name];
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 1)));
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT rowid, typeof(\"Value\"), quote(\"Value\") FROM \"" + name.toUtf8() + "\"";
        sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            rows << QStringLiteral("%1 %2 %3").arg(sqlite3_column_int64(st, 0))
                        .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
        sqlite3_finalize(st);
    }
    sqlite3_finalize(tables);
    return out;
}

// How a reference record's samples table is spoilt before the next connect.
struct SpoiltSamples {
    const char* name;
    const char* sql;  // run on the reference file, on table "Waveform1" (record 1)
    bool readAgain;   // its waveforms are read from the controller again
};

class StudioKnownWaveforms : public StudioConnect, public ::testing::WithParamInterface<SpoiltSamples> {};

TEST_P(StudioKnownWaveforms, AConnectLeavesTheSameCacheRowsWhetherItReadsOrCopiesEachWaveform)
{
    // The first connect reads every waveform from the controller; the next
    // one knows them by their CRCs and copies them from the reference. The
    // cache must end the same either way. A spoilt reference record is read
    // from the controller again, and the rest still copied.
    ScriptedDialogService dialogs;
    const QString sim = demoFile("KIV-74");
    QPointer<frmKivStudio> s = connectedByClick(sim, dialogs);
    ASSERT_TRUE(s);
    const std::map<QString, QStringList> read = cachedWaveforms(s->mFrmKiv->mdb());
    const int records = s->mWaveDB.countRows(Query("WaveformInfo"));
    ASSERT_EQ(s->mWaveformsRead, records);
    ASSERT_EQ(int(read.size()), s->engine().capabilities().waveformsPerBank);
    for (const auto& [table, rows] : read)
        ASSERT_EQ(rows.size(), 1 + 1024) << qPrintable(table);
    // The controller's waveforms whose content is record 1's.
    Recordset first = s->mWaveDB.openRecordset(Query("WaveformInfo").where("Number", 1));
    ASSERT_FALSE(first.eof());
    const qint16 firstCrc = first.toInteger16("CRC");
    first.close();
    int ofFirst = 0;
    for (int n = 1; n <= int(read.size()); ++n)
        ofFirst += s->mOwned.library->waveformCrc(n) == firstCrc ? 1 : 0;
    ASSERT_GE(ofFirst, 1);
    s->close();
    flush();

    const SpoiltSamples spoilt = GetParam();
    if (spoilt.sql) {
        Database ref = Database::open(WaveformRefFile::databasePath(AppInfo::programFolder()));
        ASSERT_EQ(sqlite3_exec(ref.handle(), spoilt.sql, nullptr, nullptr, nullptr), SQLITE_OK) << spoilt.sql;
    }
    QPointer<frmKivStudio> again = connectedByClick(sim, dialogs);
    ASSERT_TRUE(again);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(again->mWaveformsRead, spoilt.readAgain ? ofFirst : 0);
    EXPECT_EQ(cachedWaveforms(again->mFrmKiv->mdb()), read);
    // The library shows each waveform with its CRC, as after the first connect.
    for (int n = 1; n <= int(read.size()); ++n)
        EXPECT_TRUE(again->mOwned.library->waveformCrc(n).has_value()) << n;
}

INSTANTIATE_TEST_SUITE_P(
    References, StudioKnownWaveforms,
    ::testing::Values(SpoiltSamples{"whole", nullptr, false},
                      SpoiltSamples{"text", "UPDATE Waveform1 SET Value = 'x' WHERE rowid = 500", true},
                      SpoiltSamples{"null", "UPDATE Waveform1 SET Value = NULL WHERE rowid = 1", true},
                      SpoiltSamples{"beyondASingle", "UPDATE Waveform1 SET Value = 1e39 WHERE rowid = 2", true},
                      SpoiltSamples{"short", "DELETE FROM Waveform1 WHERE rowid = 1024", true},
                      SpoiltSamples{"long", "INSERT INTO Waveform1 (Value) VALUES (0)", true},
                      SpoiltSamples{"missing", "DROP TABLE Waveform1", true},
                      // Its samples are still read from the reference, not copied whole.
                      SpoiltSamples{"twoFields", "ALTER TABLE Waveform1 ADD COLUMN Extra FLOAT", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudioConnect, AConnectThatRecordsAWaveformStillCopiesTheKnownOnesIntoTheCache)
{
    // Only some waveforms are known: the reference's own connection records
    // the ones read, and holds its file from then on. The known ones that
    // come after are still stored, from the reference, as a reading connect
    // stores them.
    ScriptedDialogService dialogs;
    const QString sim = demoFile("KIV-74");
    QPointer<frmKivStudio> s = connectedByClick(sim, dialogs);
    ASSERT_TRUE(s);
    const std::map<QString, QStringList> read = cachedWaveforms(s->mFrmKiv->mdb());
    const int records = s->mWaveDB.countRows(Query("WaveformInfo"));
    ASSERT_GE(records, 2);
    s->close();
    flush();
    {
        // The first waveform's record goes: it is read and recorded again.
        Database ref = Database::open(WaveformRefFile::databasePath(AppInfo::programFolder()));
        Recordset first = ref.openRecordset(Query("WaveformInfo").where("Number", 1));
        ASSERT_FALSE(first.eof());
        first.deleteRow();
    }
    QPointer<frmKivStudio> again = connectedByClick(sim, dialogs);
    ASSERT_TRUE(again);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(again->mWaveformsRead, 1);
    EXPECT_EQ(again->mWaveDB.countRows(Query("WaveformInfo")), records);
    EXPECT_EQ(cachedWaveforms(again->mFrmKiv->mdb()), read);
}

TEST_F(StudioConnect, AControllerOnANetworkLinkHasItsUnknownWaveformsRead)
{
    // The same demo controller, reached as a real one: replies come in
    // pieces from a socket, not whole from the simulator in process.
    SimController sim;
    sim.beep = [] {};
    sim.open(DemoControllers::store("KIV-74"));
    LoopbackScpiServer server([&sim](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        sim.send(QString::fromLatin1(line));
        if (sim.replyPending())
            a.reply = LoopbackScpiServer::replyLine(sim.readReply());
        return a;
    });
    ScriptedDialogService dialogs;
    SaveSetting(SettingsSection(), "Prompt Backup", "0");
    QPointer<frmKivStudio> s = onSimulator(demoFile("KIV-74"));
    ASSERT_TRUE(s);
    frmViewEditState::of(*s->mFrmKiv).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port());
    s->cmdConnect_Click();
    ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_GE(s->mWaveformsRead, 2);
    EXPECT_EQ(s->mWaveDB.countRows(Query("WaveformInfo")), s->mWaveformsRead);
}

// What the live panel shows once a connect has ended: the grid's rows and
// cells, each phase's waveform list, the frames' fields, scales and
// choices, the status panels, the caption, and whether anything is staged.
QStringList livePanel(const frmKivStudio& s)
{
    QStringList shown;
    for (int r = 0; r < s.tblProgram->rowCount(); ++r) {
        shown << (s.tblProgram->isRowHidden(r) ? QStringLiteral("row hidden") : QStringLiteral("row shown"));
        for (int c = 0; c < s.tblProgram->columnCount(); ++c)
            if (const QTableWidgetItem* cell = s.tblProgram->item(r, c))
                shown << cell->text() << cell->foreground().color().name();
    }
    for (const QComboBox* list : s.cboWave) {
        shown << (list->isVisible() ? QStringLiteral("list shown") : QStringLiteral("list hidden"))
              << list->currentData().toString();
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i) << (list->itemIcon(i).isNull() ? QStringLiteral("-") : QStringLiteral("picture"));
    }
    for (const QLineEdit* field : s.num)
        shown << field->text();
    for (const MarkerSlider* scale : s.slider)
        shown << QString::number(scale->minimum()) << QString::number(scale->maximum()) << QString::number(scale->value());
    for (const QComboBox* list : s.cbo)
        shown << list->currentText();
    for (const auto* choice : s.optForm)
        shown << (choice->isChecked() ? QStringLiteral("x") : QStringLiteral("-"));
    for (const auto* choice : s.optCoupling)
        shown << (choice->isChecked() ? QStringLiteral("x") : QStringLiteral("-"));
    for (const QLabel* label : s.lbl)
        shown << label->text();
    for (const char* key : {"IDN", "PAS", "SENSE", "CTLOC", "AVR"})
        shown << s.staStatus1->panel(QString::fromLatin1(key))->panelText();
    shown << s.windowTitle() << (s.mStaging.any() ? QStringLiteral("staged") : QStringLiteral("nothing staged"));
    return shown;
}

// A connect that reads the controller's waveforms (an empty reference)
// ends with the live panel the next connect shows, which copies every one
// of them from the reference: on the simulator and on a controller whose
// replies come late over a socket.
class StudioReadOrKnown : public StudioConnect, public ::testing::WithParamInterface<bool> {};

TEST_P(StudioReadOrKnown, AConnectThatReadsEveryWaveformShowsTheLivePanelOneThatCopiesThemShows)
{
    const bool overSocket = GetParam();
    SimController sim;
    std::unique_ptr<LoopbackScpiServer> server;
    if (overSocket) {
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-74"));
        server = std::make_unique<LoopbackScpiServer>([&sim](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending()) {
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
                a.delayMs = 15;
            }
            return a;
        });
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
    }
    const QString file = demoFile("KIV-74");
    ScriptedDialogService dialogs;
    auto connectOnce = [&](int& read) {
        QPointer<frmKivStudio> s = onSimulator(file);
        if (!s)
            return QStringList();
        if (server)
            frmViewEditState::of(*s->mFrmKiv).mRsrcName =
                QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        s->show();
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        EXPECT_TRUE(s && s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        if (!s || !s->engine().connected())
            return QStringList();
        read = s->mWaveformsRead;
        const QStringList shown = livePanel(*s);
        s->close();
        flush();
        return shown;
    };
    int read = 0, readAgain = -1;
    const QStringList afterReading = connectOnce(read);
    const QStringList afterCopying = connectOnce(readAgain);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_GE(read, 2);
    EXPECT_EQ(readAgain, 0);
    ASSERT_FALSE(afterReading.isEmpty());
    EXPECT_EQ(afterReading, afterCopying);
    // The panel shows the controller's program 0 and its waveforms.
    EXPECT_TRUE(afterReading.contains(QStringLiteral("Untitled")));
    EXPECT_TRUE(afterReading.contains(QStringLiteral("nothing staged")));
    EXPECT_TRUE(afterReading.contains(QStringLiteral("3 PAs")));
}

INSTANTIATE_TEST_SUITE_P(Links, StudioReadOrKnown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("SlowSocket") : std::string("Simulator");
                         });

// The adjust panel of a Studio, noting each refresh of the Studio's live
// panel (which ends by refreshing the adjust panel) and whether the live
// panel showed when it came.
class RefreshNotingAdjust : public StudioAdjust {
public:
    RefreshNotingAdjust(frmKivStudio* studio, std::vector<bool>& shown)
        : StudioAdjust(studio), mStudio(studio), mShown(shown)
    {
    }
    void RefreshControls(int mode, bool force, int index) override
    {
        mShown.push_back(mStudio->tblProgram->isVisible());
        StudioAdjust::RefreshControls(mode, force, index);
    }

private:
    frmKivStudio* mStudio;
    std::vector<bool>& mShown;
};

// A connect refreshes the live panel once, when it shows it, whether it
// reads every waveform from the controller (an empty reference) or copies
// them all from the reference (the next connect); the panel then shows
// what one more refresh shows.
TEST_F(StudioConnect, TheLivePanelIsRefreshedOnceWhenTheConnectShowsIt)
{
    std::vector<bool> shown;
    struct Noting {
        StudioWindowFactories before = StudioWindows();
        explicit Noting(std::vector<bool>& shown)
        {
            StudioWindowFactories noting = before;
            noting.adjust = [&shown](frmKivStudio* studio) {
                return std::make_unique<RefreshNotingAdjust>(studio, shown);
            };
            SetStudioWindowFactories(noting);
        }
        ~Noting() { SetStudioWindowFactories(before); }
    } noting(shown);
    const QString sim = demoFile("KIV-74");
    ScriptedDialogService dialogs;
    for (const bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "every waveform read" : "every waveform copied");
        shown.clear();
        QPointer<frmKivStudio> s = onSimulator(sim);
        ASSERT_TRUE(s);
        s->show();
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s && s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        EXPECT_EQ(s->mWaveformsRead > 0, reads);
        EXPECT_EQ(shown, std::vector<bool>{true});
        const QStringList afterConnect = livePanel(*s);
        s->RefreshControls(0);
        EXPECT_EQ(afterConnect, livePanel(*s));
        s->close();
        flush();
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// The controls of the live panel shown narrower or lower than they need:
// a frame below its least size, a label or choice below its natural one.
QStringList cutInLivePanel(frmKivStudio& s)
{
    QStringList cut;
    QWidget* live = s.tblProgram->parentWidget();
    for (QWidget* w : live->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QSize need;
        if (qobject_cast<QGroupBox*>(w))
            need = w->minimumSizeHint();
        else if (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))
            need = w->sizeHint();
        else
            continue;
        if (w->width() < need.width() || w->height() < need.height()) {
            const QString text = qobject_cast<QGroupBox*>(w)   ? qobject_cast<QGroupBox*>(w)->title()
                                 : qobject_cast<QLabel*>(w)   ? qobject_cast<QLabel*>(w)->text()
                                                              : qobject_cast<QAbstractButton*>(w)->text();
            cut << QStringLiteral("%1 \"%2\" %3x%4 of %5x%6")
                       .arg(QString::fromLatin1(w->metaObject()->className()), text)
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
        }
    }
    return cut;
}

// Once a connect has shown the live panel, the Studio has the size the
// filled panel needs: as wide as before or as the panel's least width, as
// high as its design height or the least height, and nothing in the panel
// cut. On its own and as a child of the main window's area, where the
// frame stays at the size the connect gave it.
TEST_F(StudioConnect, TheStudioTakesTheSizeOfTheFilledLivePanel)
{
    struct Case {
        const char* demo;
        bool inArea;
    };
    const Case cases[] = {{"KIV-74", false}, {"KIV-74", true}, {"KIV-7", true}};
    ScriptedDialogService dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.demo) + (c.inArea ? " in the area" : " on its own"));
        QMdiArea area;
        area.resize(1500, 1100);
        QPointer<frmKivStudio> s = onSimulator(demoFile(QString::fromLatin1(c.demo)));
        ASSERT_TRUE(s);
        if (c.inArea) {
            area.addSubWindow(s)->show();
            area.show();
        } else {
            s->show();
        }
        const int widthBefore = s->width();
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s && s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        // As the connect left it, before the layouts' later passes.
        const QSize connected = s->size();
        const QStringList cut = cutInLivePanel(*s);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
        // Every layout pass asked for meanwhile (each pass asks its parent's).
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        flush();
        const QSize least = s->minimumSizeHint();
        const auto text = [](QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); };
        EXPECT_EQ(text(connected), text(QSize(std::max(widthBefore, least.width()),
                                              std::max(Twips::toPixels(7600), least.height()))))
            << "least " << text(least);
        EXPECT_EQ(text(s->size()), text(connected));
        EXPECT_TRUE(cutInLivePanel(*s).isEmpty()) << cutInLivePanel(*s).join(", ").toStdString();
        // A refresh after the connect gives the window the room its panel
        // needs by itself: in a larger font, EXECUTE (nothing staged) leaves
        // it as large as its least size, before any later layout pass.
        QFont larger = s->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.6);
        s->setFont(larger);
        clickStudioTool(*s, "EXECUTE");
        ASSERT_TRUE(s);
        const QSize refreshed = s->size();
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        flush();
        const QSize largerLeast = s->minimumSizeHint();
        EXPECT_GT(largerLeast.height(), least.height());
        EXPECT_GE(refreshed.width(), largerLeast.width()) << text(refreshed) << " least " << text(largerLeast);
        EXPECT_GE(refreshed.height(), largerLeast.height()) << text(refreshed) << " least " << text(largerLeast);
        s->close();
        flush();
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// The size hint of a label made afresh like the panel: its text or picture,
// font, frame, margins, alignment and least size.
QSize measuredAfresh(const StatusPanel& p)
{
    QLabel label;
    label.setFont(p.font());
    label.setFrameStyle(p.frameStyle());
    label.setLineWidth(p.lineWidth());
    label.setMidLineWidth(p.midLineWidth());
    label.setMargin(p.margin());
    label.setIndent(p.indent());
    label.setAlignment(p.alignment());
    label.setFocusPolicy(p.focusPolicy());
    label.setMinimumSize(p.minimumSize());
    if (p.pixmap().isNull())
        label.setText(p.text());
    else
        label.setPixmap(p.pixmap());
    return label.sizeHint();
}

// What the connect writes into the status bars is measured for the font the
// window shows it in: a Studio with a larger font after one with the usual
// font (and the usual one again) has each panel measured as a label made
// afresh with its text, font and frame, and the summary bar's panels whose
// width follows their text show it whole.
TEST_F(StudioConnect, EachConnectMeasuresTheStatusPanelsForTheirTextAndFont)
{
    ScriptedDialogService dialogs;
    for (const qreal scale : {1.0, 1.5, 1.0}) {
        SCOPED_TRACE("font scale " + std::to_string(scale));
        QPointer<frmKivStudio> s = onSimulator(demoFile("KIV-74"));
        ASSERT_TRUE(s);
        QFont font = s->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        s->setFont(font);
        s->show();
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s && s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        flush();
        const StatusPanel* avr = s->staStatus1->panel("AVR");
        EXPECT_TRUE(avr->panelText().startsWith("AVR=")) << avr->panelText().toStdString();
        for (const KeyedStatusBar* bar : {s->staStatus, s->staStatus1}) {
            for (const StatusPanel* p : bar->panels()) {
                SCOPED_TRACE(p->key().toStdString() + " \"" + p->text().toStdString() + "\"");
                const QSize afresh = measuredAfresh(*p);
                EXPECT_EQ(p->sizeHint().height(), afresh.height());
                EXPECT_EQ(p->minimumSizeHint().height(), afresh.height());
                if (p->key() == QLatin1String("IDN")) {
                    EXPECT_EQ(p->text(), p->panelText());
                    EXPECT_GE(p->contentsRect().width(), p->fontMetrics().horizontalAdvance(p->panelText()));
                } else {
                    EXPECT_EQ(p->sizeHint().width(), afresh.width());
                }
                if (bar == s->staStatus1 && p->maximumWidth() == QWIDGETSIZE_MAX) {
                    EXPECT_GE(p->width(), afresh.width());
                }
            }
        }
        s->close();
        flush();
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(StudioConnect, OldFirmwareIsRefusedAndConnectWorksAgainOnceItIsUpgraded)
{
    const QString sim = demoFile("KIV-74");
    setFirmware(sim, "2.62");
    ScriptedDialogService dialogs;
    frmKivStudio* s = onSimulator(sim);
    ASSERT_TRUE(s);
    s->cmdConnect_Click();
    EXPECT_FALSE(s->engine().connected());
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("Your Kiv firmware (Rev = v2.62) is too old for Kiv Studio.")) << qPrintable(boxes[0].text);
    EXPECT_TRUE(boxes[0].text.startsWith("Connecting to Kiv failed.\r\n"));
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Kiv Studio Setup"));
    EXPECT_FALSE(s->cmdConnect->isHidden());
    EXPECT_TRUE(s->cmdConnect->isEnabled());
    EXPECT_FALSE(s->mOwned.any());
    EXPECT_FALSE(s->mWaveDB.isOpen());

    // The upgraded controller (the refused one's file is still held by the simulator).
    SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
    s->mFrmKiv->UpdateInterface();
    s->cmdConnect_Click();
    EXPECT_TRUE(s->engine().connected());
    EXPECT_TRUE(s->mWaveDB.isOpen());
}

// The live panel after a connect to the KIV-74 demo: P0 in the grid, the
// setup in the frames, and values typed into the grid staged until EXECUTE.
class StudioLive : public StudioConnect {
protected:
    void SetUp() override
    {
        StudioConnect::SetUp();
        s = onSimulator(demoFile("KIV-74"));
        ASSERT_TRUE(s);
        s->show();
        s->cmdConnect_Click();
        ASSERT_TRUE(s->engine().connected());
    }
    // Types text into a grid cell and leaves it with Enter.
    void type(int row, int col, const QString& text)
    {
        s->tblProgram_Click(row, col);
        ASSERT_TRUE(s->txtCellEdit->isVisible());
        s->txtCellEdit->setText(text);
        s->mForceCommit = true;
        s->ValidateCellEdit();
    }
    QString cell(int row, int col) const { return s->tblProgram->item(row, col)->text(); }
    QPointer<frmKivStudio> s;
};

TEST_F(StudioLive, ShowsProgramZeroAndTheSetupWithNothingStaged)
{
    EXPECT_EQ(s->mKivForm, 3);
    EXPECT_TRUE(s->optForm[2]->isChecked());
    for (int r = 1; r <= 3; ++r) {
        EXPECT_FALSE(s->tblProgram->isRowHidden(r));
        EXPECT_EQ(cell(r, 0), PhaseLabel(3, r - 1));
        EXPECT_EQ(cell(r, 1), s->tblProgram->item(r, 1)->data(Qt::UserRole).toString());
        EXPECT_FALSE(cell(r, 1).isEmpty());
    }
    EXPECT_EQ(s->Frequency(), s->mFrequency);
    EXPECT_FALSE(s->mFrequency.isEmpty());
    // The KIV-74 demo has three amplifiers.
    EXPECT_EQ(s->staStatus1->panel("PAS")->panelText(), QStringLiteral("3 PAs"));
    EXPECT_FALSE(s->mStaging.any());
    // The limits the controller reported are no change of the user's.
    ASSERT_TRUE(s->mOwned.adjust);
    EXPECT_FALSE(s->mOwned.adjust->frequencyLimitChanged());
    EXPECT_TRUE(s->mOwned.adjust->GetAdjustParams().isEmpty());
    // The meter's stand-in takes no readings and is not shown.
    ASSERT_TRUE(s->mFrmKiv->frmMeter());
    EXPECT_FALSE(s->mFrmKiv->frmMeter()->window()->isVisible());
    // A refresh of another program, or one held back, changes nothing.
    s->tblProgram->item(1, 1)->setText("1.000000");
    s->RefreshControls(5);
    s->mHoldRefresh = true;
    s->RefreshControls(0);
    s->mHoldRefresh = false;
    EXPECT_EQ(cell(1, 1), QStringLiteral("1.000000"));
    s->RefreshControls(0);
    EXPECT_NE(cell(1, 1), QStringLiteral("1.000000"));
}

TEST_F(StudioLive, TheGridShowsTheRowsOfTheFormAndAMissingAngleAsAGreyZero)
{
    // P0 as the engine's cache holds it: form 1, no PHAS1 field value, a
    // protection time-out of 25 tenths.
    auto setP0 = [&](int form, bool withPhas1) {
        Recordset p0 = s->mFrmKiv->mdb().openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
        ASSERT_FALSE(p0.eof());
        p0.edit();
        p0.setValue(QStringLiteral("FORM"), form);
        if (withPhas1)
            p0.setValue(QStringLiteral("PHAS1"), QStringLiteral("10"));
        else
            p0.setNull(QStringLiteral("PHAS1"));
        p0.setValue(QStringLiteral("CURR:PROT:TOUT"), QStringLiteral("25"));
        p0.update();
        s->RefreshControls(0);
    };
    const QColor grey(0x80, 0x80, 0x80);
    setP0(1, false);
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_FALSE(s->tblProgram->isRowHidden(1));
    EXPECT_TRUE(s->cboWave[0]->isVisible());
    for (int r = 2; r <= 3; ++r) {
        EXPECT_TRUE(s->tblProgram->isRowHidden(r)) << r;
        EXPECT_FALSE(s->cboWave[size_t(r - 1)]->isVisible()) << r;
    }
    EXPECT_EQ(cell(1, 3), QStringLiteral("0"));
    EXPECT_EQ(s->tblProgram->item(1, 3)->foreground().color(), grey);
    if (s->engine().identity().mHasCurrProt) {
        EXPECT_EQ(s->num[3]->text(), QStringLiteral("2.5"));
    }
    setP0(2, true);
    EXPECT_EQ(cell(1, 0), QStringLiteral("AB"));
    EXPECT_TRUE(s->tblProgram->isRowHidden(2));
    EXPECT_FALSE(s->cboWave[2]->isVisible());
    EXPECT_EQ(cell(1, 3), QStringLiteral("10"));
    EXPECT_NE(s->tblProgram->item(1, 3)->foreground().color(), grey);
    setP0(3, true);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(cell(r, 0), QString(QChar(u'A' + r - 1))) << r;
        EXPECT_FALSE(s->tblProgram->isRowHidden(r)) << r;
        EXPECT_TRUE(s->cboWave[size_t(r - 1)]->isVisible()) << r;
    }
    EXPECT_FALSE(s->mStaging.any());
}

TEST_F(StudioLive, TheEngineReadsTheControllersSetupSoRangesLimitsAndImpedanceShow)
{
    clsKiv* kiv = s->mFrmKiv->lenderKiv();
    auto ask = [kiv](const QString& query) {
        kiv->Wr(query);
        return KivText::parseInvariant(kiv->Rd().trimmed()).value_or(-1);
    };
    const double voltMax = ask(":VOLT:LIM:MAX?"), freqMin = ask(":FREQ:LIM:MIN?"), freqMax = ask(":FREQ:LIM:MAX?");
    ASSERT_GT(voltMax, 0);
    // The engine's setup boxes hold the controller's values ...
    EXPECT_DOUBLE_EQ(KivText::parseInvariant(s->engine().setup().text(10)).value_or(-2), voltMax);
    // ... the frequency slider spans the frequency limits ...
    EXPECT_DOUBLE_EQ(s->slider[0]->minimum(), freqMin);
    EXPECT_DOUBLE_EQ(s->slider[0]->maximum(), freqMax);
    // ... the adjust panel's limits are the controller's, unflagged ...
    ASSERT_TRUE(s->mOwned.adjust);
    frmAdjust* panel = s->adjustPanel()->form();
    EXPECT_DOUBLE_EQ(KivText::parseInvariant(panel->VoltLimMax()).value_or(-3), voltMax);
    EXPECT_DOUBLE_EQ(KivText::parseInvariant(panel->FreqLimMin()).value_or(-3), freqMin);
    EXPECT_TRUE(s->mOwned.adjust->GetAdjustParams().isEmpty());
    // ... and the output impedance and the amplifier summary are filled in.
    ASSERT_TRUE(s->engine().identity().mHasProgZo);
    EXPECT_DOUBLE_EQ(KivText::parseInvariant(s->num[4]->text()).value_or(-4), ask(":IMPED?"));
    EXPECT_NE(s->staStatus1->panel("AVR")->panelText(), QStringLiteral("AVR="));
    EXPECT_GT(s->slider[1]->maximum(), 0);
}

TEST_F(StudioLive, GridEntriesAreFormattedStagedAndClearedWhenTypedBack)
{
    ScriptedDialogService dialogs;
    const QString held = cell(1, 1);
    type(1, 1, "130");
    EXPECT_EQ(cell(1, 1), QStringLiteral("130.000000"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Volt1));
    // Linked phases take the value too.
    const bool linked = s->mFrmKiv->linkState(3, 1);
    EXPECT_EQ(cell(3, 1) == QStringLiteral("130.000000"), linked);
    EXPECT_EQ(s->mStaging.pending(StudioStaging::Volt1 + 2), linked);
    EXPECT_TRUE(s->mStaging.captionChanged(StudioStaging::VoltsHeader));
    // Typed back to the controller's value, nothing waits.
    type(1, 1, held);
    EXPECT_FALSE(s->mStaging.any());

    type(2, 3, "13.5");
    EXPECT_EQ(cell(2, 3), QStringLiteral("14"));
    type(2, 3, "400");
    EXPECT_EQ(cell(2, 3), QStringLiteral("359"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Phas1 + 1));

    // Not a number: the message, and the cell as it was.
    const QString before = cell(1, 1);
    type(1, 1, "abc");
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("\"abc\" is not a numeric value."));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Data Entry Error"));
    EXPECT_EQ(cell(1, 1), before);
    // A negative phase voltage is refused as well.
    type(1, 1, "-5");
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(cell(1, 1), before);

    // Cancel discards every staged value.
    s->RunMenuCommand(24611);
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_EQ(cell(2, 3), s->tblProgram->item(2, 3)->data(Qt::UserRole).toString());
}

TEST_F(StudioLive, ImmediateModeOpensOnlyWithThePasswordAsTyped)
{
    ScriptedDialogService dialogs;
    for (const char* wrong : {"quiver", " QUIVER", ""}) {
        dialogs.answerInput(QString::fromLatin1(wrong));
        s->RunMenuCommand(24609);
        EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe) << wrong;
    }
    dialogs.answerInput(std::nullopt);
    s->RunMenuCommand(24609);
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    const auto asked = dialogs.prompts("input");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].title, QStringLiteral("Enter Password"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Enter password to allow immediate execution:"));

    dialogs.answerInput(QStringLiteral("QUIVER"));
    s->RunMenuCommand(24609);
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Immediate);
    EXPECT_TRUE(s->UpdateNow());
    bool safeChecked = true, immediateChecked = false;
    for (QAction* a : s->ExecuteMenu->actions()) {
        if (a->data().toInt() == 24608)
            safeChecked = a->isChecked();
        if (a->data().toInt() == 24609)
            immediateChecked = a->isChecked();
    }
    EXPECT_FALSE(safeChecked);
    EXPECT_TRUE(immediateChecked);
    s->RunMenuCommand(24608);
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe);
}

// What the simulated controller holds in P0 for a field, read over the link.
QString heldInP0(frmKivStudio* s, const QString& field)
{
    clsKiv* kiv = s->mFrmKiv->lenderKiv();
    kiv->Wr(":PROG:NAME 0;:PROG:DEF?");
    return PageListValue(kiv->Rd(), field);
}

TEST_F(StudioLive, ImmediateModeWritesACommittedCellAndItsLinkedPhasesAtOnce)
{
    ScriptedDialogService dialogs;
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    // Phases A and C linked in the Volts column, B not.
    for (int r = 1; r <= 3; ++r)
        if (s->mFrmKiv->CheckBoxState(3, r, 1) != (r == 2 ? 1 : 2))
            s->mFrmKiv->TableLinkClick(3, r, 1);
    ASSERT_EQ(s->mFrmKiv->CheckBoxState(3, 2, 1), 1);
    const QString b = heldInP0(s, "VOLT2");
    type(1, 1, "131");
    EXPECT_DOUBLE_EQ(heldInP0(s, "VOLT1").toDouble(), 131);
    EXPECT_DOUBLE_EQ(heldInP0(s, "VOLT3").toDouble(), 131);
    EXPECT_EQ(heldInP0(s, "VOLT2"), b);
    // Nothing waits: the grid shows what the controller holds.
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_EQ(cell(1, 1), QStringLiteral("131.000000"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("131.000000"));
    EXPECT_EQ(s->tblProgram->item(3, 1)->data(Qt::UserRole).toString(), QStringLiteral("131.000000"));
    // An angle goes the same way.
    type(2, 3, "45");
    EXPECT_EQ(heldInP0(s, "PHAS2").toDouble(), 45);
    EXPECT_EQ(cell(2, 3), QStringLiteral("45"));
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

TEST_F(StudioLive, AVoltageTheCheckRefusesIsPutBackWithItsLinkedPhasesAndNeitherStagedNorSent)
{
    ScriptedDialogService dialogs;
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    // Phases A and C linked in the Volts column, B not.
    for (int r = 1; r <= 3; ++r)
        if (s->mFrmKiv->CheckBoxState(3, r, 1) != (r == 2 ? 1 : 2))
            s->mFrmKiv->TableLinkClick(3, r, 1);
    const QString a = cell(1, 1), b = cell(2, 1), c = cell(3, 1);
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(cell(1, 1), a) << what;
        EXPECT_EQ(cell(2, 1), b) << what;
        EXPECT_EQ(cell(3, 1), c) << what;
        EXPECT_EQ(s->tblProgram->item(1, 1)->data(Qt::UserRole).toString(), a) << what;
        EXPECT_EQ(s->tblProgram->item(3, 1)->data(Qt::UserRole).toString(), c) << what;
        EXPECT_FALSE(s->mStaging.any()) << what;
        EXPECT_FALSE(s->txtCellEdit->isVisible()) << what;
    };

    // Above what waveform 1, a sine, allows on a direct three-phase output.
    type(1, 1, "200");
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->title, QStringLiteral("Excessive Voltage"));
    EXPECT_EQ(dialogs.last()->text, QStringLiteral("The voltage of Phase A exceeds the maximum voltage allowed (150 "
                                                   "Volts) for the Form, Coupling and Waveform you selected."));
    unchanged("above the waveform's maximum");

    // Above the maximum voltage limit: the question; No puts the value back.
    ASSERT_TRUE(s->mOwned.adjust);
    s->mOwned.adjust->SetupChanged(QStringLiteral("Volt Lim Max"), QStringLiteral("140"));
    dialogs.answerMsgBox(vbNo);
    type(1, 1, "145");
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(dialogs.last()->title, QStringLiteral("Voltage Outside Limits"));
    EXPECT_EQ(dialogs.last()->text, QStringLiteral("The voltage of Phase A is above the maximum voltage limit (140.00 "
                                                   "Volts) programmed in your KIV. Do you want to edit \"Volt Limit "
                                                   "Max\"?"));
    unchanged("limit question answered No");
    QWidget* panel = s->adjustPanel()->window();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());
    // Yes puts it back as well and opens the adjust panel for the volts.
    dialogs.answerMsgBox(vbYes);
    type(1, 1, "145");
    unchanged("limit question answered Yes");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(s->mOwned.adjust->mode(), 1);

    // In Immediate mode a refused value is not written.
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    const QString held = heldInP0(s, "VOLT1");
    sent.clear();
    type(1, 1, "200");
    EXPECT_TRUE(sent.filter("VOLT").isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_EQ(heldInP0(s, "VOLT1"), held);
    unchanged("Immediate mode");
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 4u);

    // A value within every limit goes on as before.
    s->mStaging.setExecutionState(StudioStaging::Safe);
    type(1, 1, "130");
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 4u);
    EXPECT_EQ(cell(3, 1), QStringLiteral("130.000000"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Volt1));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Volt1 + 2));
    EXPECT_FALSE(s->mStaging.pending(StudioStaging::Volt1 + 1));
}

TEST_F(StudioLive, TheImpedanceSliderSpansTheLimitsTheEngineWorksOut)
{
    ScriptedDialogService dialogs;
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    frmViewEdit* e = s->mFrmKiv;
    ASSERT_TRUE(e->mHasProgZo);
    auto expectScale = [&](int form, const char* coupling) {
        float lo = 0, hi = 0;
        e->CalcProgZoLimits(form, QString::fromLatin1(coupling), lo, hi, false);
        EXPECT_LT(lo, hi) << coupling;
        EXPECT_EQ(s->mProgZoMin, lo) << coupling;
        EXPECT_EQ(s->mProgZoMax, hi) << coupling;
        EXPECT_EQ(s->slider[2]->minimum(), ProgZoScaleEnd(lo)) << coupling;
        EXPECT_EQ(s->slider[2]->maximum(), ProgZoScaleEnd(hi)) << coupling;
        EXPECT_EQ(s->slider[2]->step(), ProgZoScaleStep(ProgZoScaleEnd(lo), ProgZoScaleEnd(hi))) << coupling;
        return std::pair{lo, hi};
    };
    ASSERT_EQ(s->mKivForm, 3);
    ASSERT_EQ(s->mCoupling, 0);
    const auto [lo, hi] = expectScale(3, "DIRECT");
    // Not the old scale of 0 .. 100: a negative impedance is allowed.
    EXPECT_LT(lo, 0.0f);
    EXPECT_LT(hi, 100.0f);

    // A typed impedance beyond an end is held to it and staged; nothing is sent.
    sent.clear();
    auto typeOhms = [&](const char* text) {
        s->num[4]->selectAll();
        QTest::keyClicks(s->num[4], QString::fromLatin1(text));
        QTest::keyClick(s->num[4], Qt::Key_Return);
    };
    typeOhms("99");
    EXPECT_EQ(s->num[4]->text(), KivText::singleText(hi));
    EXPECT_EQ(s->slider[2]->value(), ProgZoScaleEnd(hi));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::ProgZoOhms));
    typeOhms("-99");
    EXPECT_EQ(s->num[4]->text(), KivText::singleText(lo));
    EXPECT_TRUE(sent.filter("IMPED").isEmpty()) << qPrintable(sent.join(" | "));

    // The scale follows a coupling the user chooses ...
    ASSERT_TRUE(s->optCoupling[1]->isEnabled());
    s->optCoupling[1]->click();
    ASSERT_EQ(s->mCoupling, 1);
    expectScale(3, "XFMR");
    // ... and goes back with the panel's reload.
    s->RunMenuCommand(24611);
    expectScale(3, "DIRECT");
    EXPECT_FALSE(s->mStaging.any());

    // Limits the engine cannot work out (a zero Amps Volts Ratio) leave the
    // scale as it was, and the rest of the refresh goes on.
    const QString ratio = e->engine().setup().text(12);
    e->engine().setup().setText(12, QStringLiteral("0"));
    s->tblProgram->item(1, 1)->setText(QStringLiteral("1.000000"));
    s->RefreshControls(0);
    EXPECT_EQ(s->slider[2]->minimum(), ProgZoScaleEnd(lo));
    EXPECT_EQ(s->slider[2]->maximum(), ProgZoScaleEnd(hi));
    EXPECT_NE(cell(1, 1), QStringLiteral("1.000000"));
    e->engine().setup().setText(12, ratio);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

TEST_F(StudioLive, EachPhasesWaveformListShowsTheLibrarysWaveformsAndCoversItsCell)
{
    // One item per waveform of the controller, in order, keyed "WF" + n,
    // with the title and picture of its record in the reference database.
    const int count = s->engine().identity().mMaxWaveforms;
    ASSERT_GT(count, 1);
    auto titleOf = [&](int n) {
        std::vector<float> samples;
        for (Recordset rs = s->mFrmKiv->mdb().openTable(QStringLiteral("Waveform%1").arg(n)); !rs.eof(); rs.moveNext())
            samples.push_back(rs.toSingle(QStringLiteral("Value")));
        std::optional<Recordset> record = WaveformRefStore::findByCrc(s->mWaveDB, CalcWaveformCRC(samples));
        return record ? record->text(QStringLiteral("Title")) : QStringLiteral("(no record)");
    };
    for (int i = 0; i < 3; ++i) {
        QComboBox* list = s->cboWave[size_t(i)];
        ASSERT_EQ(list->count(), count) << i;
        for (int n = 1; n <= count; ++n) {
            EXPECT_EQ(list->itemData(n - 1).toString(), QStringLiteral("WF%1").arg(n));
            EXPECT_EQ(list->itemText(n - 1), titleOf(n)) << n;
            EXPECT_FALSE(list->itemIcon(n - 1).isNull()) << n;
        }
        // The phase's waveform in P0 is the one chosen.
        EXPECT_EQ(list->currentData().toString(), QStringLiteral("WF") + cell(i + 1, 2));
    }
    // A title the library gives a waveform shows in every list.
    {
        std::vector<float> samples;
        for (Recordset rs = s->mFrmKiv->mdb().openTable(QStringLiteral("Waveform2")); !rs.eof(); rs.moveNext())
            samples.push_back(rs.toSingle(QStringLiteral("Value")));
        std::optional<Recordset> record = WaveformRefStore::findByCrc(s->mWaveDB, CalcWaveformCRC(samples));
        ASSERT_TRUE(record);
        record->edit();
        record->setValue(QStringLiteral("Title"), QStringLiteral("Clipped at 90 %"));
        record->update();
        s->mOwned.library->ReadWaveInfoDB(s->mWaveDB, *record, 2);
    }
    for (QComboBox* list : s->cboWave)
        EXPECT_EQ(list->itemText(1), QStringLiteral("Clipped at 90 %"));
    EXPECT_FALSE(s->mStaging.any());

    // The list lies in its cell right of the link mark, down to the cell's
    // lines; the cell keeps the waveform number but draws no text.
    for (int r = 1; r <= 3; ++r) {
        const QRect cellRect = s->tblProgram->visualRect(s->tblProgram->model()->index(r, 2));
        const QRect list = s->cboWave[size_t(r - 1)]->geometry();
        EXPECT_EQ(list.left(), cellRect.left() + Twips::toPixels(300)) << r;
        EXPECT_EQ(list.top(), cellRect.top() + Twips::toPixels(15)) << r;
        EXPECT_TRUE(cellRect.contains(list)) << r;
        EXPECT_GE(list.right(), cellRect.right() - 1) << r;
        EXPECT_GE(list.bottom(), cellRect.bottom() - 1) << r;
    }
    QTableWidgetItem* number = s->tblProgram->item(1, 2);
    ASSERT_FALSE(number->text().isEmpty());
    const QString kept = number->text();
    const QRect cellRect = s->tblProgram->visualRect(s->tblProgram->model()->index(1, 2));
    s->cboWave[0]->hide();
    const QImage withNumber = s->tblProgram->viewport()->grab(cellRect).toImage();
    number->setText(QString());
    const QImage withoutNumber = s->tblProgram->viewport()->grab(cellRect).toImage();
    number->setText(kept);
    s->cboWave[0]->show();
    EXPECT_EQ(withNumber, withoutNumber);
    // The Volts column still draws its numbers.
    QTableWidgetItem* volts = s->tblProgram->item(1, 1);
    const QRect voltsRect = s->tblProgram->visualRect(s->tblProgram->model()->index(1, 1));
    const QImage withVolts = s->tblProgram->viewport()->grab(voltsRect).toImage();
    const QString v = volts->text();
    volts->setText(QString());
    EXPECT_NE(s->tblProgram->viewport()->grab(voltsRect).toImage(), withVolts);
    volts->setText(v);
}

TEST_F(StudioLive, LinkMarksToggleAPhaseAndShiftLinksTheWholeColumn)
{
    QWidget* vp = s->tblProgram->viewport();
    auto at = [&](int row, int col, int dx) {
        return QPoint(s->tblProgram->columnViewportPosition(col) + dx, s->tblProgram->rowViewportPosition(row) + 4);
    };
    auto state = [&](int row, int col) { return s->mFrmKiv->CheckBoxState(3, row, col); };
    // Start from an unlinked Volts column.
    s->mFrmKiv->LinkColumn(3, 1, false);
    s->mFrmKiv_UpdateTableLinks();
    // A click in a phase cell's mark toggles that phase alone.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(2, 1, 3));
    EXPECT_EQ(state(2, 1), 2);
    EXPECT_EQ(state(1, 1), 1);
    EXPECT_EQ(state(3, 1), 1);
    EXPECT_EQ(s->tblProgram->item(2, 1)->toolTip(), QStringLiteral("Linked"));
    EXPECT_EQ(s->tblProgram->item(1, 1)->toolTip(), QStringLiteral("Not linked"));
    EXPECT_FALSE(s->txtCellEdit->isVisible());
    // Each cell's mark is the picture of its state: one for every linked
    // cell, another for every cell not linked.
    auto mark = [&](int row) { return s->tblProgram->item(row, 1)->icon().pixmap(12, 12).toImage(); };
    const QImage linkedMark = mark(2), openMark = mark(1);
    ASSERT_FALSE(linkedMark.isNull());
    ASSERT_FALSE(openMark.isNull());
    EXPECT_NE(linkedMark, openMark);
    EXPECT_EQ(mark(3), openMark);
    // Shift on an unlinked phase links every phase; on the header it unlinks them.
    QTest::mousePress(vp, Qt::LeftButton, Qt::ShiftModifier, at(1, 1, 3));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(state(r, 1), 2) << r;
        EXPECT_EQ(mark(r), linkedMark) << r;
    }
    EXPECT_EQ(state(0, 1), 3);
    QTest::mousePress(vp, Qt::LeftButton, Qt::ShiftModifier, at(0, 1, s->tblProgram->columnWidth(1) - 4));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(state(r, 1), 1) << r;
        EXPECT_EQ(mark(r), openMark) << r;
    }
    // A plain click on the header links the column again.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(0, 1, s->tblProgram->columnWidth(1) - 4));
    EXPECT_EQ(state(3, 1), 2);
    // Beyond the mark the click edits the cell and links nothing.
    const QPoint right = at(1, 1, s->tblProgram->columnWidth(1) - 6);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, right);
    EXPECT_TRUE(s->txtCellEdit->isVisible());
    EXPECT_EQ(state(1, 1), 2);
}

TEST_F(StudioLive, ExecuteWritesTheStagedValuesInOneDefinitionAndTheSimulatorHoldsThem)
{
    ScriptedDialogService dialogs;
    QStringList sent;
    QObject recording;  // the connection ends with the test
    ASSERT_TRUE(s->mFrmKiv->lenderKiv());
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    s->engine().SetOutput(false);
    type(1, 1, "130");
    type(1, 3, "7");
    ASSERT_TRUE(s->mStaging.pending(StudioStaging::Volt1));
    sent.clear();
    s->ExecuteClicked();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    const QStringList defs = sent.filter(":PROG:DEF ");
    ASSERT_EQ(defs.size(), 1) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(defs[0].startsWith(":PROG:NAME 0;:PROG:DEF VOLT1,130.000000")) << qPrintable(defs[0]);
    EXPECT_TRUE(defs[0].contains("PHAS1,7;:PROG:EXEC;*OPC;*STB?;:STAT:OPER:COND?;*OPC?")) << qPrintable(defs[0]);
    // The panel is reloaded from the controller: it holds the values now.
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_EQ(cell(1, 1), QStringLiteral("130.000000"));
    EXPECT_EQ(s->tblProgram->item(1, 1)->data(Qt::UserRole).toString(), QStringLiteral("130.000000"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("7"));
    EXPECT_FALSE(s->mHoldRefresh);

    // Nothing staged: nothing is written.
    sent.clear();
    s->ExecuteClicked();
    EXPECT_TRUE(sent.filter(":PROG:DEF").isEmpty()) << qPrintable(sent.join(" | "));
}

// Each phase's volts, typed apart, reach that phase of the controller.
TEST_F(StudioLive, ExecuteWritesEachPhasesVoltsToItsOwnPhase)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    for (int r = 1; r <= 3; ++r)
        if (s->mFrmKiv->CheckBoxState(3, r, 1) != 1)
            s->mFrmKiv->TableLinkClick(3, r, 1);
    const char* volts[] = {"121", "122", "123"};
    for (int r = 1; r <= 3; ++r)
        type(r, 1, QString::fromLatin1(volts[r - 1]));
    s->ExecuteClicked();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    for (int r = 1; r <= 3; ++r) {
        EXPECT_DOUBLE_EQ(heldInP0(s, QStringLiteral("VOLT%1").arg(r)).toDouble(), QString::fromLatin1(volts[r - 1]).toDouble()) << r;
        EXPECT_EQ(cell(r, 1), QString::fromLatin1(volts[r - 1]) + QStringLiteral(".000000")) << r;
    }
}

// A staged impedance with the output on: the user agrees to switch it off,
// and the controller gets the output off before the impedance.
TEST_F(StudioLive, ExecuteOfAnImpedanceWithTheOutputOnSwitchesTheOutputOffFirst)
{
    ScriptedDialogService dialogs;
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    if (!s->engine().frontPanel().output())
        s->engine().SetOutput(true);
    ASSERT_TRUE(s->engine().frontPanel().output());
    s->num[4]->selectAll();
    QTest::keyClicks(s->num[4], QStringLiteral("-99"));   // held to the lower end
    QTest::keyClick(s->num[4], Qt::Key_Return);
    ASSERT_TRUE(s->mStaging.pending(StudioStaging::ProgZoOhms));
    const QString ohms = s->num[4]->text();
    dialogs.answerMsgBox(vbYes);
    sent.clear();
    s->ExecuteClicked();
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u) << qPrintable(boxes.back().text);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Disable Output"));
    qsizetype off = -1, imped = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (off < 0 && (sent[i].contains(":OUTP 0") || sent[i].contains(":OUTP,0")))
            off = i;
        if (imped < 0 && sent[i].contains(":IMPED"))
            imped = i;
    }
    ASSERT_GE(imped, 0) << qPrintable(sent.join(" | "));
    ASSERT_GE(off, 0) << qPrintable(sent.join(" | "));
    EXPECT_LE(off, imped) << qPrintable(sent.join(" | "));
    if (off == imped) {
        EXPECT_LT(sent[off].indexOf(":OUTP"), sent[off].indexOf(":IMPED")) << qPrintable(sent[off]);
    }
    clsKiv* kiv = s->mFrmKiv->lenderKiv();
    kiv->Wr(":OUTP?");
    EXPECT_EQ(kiv->Rd().trimmed(), QStringLiteral("0"));
    EXPECT_FALSE(s->engine().frontPanel().output());
    kiv->Wr(":IMPED?");
    EXPECT_DOUBLE_EQ(kiv->Rd().trimmed().toDouble(), ohms.toDouble());
}

TEST_F(StudioLive, ExecuteWithTheOutputOnAsksAndNoWritesNothing)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(true);
    // A form change stages; the output question names it.
    s->mStaging.setPending(StudioStaging::Form, true);
    s->mKivForm = 1;
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    dialogs.answerMsgBox(vbNo);
    s->ExecuteClicked();
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Disable Output"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Changing the Form will disable the output. Are you sure you want to do this?"));
    EXPECT_TRUE(sent.filter(":PROG:DEF").isEmpty());
    // The reload shows the controller's form again.
    EXPECT_EQ(s->mKivForm, 3);
    EXPECT_FALSE(s->mStaging.any());
}

TEST_F(StudioLive, AdjustPanelValuesAndLinkMarksReachTheGrid)
{
    ScriptedDialogService dialogs;
    // A bumped volts value commits like one typed into the cell.
    s->mFrmAdjust_PhaseChanged(1, 1, "125");
    EXPECT_EQ(cell(1, 1), QStringLiteral("125.000000"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Volt1));
    s->mFrmAdjust_PhaseChanged(2, 3, "30.5");
    EXPECT_EQ(cell(2, 3), QStringLiteral("30"));
    // A bumped frequency selects the preset of that value and waits for EXECUTE.
    s->mFrmAdjust_PhaseChanged(1, 4, "50");
    EXPECT_TRUE(s->optFreq[0]->isChecked());
    EXPECT_EQ(s->Frequency(), QStringLiteral("50"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Freq));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // A click on the Degree header's link mark links or unlinks the column.
    const bool linked = s->mFrmKiv->linkState(3, 3);
    QWidget* vp = s->tblProgram->viewport();
    const QPoint header(s->tblProgram->columnViewportPosition(3) + 4, s->tblProgram->rowViewportPosition(0) + 4);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_NE(s->mFrmKiv->linkState(3, 3), linked);
    EXPECT_FALSE(s->txtCellEdit->isVisible());
    // A right click on a Volts cell opens the adjust panel in volts mode.
    const QPoint volts(s->tblProgram->columnViewportPosition(1) + s->tblProgram->columnWidth(1) - 4,
                       s->tblProgram->rowViewportPosition(1) + 4);
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, volts);
    ASSERT_TRUE(s->mOwned.adjust);
    EXPECT_EQ(s->mOwned.adjust->mode(), 1);
}

} // namespace

// What the user does in the waveform library reaches the Studio as the
// library's events: an imported waveform is checked and sent, a saved row is
// recorded under its description and sent, a new description changes the
// record only. Checked in what the controller holds, the reference
// database and the library's row.
TEST_F(StudioLive, TheLibrarysImportSaveAndDescriptionEventsReachTheControllerAndTheRecords)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    StudioWaveLibrary* lib = s->mOwned.library.get();
    ASSERT_TRUE(lib);
    auto* waves = dynamic_cast<frmWaves*>(lib->window());
    ASSERT_TRUE(waves);
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    auto heldCrcs = [&] {
        clsKiv* kiv = s->mFrmKiv->lenderKiv();
        kiv->Wr(QStringLiteral(":PROG:WFCRC?"));
        const QStringList crcs = kiv->Rd().trimmed().split(QLatin1Char(','));
        sent.clear();
        return crcs;
    };
    auto cached = [&](int n) {
        std::vector<float> samples;
        for (Recordset rs = s->mFrmKiv->mdb().openTable(QStringLiteral("Waveform%1").arg(n)); !rs.eof(); rs.moveNext())
            samples.push_back(rs.toSingle(QStringLiteral("Value")));
        return samples;
    };
    auto record = [&](const std::vector<float>& samples) {
        return WaveformRefStore::findByCrc(s->mWaveDB, CalcWaveformCRC(std::span<const float>(samples.data(), samples.size())));
    };
    const std::vector<float> sine = cached(1);
    ASSERT_EQ(sine.size(), 1024u);
    auto scaled = [&](float k) {
        std::vector<float> out(sine);
        for (float& v : out)
            v *= k;
        return out;
    };
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 30));

    // Import into slot 3 (no phase uses it): sent, held, recorded.
    const QStringList before = heldCrcs();
    ASSERT_GE(before.size(), 4);
    const std::vector<float> imported = scaled(0.9f);
    emit waves->WaveformImported(3, QStringLiteral("Sine at 90 %"), QStringLiteral("File"), when,
                                 QStringLiteral("imported"), imported);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    QStringList after = heldCrcs();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i] != before[i], i == 2) << "waveform " << i + 1;
    const std::vector<float> held3 = cached(3);
    ASSERT_EQ(held3.size(), imported.size());
    for (size_t i = 0; i < held3.size(); i += 97)
        EXPECT_NEAR(held3[i], imported[i], 0.2f) << i;
    {
        std::optional<Recordset> r = record(held3);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text(QStringLiteral("Title")), QStringLiteral("Sine at 90 %"));
        EXPECT_EQ(r->text(QStringLiteral("Comments")), QStringLiteral("imported"));
    }

    // Import into slot 1, which carries the programmed phases, of a waveform
    // too small for them: refused with a message, nothing goes out.
    const size_t boxes = dialogs.prompts("msgbox").size();
    emit waves->WaveformImported(1, QStringLiteral("Tiny"), QStringLiteral("File"), when, QString(), scaled(0.02f));
    EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes + 1);
    EXPECT_EQ(heldCrcs(), after);
    EXPECT_EQ(cached(1), sine);

    // Row 4 edited and saved: recorded under its description first, its CRC
    // cleared in the row, and sent.
    const std::vector<float> edited = scaled(0.8f);
    const qint16 editedCrc = CalcWaveformCRC(std::span<const float>(edited.data(), edited.size()));
    waves->ReadWaveInfo(4, {QStringLiteral("Sine at 80 %"), QStringLiteral("Edited"), when, QStringLiteral("saved"),
                            editedCrc, frmWaves::CreatePreview(edited), edited});
    emit waves->WaveformSaved(4);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes + 1) << qPrintable(dialogs.last()->text);
    {
        std::optional<Recordset> r = record(edited);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text(QStringLiteral("Title")), QStringLiteral("Sine at 80 %"));
        EXPECT_EQ(r->text(QStringLiteral("Source")), QStringLiteral("Edited"));
    }
    // The row shows the record of what the controller now holds.
    ASSERT_TRUE(lib->waveRow(4));
    EXPECT_EQ(lib->waveRow(4)->title, QStringLiteral("Sine at 80 %"));
    const QStringList saved = heldCrcs();
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i] != after[i], i == 3) << "waveform " << i + 1;
    const std::vector<float> held4 = cached(4);
    ASSERT_EQ(held4.size(), edited.size());
    for (size_t i = 0; i < held4.size(); i += 97)
        EXPECT_NEAR(held4[i], edited[i], 0.2f) << i;

    // A new description of waveform 3 changes its record and sends nothing.
    sent.clear();
    {
        const std::optional<StudioWaveRow> row3 = lib->waveRow(3);
        ASSERT_TRUE(row3 && row3->crc);
        emit waves->WaveformUpdated(3, QStringLiteral("Ninety"), row3->source, row3->date, QStringLiteral("renamed"),
                                    *row3->crc, row3->preview, row3->samples);
    }
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    {
        std::optional<Recordset> r = record(held3);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text(QStringLiteral("Title")), QStringLiteral("Ninety"));
        EXPECT_EQ(r->text(QStringLiteral("Comments")), QStringLiteral("renamed"));
    }
    EXPECT_EQ(heldCrcs(), saved);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes + 1);
}
