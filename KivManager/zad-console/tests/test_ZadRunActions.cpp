// The run's actions in the ZAD window: the controller's connect states on
// the step rows, the load set by a step, and a controller that goes silent
// in the middle of a step. Runs start with the keyboard, steps stand in with
// the actions the real steps use.
#include "../../session/engine/tests/EngineOnLink.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "KivError.h"
#include "LoadPanel.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "TemporaryFiles.h"
#include "TestEnv.h"
#include "VisaErrors.h"
#include "ZadConsoleFixture.h"
#include "ZadEngine.h"
#include "ZadKivProgram.h"
#include "ProgramEditing.h"
#include "ZadInterface.h"
#include "ZadModels.h"
#include "frmKivOsc.h"
#include "frmLoad.h"
#include "ToggleButton.h"
#include "frmViewEdit.h"
#include "frmZAD.h"
#include "frmZADResults.h"
#include "clsKiv.h"
#include "KeyedStatusBar.h"
#include "ShownControls.h"

#include <algorithm>
#include <optional>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QThread>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTimer>
#include <cmath>
#include <atomic>
#include <mutex>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// The session window's keys, tabs and status panels, found as the user
// finds them: by caption, by name, in its status bar.
ToggleButton* outputKey(const QWidget* w) { return captioned<ToggleButton>(w, QStringLiteral("Output")); }
QPushButton* refreshKey(const QWidget* w) { return captioned<QPushButton>(w, QStringLiteral("Refresh")); }
QTabBar* pageTabs(const QWidget* w) { return w->findChild<QTabBar*>(QStringLiteral("tabGroup")); }
StatusPanel* statusPanel(const QWidget* w, const QString& key)
{
    const auto* bar = w->findChild<KeyedStatusBar*>();
    return bar ? bar->panel(key) : nullptr;
}

class ZadRunActionsTest : public ZadConsoleFixture {
protected:
    // The console over the controller at kivResource, with the bench's
    // load, digitizer and multimeter.
    void openConsole(const QString& kivResource)
    {
        ZadInterface instruments = demoInterface();
        instruments.kiv = kivResource;
        ZadConsoleFixture::openConsole({{QStringLiteral("ZX-45"), {{QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")}}}},
                                       instruments);
    }
    // Start by Alt+A; returns when the run has ended.
    void startRun()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        settle();
    }
    // Only `step` runs, with the body given; the other rows are turned off
    // by a click on their check picture.
    void onlyStep(int step, std::function<void(ZadEngine&)> body)
    {
        for (int row = 2; row <= 16; ++row)
            if (row != step && zad->CheckBoxState(row) == 2)
                clickCheck(row);
        if (step != 1)
            zad->engine().setStep(1, [](ZadEngine&) {});
        zad->engine().setStep(step, std::move(body));
    }
    void clickCheck(int row)
    {
        QTableWidget* g = zad->gridActions;
        g->scrollToItem(g->item(row - 1, 0));
        const QRect r = g->visualItemRect(g->item(row - 1, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
        settle();
    }
    void connectKiv()
    {
        click(zad->cmdKivConnect);
        ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 60000));
        settle();
    }
    // The console over `ctl`, a unit entered and the controller connected,
    // then KIV Settings opened with Alt+V: its session window (none when it
    // did not open).
    QPointer<frmViewEdit> kivSettingsOn(LoopbackController& ctl)
    {
        openConsole(ctl.resource());
        enterUnit();
        connectKiv();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
        if (!QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000))
            return nullptr;
        return sessionWindows()[0];
    }
    static QList<frmViewEdit*> sessionWindows()
    {
        QList<frmViewEdit*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = qobject_cast<frmViewEdit*>(w); v && v->isVisible())
                out << v;
        return out;
    }
    // The lines the controller received from line `from` on that start so.
    static QList<QByteArray> received(const LoopbackController& ctl, qsizetype from, const QByteArray& start)
    {
        QList<QByteArray> out;
        for (const QByteArray& line : ctl.server->lines().mid(from))
            if (line.startsWith(start))
                out << line;
        return out;
    }
};

// What a page shows: each control on it the user can see, in the order
// they were made, with where it stands, whether it takes input and its
// text, choice or check; for a list, tree or table every row (children
// too) with its texts and whether it has a picture, is hidden or selected.
QStringList shownOn(const QWidget* page)
{
    QStringList out;
    for (const QWidget* c : page->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(page))
            continue;
        const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
        QString line = QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                           .arg(QLatin1String(c->metaObject()->className()), c->objectName())
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                           .arg(c->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        if (const auto* field = qobject_cast<const QLineEdit*>(c)) {
            line += QStringLiteral(" [%1]").arg(field->text());
        } else if (const auto* list = qobject_cast<const QComboBox*>(c)) {
            line += QStringLiteral(" [%1] %2").arg(list->currentText()).arg(list->currentIndex());
            for (int i = 0; i < list->count(); ++i)
                line += QStringLiteral(" |") + list->itemText(i);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(c)) {
            line += QStringLiteral(" [%1] %2").arg(button->text(), button->isChecked() ? QStringLiteral("x") : QStringLiteral("-"));
        } else if (const auto* label = qobject_cast<const QLabel*>(c)) {
            line += QStringLiteral(" [%1]").arg(label->text());
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(c)) {
            const QAbstractItemModel* m = view->model();
            const auto* table = qobject_cast<const QTableView*>(view);
            const auto* tree = qobject_cast<const QTreeView*>(view);
            const std::function<void(const QModelIndex&, const QString&)> rows = [&](const QModelIndex& parent,
                                                                                     const QString& indent) {
                for (int row = 0; m && row < m->rowCount(parent); ++row) {
                    const bool hidden = table ? table->isRowHidden(row) : tree && tree->isRowHidden(row, parent);
                    QString cells = indent + (hidden ? QStringLiteral("hidden") : QStringLiteral("row"));
                    for (int col = 0; col < m->columnCount(parent); ++col) {
                        const QModelIndex i = m->index(row, col, parent);
                        cells += QStringLiteral(" |") + i.data().toString()
                                 + (i.data(Qt::DecorationRole).isNull() ? QString() : QStringLiteral(" (picture)"))
                                 + (view->selectionModel() && view->selectionModel()->isSelected(i) ? QStringLiteral(" (selected)")
                                                                                                   : QString());
                    }
                    out << cells;
                    if (tree && tree->isExpanded(m->index(row, 0, parent)))
                        rows(m->index(row, 0, parent), indent + QStringLiteral("  "));
                }
            };
            rows(QModelIndex(), QStringLiteral("  "));
        }
        out << line;
    }
    return out;
}

QString demoWith(const QString& model, const QList<std::pair<QString, QString>>& changes)
{
    QString text = DemoControllers::source(model);
    for (const auto& [from, to] : changes)
        text.replace(from, to);
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("unit")) + "/" + model + ".mdb");
}

} // namespace

