// The Studio window: creation, its connection panel, its status bars and
// its close over the windows it owns.
#include "StudioTestSupport.h"

#include "Database.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "Twips.h"
#include "StudioStatus.h"
#include "clsKiv.h"
#include "frmViewEdit.h"
#include "ScriptedDialogService.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

namespace {

// Adds nothing to StudioTest; it gives the plain tests a suite name apart from the two
// parameterised fixtures further down.
class Studio : public StudioTest {};

TEST_F(Studio, OpensInTheConnectionViewWithItsEngineAndSafeExecution)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Kiv Studio Setup"));
    // isHidden() reads a widget's own hidden flag, so it answers the same whether or not the
    // window is on screen. isVisible() would also be false for a widget whose window is not shown.
    EXPECT_FALSE(s->cmdConnect->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{s->fra[0], s->fra[3], s->tblProgram, (QWidget*)s->staStatus,
                                                       (QWidget*)s->staStatus1, (QWidget*)s->tlbMain})
        EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(s->ckbAutoConnect->isHidden());

    // The engine: hidden, a Studio engine on the first free cache name.
    ASSERT_TRUE(s->mFrmKiv);
    EXPECT_EQ(s->mFrmKiv->sessionSlaveMode(), 6);
    EXPECT_FALSE(s->mFrmKiv->isVisible());
    EXPECT_EQ(s->mFrmKiv->sessionFileTitle(), QStringLiteral("Kiv Cache.mdb"));
    // The tooltip may hold the platform's own separators, while QDir builds paths with forward
    // slashes, so it is converted before the two are compared.
    EXPECT_EQ(QDir::fromNativeSeparators(s->lblFilePath->toolTip()),
              QDir(AppInfo::programFolder()).filePath("Kiv Cache.mdb"));

    // EXECUTE menu: Safe (checked), Immediate, a separator, Cancel.
    EXPECT_EQ(s->mStaging.executionState(), 1);
    EXPECT_FALSE(s->UpdateNow());
    const QList<QAction*> items = s->ExecuteMenu->actions();
    ASSERT_EQ(items.size(), 4);
    // The separator carries an id too, so the four entries run without a gap from 24608 to 24611.
    // A new entry in the menu would shift both this table and the count before it.
    const int ids[] = {24608, 24609, 24610, 24611};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->data().toInt(), ids[i]);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Safe"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Cancel"));

    // The program grid: headings and one row per phase.
    ASSERT_EQ(s->tblProgram->rowCount(), 4);
    EXPECT_EQ(s->tblProgram->item(0, 2)->text(), QStringLiteral("Waveform"));
    EXPECT_TRUE(s->tblProgram->item(0, 0)->font().bold());
}

TEST_F(Studio, FreshSettingsShowTheDefaultsAndStoreNothing)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    // Tab 0 is the GPIB page; the other tests reach serial at 1 and simulation at 2. One of the
    // three frames is unhidden at a time, matching the tab.
    EXPECT_EQ(s->tabInterface->currentIndex(), 0);
    EXPECT_FALSE(s->fraGPIB->isHidden());
    EXPECT_TRUE(s->fraSerial->isHidden());
    EXPECT_TRUE(s->fraSimulate->isHidden());
    EXPECT_EQ(s->numBoard->value(), 0);
    EXPECT_EQ(s->numAddress->value(), 1);
    EXPECT_EQ(s->numPort->value(), 1);
    EXPECT_EQ(s->cboBaud->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(s->cboParity->currentText(), QStringLiteral("None"));
    EXPECT_EQ(s->cboFlow->currentText(), QStringLiteral("None"));
    EXPECT_EQ(s->cboEOS->currentText(), QStringLiteral("CR/LF"));
    EXPECT_FALSE(s->ckbAutoConnect->isChecked());
    // No file was chosen, so no key was written.
    for (const char* key : {"Interface", "Board Number", "Baud", "Simulation File Path", "Auto Connect"})
        EXPECT_FALSE(hasSetting(QString::fromLatin1(key))) << key;
}

