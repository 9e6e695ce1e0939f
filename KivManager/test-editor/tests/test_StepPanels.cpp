// The Control and VISA step panels of the test sequence window, through
// keys and mouse on the real grids: the items the connected demo source
// offers, the floating list and text editors, the value column, and a VISA
// resource that the VISA layer opens against a loopback instrument.

#include "../../studio/tests/StudioTestSupport.h"
#include "TestSequenceStudioTest.h"

#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "LoopbackScpiServer.h"
#include "PageKeys.h"
#include "PopupKeys.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "TestSteps.h"
#include "VisaAttributes.h"
#include "VisaSession.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QTabWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using TestSequenceUi::chooseInList;
using TestSequenceUi::clickCell;
using TestSteps::plainStep;

class StepPanels : public TestSequenceStudioTest {
protected:
    StepPanels() : TestSequenceStudioTest("steppanels") {}
    QString writeSteps(const QList<TestStepRecord>& steps) { return writeSequence("panels.tsq", steps); }
    // The window on the demo KIV-74 with these steps opened, active, the
    // first step's panel shown; null when it could not be made so.
    frmTestSequence* activeWindowOn(const QList<TestStepRecord>& steps)
    {
        const QString path = writeSteps(steps);
        frmTestSequence* w = windowOnDemo("KIV-74");
        if (!w)
            return nullptr;
        openFile(w, path);
        QWidget* top = w->window();
        top->activateWindow();
        if (!QTest::qWaitForWindowActive(top))
            return nullptr;
        selectStep(w, 0);
        return w;
    }
    static int rowOf(QTableWidget* g, const QString& name)
    {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->text() == name)
                return r;
        return -1;
    }
    static QStringList shownNames(QTableWidget* g)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            if (!g->isRowHidden(r))
                out << g->item(r, 0)->text();
        return out;
    }
    // Types into the open text box and commits with Return.
    static void typeInCell(frmTestSequence* w, const QString& text)
    {
        QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->cellEditor(), text);
        QTest::keyClick(w->cellEditor(), Qt::Key_Return);
        settle();
    }
    static void pickInNextMenu(const QStringList& path) { TestSequenceUi::pickInNextMenu(path); }
    // What the keys did in the menu that `open` opened.
    struct MenuKeys {
        bool opened = false;
        bool chosen = false;  // every caption of the path was reached
    };
    // Opens a menu with `open` and works it with the keys alone, as a user
    // does: Down until each caption of `path` is the active item, Right into
    // a submenu, Return on the last; an empty path closes it with Escape.
    // Each menu is looked for until it is there and has the keyboard,
    // however long that takes.
    static MenuKeys keysInTheMenuOpenedBy(const QStringList& path, const std::function<void()>& open)
    {
        MenuKeys out;
        int depth = 0;
        QMenu* last = nullptr;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !popupReady(menu) || menu == last)
                return;
            last = menu;
            out.opened = true;
            if (path.isEmpty()) {
                poll.stop();
                out.chosen = true;
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            const QString caption = path[depth];
            for (qsizetype i = 0; i <= menu->actions().size(); ++i) {
                if (menu->activeAction() && TestSequenceUi::shownCaption(menu->activeAction()) == caption)
                    break;
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QAction* at = menu->activeAction();
            if (!at || !at->isEnabled() || at->text().section('\t', 0, 0) != caption) {
                // Not there, or greyed: every open menu closed.
                poll.stop();
                PopupKeys::closePopups();
                return;
            }
            if (at->menu() && depth + 1 < path.size()) {
                ++depth;
                QTest::keyClick(menu, Qt::Key_Right);
                return;
            }
            poll.stop();
            out.chosen = depth + 1 == path.size();
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start();
        open();
        settle();
        poll.stop();
        return out;
    }
    QString parameter(frmTestSequence* w, int step) { return w->document().mSteps[step].Parameter; }
    QString valueCell(frmTestSequence* w, int row) { return w->stepModel->index(row, 2).data().toString(); }
};

