/*
 * Calls the main window's menu and toolbar handlers directly and checks the dialogs, message
 * boxes, windows and stored settings that result. Answers are queued before a handler is called,
 * because its dialogs are answered inside that call. Fake sessions, consoles and reader or writer
 * logs stand in for the real windows, so a test can set a field such as connected and see how the
 * next command reacts. Recorded messages, calls and opened windows add up within a test, so a
 * later count includes the earlier steps, and an unchanged count means the step did nothing.
 */
#include "ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextBrowser>

using Commands = ShellTest;

// The same dialog leads to two kinds of window: with the read-only box ticked the session opens in
// mode 0, without it in mode 1. The folder of the chosen file becomes the start folder of the next
// dialog, in place of the program's Settings folder.
TEST_F(Commands, OpenSettingsFileOpensReadOnlyOrEditableAndRemembersTheFolder)
{
    const QString a = file(QStringLiteral("Settings/Unit A.mdb"));
    const QString b = file(QStringLiteral("Other/Unit B.mdb"));
    dialogs.answerFile(a, 1, true);
    main->mnuFileOpenView_Click();
    const FileDialogRequest& req = dialogs.lastFileRequest();
    EXPECT_EQ(req.title, QStringLiteral("Open Kiv Settings file:"));
    EXPECT_EQ(req.filter, QStringLiteral("Settings Database (*.mdb)|*.mdb"));
    EXPECT_EQ(req.initialDir, AppInfo::programPath(QStringLiteral("Settings")));
    EXPECT_TRUE(req.readOnlyBox);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]->mode, 0);
    EXPECT_EQ(opened[0]->fileTitle, QStringLiteral("Unit A.mdb"));
    EXPECT_EQ(opened[0]->fileName, a);

    dialogs.answerFile(b);
    // OpenFile reports the chosen kind through its argument: it goes in as 0 and comes back as 1,
    // the same value as the mode of the window that opened.
    int kind = 0;
    main->OpenFile(kind);
    EXPECT_EQ(kind, 1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1]->mode, 1);
    // The path is stored in two parts, folder and file name, under separate keys; the dialog needs
    // the folder alone.
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Settings File Path")), QFileInfo(b).path());
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Kiv Settings")), QStringLiteral("Unit B.mdb"));
    // The next dialog starts in that folder.
    dialogs.answerFile(std::nullopt);
    main->mnuFileOpenView_Click();
    EXPECT_EQ(dialogs.lastFileRequest().initialDir, QFileInfo(b).path());
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(messages().empty());  // a cancel says nothing
}

// A file counts as in use in two ways: a session has it as its own file, or a connected session
// names it in rsrc. Both refusals bring the holding window forward, so the test starts with one
// window active and expects the other after each refusal.
TEST_F(Commands, OpenRefusesAFileThatIsOpenOrThatAConnectedSimulatorRunsOn)
{
    const QString a = file(QStringLiteral("Settings/Unit A.mdb"));
    const QString sim = file(QStringLiteral("Simulate/KIV-7.mdb"));
    fake::frmViewEdit* first = session(a, 1);
    fake::frmViewEdit* live = session(folder + QStringLiteral("/Kiv Cache.mdb"), 2);
    // This session's own file is the cache, so the simulator file can be matched through rsrc
    // alone, and only while connected is true.
    live->rsrc = sim;
    live->connected = true;
    // Activation has to settle first. The live window must be the active one here, or the later
    // check that the first window came forward would prove nothing.
    QApplication::processEvents();
    ASSERT_EQ(activeChild(), live);

    // The same file, named through another spelling of its folder.
    dialogs.answerFile(folder + QStringLiteral("/Settings/../Settings/Unit A.mdb"));
    main->mnuFileOpenView_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("File Open"));
    EXPECT_EQ(messages()[0].style, int(vbInformation));
    // The comparison sees through the "/../" detour, but the message quotes the path exactly as it
    // was chosen.
    EXPECT_EQ(messages()[0].text,
              QStringLiteral("This file \"") + folder + QStringLiteral("/Settings/../Settings/Unit A.mdb\" is already open."));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(activeChild(), first);  // brought forward

    dialogs.answerFile(sim);
    main->mnuFileOpenView_Click();
    // One refusal from the first file plus one for the simulator file makes two.
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(activeChild(), live);

    // Once the simulator is disconnected, its file opens.
    live->connected = false;
    dialogs.answerFile(sim);
    main->mnuFileOpenView_Click();
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(opened.size(), 1);
}