TEST_F(Studio, AStoredSimulationFileIsTakenAsChosenAndStoresEveryKey)
{
    const QString folder = simulateFolder({"A.mdb", "B.mdb"});
    // A stored path that ends in a file name selects that file. One that ends in a slash names
    // only the folder, as in the browsing test.
    SaveSetting(SettingsSection(), "Simulation File Path", folder + "/B.mdb");
    // Baud is stored as the list index plus one: 38400 at index 6 is stored as 7 in the next test,
    // so 1 stands for index 0, which is 300.
    SaveSetting(SettingsSection(), "Baud", "1");
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->fileList->currentItem());
    EXPECT_EQ(s->fileList->currentItem()->text(), QStringLiteral("B.mdb"));
    EXPECT_EQ(s->cboBaud->currentText(), QStringLiteral("300"));
    // Interface was not saved by this test. Opening with a chosen file writes the values of the
    // untouched controls as well, whereas the fresh start before it writes none.
    EXPECT_EQ(setting("Interface"), QStringLiteral("0"));
    EXPECT_EQ(setting("Baud"), QStringLiteral("1"));
    EXPECT_EQ(setting("Termination Character"), QStringLiteral("2"));
    EXPECT_EQ(setting("Auto Connect"), QStringLiteral("0"));
    EXPECT_EQ(setting("Simulation File Path"), folder + "/B.mdb");
}

TEST_F(Studio, ChangesAreStoredAtOnceAndTheEngineFollows)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    s->tabInterface->setCurrentIndex(1);
    EXPECT_EQ(setting("Interface"), QStringLiteral("1"));
    EXPECT_FALSE(s->fraSerial->isHidden());
    EXPECT_TRUE(s->fraGPIB->isHidden());
    // The resource name is built from the port number: the default port 1 gives ASRL1, and setting
    // 3 below gives ASRL3. The engine has to follow without a connect in between.
    EXPECT_EQ(s->engine().session().rsrcName, QStringLiteral("ASRL1::INSTR"));

    s->cboBaud->setCurrentIndex(6);  // 38400
    EXPECT_EQ(setting("Baud"), QStringLiteral("7"));
    s->numPort->setValue(3);
    EXPECT_EQ(setting("COM Port"), QStringLiteral("3"));
    EXPECT_EQ(s->engine().session().rsrcName, QStringLiteral("ASRL3::INSTR"));

    // The next Studio shows what was stored.
    s->close();
    // The closing tests show that a Studio is deleted once close() and flush() have run, so `s`
    // must not be used after this. The second Studio can therefore take its values only from the
    // settings.
    flush();
    frmKivStudio* again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tabInterface->currentIndex(), 1);
    EXPECT_EQ(again->cboBaud->currentText(), QStringLiteral("38400"));
    EXPECT_EQ(again->numPort->value(), 3);
}

TEST_F(Studio, WithoutGpibANewUserStartsOnTheFirstDemoControllerButStoredSettingsWin)
{
    // Set before open(), because the choice of the starting tab is made while the window is being
    // created.
    frmConnectSettings::forceGpibAvailable(false);
    const QString folder = simulateFolder({"KIV-74.mdb", "KIV-7.mdb"});
    {
        frmKivStudio* s = open();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->tabInterface->currentIndex(), 2);
        EXPECT_FALSE(s->fraSimulate->isHidden());
        ASSERT_TRUE(s->fileList->currentItem());
        // The folder was filled with KIV-74 first, so creation order does not decide. Compared
        // character by character, KIV-7.mdb comes before KIV-74.mdb because the dot sorts before
        // the 4.
        EXPECT_EQ(s->fileList->currentItem()->text(), QStringLiteral("KIV-7.mdb"));
        EXPECT_EQ(QFileInfo(s->engine().session().rsrcName).fileName(), QStringLiteral("KIV-7.mdb"));
        s->close();
        flush();
    }
    // The first Studio had a chosen file and so stored its settings. They are wiped here so that
    // Interface is the only key left, which shows that one stored value is enough to outrank the
    // fallback to simulation.
    DeleteSetting(SettingsSection());
    SaveSetting(SettingsSection(), "Interface", "1");
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tabInterface->currentIndex(), 1);
    EXPECT_EQ(s->engine().session().rsrcName, QStringLiteral("ASRL1::INSTR"));
}

TEST_F(Studio, BrowsingStoresTheChosenFolderAndCancellingChangesNothing)
{
    const QString folder = simulateFolder({"A.mdb"});
    SaveSetting(SettingsSection(), "Simulation File Path", folder + "/A.mdb");
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    ScriptedDialogService dialogs;
    // An empty optional stands for a cancelled dialog. Both the stored path and the selected file
    // must survive it.
    dialogs.answerFolder(std::nullopt);
    s->cmdBrowse_Click();
    EXPECT_EQ(setting("Simulation File Path"), folder + "/A.mdb");
    ASSERT_TRUE(s->fileList->currentItem());

    const QString other = TestEnv::freshFolder("browse");
    QFile(other + "/C.mdb").open(QIODevice::WriteOnly);
    dialogs.answerFolder(other);
    s->cmdBrowse_Click();
    // Only the folder is stored, with a trailing slash and no file name. The list is refilled from
    // the new folder, and nothing in it counts as chosen until the user picks a file.
    EXPECT_EQ(setting("Simulation File Path"), other + "/");
    EXPECT_EQ(s->fileList->count(), 1);
    EXPECT_TRUE(s->fileList->selectedItems().isEmpty());
    EXPECT_EQ(dialogs.prompts("folder").back().title, QStringLiteral("Specify folder containing simulation file:"));
}