TEST_F(ZadRunActionsTest, AUnitWithoutProgZoOrTransformerGreysItsTwoRowsUntilItDisconnects)
{
    // A large-family unit of the first assembly revision (no ProgZo) and
    // transformer ratio 0.
    openConsole(demoWith(QStringLiteral("KIV-74"), {{QStringLiteral("7403-5"), QStringLiteral("7403-1")},
                                                   {QStringLiteral("Xfmr Ratio = 1"), QStringLiteral("Xfmr Ratio = 0")}}));
    // The operator looks at row 3.
    QTableWidget* g = zad->gridActions;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 1)).center());
    ASSERT_EQ(zad->currentStepRow(), 3);
    connectKiv();
    EXPECT_FALSE(zad->mFrmKiv().identity().mHasProgZo);
    EXPECT_EQ(zad->mFrmKiv().setup().text(11).toDouble(), 0.0) << zad->mFrmKiv().setup().text(11).toStdString();
    for (int row : {12, 14}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(zad->CheckBoxState(row), 3);
        EXPECT_TRUE(zad->stepText(row, 2).trimmed().isEmpty()) << zad->stepText(row, 2).toStdString();
        EXPECT_EQ(zad->engine().mStepResults[size_t(row)], ZadStepResult::NotApplicable);
    }
    EXPECT_EQ(zad->CheckBoxState(13), 2);
    EXPECT_EQ(zad->currentStepRow(), 3);
    EXPECT_EQ(zad->engine().mTestStep, 0);
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();

    // Disconnected, both rows are to be run again.
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->mFrmKiv().connected(); }, 20000));
    settle();
    EXPECT_EQ(zad->CheckBoxState(12), 2);
    EXPECT_EQ(zad->CheckBoxState(14), 2);
}

TEST_F(ZadRunActionsTest, AUnitWithProgZoAndATransformerKeepsItsRows)
{
    openConsole(DemoControllers::file(QStringLiteral("KIV-7")));
    connectKiv();
    EXPECT_EQ(zad->CheckBoxState(12), 2);
    EXPECT_EQ(zad->CheckBoxState(14), 2);
    click(zad->cmdKivConnect);
}

