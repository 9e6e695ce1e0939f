/*
 * Drives the main window's tool bar and Window menu with fake child windows that record which of
 * their members are called. When a child becomes active its ToolbarSet reaches the main window,
 * which sets the buttons and the File menu's Open item from it; a click then goes through
 * tlbMDI_ButtonClick to the active child or to a command of the main window. The window list is
 * brought up to date by tmrRefresh_Timer, which the tests mostly call directly instead of waiting
 * for the timer. Activation and closing pass through the event loop, so events are often processed
 * before a result is read.
 */
#include "ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <iterator>

using Toolbar = ShellTest;
using WindowListTest = ShellTest;

namespace {
// Returns the captions in menu order, separators included, so a comparison checks order, count and
// text at once.
QStringList entryCaptions(const WindowListMenu& list)
{
    QStringList out;
    for (QAction* a : list.entries())
        out << a->text();
    return out;
}
} // namespace

TEST_F(Toolbar, TwelveButtonsInOrderStartingWithTheIdleSet)
{
    // No child window is open at this point, so these are the states the bar falls back to
    // whenever the last child closes.
    EXPECT_EQ(frmMDI::toolbarKeys(),
              QStringList({"New", "Open", "Save", "SaveAs", "Revert", "Print", "Read", "Write", "Control", "Studio",
                           "Help", "About"}));
    EXPECT_EQ(main->tlbButton("Read")->toolTip(), QStringLiteral("Read Settings From KIV"));
    EXPECT_EQ(main->tlbButton("About")->toolTip(), QStringLiteral("About Kiv Manager"));
    EXPECT_FALSE(main->tlbButton("New")->isVisible());
    EXPECT_TRUE(main->tlbButton("Open")->isVisible());
    EXPECT_TRUE(main->tlbButton("Open")->isEnabled());
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
    EXPECT_FALSE(main->tlbButton("Print")->isEnabled());
    EXPECT_TRUE(main->tlbButton("Studio")->isVisible());
}

// No two buttons of the bar look alike: each picture says its own command.
TEST_F(Toolbar, EachButtonHasAPictureOfItsOwn)
{
    QMap<QString, QImage> pictures;
    // Converting to one pixel format makes the comparison one of the pictures themselves and not
    // of how they are stored.
    for (const QString& key : frmMDI::toolbarKeys())
        pictures.insert(key, main->tlbButton(key)->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32));
    for (auto a = pictures.cbegin(); a != pictures.cend(); ++a) {
        EXPECT_FALSE(a.value().isNull()) << a.key().toStdString();
        // Starting after a compares each pair once and never a picture with itself; twelve buttons
        // give 66 pairs.
        for (auto b = std::next(a); b != pictures.cend(); ++b)
            EXPECT_NE(a.value(), b.value()) << a.key().toStdString() << " and " << b.key().toStdString();
    }
}