TEST_F(Studio, ConnectWaitsForASimulationFileInTheFolder)
{
    const QString empty = TestEnv::freshFolder("nosimfile");
    SaveSetting(SettingsSection(), "Interface", "2");
    SaveSetting(SettingsSection(), "Simulation File Path", empty + "/");
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    auto* noFile = s->fraSimulate->findChild<QLabel*>("lblNoSimulationFile");
    ASSERT_NE(noFile, nullptr);
    // isVisibleTo() asks whether the label would show if the Studio itself were shown, so the
    // check needs no window on screen.
    EXPECT_TRUE(noFile->isVisibleTo(s));
    EXPECT_FALSE(s->cmdConnect->isEnabled());
    // The missing file matters on the simulation tab alone. Going to GPIB and back shows that the
    // button is worked out again at each change of tab, not just once at opening.
    s->tabInterface->setCurrentIndex(0);
    EXPECT_TRUE(s->cmdConnect->isEnabled());
    s->tabInterface->setCurrentIndex(2);
    EXPECT_FALSE(s->cmdConnect->isEnabled());

    ScriptedDialogService dialogs;
    dialogs.answerFolder(simulateFolder({"A.mdb"}));
    s->cmdBrowse_Click();
    EXPECT_TRUE(s->cmdConnect->isEnabled());
    EXPECT_FALSE(noFile->isVisibleTo(s));
}

// Return pressed in the connection view connects, as its default button
// Connect says; Return on another button is that button's.
TEST_F(Studio, ReturnInTheConnectionViewConnects)
{
    SaveSetting(SettingsSection(), "Interface", "2");
    SaveSetting(SettingsSection(), "Prompt Backup", "0");
    SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    s->show();
    s->activateWindow();
    // Keyboard focus takes effect only in the active window, so the test waits for activation
    // before it moves the focus and sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    ASSERT_TRUE(s->cmdConnect->isDefault());
    s->cmdBrowse->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->cmdBrowse, Qt::Key_Return);
    EXPECT_FALSE(s->engine().connected());
    // The focus on the Simulate tab, as a keyboard user meets the view.
    s->tabInterface->setFocus(Qt::TabFocusReason);
    // A tab bar has no use for Return and ignores it, so the key passes on to its parents. That is
    // how the window gets the chance to treat it as a press of Connect.
    QTest::keyClick(s->tabInterface, Qt::Key_Return);
    ASSERT_TRUE(s->engine().connected());
    // The grid is hidden when a Studio opens, so seeing it shows that the connection also switched
    // the view.
    EXPECT_TRUE(s->tblProgram->isVisible());
}

TEST_F(Studio, TheCacheFileAvoidsEveryOtherSessionHiddenEnginesIncluded)
{
    // A control window holds "Kiv Cache.mdb", so the engine takes the next name.
    auto* control = new frmViewEdit;
    // The held file lies in a folder of its own, so it shares only its title with the engine's
    // usual cache file. That is enough to make the engine move on to Kiv Cache1.mdb.
    const QString held = TestEnv::freshFolder("held") + "/Kiv Cache.mdb";
    control->InitTable("Kiv Cache.mdb", held, 2);
    // The control window has to load before the Studio opens; its session is what the new engine
    // must find when it picks a name.
    ASSERT_TRUE(control->Load());
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mFrmKiv->sessionFileTitle(), QStringLiteral("Kiv Cache1.mdb"));

    ScriptedDialogService dialogs;
    // The Studio's change of cache file refuses the control window's file ...
    dialogs.answerFile(held);
    s->cmdChange_Click();
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, QStringLiteral("File Open"));
    EXPECT_EQ(s->mFrmKiv->sessionFileTitle(), QStringLiteral("Kiv Cache1.mdb"));
    // ... and the control window refuses the hidden engine's file.
    dialogs.clear();
    dialogs.answerFile(s->mFrmKiv->sessionFileName());
    control->cmdChange_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.contains("is currently open and cannot be written over."));
    EXPECT_EQ(control->sessionFileName(), held);

    // A free file is taken and shown.
    const QString free = TestEnv::freshFolder("free") + "/Mine.mdb";
    dialogs.answerFile(free);
    s->cmdChange_Click();
    EXPECT_EQ(s->mFrmKiv->sessionFileName(), free);
    EXPECT_EQ(QDir::fromNativeSeparators(s->lblFilePath->toolTip()), free);
}

