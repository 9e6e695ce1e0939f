// The session window's frame: kinds, loading, tabs, placement and closing.
#include "SessionTestSupport.h"

#include "DemoControllers.h"

#include "KeyedStatusBar.h"
#include "ScriptedDialogService.h"
#include "ToggleButton.h"
#include "Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

using Session = SessionTest;

// Each mode number is split into a session mode and a slave mode when InitTable runs, before any
// Load. Modes 3 and 6 both become session mode 2 and keep their own number as slave mode, so a
// check for mode 2 matches 2, 3 and 6 alike. Of the modes tried here, 0 and 4 give a window that
// cannot be edited.
TEST_F(Session, InitTableFixesTheKind)
{
    struct Case { int mode, mMode, slave; bool editable; };
    for (Case c : {Case{0, 0, 0, false}, Case{1, 1, 0, true}, Case{2, 2, 0, true}, Case{3, 2, 3, true},
                   Case{6, 2, 6, true}, Case{4, 4, 0, false}}) {
        frmViewEdit w;
        w.InitTable("a.mdb", "/x/a.mdb", c.mode);
        EXPECT_EQ(w.sessionMode(), c.mMode) << c.mode;
        EXPECT_EQ(w.sessionSlaveMode(), c.slave) << c.mode;
        EXPECT_EQ(w.editable(), c.editable) << c.mode;
        EXPECT_EQ(w.sessionFileName(), "/x/a.mdb");
        EXPECT_EQ(w.sessionFileTitle(), "a.mdb");
    }
}

// The window is built by hand instead of through open(), because the spy on FilePath has to be
// connected before InitTable and Load run. The signal must come exactly once over both calls, with
// the file title as its second argument.
TEST_F(Session, LiveKindsLoadTheirInterfacePageAndHiddenReader)
{
    for (int mode : {2, 3, 6}) {
        auto* w = new frmViewEdit;
        QSignalSpy path(w, &frmViewEdit::FilePath);
        w->InitTable("KIV Cache.mdb", "/tmp/KIV Cache.mdb", mode);
        ASSERT_TRUE(w->Load());
        EXPECT_EQ(w->windowTitle(), mode == 2 ? "KIV Control Setup" : "KIV Test Setup");
        EXPECT_EQ(state(w).HelpContextID, 1301);
        ASSERT_EQ(path.count(), 1);
        EXPECT_EQ(path.at(0).at(1).toString(), "KIV Cache.mdb");
        EXPECT_NE(w->frmRead(), nullptr);
        EXPECT_NE(w->frmTrans(), nullptr);
        // The window is never shown here, so isVisible would be false for all its children.
        // isVisibleTo(w) tells which of them would appear if the window were shown: the interface
        // page, not the tab strip.
        EXPECT_FALSE(w->tabGroup()->isVisibleTo(w));
        EXPECT_TRUE(w->tabInterface()->isVisibleTo(w));
        EXPECT_FALSE(w->mnuFileSave()->isEnabled());
        // The arguments are the grid index and the column. After loading, columns 1 and 2 of grid
        // 3 are linked while column 3 is not.
        EXPECT_TRUE(w->linkState(3, 1) && w->linkState(3, 2) && !w->linkState(3, 3));
        EXPECT_TRUE(w->linkState(4, 1) && w->linkState(4, 2));
        delete w;
    }
}