const char* const kAllItems =
    "Output Enable,On,CSC,Off,Beep,3,ProgZo State,Off,ProgZo Ohms,0.500,Initial Voltage,0 Volts,Volt Sense,Internal,"
    "Range Control,Auto,Frequency Span,150,Transition Time,0.0500,Current Protect,Off,Voltage Protect,Off,"
    "Local Lockout,Off,Keyboard Lock,Off,System State,Master";

TEST_F(StepPanels, TheControlPanelShowsWhatTheSourceOffersAndEditsItsItems)
{
    const QString path = writeSteps({plainStep(TestStepType::Control, "Setup", QString("Foo,1,") + kAllItems)});
    frmTestSequence* w = windowOnDemo("KIV-74");
    ASSERT_NE(w, nullptr);
    const ControllerIdentity& id = studio->engine().identity();
    openFile(w, path);
    selectStep(w, 0);
    ASSERT_TRUE(w->fra[8]->isVisible());
    QTableWidget* g = w->gridControl;
    // Every known item is listed (the unknown one dropped); what the demo's
    // setup lacks is hidden: the large family has no span to change.
    ASSERT_EQ(g->rowCount(), 15);
    QStringList hidden;
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->isRowHidden(r))
            hidden << g->item(r, 0)->text();
    QStringList expected{"Frequency Span"};
    if (!id.mHasProgZo)
        expected << "ProgZo State" << "ProgZo Ohms";
    if (!id.mHasCurrProt)
        expected << "Current Protect";
    if (!id.mHasVoltProt)
        expected << "Voltage Protect";
    if (!id.mHasMasterSlave)
        expected << "System State";
    std::sort(expected.begin(), expected.end());
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, expected);
    QStringList offered;
    for (QAction* a : w->popupMenus.value("ControlAddMenu")->actions())
        offered << a->text();
    EXPECT_EQ(offered.size(), 15 - expected.size());
    EXPECT_FALSE(offered.contains("Frequency Span"));
    EXPECT_FALSE(valueCell(w, 0).contains("Frequency Span"));
    EXPECT_TRUE(valueCell(w, 0).startsWith("Output Enable,CSC,Beep"));
    EXPECT_EQ(w->lbl[3]->isVisible(), id.mHasProgZo || id.mHasMasterSlave);

    // Number items: typed values are normalised; a word is refused.
    const struct {
        const char* item;
        const char* typed;
        const char* stored;
        bool refused;
    } numbers[] = {
        {"Beep", "1e12", "100", false},  // past a whole number's range, still clamped
        {"Beep", "150", "100", false},          {"Beep", "0", "1", false},
        {"Transition Time", "0.0001", "0.0000", false}, {"Transition Time", "abc", "0.0000", true},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(std::string(n.item) + " " + n.typed);
        dialogs.clear();
        clickCell(g, rowOf(g, n.item), 1);
        ASSERT_TRUE(w->cellEditor()->isOpen());
        typeInCell(w, n.typed);
        EXPECT_EQ(g->item(rowOf(g, n.item), 1)->text(), n.stored);
        EXPECT_EQ(dialogs.prompts("msgbox").size(), n.refused ? 1u : 0u);
        EXPECT_TRUE(parameter(w, 0).contains(QString(n.item) + "," + n.stored));
    }
    EXPECT_FALSE(parameter(w, 0).contains("Foo")) << "an applied panel writes only what it shows";
    EXPECT_TRUE(parameter(w, 0).contains("Frequency Span,150")) << "hidden items are kept";

    // A list item: the floating list offers its choices.
    clickCell(g, rowOf(g, "Volt Sense"), 1);
    ASSERT_TRUE(w->cboCell->isOpen());
    EXPECT_EQ(w->cboCell->currentText(), "Internal");
    chooseInList(w, "External");
    EXPECT_FALSE(w->cboCell->isOpen());
    EXPECT_TRUE(parameter(w, 0).contains("Volt Sense,External"));

    // Reorder with the keyboard; delete with Delete.
    g->setFocus();
    g->setCurrentCell(rowOf(g, "Beep"), 0);
    QTest::keyClick(g, Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(parameter(w, 0).startsWith("Output Enable,On,Beep,1,CSC,Off"));
    g->setFocus();
    g->setCurrentCell(rowOf(g, "Beep"), 0);
    QTest::keyClick(g, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(parameter(w, 0).startsWith("Output Enable,On,CSC,Off"));
    EXPECT_EQ(g->rowCount(), 14);

    // Add from the grid's menu: below the current item, with the source's value.
    g->setCurrentCell(0, 0);
    pickInNextMenu({"Add", "Beep"});
    clickCell(g, 0, 0, Qt::RightButton);
    settle();
    EXPECT_TRUE(parameter(w, 0).startsWith("Output Enable,On,Beep,1,CSC,Off")) << parameter(w, 0).toStdString();
    EXPECT_TRUE(w->document().IsSequenceChanged());
}

// A drag of an item's name moves the item, and after a drag or a commit the
// keyboard stays in the grid the user works in.
TEST_F(StepPanels, ItemsMoveByDragAndTheKeyboardStaysInTheGrid)
{
    frmTestSequence* w = activeWindowOn({plainStep(TestStepType::Control, "Setup", "Output Enable,On,Beep,3,CSC,Off"),
                                         plainStep(TestStepType::Visa, "Dmm", "")});
    ASSERT_NE(w, nullptr) << "the window did not open and become active";
    QTableWidget* g = w->gridControl;
    ASSERT_TRUE(g->isVisible());

    // Beep's name dragged onto Output Enable's row.
    const QPoint from = g->visualRect(g->model()->index(rowOf(g, "Beep"), 0)).center();
    const QPoint to = g->visualRect(g->model()->index(rowOf(g, "Output Enable"), 0)).center();
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(g->viewport(), (from + to) / 2);
    QTest::mouseMove(g->viewport(), to);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(parameter(w, 0), "Beep,3,Output Enable,On,CSC,Off");
    EXPECT_EQ(valueCell(w, 0), "Beep,Output Enable,CSC");
    EXPECT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(g->currentRow(), 0);
    // The keyboard goes on from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(parameter(w, 0), "Output Enable,On,Beep,3,CSC,Off");

    // After each commit the focus is back in the grid, on the edited row,
    // without passing through the Comment box on the way.
    struct FocusCount : QObject {
        int in = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            in += e->type() == QEvent::FocusIn;
            return false;
        }
    } comment;
    w->txt[0]->installEventFilter(&comment);
    const struct {
        int step;
        int grid;  // 0 Control, 1 and 2 the VISA grids
        const char* name;
        const char* entry;
        bool list;  // else typed and ended with Enter, which goes on to the row below
        const char* stored;
        const char* currentAfter;
    } cases[] = {
        {0, 0, "Beep", "7", false, "Beep,7", "CSC"},
        {0, 0, "Output Enable", "Off", true, "Output Enable,Off", "Output Enable"},
        {0, 0, "Beep", "abc", false, "Beep,7", "CSC"},  // refused: the message, then the grid again
        {1, 1, "Interface", "SERIAL", true, "Interface,SERIAL", "Interface"},
        {1, 1, "Baud Rate", "9600", true, "Baud Rate,9600", "Baud Rate"},
        {1, 1, "Port Number", "4", false, "Port Number,4", "Baud Rate"},
        {1, 2, "Command", "*RST", false, "Command,*RST", "Response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.entry);
        if (w->CurrentStep != c.step)
            selectStep(w, c.step);
        QTableWidget* grid = c.grid == 0 ? w->gridControl : w->gridVisa[c.grid - 1];
        clickCell(grid, rowOf(grid, c.name), 1);
        if (c.list)
            chooseInList(w, c.entry);
        else
            typeInCell(w, c.entry);
        EXPECT_TRUE(parameter(w, c.step).contains(c.stored)) << parameter(w, c.step).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(grid->currentRow(), rowOf(grid, c.currentAfter));
        EXPECT_EQ(comment.in, 0);
    }
    w->txt[0]->removeEventFilter(&comment);
}

// A command that reads the sequence first takes what the open box holds:
// Save As from the menu, or a press beside the grid.
TEST_F(StepPanels, ACommandTakesTheValueStillBeingTyped)
{
    const QString path = writeSteps({plainStep(TestStepType::Control, "Setup", "Output Enable,On,Beep,3"),
                                     plainStep(TestStepType::Visa, "Dmm", "")});
    frmTestSequence* w = windowOnDemo("KIV-74");
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    QWidget* top = w->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const struct {
        int step;
        int grid;  // 0 Control, 1 and 2 the VISA grids
        const char* name;
        const char* typed;
        bool saveAs;  // else a press on the panel's caption
        const char* stored;
    } cases[] = {
        {0, 0, "Beep", "9", true, "Beep,9"},
        {0, 0, "Beep", "12", false, "Beep,12"},
        {1, 2, "Timeout (msec)", "750", true, "Timeout (msec),750"},
        {1, 1, "Primary Address", "6", false, "Primary Address,6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed);
        selectStep(w, c.step);
        QTableWidget* grid = c.grid == 0 ? w->gridControl : w->gridVisa[c.grid - 1];
        clickCell(grid, rowOf(grid, c.name), 1);
        ASSERT_TRUE(w->cellEditor()->isOpen());
        QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->cellEditor(), c.typed);
        if (c.saveAs) {
            dialogs.answerFile(QDir(folder).filePath("typed.tsq"), 1);
            w->mnuFileSaveAs->trigger();
        } else {
            QTest::mouseClick(w->fra[c.step == 0 ? 8 : 9], Qt::LeftButton, {}, QPoint(2, 2));
        }
        settle();
        EXPECT_FALSE(w->cellEditor()->isOpen());
        EXPECT_TRUE(parameter(w, c.step).contains(c.stored)) << parameter(w, c.step).toStdString();
        EXPECT_EQ(w->document().IsSequenceChanged(), !c.saveAs);
    }
}

// The control table's menu offers only the items the step does not hold
// yet, and Delete only with an item chosen.
TEST_F(StepPanels, TheControlMenuGreysWhatTheStepHoldsAlready)
{
    const QString path = writeSteps({plainStep(TestStepType::Control, "Setup", "Output Enable,On,CSC,Off")});
    frmTestSequence* w = windowOnDemo("KIV-74");
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    selectStep(w, 0);
    QTableWidget* g = w->gridControl;
    ASSERT_EQ(g->rowCount(), 2);
    // What the menu offers when it opens, read while it is open.
    auto offered = [&](int row) {
        QMap<QString, bool> items;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !popupReady(menu))
                return;
            poll.stop();
            for (QAction* a : menu->actions())
                if (!a->menu())
                    items.insert(a->text().section('\t', 0, 0), a->isEnabled());
            for (QAction* a : w->popupMenus.value("ControlAddMenu")->actions())
                items.insert(a->text(), a->isEnabled());
            menu->close();
        });
        poll.start();
        const QPoint at = row < 0 ? QPoint(10, g->viewport()->height() - 5)
                                  : g->visualRect(g->model()->index(row, 0)).center();
        QTest::mousePress(g->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(g->viewport(), Qt::RightButton, {}, at);
        settle();
        return items;
    };
    const QMap<QString, bool> onItem = offered(1);
    EXPECT_FALSE(onItem.value("CSC", true));
    EXPECT_FALSE(onItem.value("Output Enable", true));
    EXPECT_TRUE(onItem.value("Beep"));
    EXPECT_TRUE(onItem.value("Delete"));
    // Once CSC is deleted it is offered again.
    g->setFocus();
    g->setCurrentCell(1, 0);
    QTest::keyClick(g, Qt::Key_Delete);
    settle();
    g->setCurrentCell(-1, -1);
    const QMap<QString, bool> nothingChosen = offered(-1);
    EXPECT_TRUE(nothingChosen.value("CSC"));
    EXPECT_FALSE(nothingChosen.value("Delete", true));
}