// ---------------------------------------------------------------- closing

struct CloseCase {
    const char* name;
    const char* refuser;  // "" for none
    // The exact log of questions, one "name:-1" entry per window asked. It ends with the window
    // that refused, or with the last window when all agree.
    QStringList asked;
    bool closes;
};

// WithParamInterface supplies GetParam() alone. TestWithParam would bring in a second
// testing::Test base beside the one StudioTest already has.
class StudioClose : public StudioTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(StudioClose, AsksTheOwnedWindowsInOrderAndStopsAtARefusal)
{
    const CloseCase& c = GetParam();
    // A QPointer turns null when its object is deleted, so the test can tell a closed Studio from
    // one that stayed open without touching freed memory.
    QPointer<frmKivStudio> s = open();
    ASSERT_TRUE(s);
    // The fakes write to this local log when they are asked and unloaded, so they must be gone
    // before the function returns. A completed close sees to that; after a refusal the test
    // unloads them itself.
    OwnedLog log;
    const QString refuser = QString::fromLatin1(c.refuser);
    s->mOwned.testSequence = std::make_unique<FakeOwned<StudioTestSequence>>("sequence", log, refuser == "sequence");
    s->mOwned.testPlan = std::make_unique<FakeOwned<StudioTestPlan>>("plan", log, refuser == "plan");
    s->mOwned.browser = std::make_unique<FakeBrowser>("browser", log, refuser == "browser");
    // Built in a local of the concrete type because the tag and the window are set on the fake
    // itself, before ownership moves to mOwned.
    auto library = std::make_unique<FakeLibrary>("library", log, refuser == "library");
    library->tag = QStringLiteral("0.5");
    library->w.setGeometry(100, 80, 300, 200);
    // Points into the fake, which keeps its address when the unique_ptr is moved. It is valid only
    // while the fake lives, so it is read in the refusal branch alone, before unloadAll().
    QWidget* libraryWindow = &library->w;
    s->mOwned.library = std::move(library);
    // Copied now because the Studio, and mFrmKiv with it, may be gone by the time the engine's end
    // is checked.
    QPointer<frmViewEdit> engine = s->mFrmKiv;

    ScriptedDialogService dialogs;
    s->close();
    flush();
    EXPECT_EQ(log.asked, c.asked);
    // The place is stored even when a window refuses and the Studio stays open.
    EXPECT_TRUE(hasSetting("Kiv Studio Top"));
    EXPECT_TRUE(hasSetting("Kiv Studio Left"));
    EXPECT_TRUE(dialogs.prompts().empty());
    if (!c.closes) {
        ASSERT_TRUE(s);
        // Closing has two phases: the windows are asked first, and none is unloaded until all have
        // agreed. A late refusal, such as the library's, therefore leaves the earlier windows and
        // the engine intact.
        EXPECT_TRUE(log.unloaded.isEmpty());
        EXPECT_TRUE(engine);
        EXPECT_TRUE(s->mOwned.testSequence && s->mOwned.library);
        // The test never shows this window itself. It must be on screen only when the library is
        // the one that refused.
        EXPECT_EQ(libraryWindow->isVisible(), refuser == "library");
        s->mOwned.unloadAll();  // before the log goes
        return;
    }
    EXPECT_FALSE(s);
    EXPECT_FALSE(engine);
    // The unloading order differs from the asking order: the library is asked last but goes first.
    EXPECT_EQ(log.unloaded, QStringList({"library", "sequence", "plan", "browser"}));
    // The splitter setting is the library's tag, carried over as it stands.
    EXPECT_EQ(setting("Kiv Studio Waveform Splitter"), QStringLiteral("0.5"));
    // The key has two blanks before Left, and the lookup needs that exact spelling.
    EXPECT_TRUE(hasSetting("Kiv Studio Waveform  Left"));
    EXPECT_TRUE(hasSetting("Kiv Studio Waveform Width"));
}