// Mode 0 opens a file for viewing, without a reader, and mode 1 opens the same kind of file for
// editing. The control accessors return null past the last index, which is what ends each loop, so
// the test needs no control counts.
TEST_F(Session, ReadOnlyFileLocksTheSetupControlsAndGrids)
{
    const QString file = settingsFile();
    frmViewEdit* ro = open(0, file);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->windowTitle(), "View KIV Settings - Unit.mdb");
    EXPECT_EQ(ro->frmRead(), nullptr);
    for (int i = 0; ro->cbo(i); ++i) EXPECT_FALSE(ro->cbo(i)->isEnabled());
    for (int i = 0; ro->ckb(i); ++i) EXPECT_FALSE(ro->ckb(i)->isEnabled());
    for (int i = 0; ro->num(i); ++i) EXPECT_FALSE(ro->num(i)->isEnabled());
    for (int i = 0; ro->optTransBased(i); ++i) EXPECT_FALSE(ro->optTransBased(i)->isEnabled());
    for (int i = 0; ro->table(i); ++i) {
        QTableView* t = ro->table(i);
        EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(t->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    }
    EXPECT_FALSE(ro->tabKeys().contains("Probe"));
    EXPECT_TRUE(ro->tabKeys().contains("Dump"));

    // The counterpart in mode 1: the number fields that were locked above must now be enabled, and
    // the column link is on in a file window too.
    frmViewEdit* rw = open(1, settingsFile());
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->windowTitle(), "Edit KIV Settings - Unit.mdb");
    for (int i = 0; rw->num(i); ++i) EXPECT_TRUE(rw->num(i)->isEnabled());
    EXPECT_TRUE(rw->linkState(3, 1));
}

// A text file with the right extension passes as a path but not as a database. Viewing and editing
// must both end the same way: open() returns null, one message is shown and no window is left
// registered.
TEST_F(Session, FileThatIsNoSettingsDatabaseIsReportedAndNoWindowStays)
{
    ScriptedDialogService dialogs;
    const QString path = TestEnv::freshFolder("bad") + "/notes.mdb";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text, not a database\n");
    f.close();
    for (int mode : {0, 1}) {
        // The recorded prompts are cleared on each pass, so the count of one below belongs to this
        // mode alone.
        dialogs.clear();
        EXPECT_EQ(open(mode, path), nullptr);
        // Pending events are flushed before the registry is asked, so that a window still waiting
        // for its deletion is not counted as one that stayed.
        flush();
        EXPECT_TRUE(WindowRegistry::windowsOf<frmViewEdit>().isEmpty());
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
        const auto p = dialogs.prompts("msgbox")[0];
        EXPECT_EQ(p.title, "Error");
        EXPECT_TRUE(p.text.startsWith("The file \"notes.mdb\" could not be opened.\r\n")) << p.text.toStdString();
        EXPECT_TRUE(p.text.contains("Make sure this is a KIV Settings file.")) << p.text.toStdString();
        // The style is a set of flags. Masking with vbCritical checks the icon and leaves other
        // flags, such as the choice of buttons, free.
        EXPECT_EQ(p.style & vbCritical, vbCritical);
    }
}

// The help context depends on the tab and on the kind of window: Info gives 1202 in a settings
// file window and 1302 in a live one.
TEST_F(Session, TabSwitchesRaiseTabSelectedAndSetTheHelpContext)
{
    frmViewEdit* file = open(1, settingsFile());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->selectedTabKey(), "Info");
    QSignalSpy spy(file, &frmViewEdit::TabSelected);
    ASSERT_TRUE(file->SelectTab("Setup"));
    EXPECT_EQ(state(file).HelpContextID, 1203);
    // The switch to Setup has raised signals of its own. They are dropped so that the two counted
    // next come from the switch to Programs.
    spy.clear();
    ASSERT_TRUE(file->SelectTab("Programs"));
    // One switch raises TabSelected twice, first with false for the tab being left and then with
    // true for the one being entered. The tab numbers count from 1: Info is 1, Setup 2, kFactors 3
    // and Programs 4.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);  // Setup, the second tab, is left
    EXPECT_FALSE(spy.at(0).at(1).toBool());
    EXPECT_EQ(spy.at(1).at(0).toInt(), 4);  // Programs is entered
    EXPECT_TRUE(spy.at(1).at(1).toBool());
    EXPECT_EQ(file->mnuEditImport()->text(), "Import Program...");
    EXPECT_EQ(file->mnuEditExport()->text(), "Export Program...");
    EXPECT_FALSE(file->mnuEditInsert()->isVisible());

    struct Case { const char* key; int help; };
    for (Case c : {Case{"Info", 1202}, Case{"kFactors", 1204}, Case{"Waveforms", 1206}, Case{"Dump", 1208}}) {
        ASSERT_TRUE(file->SelectTab(c.key));
        EXPECT_EQ(state(file).HelpContextID, c.help) << c.key;
    }

    frmViewEdit* live = openLive();
    ASSERT_NE(live, nullptr);
    // Probe belongs to the live window and stands last; the read-only file window does not have
    // it.
    EXPECT_EQ(live->tabKeys(), QStringList({"Info", "Setup", "kFactors", "Programs", "Waveforms", "Dump", "Probe"}));
    ASSERT_TRUE(live->SelectTab("Probe"));
    EXPECT_EQ(state(live).HelpContextID, 1309);
    ASSERT_TRUE(live->SelectTab("Info"));
    EXPECT_EQ(state(live).HelpContextID, 1302);
}