TEST_F(ZadRunActionsTest, AStepSetsTheLoadsContactorPowerRangeVoltsAndAmpsOrRefusesBeforeAnyRelay)
{
    openConsole(DemoControllers::file(QStringLiteral("KIV-7")));
    click(zad->cmdLoadConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmLoad()->mConnected(); }, 20000));
    settle();
    LoadPanel& panel = zad->mFrmLoad()->panel();
    enterUnit();
    // The statuses a step shows, as they are shown.
    QStringList shown;
    QObject::connect(zad->gridActions->model(), &QAbstractItemModel::dataChanged, zad,
                     [&](const QModelIndex& i) {
                         if (i.column() == 2 && i.row() == 4)
                             shown << i.data().toString();
                     });
    struct Case {
        short form;
        float amps, volts;
        int range;         // of each loaded channel
        const char* status;
    };
    const Case cases[] = {
        {2, 5, 250, 0, "Load Form 2, 5.000A, 250.0V..."},
        {2, 5, 250.1f, 1, "Load Form 2, 5.000A, 250.1V..."},
        {1, 0.25f, 115, 0, "Load Form 1, .250A, 115.0V..."},
        {1, 2, 150, 0, "Load Form 1, 2.000A, 150.0V..."},
        {1, 2, 150.1f, 1, "Load Form 1, 2.000A, 150.1V..."},
        {3, 12.5f, 120, 0, "Load Form 3, 12.500A, 120.0V..."},
        {3, 0, 160, 1, "Load Form 3, .000A, 160.0V..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        shown.clear();
        onlyStep(5, [&c](ZadEngine& e) { e.SetLoad(c.form, c.amps, c.volts); });
        startRun();
        ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
        EXPECT_TRUE(zad->stepText(5, 2).contains("Passed")) << zad->stepText(5, 2).toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.status))) << shown.join('|').toStdString();
        EXPECT_EQ(panel.contactor(), c.form);
        EXPECT_TRUE(panel.power());
        const int loaded = c.form == 3 ? 3 : 1;
        for (int ch = 0; ch < loaded; ++ch) {
            EXPECT_EQ(panel.bank(ch).range, c.range) << ch;
            EXPECT_NEAR(panel.bank(ch).volts, c.volts, 0.0005) << ch;
            // The panel chose the resistors nearest to volts / amps and
            // shows the current they draw at those volts.
            const std::optional<double> shownOhms = KivText::parseInvariant(panel.bank(ch).ohms);
            const double ohms = shownOhms.value_or(-1);
            const double amps = KivText::parseInvariant(panel.bank(ch).amps).value_or(-1);
            if (c.amps == 0) {
                // No current: the channel's resistors stay open.
                EXPECT_EQ(amps, 0.0) << panel.bank(ch).amps.toStdString();
                for (int k = 0; k < 7; ++k)
                    EXPECT_FALSE(panel.bank(ch).resistor[size_t(k)]) << ch << " " << k;
            } else {
                // Some resistor is closed and the panel shows their ohms.
                ASSERT_TRUE(shownOhms.has_value()) << panel.bank(ch).ohms.toStdString();
                const auto& r = panel.bank(ch).resistor;
                EXPECT_TRUE(std::find(r.begin(), r.begin() + 7, true) != r.begin() + 7) << ch;
                EXPECT_NEAR(amps * ohms, c.volts, c.volts * 0.002) << ch;
                EXPECT_NEAR(amps, c.amps, c.amps * 0.25) << ch;
            }
        }
        // A channel the form does not load stays reset.
        if (loaded == 1) {
            EXPECT_EQ(panel.bank(1).amps, panel.bank(2).amps);
        }
    }

    // No current, or one below zero: a clear error, and no relay moves.
    for (float amps : {std::nanf(""), -1.0f}) {
        SCOPED_TRACE(amps);
        dialogs.clear();
        std::array<int, 5> written{};
        for (int port = 0; port < 5; ++port)
            written[size_t(port)] = panel.portWritten(port);
        const int contactor = panel.contactor();
        onlyStep(5, [amps](ZadEngine& e) { e.SetLoad(1, amps, 120); });
        startRun();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, "Test Step 5.0 - Phase and Frequency Failed");
        EXPECT_TRUE(boxes()[0].text.contains("nothing was switched")) << boxes()[0].text.toStdString();
        for (int port = 0; port < 5; ++port)
            EXPECT_EQ(panel.portWritten(port), written[size_t(port)]) << port;
        EXPECT_EQ(panel.contactor(), contactor);
        // The operation under way is named first.
        EXPECT_TRUE(boxes()[0].text.startsWith("Set Load\r\n")) << boxes()[0].text.toStdString();
    }

    // Off: the contactor opens, applied again when it is already off.
    dialogs.clear();
    onlyStep(5, [](ZadEngine& e) {
        e.LoadOff(0);
        e.LoadOff(0);
    });
    startRun();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(panel.contactor(), 0);
    EXPECT_EQ(zad->stepText(5, 2).contains("Passed"), true);

    // The load's and the oscillator's blocks go to the data document only.
    onlyStep(5, [](ZadEngine& e) {
        e.SetLoad(3, 5, 120);
        e.ReportLoadConfig();
        e.ReportKivOscConfig();
    });
    startRun();
    EXPECT_TRUE(boxes().empty());
    const QString data = zad->mFrmData()->content().plainText();
    const QString load = "Load Configuration:\r\n" + panel.GetConfiguration();
    EXPECT_TRUE(data.contains(load)) << data.toStdString();
    EXPECT_TRUE(panel.GetConfiguration().contains("3 Phase")) << panel.GetConfiguration().toStdString();
    EXPECT_TRUE(data.contains("KIV Oscillator Configuration:\r\n" + zad->mFrmKivOsc()->GetConfigDetail()))
        << data.toStdString();
    EXPECT_FALSE(zad->mFrmReport()->content().plainText().contains("Configuration:"));
    click(zad->cmdLoadConnect);
}