// Read writes a file, so it has to keep off one that a session holds, even when that session's
// window is hidden. Three targets are tried: the held file, the same name in another folder, and
// the file behind a connected simulator. Only the second reaches the reader.
TEST_F(Commands, ReadRefusesAFileAnySessionHoldsByItsFullPath)
{
    const QString held = file(QStringLiteral("Settings/Kiv Settings.mdb"));
    fake::frmViewEdit* engine = session(held, 6, false);  // the Studio's hidden engine
    dialogs.answerFile(held);
    main->mnuFileRead_Click();
    const FileDialogRequest& req = dialogs.lastFileRequest();
    EXPECT_EQ(req.title, QStringLiteral("Save KIV Settings To:"));
    EXPECT_EQ(req.fileName, QStringLiteral("Kiv Settings"));
    EXPECT_FALSE(req.overwritePrompt); // the refusal comes before any question about replacing
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              QStringLiteral("This file \"") + held + QStringLiteral("\" is currently open and cannot be written over."));
    EXPECT_EQ(messages()[0].title, QStringLiteral("File Open"));
    // An empty log shows that the refusal came before the reader window was given the path.
    EXPECT_TRUE(readerLog->calls.isEmpty());
    EXPECT_TRUE(engine->isHidden());  // a hidden engine stays hidden

    // The same file name in another folder is another file.
    const QString other = folder + QStringLiteral("/Backups/Kiv Settings");
    QDir().mkpath(folder + QStringLiteral("/Backups"));
    // The answer has no extension and Read adds it: "Backups/Kiv Settings" reaches the reader as
    // "Backups/Kiv Settings.mdb". The folder exists but the file does not, so no question about
    // replacing is asked and the message count stays at 1.
    dialogs.answerFile(other);
    main->mnuFileRead_Click();
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(readerLog->calls,
              QStringList({QStringLiteral("InitTable Kiv Settings.mdb ") + other + QStringLiteral(".mdb"),
                           QStringLiteral("showModal")}));
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Settings File Path")), folder + QStringLiteral("/Backups"));

    // Nor onto the file a connected simulator runs on.
    const QString sim = file(QStringLiteral("Simulate/KIV-7.mdb"));
    fake::frmViewEdit* live = session(folder + QStringLiteral("/Kiv Cache.mdb"), 2);
    live->rsrc = sim;
    live->connected = true;
    dialogs.answerFile(sim);
    main->mnuFileRead_Click();
    EXPECT_EQ(messages().size(), 2u);
    // Still the InitTable and showModal entries of the Backups run; the refused read added none.
    EXPECT_EQ(readerLog->calls.size(), 2);
}