TEST_F(Toolbar, FormActivateStates)
{
    // A named variable and not a literal, because FormActivate writes the default tip back through
    // this argument.
    QString printTip;  // empty: becomes "Print" for the caller too
    // After the first two arguments come pairs of state and tip for New, Open, Save, SaveAs,
    // Revert and Print. As the checks below show, 0 is enabled, 1 is shown but disabled, 2 is
    // hidden, and 4 is enabled with a drop-down arrow.
    main->FormActivate(true, 10, 4, QStringLiteral("New Plan"), 2, QStringLiteral("Open Plan..."), 1,
                       QStringLiteral("Save Plan"), 3, QStringLiteral("Save Plan As..."), 0, QStringLiteral("Revert"),
                       0, printTip);
    EXPECT_EQ(printTip, QStringLiteral("Print"));
    QAction* nw = main->tlbButton("New");
    EXPECT_TRUE(nw->isVisible());
    EXPECT_TRUE(nw->isEnabled());
    EXPECT_EQ(main->tlbToolButton("New")->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(nw->toolTip(), QStringLiteral("New Plan"));
    // Open hidden: the File menu's item follows, with the tip as caption.
    EXPECT_FALSE(main->tlbButton("Open")->isVisible());
    EXPECT_FALSE(main->mnuFileOpenView->isEnabled());
    EXPECT_EQ(main->mnuFileOpenView->text(), QStringLiteral("Open Plan..."));
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
    EXPECT_TRUE(main->tlbButton("Save")->isVisible());
    EXPECT_TRUE(main->tlbButton("SaveAs")->isEnabled());  // 3 counts as enabled
    EXPECT_EQ(main->tlbButton("Print")->toolTip(), QStringLiteral("Print"));

    // State 1 disables both the button and the menu item; a plain style again.
    ToolbarSet set;
    // Only Open is changed; the other members keep their defaults, among them a hidden New, which
    // is checked at the end.
    set.openState = 1;
    // The set is applied to the buttons even though the first argument is false.
    main->FormActivate(false, 10, set);
    EXPECT_TRUE(main->tlbButton("Open")->isVisible());
    EXPECT_FALSE(main->tlbButton("Open")->isEnabled());
    EXPECT_FALSE(main->mnuFileOpenView->isEnabled());
    // The arrow from state 4 must not outlast the window that asked for it.
    EXPECT_EQ(main->tlbToolButton("New")->popupMode(), QToolButton::DelayedPopup);
    EXPECT_FALSE(main->tlbButton("New")->isVisible());
}

TEST_F(Toolbar, FollowsTheActiveChild)
{
    auto* waves = new fake::frmWaves(QStringLiteral("Waveforms"));
    // The set is filled in before open, because opening the window activates it and the main
    // window takes the set over at that moment.
    waves->activeSet.openTip = QStringLiteral("Import");
    waves->activeSet.saveState = 0;
    waves->activeSet.saveTip = QStringLiteral("Export");
    waves->activeSet.printState = 0;
    // An empty Print tip has to come out as "Print" on the button, by this route as well.
    waves->activeSet.printTip.clear();
    waves->open();
    QApplication::processEvents();
    ASSERT_EQ(activeChild(), waves);
    EXPECT_EQ(main->tlbButton("Open")->toolTip(), QStringLiteral("Import"));
    EXPECT_TRUE(main->tlbButton("Save")->isEnabled());
    EXPECT_EQ(main->tlbButton("Print")->toolTip(), QStringLiteral("Print"));

    auto* sessionWindow = new fake::frmViewEdit(QStringLiteral("a.mdb"), file(QStringLiteral("Settings/a.mdb")), 1);
    sessionWindow->activeSet.saveState = 0;
    sessionWindow->activeSet.saveTip = QStringLiteral("Save as Text");
    sessionWindow->open();
    QApplication::processEvents();
    ASSERT_EQ(activeChild(), sessionWindow);
    // The waveform window was deactivated first, then the session set came.
    EXPECT_EQ(waves->calls.last(), QStringLiteral("Form_Deactivate"));
    EXPECT_EQ(main->tlbButton("Save")->toolTip(), QStringLiteral("Save as Text"));
    // This window set no Open tip of its own, yet "Import" is gone: an activation replaces the
    // whole set and keeps nothing of the previous window's.
    EXPECT_EQ(main->tlbButton("Open")->toolTip(), QStringLiteral("Open Settings File..."));

    // Closing every child brings back the idle set.
    main->mdiArea()->closeAllSubWindows();
    // The main window learns that no child is left through events, so these have to run before the
    // buttons are read.
    QApplication::processEvents();
    flush();
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
    EXPECT_EQ(main->tlbButton("Save")->toolTip(), QStringLiteral("Save"));
}

TEST_F(Toolbar, DispatchByWindowKind)
{
    // Brings the window to the front, clicks the button and returns the first member it recorded,
    // leaving out the activation records that opening and switching add. If nothing was called,
    // value(0) gives an empty string, which is what the table's "" rows expect.
    auto run = [this](fake::Doc* w, const char* key) {
        w->calls.clear();
        w->open();
        // The child sits inside an MDI frame, its parent widget, and it is the frame that must be
        // activated. A window used in an earlier table row may be behind another one by now.
        main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
        QApplication::processEvents();
        main->tlbMDI_ButtonClick(QString::fromLatin1(key));
        QStringList c = w->calls;
        c.removeAll(QStringLiteral("Form_Activate"));
        c.removeAll(QStringLiteral("Form_Deactivate"));
        return c.value(0);
    };
    auto* waves = new fake::frmWaves(QStringLiteral("W"));
    auto* meter = new fake::frmKivMeter(QStringLiteral("M"));
    auto* plan = new fake::frmTestPlan(QStringLiteral("P"));
    auto* seq = new fake::frmOutputSeq(QStringLiteral("S"));
    auto* trans = new fake::frmTransient(QStringLiteral("T"));
    auto* sess = new fake::frmViewEdit(QStringLiteral("x.mdb"), folder + QStringLiteral("/x.mdb"), 1);
    auto* other = new fake::frmSomethingElse(QStringLiteral("O"));
    // Each row is a window, a button and the member expected to run. The same button maps to
    // different members by window kind: Save is ExportWaveform for frmWaves, SaveRTF for
    // frmOutputSeq and ExportData for frmTransient.
    const std::vector<std::tuple<fake::Doc*, const char*, const char*>> table = {
        {waves, "Open", "ImportWaveform"},      {waves, "Save", "ExportWaveform"},
        {waves, "Print", "PrintWaveform"},      {meter, "Open", "mnuFileImport_Click"},
        {meter, "Save", "mnuFileExport_Click"}, {meter, "Print", "mnuFilePrint_Click"},
        {plan, "Open", "mnuFileOpen_Click"},    {plan, "Save", "mnuFileSave_Click"},
        {plan, "SaveAs", "mnuFileSaveAs_Click"}, {plan, "Revert", "mnuFileRevert_Click"},
        {plan, "Print", ""},                    {seq, "Save", "SaveRTF"},
        {seq, "Print", "PrintSequence"},        {trans, "Save", "ExportData"},
        {trans, "Print", "PrintData"},          {sess, "Save", "mnuFileSave_Click"},
        {sess, "Print", "mnuFilePrint_Click"},  {other, "Save", ""},
        {other, "New", "mnuFileNew_Click"},
    };
    for (const auto& [w, key, member] : table)
        EXPECT_EQ(run(w, key), QString::fromLatin1(member)) << WindowKind(w).toStdString() << " " << key;

    // Open on a window without an Open member of its own is the main
    // window's Open Settings File.
    dialogs.clear();
    // The returned call is not needed here; what counts is the file dialog requested, and the list
    // was cleared just before so that the last request belongs to this click.
    run(other, "Open");
    EXPECT_EQ(dialogs.lastFileRequest().title, QStringLiteral("Open Kiv Settings file:"));
}

TEST_F(Toolbar, NewCarriesTheToolbarTagAndPrintIsDisabledDuringItsCall)
{
    auto* report = new fake::frmReport(QStringLiteral("Report"));
    // State 4 gives New its arrow, which the drop-down part of this test depends on.
    report->activeSet.newState = 4;
    report->activeSet.printState = 0;
    report->open();
    QApplication::processEvents();
    ASSERT_EQ(activeChild(), report);

    main->tlbMDI_ButtonClick(QStringLiteral("New"));
    EXPECT_EQ(report->tagDuringNew, QStringLiteral("TOOLBAR"));
    // The tag is there only while the call runs; if it stayed, a later New from elsewhere would
    // also look like one from the tool bar.
    EXPECT_EQ(report->mnuFileNewTag, QString());

    main->tlbMDI_ButtonClick(QStringLiteral("Print"));
    EXPECT_TRUE(report->calls.contains(QStringLiteral("mnuFilePrint_Click")));
    // The fake notes the button's state from inside its print member. A further click during a
    // long print would find the button disabled, and it must be enabled again once the call
    // returns.
    EXPECT_FALSE(report->printEnabledDuringCall);
    EXPECT_TRUE(main->tlbButton("Print")->isEnabled());

    // The drop-down arrow of New asks the window, with the button.
    main->tlbMDI_ButtonDropDown(QStringLiteral("New"));
    EXPECT_EQ(report->dropButton, main->tlbToolButton("New"));
    // The arrow's menu asks too, just before it opens.
    report->dropButton = nullptr;
    QMenu* menu = main->tlbToolButton("New")->menu();
    ASSERT_TRUE(menu);
    // Sending the signal by hand gives the effect of opening the menu without showing a popup,
    // which would wait for input.
    emit menu->aboutToShow();
    EXPECT_EQ(report->dropButton, main->tlbToolButton("New"));
}

TEST_F(Toolbar, CommandButtonsRunTheMainWindowsCommands)
{
    main->tlbMDI_ButtonClick(QStringLiteral("Read"));
    main->tlbMDI_ButtonClick(QStringLiteral("Write"));
    main->tlbMDI_ButtonClick(QStringLiteral("Help"));
    main->tlbMDI_ButtonClick(QStringLiteral("About"));
    main->tlbMDI_ButtonClick(QStringLiteral("Control"));
    // A key that no button has must pass without effect; the count of opened windows below stays
    // at 1 although this call comes after Control.
    main->tlbMDI_ButtonClick(QStringLiteral("Nothing"));
    const auto& p = dialogs.prompts();
    // Stops the test before p[3] could be read past the end. The first four prompts come in the
    // order of the clicks: Read, Write, Help, About.
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[0].title, QStringLiteral("Save KIV Settings To:"));
    EXPECT_EQ(p[1].title, QStringLiteral("Select file to write to Kiv:"));
    EXPECT_EQ(p[2].title, QStringLiteral("Missing Help File"));
    EXPECT_EQ(p[3].title, QStringLiteral("About Kiv Manager"));
    EXPECT_EQ(opened.size(), 1);  // Control opened a live window
    main->tlbMDI_ButtonClick(QStringLiteral("Studio"));
    EXPECT_EQ(studiosOpened, 1);
}