// The control table's menu with the keyboard alone: Shift+F10 opens it on
// the current item, the arrow keys and Return choose, Escape closes it.
TEST_F(StepPanels, TheControlTablesMenuOpensFromTheKeyboard)
{
    frmTestSequence* w = activeWindowOn({plainStep(TestStepType::Control, "Setup", "Output Enable,On,Beep,3,CSC,Off")});
    ASSERT_NE(w, nullptr) << "the window did not open and become active";
    QTableWidget* g = w->gridControl;
    ASSERT_TRUE(g->isVisible());

    const struct {
        const char* name;
        int down;            // Down presses from the first item before the menu opens
        QStringList choice;  // captions chosen with the keys; empty: Escape
        const char* held;    // the step's items afterwards
        const char* shown;
    } cases[] = {
        {"Escape changes nothing", 1, {}, "Output Enable,On,Beep,3,CSC,Off", "Output Enable,Beep,CSC"},
        {"Delete the current item", 1, {"Delete"}, "Output Enable,On,CSC,Off", "Output Enable,CSC"},
        {"Add below the current item", 0, {"Add", "Beep"}, "Output Enable,On,Beep,1,CSC,Off", "Output Enable,Beep,CSC"},
    };
    // Where the keyboard is: in the active window, or, while the window
    // system has not yet given the window its activation back after a menu
    // (late on a busy machine), where the window will put it then.
    const auto keyboardIn = [](QWidget* c) {
        QWidget* f = QApplication::focusWidget();
        return f ? f == c : c->window()->focusWidget() == c;
    };
    const auto keyboardName = [] {
        QWidget* f = QApplication::focusWidget();
        return f ? f->metaObject()->className() : "nothing";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The keyboard in the table, on its first item's name.
        clickCell(g, 0, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardIn(g); }, 5000))
            << "the table did not get the keyboard back: it is on " << keyboardName();
        for (int i = 0; i < c.down; ++i)
            QTest::keyClick(g, Qt::Key_Down);
        const MenuKeys keys = keysInTheMenuOpenedBy(c.choice, [g] { QTest::keyClick(g, Qt::Key_F10, Qt::ShiftModifier); });
        EXPECT_TRUE(keys.opened) << "Shift+F10 opened no menu";
        EXPECT_TRUE(keys.chosen);
        // The keyboard is back in the table the menu was opened from, not
        // on the panel's tab strip.
        EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardIn(g); }, 5000))
            << "the keyboard is on " << keyboardName();
        EXPECT_EQ(parameter(w, 0), c.held);
        EXPECT_EQ(shownNames(g).join(','), c.shown);
    }
}