// A file that no window holds is replaced only when the user agrees.
TEST_F(Commands, ReadAsksBeforeReplacingAFile)
{
    const QString path = file(QStringLiteral("Settings/Old.mdb"));
    dialogs.answerFile(path);
    // The reply must be queued along with the file name, since the question appears within the
    // same click, after the file dialog. With vbNo the reader is never started; with vbYes below
    // it gets the unchanged path.
    dialogs.answerMsgBox(vbNo);
    main->mnuFileRead_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("\"") + path + QStringLiteral("\" already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(messages()[0].title, QStringLiteral("Save KIV Settings To:"));
    EXPECT_TRUE(readerLog->calls.isEmpty());

    dialogs.answerFile(path);
    dialogs.answerMsgBox(vbYes);
    main->mnuFileRead_Click();
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(readerLog->calls, QStringList({QStringLiteral("InitTable Old.mdb ") + path, QStringLiteral("showModal")}));
}

// Both commands hand the path to a window through InitTable, which may fail. The window is then
// unloaded without being shown, and the user gets one message. Read passes the failure text on as
// it is, while Write puts its own sentence with the file name in front and the failure text on a
// second line.
TEST_F(Commands, ReadAndWriteReportAWindowThatCannotOpenTheFile)
{
    const QString path = file(QStringLiteral("Settings/Unit.mdb"));
    readerLog->failWith = QStringLiteral("Unable to open \"Unit.mdb\". Make sure this file is not currently in use or read only.");
    dialogs.answerFile(folder + QStringLiteral("/Settings/New Unit.mdb")); // a new file: nothing to ask
    main->mnuFileRead_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, readerLog->failWith);
    EXPECT_EQ(messages()[0].style, int(vbCritical));
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(readerLog->calls.last(), QStringLiteral("unload"));

    writerLog->failWith = QStringLiteral("not a database");
    dialogs.answerFile(path);
    main->mnuFileWrite_Click();
    EXPECT_EQ(dialogs.lastFileRequest().title, QStringLiteral("Select file to write to Kiv:"));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, QStringLiteral("Unable to open \"Unit.mdb\". Make sure this file is not currently in "
                                                 "use.\r\nnot a database"));
    EXPECT_EQ(writerLog->calls, QStringList({QStringLiteral("InitTable Unit.mdb ") + path, QStringLiteral("unload")}));

    // With the failure cleared the same path goes through, so the earlier failed attempt left
    // nothing behind that blocks a retry.
    writerLog->failWith.clear();
    dialogs.answerFile(path);
    main->mnuFileWrite_Click();
    EXPECT_EQ(writerLog->calls.last(), QStringLiteral("showModal"));
}

// KIV Control works on a cache file, and this checks both how its name is picked and when no new
// window is needed. A name held by any session is skipped even if that session's file lies in
// another folder: the engine has "engine/Kiv Cache.mdb", so the new window gets "Kiv Cache1.mdb"
// in the configured cache folder.
TEST_F(Commands, ControlReusesALiveWindowOrOpensOneOnTheNextFreeCache)
{
    const QString cacheFolder = TestEnv::freshFolder(QStringLiteral("caches"));
    SaveSetting(SettingsSection(), QStringLiteral("Cache File Path"), cacheFolder);
    session(folder + QStringLiteral("/engine/Kiv Cache.mdb"), 6, false);  // the Studio's engine is not reused

    main->mnuFileControl_Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]->mode, 2);
    EXPECT_EQ(opened[0]->fileTitle, QStringLiteral("Kiv Cache1.mdb"));
    EXPECT_EQ(opened[0]->fileName, cacheFolder + QStringLiteral("/Kiv Cache1.mdb"));

    // Another window is made active first, so that the second click has something to change: it
    // must bring the existing control window forward and open no second one.
    auto* other = session(file(QStringLiteral("Settings/x.mdb")), 1);
    QApplication::processEvents();
    EXPECT_EQ(activeChild(), other);
    main->mnuFileControl_Click();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(activeChild(), opened[0]);
}