// Save and Print have keys: with the focus in a field of the sequence
// editor (a window whose Save As Text and Print only the tool bar carries),
// Ctrl+S and Ctrl+P run them; a disabled button's key does nothing.
TEST_F(Toolbar, SaveAndPrintRunFromTheirKeysWithTheFocusInTheChild)
{
    // Qt runs shortcuts only in the active window, so the key presses below would do nothing
    // without this.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* seq = new fake::frmOutputSeq(QStringLiteral("S"));
    auto* field = new QLineEdit(seq);
    // State 0 enables the buttons; an action that is disabled ignores its shortcut.
    seq->activeSet.saveState = 0;
    seq->activeSet.printState = 0;
    seq->open();
    flush();
    ASSERT_EQ(activeChild(), seq);
    struct Case {
        const char* name;
        QKeyCombination key;
        const char* call;
    };
    const Case cases[] = {{"Ctrl+S", QKeyCombination(Qt::ControlModifier, Qt::Key_S), "SaveRTF"},
                          {"Ctrl+P", QKeyCombination(Qt::ControlModifier, Qt::Key_P), "PrintSequence"}};
    for (const Case& k : cases) {
        // Set again for each key, since the command run in the previous round may have moved the
        // focus.
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000)) << k.name;
        // Cleared so that a call from the previous round cannot satisfy the wait.
        seq->calls.clear();
        QTest::keyClick(field, k.key.key(), k.key.keyboardModifiers());
        EXPECT_TRUE(QTest::qWaitFor([&] { return seq->calls.contains(QString::fromLatin1(k.call)); }, 5000))
            << k.name << ": " << seq->calls.join(' ').toStdString();
    }
    // Disables the action directly and leaves the child's set alone, so the missing call can only
    // come from the button's state.
    main->tlbButton("Print")->setEnabled(false);
    seq->calls.clear();
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
    // There is no result to wait for here, so pending events are run once to give a wrong call the
    // chance to show up.
    QCoreApplication::processEvents();
    EXPECT_FALSE(seq->calls.contains(QStringLiteral("PrintSequence")));
}