TEST_F(ZadRunActionsTest, AControllerThatFallsSilentInAStepCostsOneTimeoutAndEscapeEndsItsWait)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    enterUnit();
    connectKiv();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    // The step brings the controller to its start, which it answers; then
    // it goes silent and the step switches the output on.
    int actions = 0;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        ctl.silent = true;
        ++actions;
        e.SetKivOutput(true);
        ++actions;
        e.SetKivCsc(true);
        ++actions;
    });
    startRun();
    ASSERT_EQ(boxes().size(), 1u) << boxes().back().text.toStdString();
    EXPECT_EQ(boxes()[0].title, "Test Step 6.0 - KIV Volt/Amp Waveform Failed");
    // One timeout: the link's words, after the action and its command.
    EXPECT_TRUE(boxes()[0].text.startsWith("KIV Output On\r\nOutput On/Off Failed.\r\nLast command = \":OUTP 1\""))
        << boxes()[0].text.toStdString();
    EXPECT_EQ(boxes()[0].text.count("Timeout expired"), 1) << boxes()[0].text.toStdString();
    // The step ended at the action the silence met, with the link's words.
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(boxes()[0].text.contains("KIV Output On")) << boxes()[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(6, 2).contains("Error")) << zad->stepText(6, 2).toStdString();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(zad->cmdStart->isEnabled());
    const QString data = zad->mFrmData()->content().plainText();
    EXPECT_TRUE(data.contains("Error:")) << data.toStdString();

    // Again, and Escape ends the wait for the silent controller at once.
    dialogs.clear();
    ctl.silent = false;
    actions = 0;
    QTimer escape;
    escape.setInterval(300);
    QObject::connect(&escape, &QTimer::timeout, [&] {
        if (actions == 1 && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    escape.start();
    startRun();
    escape.stop();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.endsWith("The wait for the instrument was cancelled.")) << boxes()[0].text.toStdString();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(zad->stepText(6, 2).contains("Error")) << zad->stepText(6, 2).toStdString();
    ctl.silent = false;
    click(zad->cmdKivConnect);
}

// KIV Settings shows the console's own controller in one session window;
// before a connect it says so. A run with that window open works the
// controller with the console's controls and hears their failure (the
// window's keys only show what the run did); closing the window leaves the
// controller connected and gives nothing back to its front panel, and the
// next run goes on with the console's controls.
TEST_F(ZadRunActionsTest, KivSettingsShowsTheConsolesControllerWhileTheRunKeepsItsOwnControls)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    auto received = [&](qsizetype from, const QByteArray& start) { return ZadRunActionsTest::received(ctl, from, start); };
    zad->cbo[0]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    settle();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Connect the KIV first.");
    EXPECT_TRUE(sessionWindows().isEmpty());
    dialogs.clear();

    enterUnit();
    connectKiv();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000));
    QPointer<frmViewEdit> shown = sessionWindows()[0];
    EXPECT_EQ(&shown->engine(), &zad->mFrmKiv());
    EXPECT_TRUE(shown->windowTitle().startsWith("KIV Control - ")) << shown->windowTitle().toStdString();
    // Again, with the mouse from the console: the same window, no second.
    WindowRegistry::activate(zad);
    settle();
    click(zad->cmdKivSettings);
    settle();
    EXPECT_EQ(sessionWindows(), QList<frmViewEdit*>{shown.data()});
    EXPECT_TRUE(boxes().empty());
    // Its keys and pages are within reach at every size.
    expectReachableAtEverySize(shown);

    // A run while the window is open: the output goes on once, then the
    // controller falls silent as the run switches it off.
    WindowRegistry::activate(zad);
    settle();
    qsizetype from = ctl.server->lines().size();
    bool onShown = false;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        onShown = shown && outputKey(shown) && outputKey(shown)->Value();
        ctl.silent = true;
        e.SetKivOutput(false);
    });
    zad->cbo[0]->setFocus();
    startRun();
    ctl.silent = false;
    ASSERT_EQ(boxes().size(), 1u) << boxes().back().text.toStdString();
    EXPECT_EQ(boxes()[0].title, "Test Step 6.0 - KIV Volt/Amp Waveform Failed");
    EXPECT_TRUE(boxes()[0].text.contains("Output On/Off Failed.")) << boxes()[0].text.toStdString();
    EXPECT_EQ(boxes()[0].text.count("Timeout expired"), 1) << boxes()[0].text.toStdString();
    EXPECT_EQ(received(from, ":OUTP 1").size(), 1);
    EXPECT_TRUE(onShown);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(IsWindowShown(shown));

    // The window's close box: it goes, the controller stays connected and
    // its front panel stays the console's.
    dialogs.clear();
    from = ctl.server->lines().size();
    frameOf(shown)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 10000));
    settle();
    EXPECT_TRUE(zad->mFrmKiv().connected());
    EXPECT_TRUE(zad->cmdKivConnect->isChecked());
    EXPECT_TRUE(received(from, "*GTL").isEmpty());

    // The next run switches the output on with the console's controls.
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
    });
    zad->cbo[0]->setFocus();
    startRun();
    EXPECT_TRUE(boxes().empty()) << boxes().back().text.toStdString();
    EXPECT_EQ(received(from, ":OUTP 1").size(), 1);
    EXPECT_TRUE(zad->mFrmKiv().frontPanel().output());
    EXPECT_TRUE(received(from, "*GTL").isEmpty());
    click(zad->cmdKivConnect);
    EXPECT_FALSE(zad->mFrmKiv().connected());
}