// KIV Control and KIV Studio exclude each other. If the open one is connected, the command is
// refused with a message; if it is not, it is closed and the requested one opens. The test walks
// through both directions by switching connected on the same fakes.
TEST_F(Commands, ControlAndStudioRefuseWhileTheOtherHoldsAController)
{
    main->mnuFileStudio_Click();
    ASSERT_EQ(studiosOpened, 1);
    // value(0) gives a null pointer on an empty list, which the assertion below turns into a clean
    // failure instead of a crash.
    auto* studio = WindowRegistry::windowsOf<fake::frmKivStudio>().value(0);
    ASSERT_TRUE(studio);
    studio->connected = true;
    main->mnuFileControl_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("You must close \"KIV Studio\" before you can open KIV Control."));
    EXPECT_EQ(messages()[0].title, QStringLiteral("Unable to open KIV Control"));
    EXPECT_TRUE(opened.isEmpty());

    // A Studio without a controller is closed for KIV Control.
    studio->connected = false;
    main->mnuFileControl_Click();
    // The closed window has to be gone before the registry is asked, so pending events are run
    // first.
    flush();
    EXPECT_TRUE(WindowRegistry::windowsOf<fake::frmKivStudio>().isEmpty());
    ASSERT_EQ(opened.size(), 1);
    // With no other session holding a cache, the plain name without a number is free, and the file
    // goes to the test's own folder.
    EXPECT_EQ(opened[0]->fileTitle, QStringLiteral("Kiv Cache.mdb"));
    EXPECT_EQ(opened[0]->fileName, folder + QStringLiteral("/Kiv Cache.mdb"));

    // And the other way round.
    opened[0]->connected = true;
    main->mnuFileStudio_Click();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, QStringLiteral("You must close \"KIV Control Setup\" before you can open KIV Studio."));
    EXPECT_EQ(messages()[1].title, QStringLiteral("Unable to open KIV Studio"));
    EXPECT_EQ(studiosOpened, 1);
    opened[0]->connected = false;
    main->mnuFileStudio_Click();
    flush();
    // The list entry stays after its window is destroyed but its pointer turns null, so the
    // closing can be checked without touching a dead object.
    EXPECT_EQ(opened[0].data(), nullptr);  // closed
    EXPECT_EQ(studiosOpened, 2);
    // An open Studio only comes forward.
    main->mnuFileStudio_Click();
    EXPECT_EQ(studiosOpened, 2);
}

// The page is absent at first, so the same command is seen on both paths: a message and no help
// window, then a visible browser once the page has been written to the path that helpFile names.
TEST_F(Commands, HelpOpensTheShippedPageOrSaysItIsMissing)
{
    main->mnuHelpTopics_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("Unable to open \"") + main->helpFile() + QStringLiteral("\"."));
    EXPECT_EQ(messages()[0].style, int(vbQuestion));
    EXPECT_EQ(messages()[0].title, QStringLiteral("Missing Help File"));
    EXPECT_EQ(main->mHelpWindow.data(), nullptr);

    QFile page(main->helpFile());
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Kiv Manager Help</title></head><body><h1>Intro</h1>"
               "<a name=\"context-1004\"></a><h2>Overview</h2></body></html>");
    // Closing flushes the page to disk; the next click has to find its whole content there.
    page.close();
    main->mnuHelpTopics_Click();
    EXPECT_EQ(messages().size(), 1u);
    // The cast yields null for a missing window and for one of another class, so one assertion
    // covers both.
    auto* browser = qobject_cast<QTextBrowser*>(main->mHelpWindow.data());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Kiv Manager Help"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Overview")));
}

TEST_F(Commands, AboutIsShownModallyAndExitClosesTheMainWindow)
{
    main->mnuHelpAbout_Click();
    const auto modal = dialogs.prompts(QStringLiteral("modal"));
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].title, QStringLiteral("About Kiv Manager"));
    // No override cursor, such as an hourglass, may remain once the dialog is done.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    main->mnuFileExit_Click();
    EXPECT_FALSE(main->isVisible());
}