// ---------------------------------------------------------------- Window list

TEST_F(WindowListTest, ListsVisibleSessionsByPathAndHidesTheMenuWhenEmpty)
{
    main->tmrRefresh_Timer();
    // A menu in a menu bar is shown or hidden through its menuAction, not through the QMenu
    // itself.
    EXPECT_FALSE(main->mnuWindow->menuAction()->isVisible());
    EXPECT_EQ(main->mnuWindowList->entries().size(), 1);  // entry 0 stays

    // Two files of the same name in different folders: only the full path in the Tag tells their
    // entries apart.
    const QString a = file(QStringLiteral("one/Unit.mdb"));
    const QString b = file(QStringLiteral("two/Unit.mdb"));
    auto* wa = session(a, 1);
    auto* wb = session(b, 0);
    session(file(QStringLiteral("engine.mdb")), 6, false);  // hidden engine: not listed
    auto* meter = new fake::frmKivMeter(QStringLiteral("KIV Meter"));
    // The meter never goes through open, so the test registers it by hand and also deletes it at
    // the end.
    WindowRegistry::add(meter);  // hidden, yet listed
    QApplication::processEvents();
    main->tmrRefresh_Timer();
    const WindowListMenu& list = *main->mnuWindowList;
    EXPECT_TRUE(main->mnuWindow->menuAction()->isVisible());
    EXPECT_EQ(entryCaptions(list), QStringList({wa->windowTitle(), wb->windowTitle(), "KIV Meter"}));
    EXPECT_EQ(WindowListMenu::tag(list.entry(0)), a);
    EXPECT_EQ(WindowListMenu::tag(list.entry(1)), b);
    // A window that is not a settings session carries its caption as Tag, where a session carries
    // its path.
    EXPECT_EQ(WindowListMenu::tag(list.entry(2)), QStringLiteral("KIV Meter"));
    // The second session was opened last and is therefore the active one.
    EXPECT_TRUE(list.entry(1)->isChecked());  // the active child
    EXPECT_FALSE(list.entry(0)->isChecked());

    // Choosing the first entry brings that window forward; the hidden
    // meter comes into view.
    list.entry(0)->trigger();
    EXPECT_EQ(activeChild(), wa);
    list.entry(2)->trigger();
    EXPECT_TRUE(meter->isVisible());
    // An entry whose Tag is a session window's caption finds that window too.
    wb->setWindowTitle(QStringLiteral("Second Unit"));
    // The entry first stood for the first session. With the Tag changed it must lead to the second
    // one, which shows that the window is looked up by Tag and not by the entry's position.
    list.entry(0)->setProperty("Tag", wb->windowTitle());
    list.entry(0)->trigger();
    EXPECT_EQ(activeChild(), wb);
    delete meter;
}