// The session window over the console's controller is a view of it: opened
// while a run left the output on and a shutdown lamp lit, it shows both and
// changes neither. A failure of its own key is the controller's error,
// shown by the console in its box; the run's own failures stay the run's.
TEST_F(ZadRunActionsTest, KivSettingsShowsTheControllersStateAndTheConsoleShowsTheWindowsFailures)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    enterUnit();
    connectKiv();
    const QString shutdown = QStringLiteral("SHUTDOWN");
    auto kivBoxes = [&] {
        QStringList texts;
        for (const auto& b : boxes())
            if (b.title.startsWith("KIV Error - "))
                texts << b.text;
        return texts;
    };

    // The run switches the output on; the controller falls silent as the
    // run clears a shutdown, so the lamp stays lit.
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        ctl.silent = true;
        e.ClickKivStatusPanel(shutdown);
    });
    zad->cbo[0]->setFocus();
    startRun();
    ctl.silent = false;
    ControllerEngine& kiv = zad->mFrmKiv();
    ASSERT_TRUE(kiv.frontPanel().output());
    ASSERT_TRUE(kiv.lamps().lamp(shutdown).lit);
    EXPECT_TRUE(kivBoxes().isEmpty()) << kivBoxes().join(" | ").toStdString();
    dialogs.clear();

    // KI&V Settings from the keyboard: the window shows the output on and
    // the lamp lit; the controller hears no switch, the engine keeps both.
    qsizetype from = ctl.server->lines().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000));
    settle();
    QPointer<frmViewEdit> shown = sessionWindows()[0];
    EXPECT_TRUE(kiv.frontPanel().output());
    ASSERT_NE(outputKey(shown), nullptr);
    EXPECT_TRUE(outputKey(shown)->Value());
    EXPECT_TRUE(kiv.lamps().lamp(shutdown).lit);
    ASSERT_NE(statusPanel(shown, shutdown), nullptr);
    EXPECT_TRUE(statusPanel(shown, shutdown)->panelEnabled());
    EXPECT_EQ(statusPanel(shown, shutdown)->bevel(), StatusPanel::Bevel::Raised);
    EXPECT_EQ(statusPanel(shown, shutdown)->picture(), shutdown);
    EXPECT_TRUE(received(ctl, from, ":OUTP ").isEmpty());

    // A read of its Setup page says what it does in its status line, as the
    // session's own window does.
    QSignalSpy said(shown.data(), &frmViewEdit::StatusMessage);
    QTabBar* tabs = pageTabs(shown);
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).remove(QLatin1Char('&')) == QLatin1String("Setup"))
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    ASSERT_NE(refreshKey(shown), nullptr);
    QTest::mouseClick(refreshKey(shown), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshKey(shown)->isChecked(); }, 60000));
    settle();
    QStringList texts;
    for (const QList<QVariant>& args : said)
        texts << args.at(0).toString();
    EXPECT_TRUE(texts.contains("Reading Setup...")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();

    // Its OUTPUT key, clicked while the controller is silent: one box of
    // the console's, titled as the controller's errors are.
    QSignalSpy failed(&kiv, &ControllerEngine::Error);
    ctl.silent = true;
    QTest::mouseClick(outputKey(shown), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() > 0; }, 60000));
    settle();
    ctl.silent = false;
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].title.startsWith("KIV Error - ")) << boxes()[0].title.toStdString();
    EXPECT_TRUE(boxes()[0].text.startsWith("Output On/Off Failed.")) << boxes()[0].text.toStdString();

    frameOf(shown)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 10000));
    settle();
    EXPECT_TRUE(kiv.connected());
    click(zad->cmdKivConnect);
}

// The controller shuts down while a step waits without a word to it: the
// console's status poll, which runs during a run too, hears of it, so the
// session window shows the lamp lit (picture and all) and the step knows
// of the shutdown before it asks. The step's clear of the shutdown then meets a silent
// controller: that failure is the step's error, the lamp stays lit.
TEST_F(ZadRunActionsTest, ARunHearsTheControllersShutdownAndAFailedClearEndsTheStep)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    enterUnit();
    connectKiv();
    const QString shutdown = QStringLiteral("SHUTDOWN");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000));
    QPointer<frmViewEdit> shown = sessionWindows()[0];
    WindowRegistry::activate(zad);
    settle();
    auto lampShown = [&] {
        return shown && statusPanel(shown, shutdown) && statusPanel(shown, shutdown)->panelEnabled() && statusPanel(shown, shutdown)->bevel() == StatusPanel::Bevel::Raised &&
               statusPanel(shown, shutdown)->picture() == shutdown;
    };
    // The controller falls silent as the clear's command reaches it.
    clsKiv* link = zad->mFrmKiv().reader()->mKiv();
    ASSERT_TRUE(link);
    bool silenceAtClear = false;
    QObject::connect(link, &clsKiv::SentString, zad, [&](const QString& text) {
        if (silenceAtClear && text.startsWith(QStringLiteral(":OUTP 0")))
            ctl.silent = true;
    });

    bool litInStep = false, knownInStep = false;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        {
            std::lock_guard lock(ctl.mutex);
            ctl.sim.setShutdownDelay(0);
            ctl.sim.setOutputShorted(true);
        }
        // The poll hears of it within a second or two; a loaded machine
        // may take longer.
        for (QDeadlineTimer left(60000); !lampShown() && !left.hasExpired();)
            e.WaitSeconds(QStringLiteral("Shorted"), 0.25f);
        litInStep = lampShown();
        knownInStep = e.mKivShutdown;
        silenceAtClear = true;
        e.ClearKivShutdown();
    });
    zad->cbo[0]->setFocus();
    startRun();
    ctl.silent = false;
    {
        std::lock_guard lock(ctl.mutex);
        ctl.sim.setOutputShorted(false);
    }
    EXPECT_TRUE(litInStep);
    EXPECT_TRUE(knownInStep);
    ASSERT_EQ(boxes().size(), 1u) << (boxes().empty() ? std::string() : boxes().back().text.toStdString());
    EXPECT_EQ(boxes()[0].title, "Test Step 6.0 - KIV Volt/Amp Waveform Failed");
    EXPECT_TRUE(boxes()[0].text.contains("Clear event failed\r\nLast command = \":OUTP 0\"")) << boxes()[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(6, 2).startsWith("      Error - ")) << zad->stepText(6, 2).toStdString();
    EXPECT_TRUE(zad->mFrmKiv().lamps().lamp(shutdown).lit);
    EXPECT_TRUE(lampShown());
    click(zad->cmdKivConnect);
}