// The last two rows expect the same four questions, so only `closes` separates a refusal by the
// last window from general agreement. The lambda turns each row's name into the test's name, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StudioClose,
    ::testing::Values(
        CloseCase{"SequenceRefuses", "sequence", {"sequence:-1"}, false},
        CloseCase{"BrowserRefuses", "browser", {"sequence:-1", "plan:-1", "browser:-1"}, false},
        CloseCase{"LibraryRefusesAndComesForward", "library",
                  {"sequence:-1", "plan:-1", "browser:-1", "library:-1"}, false},
        CloseCase{"AllAgree", "", {"sequence:-1", "plan:-1", "browser:-1", "library:-1"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Studio, ClosingBeforeAnyConnectionStoresThePlaceAndAsksNothing)
{
    QPointer<frmKivStudio> s = open();
    ASSERT_TRUE(s);
    // Twips are 1440 to the inch, so this puts the window one inch across and half an inch down.
    // The tolerance of one pixel at the end leaves room for rounding between the units.
    s->move(Twips::toPixels(1440), Twips::toPixels(720));
    QPointer<frmViewEdit> engine = s->mFrmKiv;
    ScriptedDialogService dialogs;
    s->close();
    flush();
    EXPECT_FALSE(s);
    EXPECT_FALSE(engine);
    EXPECT_TRUE(dialogs.prompts().empty());
    // Closing a Studio that never used the reference database must not create one.
    EXPECT_FALSE(QFileInfo::exists(WaveformRefFile::databasePath(AppInfo::programFolder())));
    // The next Studio opens where this one was, at the default size.
    frmKivStudio* next = open();
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->x(), Twips::toPixels(1440), 1);
    EXPECT_NEAR(next->y(), Twips::toPixels(720), 1);
}

struct OutputCase {
    bool connected;
    bool outputOn;
    int answer;        // what the user answers if asked
    bool asked;
    QString lastSent;  // what the controller last received
};

class StudioOutputQuestion : public StudioTest, public ::testing::WithParamInterface<OutputCase> {};

// The user connects to the demo controller (or not), presses OUTPUT (or not)
// and closes the Studio: only a live session with the output on asks, and
// "Yes" turns the output off on the controller before the link goes.
TEST_P(StudioOutputQuestion, IsAskedOnlyWhenConnectedWithTheOutputOn)
{
    const OutputCase& c = GetParam();
    SaveSetting(SettingsSection(), "Interface", "2");
    SaveSetting(SettingsSection(), "Prompt Backup", "0");
    SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
    QPointer<frmKivStudio> s = open();
    ASSERT_TRUE(s);
    s->show();
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    ScriptedDialogService dialogs;
    QStringList sent;
    // The connection ends with this object. Being declared after `sent`, it is destroyed first, so
    // the lambda cannot write into a dead list even when a failed ASSERT leaves the function while
    // the Studio is still alive.
    QObject recording;
    QObject::connect(s->engine().reader(), &SessionReader::SentString, &recording,
                     [&sent](const QString& t) { sent << t; });
    if (c.connected) {
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s->engine().connected());
    }
    if (c.outputOn) {
        // The toolbar holds actions, and a mouse click needs the widget that displays one.
        // widgetForAction() gives null for an action that is not on the toolbar, hence the check.
        QWidget* button = s->tlbMain->widgetForAction(s->tlbButton(QStringLiteral("OUTPUT")));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }
    // A message raised while connecting or switching the output would be mistaken for the closing
    // question in the count below, so each one fails the test here with its own text.
    for (const auto& p : dialogs.prompts("msgbox"))
        ADD_FAILURE() << "before the close: " << qPrintable(p.title + ": " + p.text);
    // An answer is supplied in every row, even where no question is expected; an unwanted question
    // then shows up in the count.
    dialogs.answerMsgBox(c.answer);
    s->close();
    flush();
    EXPECT_FALSE(s);  // the Studio closes whatever the answer
    const auto asked = dialogs.prompts("msgbox");
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(asked[0].text, QStringLiteral("Disable power source output before closing?"));
        EXPECT_EQ(asked[0].title, QStringLiteral("Output Enabled"));
        EXPECT_EQ(asked[0].style, vbYesNo | vbQuestion);
    }
    // Keeps the output commands and judges by the last. Pressing OUTPUT sends :OUTP 1, and a Yes
    // adds :OUTP 0 after it, while a No leaves the 1 as the last word. With no such command the
    // list is empty, and last() must not be called on it.
    const QStringList outputs = sent.filter(QStringLiteral(":OUTP "));
    EXPECT_EQ(outputs.isEmpty() ? QString() : outputs.last(), c.lastSent) << qPrintable(sent.join(" | "));
}

// The first two rows differ only in the answer, the last two only in the connection. No row has
// the output on without a connection: the toolbar that carries OUTPUT is hidden in the connection
// view.
INSTANTIATE_TEST_SUITE_P(Cases, StudioOutputQuestion,
                         ::testing::Values(OutputCase{true, true, vbYes, true, QStringLiteral(":OUTP 0;*STB?")},
                                           OutputCase{true, true, vbNo, true, QStringLiteral(":OUTP 1;*STB?")},
                                           OutputCase{true, false, vbYes, false, QString()},
                                           OutputCase{false, false, vbYes, false, QString()}));