// The refresh timer brings the list up to date: the windows opened, in
// order, and then without the one closed.
TEST_F(WindowListTest, FollowsOpeningAndClosingOnItsTimer)
{
    // Here the real timer does the work and tmrRefresh_Timer is not called, so a timer that is not
    // connected makes the test fail.
    main->tmrRefresh()->start();
    auto* w1 = new fake::frmWaves(QStringLiteral("Waves 1"));
    auto* w2 = new fake::frmTestSequence(QStringLiteral("Seq"));
    auto* w3 = new fake::frmTransient(QStringLiteral("Transient"));
    w1->open();
    w2->open();
    w3->open();
    const QStringList three{"Waves 1", "Seq", "Transient"};
    // The wait ends as soon as the list matches; the 10 seconds are only an upper limit for slow
    // machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryCaptions(*main->mnuWindowList) == three; }, 10000))
        << entryCaptions(*main->mnuWindowList).join(", ").toStdString();
    // Closes the frame around the window, as its close button would, and not the form inside it.
    WindowRegistry::frameOf(w3)->close();
    const QStringList two{"Waves 1", "Seq"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryCaptions(*main->mnuWindowList) == two; }, 10000))
        << entryCaptions(*main->mnuWindowList).join(", ").toStdString();
}

TEST_F(WindowListTest, ReportsOnlyAfterAVisiblePlanOrSequenceAndOtherKindsNever)
{
    auto* early = new fake::frmReport(QStringLiteral("Early Report"));
    early->open();
    auto* plan = new fake::frmTestPlan(QStringLiteral("Plan"));
    plan->open();
    auto* late = new fake::frmReport(QStringLiteral("Late Report"));
    late->open();
    (new fake::frmSomethingElse(QStringLiteral("Other")))->open();
    main->tmrRefresh_Timer();
    // Taken in order of opening: Early Report comes before any plan and is left out, Plan is
    // listed, Late Report follows a plan and is listed, and Other is of a kind that is not listed
    // at all.
    EXPECT_EQ(entryCaptions(*main->mnuWindowList), QStringList({"Plan", "Late Report"}));
}