// The keys and the list of pages are matched by position, so pageOf must follow the order of the
// tab strip. With the ProgZo Cal tab present there are eight of each, and that page is the sixth,
// at index 5.
TEST_F(Session, EveryTabTakesAClickAndShowsItsOwnPageAlone)
{
    frmViewEdit* w = openLive(2, true);
    ASSERT_NE(w, nullptr);
    // A live window loads with its tab strip hidden, so the connected layout is asked for before
    // any tab can be clicked.
    w->ShowConnectedLayout(true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QStringList keys = w->tabKeys();
    ASSERT_EQ(keys.size(), 8);
    const QList<QWidget*> pageOf = {w->rtfInfo()->parentWidget(), w->fra(0), w->table(0)->parentWidget(), w->fra(1),
                                    w->fraWaveButtons()->parentWidget(), w->fra(5), w->rtfDump()->parentWidget(),
                                    w->fraProbe()};
    // Going from the last tab to the first means the click on tab 0 comes after other tabs were
    // selected and has to change the page. Starting there could pass without any switch.
    for (int i = keys.size() - 1; i >= 0; --i) {
        // Nothing lies over the tab: the click reaches the tab strip.
        const QPoint centre = w->tabGroup()->mapTo(w, w->tabGroup()->tabRect(i).center());
        EXPECT_EQ(w->childAt(centre), w->tabGroup()) << keys[i].toStdString();
        QTest::mouseClick(w->tabGroup(), Qt::LeftButton, {}, w->tabGroup()->tabRect(i).center());
        EXPECT_EQ(w->selectedTabKey(), keys[i]);
        for (int j = 0; j < pageOf.size(); ++j)
            EXPECT_EQ(pageOf[j]->isVisible(), i == j) << keys[i].toStdString() << " page " << j;
        // The page lies below the tab strip, inside the window.
        const QRect page(pageOf[i]->mapTo(w, QPoint(0, 0)), pageOf[i]->size());
        // Both positions are mapped to the window's coordinates, as the strip and the pages may
        // have different parents. The page may begin exactly where the strip ends, but not higher.
        EXPECT_GE(page.top(), w->tabGroup()->mapTo(w, QPoint(0, w->tabGroup()->height())).y());
        EXPECT_TRUE(w->rect().contains(page)) << keys[i].toStdString();
    }
}

// At its default size a window on the KIV-7 demo (22 waveforms, eleven
// rows of buttons) shows every waveform button whole, in a file window and
// in a live one.
TEST_F(Session, DefaultSizeShowsEveryWaveformButtonWhole)
{
    // Kind 0 reads the demo file directly. Kind 2 opens live and is handed the same database
    // below, without a connect, so both must lay out the same 22 buttons.
    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        const QString demo = DemoControllers::file("KIV-7");
        frmViewEdit* w = kind == 0 ? open(0, demo) : open(2);
        ASSERT_NE(w, nullptr);
        // The size the window opens with (a frame in the main window keeps
        // it; a window of its own would grow to its pages' minimum).
        const QSize opened = w->size();
        // A live window has no settings to show until it connects. Setting the database, loading
        // it and switching to the connected layout, in this order, puts it in the state the test
        // needs without any traffic.
        if (kind == 2) {
            w->setDatabase(Database::open(demo));
            w->LoadDatabase(false);
            w->ShowConnectedLayout(true);
        }
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(w->SelectTab("Waveforms"));
        QApplication::processEvents();
        QWidget* page = w->fraWaveButtons()->parentWidget();
        // The page is cut to the window's own area. A button lying inside a page that itself runs
        // past the window's edge would otherwise count as whole.
        const QRect shown = QRect(page->mapTo(w, QPoint()), page->size()) & w->rect();
        int buttons = 0;
        for (QWidget* b : w->fraWaveButtons()->findChildren<QPushButton*>()) {
            // Hidden buttons are skipped: the count must come to the 22 waveforms of the demo,
            // however many button widgets the frame holds.
            if (!b->isVisible())
                continue;
            ++buttons;
            const QRect r(b->mapTo(w, QPoint()), b->size());
            EXPECT_TRUE(shown.contains(r)) << b->objectName().toStdString() << " is cut off";
            // The rectangle test does not notice another widget lying over the button. Hit testing
            // near the lower edge does: for a button with top 100 and height 30, bottom() is 129
            // and the point tested is at 128.
            EXPECT_EQ(w->childAt(r.center().x(), r.bottom() - 1), b) << b->objectName().toStdString();
        }
        EXPECT_EQ(buttons, 22);
        EXPECT_GE(opened.height(), w->minimumSizeHint().height());
        EXPECT_GE(opened.width(), w->minimumSizeHint().width());
        delete WindowRegistry::frameOf(w);
    }
}