TEST_F(StepPanels, TheVisaPanelFollowsTheInterfaceAndNamesAResourceTheVisaLayerOpens)
{
    LoopbackScpiServer instrument([](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        if (line.startsWith("*IDN?"))
            a.reply = "Loopback,DMM,1,1.0\n";
        return a;
    });
    const QString path = writeSteps({plainStep(TestStepType::Visa, "Dmm", "")});
    auto w = std::make_unique<frmTestSequence>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    openFile(w.get(), path);
    selectStep(w.get(), 0);
    ASSERT_TRUE(w->fra[9]->isVisible());
    QTableWidget* g0 = w->gridVisa[0];
    QTableWidget* g1 = w->gridVisa[1];
    EXPECT_EQ(shownNames(g0), QStringList({"Interface", "GPIB Board", "Primary Address", "Secondary Address"}));
    EXPECT_EQ(g0->item(2, 1)->text(), "1");
    QStringList rw;
    for (int r = 0; r < g1->rowCount(); ++r)
        rw << g1->item(r, 1)->text();
    EXPECT_EQ(rw, QStringList({"5000", "10", "Yes", "No", "", "None"}));
    EXPECT_EQ(valueCell(w.get(), 0), "GPIB::1::INSTR");
    EXPECT_FALSE(w->document().IsSequenceChanged()) << "the normal form is what was opened";

    // A name cell opens nothing; the Interface value opens its list.
    clickCell(g0, 0, 0);
    EXPECT_FALSE(w->cboCell->isOpen());
    EXPECT_FALSE(w->cellEditor()->isOpen());
    clickCell(g0, 0, 1);
    ASSERT_TRUE(w->cboCell->isOpen());
    QStringList choices;
    for (int i = 0; i < w->cboCell->count(); ++i)
        choices << w->cboCell->itemText(i);
    EXPECT_EQ(choices, QStringList({"GPIB", "GPIB-VXI", "RSIB", "SERIAL", "TCPIP", "USB", "VXI", "ALIAS"}));
    chooseInList(w.get(), "TCPIP");
    EXPECT_EQ(shownNames(g0), QStringList({"Interface", "TCP Board", "Host Address", "LAN Device Name"}));
    EXPECT_TRUE(valueCell(w.get(), 0).startsWith("TCPIP0::"));

    // A numeric attribute refuses words; the command keeps its comma.
    dialogs.clear();
    clickCell(g1, 0, 1);
    typeInCell(w.get(), "abc");
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(g1->item(0, 1)->text(), "5000");
    clickCell(g1, 4, 1);
    typeInCell(w.get(), "*IDN?,x");
    EXPECT_TRUE(parameter(w.get(), 0).contains("Command,*IDN?\tx"));
    EXPECT_EQ(g1->item(4, 1)->text(), "*IDN?,x");

    // The resource of a socket instrument, through the alias, opens on the loopback server.
    clickCell(g0, 0, 1);
    chooseInList(w.get(), "ALIAS");
    EXPECT_EQ(shownNames(g0), QStringList({"Interface", "Alias Name"}));
    const QString resource = QString("TCPIP::127.0.0.1::%1::SOCKET").arg(instrument.port());
    clickCell(g0, rowOf(g0, "Alias Name"), 1);
    typeInCell(w.get(), resource);
    EXPECT_EQ(valueCell(w.get(), 0), resource + " *IDN?,x");
    VisaSession session;
    session.setRsrcName(BuildVisaResource(parameter(w.get(), 0)));
    session.Open();
    ASSERT_TRUE(session.IsOpen());
    session.Write("*IDN?");
    EXPECT_EQ(session.Read().trimmed(), "Loopback,DMM,1,1.0");
    session.Close();
    // Hidden rows keep their values: back to TCPIP, the host is still there.
    clickCell(g0, 0, 1);
    chooseInList(w.get(), "TCPIP");
    EXPECT_EQ(shownNames(g0), QStringList({"Interface", "TCP Board", "Host Address", "LAN Device Name"}));
    EXPECT_TRUE(parameter(w.get(), 0).contains("Alias Name," + resource));
}