TEST_F(WindowListTest, TheFixedZadEntriesTakeNoCheckMarkOfTheWindowsListedBefore)
{
    session(file(QStringLiteral("one/Unit.mdb")), 1);
    QApplication::processEvents();
    main->tmrRefresh_Timer();
    // Makes sure there is a mark to lose: entry 0 is checked now, and after the switch to ZAD mode
    // the same position holds "Clean Up", which must not take it over.
    ASSERT_TRUE(main->mnuWindowList->entry(0)->isChecked()); // the active child
    SetZadMode(true);
    main->tmrRefresh_Timer();
    EXPECT_EQ(main->mnuWindowList->entry(0)->text(), QStringLiteral("Clean Up"));
    EXPECT_FALSE(main->mnuWindowList->entry(0)->isChecked());
    SetZadMode(false);
}

TEST_F(WindowListTest, ZadModeStartsWithTheFixedEntries)
{
    SetZadMode(true);
    auto* zad = new fake::frmZAD;
    // The console holds its two documents and the main window holds the console; the menu clicks
    // below reach all three through these pointers, so they are set before the list is used.
    zad->data = new fake::frmZADResults(QStringLiteral("ZAD Data - run"), QStringLiteral("Data"));
    zad->report = new fake::frmZADResults(QStringLiteral("ZAD Report - run"), QStringLiteral("Report"));
    zad->open();
    zad->data->open();
    zad->report->open();
    main->mFrmZAD = zad;
    auto* engine = session(file(QStringLiteral("zad.mdb")), 3, false);  // listed in ZAD mode
    main->tmrRefresh_Timer();
    const QStringList captions = entryCaptions(*main->mnuWindowList);
    // Eleven fixed entries, 0 to 10 with separators at 1 and 10, and the session at 11. The three
    // ZAD windows are open but are not listed a second time after the fixed part.
    ASSERT_EQ(captions.size(), 12);
    EXPECT_EQ(captions.mid(0, 3), QStringList({"Clean Up", "-", "ZAD"}));
    EXPECT_TRUE(main->mnuWindowList->entry(1)->isSeparator());
    EXPECT_EQ(captions[9], QStringLiteral("NI-DAQ-6133 Meter"));
    EXPECT_TRUE(main->mnuWindowList->entry(10)->isSeparator());
    EXPECT_EQ(captions[11], engine->windowTitle());

    // "ZAD" names the console's class: it and both documents come forward.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(zad->parentWidget()));
    main->mnuWindowList_Click(2);
    // The report being active shows that it is brought forward last of the three.
    EXPECT_EQ(activeChild(), zad->report);
    // "ZAD Data" is found by the document's own Tag.
    main->mnuWindowList_Click(3);
    EXPECT_EQ(activeChild(), zad->data);
    // "Clean Up" names no window: loadForm runs the console's Cleanup.
    main->mnuWindowList_Click(0);
    EXPECT_EQ(zad->cleanups, 1);
    // A fixed entry without its window: the loadForm message.
    main->mnuWindowList_Click(5);
    // Exactly one message also proves that the three clicks before this one raised none. It is an
    // assertion so that messages()[0] is not read from an empty list.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("Form \"frmLoad\" not loaded!!!"));

    // FormActivate with a fixed index sets that entry's check mark.
    ToolbarSet set;
    // The second argument is the position in the window list and the first says whether to set or
    // clear the mark; entry 3 is "ZAD Data".
    main->FormActivate(true, 3, set);
    EXPECT_TRUE(main->mnuWindowList->entry(3)->isChecked());
    main->FormActivate(false, 3, set);
    EXPECT_FALSE(main->mnuWindowList->entry(3)->isChecked());
}