// ---------------------------------------------------------------- reference database

// A reference database with some rows and the free pages of a dropped table.
void makeReference(const QString& path)
{
    Database db = Database::create(path);
    db.createTable("WaveformInfo", {{"Number", FieldType::Integer16}, {"Title"}});
    db.createTable("Scratch", {{"Value", FieldType::Single}});
    {
        // The block ends the recordset and the transaction before Scratch is dropped further down.
        Transaction t(db);
        Recordset rs = db.openAppendOnly("Scratch");
        // The number of rows only has to make Scratch big enough for the file to shrink measurably
        // once its pages are gone.
        for (int i = 0; i < 3000; ++i) {
            rs.addNew();
            rs.setValue("Value", i);
            rs.update();
        }
        t.commit();
    }
    Recordset info = db.openTable("WaveformInfo");
    info.addNew();
    info.setValue("Number", 1);
    info.setValue("Title", "Sine");
    info.update();
    db.dropTable("Scratch");
    db.close();
}

TEST_F(Studio, ClosingCompactsTheReferenceDatabaseOverAStaleCopy)
{
    const QString folder = AppInfo::programFolder();
    const QString m = WaveformRefFile::databasePath(folder);
    const QString c = WaveformRefFile::compactPath(folder);
    makeReference(m);
    const qint64 before = QFileInfo(m).size();
    // The text is no database, so the close cannot take this file for a usable copy. With the real
    // database present it has to be replaced by a fresh one.
    QFile stale(c);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left from an earlier close");
    stale.close();

    QPointer<frmKivStudio> s = open();
    ASSERT_TRUE(s);
    OwnedLog log;
    s->mOwned.library = std::make_unique<FakeLibrary>("library", log);
    // The Studio holds the database exclusively when it closes. It must let go before compacting,
    // since compaction fails while the file is open, as the last of these tests shows.
    s->mWaveDB = Database::open(m, Database::Exclusive);
    s->close();
    flush();
    EXPECT_FALSE(s);
    EXPECT_FALSE(QFileInfo::exists(c));
    ASSERT_TRUE(QFileInfo::exists(m));
    // A smaller file proves that the compaction ran, and the surviving row proves that it kept the
    // data.
    EXPECT_LT(QFileInfo(m).size(), before);
    Database db = Database::open(m);
    Recordset rs = db.openTable("WaveformInfo");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("Title"), QStringLiteral("Sine"));
}

TEST(WaveformRefFile, TheCopyIsRecoveredNotDeletedWhenTheDatabaseIsMissing)
{
    const QString folder = TestEnv::freshFolder("reference");
    const QString m = WaveformRefFile::databasePath(folder);
    const QString c = WaveformRefFile::compactPath(folder);
    makeReference(c);  // an earlier close compacted, deleted M, and failed to rename
    // With the database missing, the copy is the only data left, so compact() has to move it into
    // place. Treating it as stale, as in the test before, would lose everything.
    WaveformRefFile::compact(folder);
    ASSERT_TRUE(QFileInfo::exists(m));
    EXPECT_FALSE(QFileInfo::exists(c));
    Database db = Database::open(m);
    EXPECT_FALSE(db.openTable("WaveformInfo").eof());
    db.close();

    // Recovery on its own does nothing while the database is there.
    QFile(c).open(QIODevice::WriteOnly);
    EXPECT_FALSE(WaveformRefFile::recover(folder));
    EXPECT_TRUE(QFileInfo::exists(c));
}