// LoadDatabase runs once more on a window that already has its tabs. A load that simply appended
// would list ProgZo Cal or Probe twice, or put ProgZo Cal behind Dump instead of before it.
TEST_F(Session, LoadDatabaseKeepsTheAddedTabsOnceEachInOrder)
{
    frmViewEdit* live = openLive(2, true);
    ASSERT_NE(live, nullptr);
    live->LoadDatabase(false);
    EXPECT_EQ(live->tabKeys(),
              QStringList({"Info", "Setup", "kFactors", "Programs", "Waveforms", "ProgZo Cal", "Dump", "Probe"}));
    // A tab's key and its caption are separate texts: the key is Dump, the caption Text Dump.
    // tabText counts from 0, so 6 is the seventh tab.
    EXPECT_EQ(live->tabGroup()->tabText(6), "Text Dump");
}

// Each further live window opens 300 twips below and to the right of the one before: tops 600,
// 900, 1200 and lefts 900, 1200, 1500. The earlier windows must stay open for this, whatever their
// mode, as the hidden engine counts too.
TEST_F(Session, LiveWindowsCascadeFromTheStoredPlacement)
{
    SaveSetting(SettingsSection(), "Control Top", "600");
    SaveSetting(SettingsSection(), "Control Left", "900");
    frmViewEdit* engine = open(6);   // the Studio's hidden engine takes the stored place
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->frameTopTwips(), 600);
    EXPECT_EQ(engine->frameLeftTwips(), 900);
    frmViewEdit* second = open(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->frameTopTwips(), 900);
    EXPECT_EQ(second->frameLeftTwips(), 1200);
    frmViewEdit* third = open(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->frameTopTwips(), 1200);
    EXPECT_EQ(third->frameLeftTwips(), 1500);

    // A stored text that is no number gives no place to cascade from. Had the fourth window simply
    // continued the row, its top would be 1200 + 300 = 1500, which is the value ruled out below.
    SaveSetting(SettingsSection(), "Control Top", "abc");
    frmViewEdit* free = open(2);
    ASSERT_NE(free, nullptr);
    EXPECT_NE(free->frameTopTwips(), 1500);
}