TEST_F(StepPanels, OddTextsFromAFileLoadAndApplyWellFormed)
{
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << "Beep" << QString::number(i + 1);
    const QString path = writeSteps({plainStep(TestStepType::Control, "Forty", forty.join(',')),
                                     plainStep(TestStepType::Control, "Odd", "Beep,3,CSC"),
                                     plainStep(TestStepType::Visa, "Named", "Command,Port Number,Interface,SERIAL,Port Number,4")});
    auto w = std::make_unique<frmTestSequence>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    openFile(w.get(), path);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    // Without a source no Control item is offered: nothing shows, nothing is lost.
    selectStep(w.get(), 0);
    EXPECT_EQ(shownNames(w->gridControl), QStringList());
    EXPECT_EQ(w->gridControl->rowCount(), 40);
    selectStep(w.get(), 1);
    EXPECT_EQ(w->gridControl->rowCount(), 2);
    selectStep(w.get(), 2);
    EXPECT_EQ(valueCell(w.get(), 2), "ASRL4::INSTR Port Number");
    EXPECT_EQ(w->gridVisa[0]->item(rowOf(w->gridVisa[0], "Port Number"), 1)->text(), "4");
    // Applying writes all 34 pairs in order.
    clickCell(w->gridVisa[0], rowOf(w->gridVisa[0], "Port Number"), 1);
    typeInCell(w.get(), "5");
    EXPECT_EQ(parameter(w.get(), 2).count(','), 67);
    EXPECT_TRUE(parameter(w.get(), 2).startsWith("Interface,SERIAL,GPIB Board,,"));
    EXPECT_EQ(valueCell(w.get(), 2), "ASRL5::INSTR Port Number");
}