TEST(WaveformRefFile, AFailedCompactionLeavesTheDatabaseAsItWas)
{
    const QString folder = TestEnv::freshFolder("reference-held");
    const QString m = WaveformRefFile::databasePath(folder);
    makeReference(m);
    // The whole content is kept, not just the size, so that any changed byte is noticed. The
    // lambda closes the file again before the holder opens it.
    const QByteArray before = [&] {
        QFile f(m);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Database holder = Database::open(m);  // someone still has it open
    EXPECT_THROW(WaveformRefFile::compact(folder), KivError);
    holder.close();
    QFile f(m);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // A leftover copy would be dangerous: recovery takes the copy for the database whenever the
    // database itself is missing.
    EXPECT_FALSE(QFileInfo::exists(WaveformRefFile::compactPath(folder)));
}

// ---------------------------------------------------------------- status bars

TEST_F(Studio, TheBusyLookPutsOneProgressBarOverProgressAndTheIdleLookHidesIt)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    StatusPanel* progress = s->staStatus->panel("PROGRESS");
    StatusPanel* status = s->staStatus->panel("STATUS");
    s->prgStatus->setValue(40);
    s->ArrangeStatusPanels(true);
    s->prgStatus->setValue(70);
    status->setPanelText("Reading...");
    // The second call comes while the window is already busy. It must reuse the bar, set it back
    // to its minimum from 70 and clear the text again, not add a bar inside the panel.
    s->ArrangeStatusPanels(true);
    EXPECT_EQ(s->prgStatus->parentWidget(), progress);
    EXPECT_EQ(s->findChildren<QProgressBar*>().size(), 1);
    EXPECT_EQ(s->prgStatus->value(), s->prgStatus->minimum());
    EXPECT_FALSE(s->prgStatus->isHidden());
    EXPECT_TRUE(status->panelText().isEmpty());
    EXPECT_TRUE(status->panelVisible());
    EXPECT_TRUE(progress->panelVisible());
    for (const QString& k : StudioStatus::idlePanelKeys())
        EXPECT_FALSE(s->staStatus->panel(k)->panelVisible()) << qPrintable(k);
    EXPECT_EQ(s->cursor().shape(), Qt::WaitCursor);

    status->setPanelText("Done");
    s->ArrangeStatusPanels(false);
    EXPECT_TRUE(s->prgStatus->isHidden());
    EXPECT_FALSE(progress->panelVisible());
    EXPECT_FALSE(status->panelVisible());
    // Only the busy look clears the status text. The idle look hides the panel but keeps what it
    // says.
    EXPECT_EQ(status->panelText(), QStringLiteral("Done"));
    for (const QString& k : StudioStatus::idlePanelKeys())
        EXPECT_TRUE(s->staStatus->panel(k)->panelVisible()) << qPrintable(k);
    EXPECT_EQ(s->cursor().shape(), Qt::ArrowCursor);

    // Back in the connection view the bar is below the status text again.
    s->ShowConnectionView(true);
    // The same bar serves both views, so the connection view has to take it out of the panel and
    // undo the hiding done by the idle look.
    EXPECT_NE(s->prgStatus->parentWidget(), progress);
    EXPECT_FALSE(s->prgStatus->isHidden());
}

TEST_F(Studio, ALampClickGoesToTheEngineUnlessTheLampIsDisabled)
{
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    ScriptedDialogService dialogs;
    StatusPanel* lamp = s->staStatus->panel("ERR");
    // The error and its lamp are put straight into the engine, so the click can be tested without
    // a connection.
    s->engine().errors().text = QStringLiteral("KIV Reports: -222,\"Data out of range\"");
    s->engine().lamps().Light(QStringLiteral("ERR"), QStringLiteral("ERROR"), QStringLiteral("ERR"));

    lamp->setPanelEnabled(false);
    s->staStatus_PanelClick(lamp);
    EXPECT_TRUE(dialogs.prompts().empty());

    lamp->setPanelEnabled(true);
    s->staStatus_PanelClick(lamp);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.contains("Data out of range"));
    // Showing the message also uses it up: the stored error is emptied and the engine's lamp goes
    // out.
    EXPECT_TRUE(s->engine().errors().text.isEmpty());
    // The engine's lamp is out now: a panel still shown lit does nothing.
    EXPECT_FALSE(s->engine().lamps().lamp(QStringLiteral("ERR")).lit);
    lamp->setPanelEnabled(true);
    s->staStatus_PanelClick(lamp);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);

    // CAPTURE brings the hidden engine forward on its Probe page (a
    // connected engine has one).
    s->mFrmKiv->AddTab("Probe", "Probe");
    StatusPanel* capture = s->staStatus->panel("CAPTURE");
    capture->setPanelEnabled(false);
    s->staStatus_PanelClick(capture);
    EXPECT_FALSE(s->mFrmKiv->isVisible());
    capture->setPanelEnabled(true);
    s->staStatus_PanelClick(capture);
    EXPECT_EQ(s->mFrmKiv->selectedTabKey(), QStringLiteral("Probe"));
    EXPECT_TRUE(s->mFrmKiv->isVisible());
}

} // namespace