// A guest session window closed while the run's clear of a shutdown waits
// for the controller: the run keeps its click's failure to itself, so the
// windows' own hooks are left as they were. A guest opened after it has
// its own lamp click's failure shown as the controller's error, titled as
// the console titles them.
TEST_F(ZadRunActionsTest, AGuestClosedWhileTheRunsClearWaitsLeavesTheNextGuestItsOwnLampFailures)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    enterUnit();
    connectKiv();
    const QString shutdown = QStringLiteral("SHUTDOWN");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000));
    QPointer<frmViewEdit> first = sessionWindows()[0];
    WindowRegistry::activate(zad);
    settle();
    // The controller falls silent as the clear's command reaches it, and
    // the guest's close box is used while the clear waits.
    clsKiv* link = zad->mFrmKiv().reader()->mKiv();
    ASSERT_TRUE(link);
    bool atClear = false, closedInClear = false;
    QObject::connect(link, &clsKiv::SentString, zad, [&](const QString& text) {
        if (!atClear || !text.startsWith(QStringLiteral(":OUTP 0")))
            return;
        atClear = false;
        ctl.silent = true;
        QTimer::singleShot(0, zad, [&] {
            if (first)
                frameOf(first)->close();
        });
    });
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        atClear = true;
        const auto closed = qScopeGuard([&] { closedInClear = !first || !first->isVisible(); });
        e.ClickKivStatusPanel(shutdown);
    });
    zad->cbo[0]->setFocus();
    startRun();
    ctl.silent = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 10000));
    settle();
    EXPECT_TRUE(closedInClear);
    ASSERT_EQ(boxes().size(), 1u) << (boxes().empty() ? std::string() : boxes().back().text.toStdString());
    EXPECT_TRUE(boxes()[0].text.contains("Clear event failed\r\nLast command = \":OUTP 0\"")) << boxes()[0].text.toStdString();
    ASSERT_TRUE(zad->mFrmKiv().lamps().lamp(shutdown).lit);
    dialogs.clear();

    // A new guest shows the lamp lit; its click meets a silent controller.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionWindows().size() == 1; }, 10000));
    settle();
    QPointer<frmViewEdit> second = sessionWindows()[0];
    ASSERT_NE(statusPanel(second, shutdown), nullptr);
    ASSERT_EQ(statusPanel(second, shutdown)->picture(), shutdown);
    QSignalSpy failed(&zad->mFrmKiv(), &ControllerEngine::Error);
    ctl.silent = true;
    QTest::mouseClick(statusPanel(second, shutdown), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() > 0; }, 60000));
    settle();
    ctl.silent = false;
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes()[0].title.startsWith("KIV Error - ")) << boxes()[0].title.toStdString();
    EXPECT_TRUE(boxes()[0].text.startsWith("Clear event failed")) << boxes()[0].text.toStdString();
    EXPECT_TRUE(zad->mFrmKiv().lamps().lamp(shutdown).lit);
    frameOf(second)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second; }, 10000));
    settle();
    click(zad->cmdKivConnect);
}

// The saves during a run write into a spare beside each document; the
// run's last save takes it away, so a finished run leaves its two documents
// and nothing else, and closing the program keeps them.
TEST_F(ZadRunActionsTest, AFinishedRunLeavesItsTwoDocumentsAndNoTemporaryInTheResultsFolder)
{
    openConsole(DemoControllers::file(QStringLiteral("KIV-7")));
    const QString folder = resultsFolder();
    enterUnit();
    connectKiv();
    onlyStep(2, [](ZadEngine&) {});
    zad->cbo[0]->setFocus();
    startRun();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    click(zad->cmdKivConnect);
    const auto temporaries = [&] {
        QStringList left;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (TemporaryFiles::isTemporaryName(name))
                left << name;
        return left;
    };
    const QStringList written = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 2) << written.join(' ').toStdString();
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(' ').toStdString();

    EXPECT_TRUE(main->close());
    settle();
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(' ').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), written);
}