// In ZAD mode the toolbar's Open, Save and Print act on a pair of documents, data and report,
// reached through the console in mFrmZAD. Opening one results file fills both, and a later Save
// depends on the state the earlier steps left: the first protects both documents, so the second
// turns into Save As.
TEST_F(Commands, ZadResultsOpenBothDocumentsAndRememberTheFolder)
{
    SetZadMode(true);
    auto* zad = new fake::frmZAD;
    zad->data = new fake::frmZADResults(QStringLiteral("ZAD Data"), QStringLiteral("Data"));
    zad->report = new fake::frmZADResults(QStringLiteral("ZAD Report"), QStringLiteral("Report"));
    zad->open();
    zad->data->open();
    zad->report->open();
    main->mFrmZAD = zad;
    QApplication::processEvents();
    // The report was opened last and so is the active document; the Save As and Print calls
    // further down are expected on it.
    ASSERT_EQ(activeChild(), zad->report);

    // The File menu's open item shows the last Open tip ("...Data...").
    ToolbarSet set;
    set.openTip = QStringLiteral("Open Data...");
    main->FormActivate(true, 4, set);
    const QString results = file(QStringLiteral("ZAD Results/run 5.dat"));
    dialogs.answerFile(results);
    main->tlbMDI_ButtonClick(QStringLiteral("Open"));
    EXPECT_EQ(dialogs.lastFileRequest().title, QStringLiteral("Open ZAD Results:"));
    EXPECT_EQ(dialogs.lastFileRequest().filterIndex, 1);
    // One field is checked on each document: "run 5.dat" gives the data document the base name
    // "run 5", and the report gets the folder. Together they show that both were told about the
    // file.
    EXPECT_EQ(zad->data->base, QStringLiteral("run 5"));
    EXPECT_EQ(zad->report->folder, folder + QStringLiteral("/ZAD Results"));
    // This folder is kept under "Preferences", apart from the Settings File Path of the .mdb
    // commands.
    EXPECT_EQ(GetSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path")),
              folder + QStringLiteral("/ZAD Results"));

    // Save: a titled, unprotected document saves and protects both.
    zad->report->title = QStringLiteral("run 5.rpt");
    main->tlbMDI_ButtonClick(QStringLiteral("Save"));
    EXPECT_TRUE(zad->data->protect);
    EXPECT_TRUE(zad->report->protect);
    EXPECT_TRUE(zad->data->calls.contains(QStringLiteral("SaveFile")));
    main->tlbMDI_ButtonClick(QStringLiteral("Save"));  // protected now: Save As
    EXPECT_TRUE(zad->report->calls.contains(QStringLiteral("SaveAs")));
    main->tlbMDI_ButtonClick(QStringLiteral("Print"));
    EXPECT_TRUE(zad->report->calls.contains(QStringLiteral("PrintReport")));
}

// The run menu entries and loadForm are passed on to the console in mFrmZAD, and the combo entries
// export and import its list. What decides is whether that pointer is set, not whether ZAD mode is
// on.
TEST_F(Commands, ZadRunMenuAndComboListPopup)
{
    SetZadMode(true);
    auto* zad = new fake::frmZAD;
    zad->open();
    main->mFrmZAD = zad;

    main->mnuRunResume_Click();
    main->mnuRunStep_Click();
    main->mnuRunError_Click();
    EXPECT_EQ(zad->runs, QStringList({QStringLiteral("Resume"), QStringLiteral("Step"), QStringLiteral("Error")}));

    main->loadForm(QStringLiteral("Cleanup"));
    EXPECT_EQ(zad->cleanups, 1);
    // A form name that loadForm cannot serve ends in a message naming it, and the cleanup count is
    // untouched.
    main->loadForm(QStringLiteral("frmLoad"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("Form \"frmLoad\" not loaded!!!"));

    const QString list = folder + QStringLiteral("/list.txt");
    // The tag is set before either entry is clicked; with "0" they work on the console's combo
    // box.
    main->mnuComboListTag = QStringLiteral("0");
    dialogs.answerFile(list);
    main->mnuComboListExport_Click();
    EXPECT_TRUE(QFileInfo::exists(list));
    // Emptying the combo makes the round trip provable: the two entries found afterwards can only
    // come from the exported file.
    zad->combo->clear();
    dialogs.answerFile(list);
    main->mnuComboListImport_Click();
    EXPECT_EQ(zad->combo->count(), 2);

    // Outside ZAD mode the console opened from the File menu keeps the
    // entries working; without a console loadForm does nothing.
    SetZadMode(false);
    main->loadForm(QStringLiteral("Cleanup"));
    EXPECT_EQ(zad->cleanups, 2);
    main->mFrmZAD = nullptr;
    main->loadForm(QStringLiteral("Cleanup"));
    // With no console even the unknown name stays silent, so the message count remains 1.
    main->loadForm(QStringLiteral("frmLoad"));
    EXPECT_EQ(zad->cleanups, 2);
    EXPECT_EQ(messages().size(), 1u);
}