// The panels at the window's default size, maximised and at its minimum:
// each grid lies inside its panel and passes the reachability check, shows
// its names whole, and the keyboard brings every row it shows into view.
TEST_F(StepPanels, ThePanelsFitAndAreReachableAtEverySize)
{
    const QString path = writeSteps({plainStep(TestStepType::Control, "Ctl", kAllItems),
                                     plainStep(TestStepType::Visa, "Serial", "Interface,SERIAL"),
                                     plainStep(TestStepType::Visa, "Gpib", "")});
    frmTestSequence* w = windowOnDemo("KIV-74");
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    QWidget* top = w->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const QSize normal = top->size();
    const int textMargin = 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);

    const struct {
        int step;
        QList<QTableWidget*> grids;
        int frame;
    } panels[] = {
        {0, {w->gridControl}, 8},
        {1, {w->gridVisa[0], w->gridVisa[1]}, 9},
        {2, {w->gridVisa[0], w->gridVisa[1]}, 9},
    };
    for (const char* size : {"default", "maximised", "minimum"}) {
        showAtSize(top, size, normal);
        for (const auto& p : panels) {
            SCOPED_TRACE(std::string(size) + " step " + std::to_string(p.step));
            selectStep(w, p.step);
            QWidget* frame = w->fra[p.frame];
            ASSERT_TRUE(frame->isVisible());
            QStringList problems;
            for (const QString& line : Reachability::problems(top))
                if (line.contains("gridControl") || line.contains("gridVisa"))
                    problems << line;
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            for (QTableWidget* g : p.grids) {
                SCOPED_TRACE(g->objectName().toStdString());
                EXPECT_TRUE(frame->rect().contains(QRect(g->mapTo(frame, QPoint(0, 0)), g->size())));
                const QFontMetrics fm(g->font());
                QList<int> shown;
                for (int r = 0; r < g->rowCount(); ++r) {
                    if (g->isRowHidden(r))
                        continue;
                    shown << r;
                    const QTableWidgetItem* name = g->item(r, 0);
                    const int picture = name->data(Qt::DecorationRole).isNull() ? 0 : g->iconSize().width();
                    EXPECT_GE(g->columnWidth(0), fm.horizontalAdvance(name->text()) + textMargin + picture)
                        << name->text().toStdString();
                }
                // From the first row down to the last with the arrow keys.
                g->setFocus();
                g->setCurrentCell(shown.first(), 1);
                for (int r : shown) {
                    EXPECT_EQ(g->currentRow(), r);
                    const QRect cell = g->visualRect(g->model()->index(r, 1));
                    EXPECT_TRUE(g->viewport()->rect().contains(cell)) << g->item(r, 0)->text().toStdString();
                    QTest::keyClick(g, Qt::Key_Down);
                }
            }
        }
    }
    top->showNormal();
}