// A run that ends with the controller's shutdown still pending (its step
// heard of it and did not clear it): the next Start clears it before its
// first step, as a click on the lamp would, so that step starts on a
// controller that reports none and the lamp is out.
TEST_F(ZadRunActionsTest, StartClearsAShutdownAnEarlierRunLeftPending)
{
    LoopbackController ctl;
    openConsole(ctl.resource());
    enterUnit();
    connectKiv();
    const QString shutdown = QStringLiteral("SHUTDOWN");
    bool heard = false;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        {
            std::lock_guard lock(ctl.mutex);
            ctl.sim.setShutdownDelay(0);
            ctl.sim.setOutputShorted(true);
        }
        for (int i = 0; i < 40 && !e.mKivShutdown; ++i)
            e.WaitSeconds(QStringLiteral("Shorted"), 0.25f);
        heard = e.mKivShutdown;
        std::lock_guard lock(ctl.mutex);
        ctl.sim.setOutputShorted(false);
    });
    zad->cbo[0]->setFocus();
    startRun();
    ASSERT_TRUE(heard);
    ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    ASSERT_TRUE(zad->mFrmKiv().lamps().lamp(shutdown).lit);

    // The next run: its step finds no shutdown pending, the lamp out and
    // the controller's status clear; the clear was the lamp's ":OUTP 0",
    // sent before the step.
    const qsizetype from = ctl.server->lines().size();
    bool pendingInStep = true, litInStep = true;
    int statusInStep = -1;
    qsizetype offsBeforeStep = 0;
    onlyStep(6, [&](ZadEngine& e) {
        pendingInStep = e.mKivShutdown;
        litInStep = zad->mFrmKiv().lamps().lamp(shutdown).lit;
        offsBeforeStep = received(ctl, from, ":OUTP 0").size();
        std::lock_guard lock(ctl.mutex);
        statusInStep = ctl.sim.statusByte();
    });
    zad->cbo[0]->setFocus();
    startRun();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    EXPECT_FALSE(pendingInStep);
    EXPECT_FALSE(litInStep);
    EXPECT_EQ(statusInStep & 1, 0);
    EXPECT_EQ(offsBeforeStep, 1);
    EXPECT_TRUE(zad->stepText(6, 2).contains("Passed")) << zad->stepText(6, 2).toStdString();
    click(zad->cmdKivConnect);
}

// A simulated controller on the bench sees the bench's load from its
// connect on, also from a reconnect (as the factory reset makes one), before
// any relay write or capture: with nothing on its output, its own meter
// reads the programmed volts and no current.
TEST_F(ZadRunActionsTest, ASimulatedControllerSeesTheBenchsLoadFromEachConnect)
{
    openConsole(DemoControllers::file(QStringLiteral("KIV-74")));
    enterUnit();
    connectKiv();
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->mFrmKiv().connected(); }, 20000));
    connectKiv();
    QString volts, amps;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        e.SetKivOutput(true);
        e.KivMeter().RefreshVoltsAmps(true);
        volts = e.KivMeter().gridVI(1, 1);
        amps = e.KivMeter().gridVI(3, 1);
        e.SetKivOutput(false);
    });
    zad->cbo[0]->setFocus();
    startRun();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    EXPECT_NEAR(KivText::parseLocale(volts).value_or(-1), 115, 0.5) << volts.toStdString();
    EXPECT_NEAR(KivText::parseLocale(amps).value_or(-1), 0, 0.01) << amps.toStdString();
    click(zad->cmdKivConnect);
}

// KIV Settings open while a step fetches the controller meter's waveform, a
// long reply the run reads a piece at a time with events running between
// the pieces: a click on the window's OUTPUT key there is held back (it
// would send its command and take the rest of the run's reply as its
// answer). The fetch ends whole, the controller never heard the key, and
// after the run the key works again.
TEST_F(ZadRunActionsTest, KivSettingsKeysWaitWhileTheRunReadsALongReplyInPieces)
{
    LoopbackController ctl;
    QPointer<frmViewEdit> shown = kivSettingsOn(ctl);
    ASSERT_TRUE(shown);
    WindowRegistry::activate(zad);
    settle();
    clsKiv* link = zad->mFrmKiv().reader()->mKiv();
    ASSERT_TRUE(link);

    // Between two pieces of the fetch's reply (a piece read with more to
    // come) the operator clicks OUTPUT.
    bool fetching = false, clicked = false, owedAtClick = false;
    QObject::connect(link, &clsKiv::ReceivedString, zad, [&](const QString&) {
        if (!fetching || clicked || link->VisaStatus() != VisaStatusCode::MoreData)
            return;
        clicked = true;
        QTimer::singleShot(0, zad, [&] {
            owedAtClick = link->ReplyOwed();
            if (shown)
                QTest::mouseClick(outputKey(shown), Qt::LeftButton);
        });
    });
    const qsizetype from = ctl.server->lines().size();
    QString failure;
    onlyStep(6, [&](ZadEngine& e) {
        e.KivInit();
        for (int phase = 1; phase <= 3; ++phase) {
            e.KivMeter().setCkbVoltPhase(phase, phase == 1);
            e.KivMeter().setCkbAmpPhase(phase, false);
        }
        fetching = true;
        try {
            e.KivMeter().RefreshWaveforms();
        } catch (const KivError& ex) {
            failure = ex.description();
        }
        fetching = false;
    });
    zad->cbo[0]->setFocus();
    startRun();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(owedAtClick);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(received(ctl, from, ":OUTP 1").isEmpty());
    EXPECT_EQ(received(ctl, from, ":FETCH:VOLT1?").size(), 1);
    EXPECT_TRUE(zad->stepText(6, 2).contains("Passed")) << zad->stepText(6, 2).toStdString();
    {
        std::lock_guard lock(ctl.mutex);
        EXPECT_EQ(ctl.sim.outputState(), 0);
    }

    // Nothing owed now: the key is the operator's again.
    ASSERT_TRUE(shown);
    QTest::mouseClick(outputKey(shown), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received(ctl, from, ":OUTP 1").size() == 1; }, 10000));
    QTest::mouseClick(outputKey(shown), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received(ctl, from, ":OUTP 0").size() >= 1; }, 10000));
    settle();
    click(zad->cmdKivConnect);
}