TEST_F(Session, APlacementFarOutsideAnyScreenIsHeldToALimit)
{
    // Values an edited settings store may hold: each opens a window, never a
    // conversion out of the range of int.
    const struct {
        const char* stored;
        // Finite values beyond the limit, 1e30 and the largest int among them, are held to the
        // limit with their sign kept. Infinity and nan count as no stored place, so for them the
        // test asks only that the window opens.
        std::optional<int> twips;   // nothing: the window system places it
    } cases[] = {{"1e30", int(Twips::kLimit)}, {"-1e30", -int(Twips::kLimit)}, {"inf", std::nullopt},
                 {"nan", std::nullopt},      {"2147483647", int(Twips::kLimit)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SaveSetting(SettingsSection(), "Control Top", c.stored);
        SaveSetting(SettingsSection(), "Control Left", c.stored);
        frmViewEdit* w = open(6);
        ASSERT_NE(w, nullptr);
        if (c.twips) {
            EXPECT_EQ(w->frameTopTwips(), *c.twips);
            EXPECT_EQ(w->frameLeftTwips(), *c.twips);
        }
        // The window is unloaded before the next value is tried. If it stayed open, the next one
        // would cascade from it and miss the expected position.
        w->Unload();
        flush();
    }
}

// The place is stored while one live window is already open, then a second is opened and unloaded.
// The store must still read 450 and 300 afterwards: a cascade offset that crept into it would
// shift the windows opened later.
TEST_F(Session, UnloadStoresThePlacement)
{
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    SaveSetting(SettingsSection(), "Control Top", "450");
    SaveSetting(SettingsSection(), "Control Left", "300");
    frmViewEdit* placed = open(2);
    ASSERT_NE(placed, nullptr);
    placed->Unload();
    flush();
    EXPECT_EQ(GetSetting(SettingsSection(), "Control Top"), "450");
    EXPECT_EQ(GetSetting(SettingsSection(), "Control Left"), "300");
}

TEST_F(Session, CloseDuringATransientIsParkedUntilExecuteIsOff)
{
    // The QPointer turns null when the window is deleted, which is how the test sees that the
    // close has really happened.
    QPointer<frmViewEdit> w = open(2);
    ASSERT_TRUE(w);
    {
        // With their signals blocked the two buttons change state without running their handlers.
        // The window then looks as it does during a running transient, but no command has been
        // sent.
        QSignalBlocker a(w->cmdTrans()), b(w->cmdExecute());
        w->cmdTrans()->setValue(true);
        w->cmdExecute()->setValue(true);
    }
    // The first close is refused. It switches the transient button off and leaves the word UNLOAD
    // in the Execute button's Tag, which marks the close as still wanted.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->cmdTrans()->Value());
    EXPECT_EQ(w->cmdExecute()->Tag, "UNLOAD");
    QTest::qWait(600);
    flush();
    ASSERT_TRUE(w);  // the Execute button is still on
    {
        QSignalBlocker b(w->cmdExecute());
        w->cmdExecute()->setValue(false);
    }
    // The parked close is taken on a later turn of its timer.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        flush();
        return !w;
    }, 10000));
}