// Ctrl+PageDown and Ctrl+PageUp turn the window's pages from the panels'
// grids, also with a cell's editor open: the edit ends as leaving the grid
// ends it (a changed value goes into the step, an unchanged one changes
// nothing) and the keyboard goes to the strip. From the step list below
// the pages the list keeps the keyboard.
TEST_F(StepPanels, CtrlPageKeysTurnThePagesFromTheGridsAndTheirEditor)
{
    PageKeys::installEverywhere(); // as the main window does for every window
    frmTestSequence* w = activeWindowOn({plainStep(TestStepType::Control, "Setup", "Output Enable,On,Beep,3"),
                                         plainStep(TestStepType::Visa, "Dmm", "")});
    ASSERT_NE(w, nullptr);
    QTabBar* strip = w->tabGroup->tabBar();
    const int n = strip->count();
    enum Start { InTheGrid, EditorUnchanged, EditorTyped };
    const struct Case {
        int step;
        int grid; // -1 the step list, 0 Control, 1 and 2 the VISA grids
        const char* name;
        Start start;
        const char* typed;
        Qt::Key key;
    } cases[] = {
        {0, 0, "Beep", InTheGrid, "", Qt::Key_PageDown},
        {0, 0, "Beep", EditorUnchanged, "", Qt::Key_PageUp},
        {0, 0, "Beep", EditorTyped, "9", Qt::Key_PageDown},
        {1, 1, "Primary Address", EditorUnchanged, "", Qt::Key_PageDown},
        {1, 2, "Timeout (msec)", EditorTyped, "750", Qt::Key_PageUp},
        {1, -1, "", InTheGrid, "", Qt::Key_PageDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grid) + " " + c.name + " start " + std::to_string(c.start) + " key "
                     + std::to_string(c.key));
        selectStep(w, c.step);
        QTableWidget* grid = c.grid < 0 ? nullptr : c.grid == 0 ? w->gridControl : w->gridVisa[c.grid - 1];
        int row = -1;
        if (grid) {
            int page = 0;
            while (page < n && !w->tabGroup->widget(page)->isAncestorOf(grid))
                ++page;
            ASSERT_LT(page, n);
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
            settle();
            row = rowOf(grid, c.name);
            ASSERT_GE(row, 0);
            clickCell(grid, row, 1);
            ASSERT_TRUE(w->cellEditor()->isOpen());
            if (c.start == InTheGrid) {
                QTest::keyClick(w->cellEditor(), Qt::Key_Escape);
                ASSERT_EQ(QApplication::focusWidget(), grid);
            } else if (c.start == EditorTyped) {
                QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w->cellEditor(), c.typed);
            }
        } else {
            ASSERT_EQ(QApplication::focusWidget(), w->gridSteps);
        }
        const int page = strip->currentIndex();
        const QString before = parameter(w, c.step);
        const bool changed = w->document().IsSequenceChanged();

        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        settle();
        EXPECT_EQ(strip->currentIndex(), (page + (c.key == Qt::Key_PageDown ? 1 : n - 1)) % n);
        EXPECT_FALSE(w->cellEditor()->isOpen());
        EXPECT_FALSE(w->cellEditor()->isVisible()) << "the editor left over another page";
        if (grid) {
            EXPECT_FALSE(grid->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), strip);
        } else {
            EXPECT_EQ(QApplication::focusWidget(), w->gridSteps);
        }
        if (c.start == EditorTyped) {
            EXPECT_TRUE(parameter(w, c.step).contains(QString(c.name) + "," + c.typed)) << parameter(w, c.step).toStdString();
            EXPECT_TRUE(w->document().IsSequenceChanged());
        } else {
            EXPECT_EQ(parameter(w, c.step), before);
            EXPECT_EQ(w->document().IsSequenceChanged(), changed);
        }

        // Back on the page, the grid shows what the step holds.
        QTest::keyClick(QApplication::focusWidget(), c.key == Qt::Key_PageDown ? Qt::Key_PageUp : Qt::Key_PageDown,
                        Qt::ControlModifier);
        settle();
        EXPECT_EQ(strip->currentIndex(), page);
        if (grid) {
            EXPECT_TRUE(grid->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), strip);
            if (c.start == EditorTyped) {
                EXPECT_EQ(grid->item(row, 1)->text(), c.typed);
            }
        }
    }
}

} // namespace