// A step selects the manual-mode program while KIV Settings shows its
// Programs page. The selection reads P0 twice (the second read a refresh);
// afterwards the page shows what a new show of P0 from the settings file
// shows, which is what the controller holds: whether the refresh finds P0
// as the first read left it or changed on the controller in between.
TEST_F(ZadRunActionsTest, TheManualModeSelectionLeavesTheProgramsPageShowingTheControllersP0)
{
    LoopbackController ctl;
    // The controller counts the reads of P0; after the first one of a step
    // it takes the step's change of P0 (as from its front panel).
    const QByteArray readP0 = ":PROG:NAME 0;:PROG:DEF?";
    int p0Reads = 0;
    QByteArray change;
    ctl.server = std::make_unique<LoopbackScpiServer>([&](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        std::lock_guard lock(ctl.mutex);
        ctl.sim.send(QString::fromLatin1(line));
        if (ctl.sim.replyPending())
            a.reply = LoopbackScpiServer::replyLine(ctl.sim.readReply());
        if (line == readP0 && ++p0Reads == 1 && !change.isEmpty())
            ctl.sim.send(QString::fromLatin1(change));
        return a;
    });
    QPointer<frmViewEdit> shown = kivSettingsOn(ctl);
    ASSERT_TRUE(shown);
    // The operator turns to the Programs page.
    QTabBar* tabs = pageTabs(shown);
    ASSERT_TRUE(tabs);
    int programsTab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).remove(u'&') == QLatin1String("Programs"))
            programsTab = i;
    ASSERT_GE(programsTab, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(programsTab).center());
    settle();
    const QWidget* page = named<QWidget>(shown, QStringLiteral("fra1"));
    ASSERT_TRUE(page && page->isVisible());
    const QLineEdit* frequency = named<QLineEdit>(page, QStringLiteral("num0"));
    ASSERT_TRUE(frequency);

    struct Case {
        const char* name;
        QByteArray change;     // on the controller after the first read
        const char* frequency; // P0's frequency then, in the settings file
    };
    const Case cases[] = {
        {"P0 as the first read left it", {}, "60"},
        {"P0's frequency changed between the reads", ":PROG:NAME 0;:PROG:DEF FREQ,55", "55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList afterSelection, afterShow;
        int reads = -1;
        const auto pump = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        onlyStep(6, [&](ZadEngine& e) {
            {
                std::lock_guard lock(ctl.mutex);
                p0Reads = 0;
                change = c.change;
            }
            ZadKivProgram::SelectManualMode(e, QStringLiteral("Step"));
            pump();
            afterSelection = shownOn(page);
            {
                std::lock_guard lock(ctl.mutex);
                reads = p0Reads;
            }
            // P0 shown afresh from the settings file: the pages follow.
            ZadKivProgram::Show(e.Kiv(), false);
            pump();
            afterShow = shownOn(page);
        });
        WindowRegistry::activate(zad);
        settle();
        zad->cbo[0]->setFocus();
        startRun();
        EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
        EXPECT_EQ(reads, 2);
        ASSERT_TRUE(shown);
        ASSERT_FALSE(afterSelection.isEmpty());
        EXPECT_EQ(afterSelection.join('\n').toStdString(), afterShow.join('\n').toStdString());
        // The settings file holds the controller's P0, and the page shows it.
        Recordset p0 = ProgramEditing(zad->mFrmKiv(), zad->mFrmKiv().link()).ProgramRow(0);
        ASSERT_TRUE(p0.isOpen() && !p0.eof());
        const std::optional<double> held = KivText::parseInvariant(QString::fromLatin1(c.frequency));
        EXPECT_EQ(KivText::parseInvariant(p0.textOr("FREQ")), held);
        EXPECT_EQ(KivText::parseLocale(frequency->text()), held) << frequency->text().toStdString();
        EXPECT_EQ(zad->mFrmKiv().programs().selected, 0);
    }
    click(zad->cmdKivConnect);
}