// Deleting the window in the middle of an exchange would pull the reader away from the call still
// running in it. The close is therefore parked, the exchange runs to its end, and the window goes
// afterwards.
TEST_F(Session, CloseWhileConnectingOrSwitchingTheOutputWaitsForTheEnd)
{
    // The identity read pumps messages; the user closes the window then.
    QPointer<frmViewEdit> w = open(2);
    ASSERT_TRUE(w);
    auto* reader = static_cast<FakeReader*>(w->frmRead());
    reader->link.replies.push_back("0;0;0;1");
    QPointer<FakeReader> alive(reader);
    // The hook runs inside Connect, while the reader is saving the controller's identity, so this
    // close arrives with the reader's own call still on the stack.
    reader->onSaveInfo = [&w] { EXPECT_FALSE(w->close()); };
    w->Connect();
    ASSERT_TRUE(w);
    EXPECT_TRUE(alive) << "the reader outlived its own read";
    EXPECT_TRUE(w->sessionConnected());
    EXPECT_EQ(w->cmdExecute()->Tag, "UNLOAD");
    // The parked close is taken on a later turn of its timer.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        flush();
        return !w;
    }, 10000));

    // A close posted before an output switch arrives in its message pump.
    w = openLive();
    ASSERT_TRUE(w);
    FakeLink& l = linkOf(w);
    l.replies.push_back("1");
    // A queued call does not run here but when events are next processed, which happens inside the
    // output switch on the next line.
    QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    w->cmdOutput()->setValue(true);
    ASSERT_TRUE(w);
    // Both the command and the query that confirms it were sent, so the close did not cut the
    // exchange short.
    EXPECT_EQ(l.written, QStringList({":OUTP 1", ":OUTP?"}));
    // The parked close is taken on a later turn of its timer.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        flush();
        return !w;
    }, 10000));
}

// Mode 6 and mode 3 both refuse the close and keep the window alive, but they treat the meter
// differently: mode 6 leaves it on screen, mode 3 hides it as well. Unload called from code does
// delete the engine.
TEST_F(Session, ClosingAnEngineFromItsCloseBoxOnlyHidesIt)
{
    QPointer<frmViewEdit> engine = open(6);
    ASSERT_TRUE(engine);
    auto meter = std::make_unique<FakeMeter>();
    // The window takes ownership of the meter. The plain pointer is kept for the checks and is
    // good only while the window holds that meter.
    FakeMeter* m = meter.get();
    engine->setMeter(std::move(meter));
    engine->show();
    m->w.show();
    EXPECT_FALSE(engine->close());
    flush();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->isVisible());
    EXPECT_TRUE(m->w.isVisible());  // the Studio's meter stays

    QPointer<frmViewEdit> zad = open(3);
    auto meter3 = std::make_unique<FakeMeter>();
    FakeMeter* m3 = meter3.get();
    zad->setMeter(std::move(meter3));
    zad->show();
    m3->w.show();
    EXPECT_FALSE(zad->close());
    EXPECT_FALSE(m3->w.isVisible());

    // From code the engine unloads.
    engine->Unload();
    flush();
    EXPECT_FALSE(engine);
}

namespace {
// A transient view that counts the menu's requests.
struct CountingTransient : SessionTransient {
    QWidget w;
    int exports = 0, prints = 0;
    QWidget* window() override { return &w; }
    void Init(frmViewEdit*, int) override {}
    void ClearWaves() override {}
    void ExportData() override { ++exports; }
    void PrintData() override { ++prints; }
};
} // namespace