namespace {
// A test window that records what the Studio asks of it.
template <class Base>
class RecordingTestWindow : public Base {
public:
    explicit RecordingTestWindow(QStringList& log, QString name) : log(log), name(std::move(name)) {}
    QWidget* window() override { return nullptr; }
    // Leaves the flag as the caller set it, so this window raises no refusal of its own.
    void Form_QueryUnload(bool*, int) override {}
    void mnuFileNew_Click() override { log << name + ":new"; }
    // Logged as "dialog", and OpenFile() as "menu", so the log shows by which of the two ways a
    // path arrived.
    void FileOpen(const QString& path) override { log << name + ":dialog:" + QFileInfo(path).fileName(); }
    void OpenFile(const QString& path) override { log << name + ":menu:" + QFileInfo(path).fileName(); }
    QStringList& log;
    QString name;
};

QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    // Marks a separator as "-" and a submenu with a trailing ">", so an empty folder cannot be
    // confused with a file.
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + QStringLiteral(">") : a->text());
    // Sorting makes the comparisons independent of the order in which the file system lists
    // entries; they check what a menu holds, not its order. Capitals sort before small letters,
    // which is why a.tsq comes last below.
    out.sort();
    return out;
}
} // namespace

TEST_F(Studio, TheTestFileMenuMirrorsTheFolderTreeWithoutFollowingLinks)
{
    const QString root = AppInfo::programPath(QStringLiteral("Duva Reridav"));
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/Sub/Empty");
    QDir().mkpath(root + "/R&D");
    // Two of these must not appear: x.txt has another extension, and c.TSQ is left out because the
    // walk matches extensions by case.
    for (const char* f : {"a.tsq", "x.txt", "Sub/b.tpl", "Sub/c.TSQ", "R&D/p&q.tpl"}) {
        QFile file(root + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link back up the tree is passed over, not walked for ever.
    ASSERT_TRUE(QFile::link(root, root + "/Sub/up"));

    QStringList log;
    frmKivStudio* s = open();
    ASSERT_TRUE(s);
    s->mOwned.testPlan = std::make_unique<RecordingTestWindow<StudioTestPlan>>(log, "plan");
    s->mOwned.testSequence = std::make_unique<RecordingTestWindow<StudioTestSequence>>(log, "sequence");
    QMenu* top = s->BuildTestManagerMenu();
    // A single & in a menu text marks a shortcut letter, so names show it doubled. The path handed
    // to a window keeps the single one, as the p&q.tpl entry in the log shows.
    EXPECT_EQ(menuTexts(top), (QStringList{"-", "New>", "Open...", "R&&D>", "Sub>", "a.tsq"}));
    QMenu* sub = nullptr;
    QMenu* rd = nullptr;
    for (QAction* a : top->actions()) {
        if (a->text() == "Sub")
            sub = a->menu();
        if (a->text() == "R&&D")
            rd = a->menu();
    }
    ASSERT_TRUE(sub && rd);
    EXPECT_EQ(menuTexts(sub), (QStringList{"Empty>", "b.tpl"}));
    EXPECT_EQ(menuTexts(rd), QStringList{"p&&q.tpl"});
    // Files take ids from 24836 in walk order; each goes to its window.
    std::vector<int> ids;
    for (const StudioTestFileEntry& e : s->mTestFiles)
        if (!e.folder)
            ids.push_back(e.id);
    // Must stop the test on a wrong count, because min_element on an empty list would give an end
    // iterator to dereference.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(*std::min_element(ids.begin(), ids.end()), 24836);
    for (int id : ids)
        s->RunTestManagerChoice(id);
    log.sort();
    // The extension picks the window: .tpl files go to the plan and .tsq files to the sequence.
    EXPECT_EQ(log, (QStringList{"plan:menu:b.tpl", "plan:menu:p&q.tpl", "sequence:menu:a.tsq"}));

    // New, and Open... with a capitalised plan extension.
    log.clear();
    ScriptedDialogService dialogs;
    dialogs.answerFile(root + "/Sub/X.TPL");
    s->RunTestManagerChoice(24832);
    s->RunTestManagerChoice(24833);
    s->RunTestManagerChoice(24834);
    dialogs.answerFile(std::nullopt);
    // A cancelled dialog is still counted as a prompt, hence two "open" prompts, but it adds
    // nothing to the log. Unlike the walk, Open... accepts the extension in capitals.
    s->RunTestManagerChoice(24834);
    EXPECT_EQ(log, (QStringList{"plan:new", "sequence:new", "plan:dialog:X.TPL"}));
    ASSERT_EQ(dialogs.prompts("open").size(), 2u);
    EXPECT_EQ(dialogs.prompts("open")[0].title, QStringLiteral("Open Duva Reridav:"));

    // An empty folder: New and Open... without a separator.
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // The separator appears only when there are entries to set apart.
    EXPECT_EQ(menuTexts(s->BuildTestManagerMenu()), (QStringList{"New>", "Open..."}));
    QDir(root).removeRecursively();
}