TEST_F(Session, ThePopupMenusStayOutOfTheMenuBarAndReachTheirViews)
{
    CountingTransient* trans = nullptr;
    SessionParts::setTransientFactory([&](frmViewEdit*) {
        auto t = std::make_unique<CountingTransient>();
        trans = t.get();
        return t;
    });
    frmViewEdit* w = openLive(2);
    // The factory is shared by all sessions and captures local variables by reference. It is
    // removed as soon as the window is open, so the second window opened below does not replace
    // trans and nothing calls it after the test ends.
    SessionParts::setTransientFactory(nullptr);
    ASSERT_NE(w, nullptr);
    auto captions = [](const QMenu* m) {
        QStringList out;
        for (const QAction* a : m->actions())
            out << a->text();
        return out;
    };
    EXPECT_EQ(w->mnuWaveform()->title(), "Waveform");
    EXPECT_EQ(captions(w->mnuWaveform()), QStringList({"Cursor", "Default", "Zoom Rect", "Pan"}));
    EXPECT_EQ(w->mnuTrans()->title(), "Transient");
    EXPECT_EQ(captions(w->mnuTrans()), QStringList({"Export...", "Print..."}));
    for (QMenu* m : {w->mnuWaveform(), w->mnuTrans()})
        EXPECT_FALSE(w->childMenus().contains(m));

    // Zoom Rect and Pan: exactly one is checked, zoom from the start.
    EXPECT_TRUE(w->mnuWaveformZoom()->isChecked());
    EXPECT_FALSE(w->mnuWaveformPan()->isChecked());
    w->mnuWaveformPan()->trigger();
    EXPECT_TRUE(w->mnuWaveformPan()->isChecked());
    EXPECT_FALSE(w->mnuWaveformZoom()->isChecked());
    w->mnuWaveformPan()->trigger();   // checking the checked one keeps it
    EXPECT_TRUE(w->mnuWaveformPan()->isChecked());
    w->mnuWaveformZoom()->trigger();
    EXPECT_TRUE(w->mnuWaveformZoom()->isChecked());
    EXPECT_FALSE(w->mnuWaveformPan()->isChecked());

    // The cursor's choice is stored; the next load shows it.
    w->mnuWaveformCursor()->trigger();
    EXPECT_TRUE(w->mnuWaveformCursor()->isChecked());
    EXPECT_EQ(GetSetting(SettingsSection(), "Waveform Cursor"), "True");
    frmViewEdit* next = openLive(2);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->mnuWaveformCursor()->isChecked());
    // Unlike Zoom Rect and Pan, the cursor item is a plain toggle: triggering it again switches it
    // off and stores False.
    w->mnuWaveformCursor()->trigger();
    EXPECT_EQ(GetSetting(SettingsSection(), "Waveform Cursor"), "False");

    ASSERT_NE(trans, nullptr);
    w->mnuTransExport()->trigger();
    w->mnuTransPrint()->trigger();
    w->mnuTransPrint()->trigger();
    EXPECT_EQ(trans->exports, 1);
    EXPECT_EQ(trans->prints, 2);
}

TEST_F(Session, APressOnAPaneOrItsLabelFocusesTheTabsAndTheGraphOpensItsMenu)
{
    frmViewEdit* w = open(1, settingsFile());   // an editable settings file: the tabs show
    ASSERT_NE(w, nullptr);
    WindowRegistry::frameOf(w)->show();
    ASSERT_TRUE(w->SelectTab("Setup"));
    // Another control on the page holds the focus before each press.
    auto* field = new QLineEdit(w->fra(0));
    field->show();
    auto* label = w->fra(0)->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    for (QWidget* target : {static_cast<QWidget*>(w->fra(0)), static_cast<QWidget*>(label)}) {
        field->setFocus();
        // The window's focusWidget is asked instead of hasFocus, because it holds even when the
        // test's window is not the active one.
        ASSERT_EQ(w->window()->focusWidget(), field);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The event goes straight to the target without hit testing, so the pane and its label are
        // each tried on their own.
        QCoreApplication::sendEvent(target, &press);
        EXPECT_EQ(w->window()->focusWidget(), w->tabGroup()) << target->metaObject()->className();
    }
    // Not while the tabs are disabled.
    field->setFocus();
    w->tabGroup()->setEnabled(false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w->fra(0), &press);
    EXPECT_NE(w->window()->focusWidget(), w->tabGroup());
    w->tabGroup()->setEnabled(true);

    // The menu opens on the release of the right button, not on the press. The call returns with
    // the menu still open, so the test hides it before it ends.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w->graph(), &release);
    EXPECT_TRUE(w->mnuWaveform()->isVisible());
    w->mnuWaveform()->hide();
}
