// The phase cells of the shown program held by the engine: filled from the
// settings file of a live session on the simulator, their links switched
// by clicks and whole columns, and every view told.
#include "ProgramCells.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "ProgramEditing.h"
#include "SetupMap.h"

#include <QSignalSpy>
#include <mutex>
#include <gtest/gtest.h>

namespace {
// The live demo KIV-7 with its program 0 shown for a three-phase form.
struct ShownProgram {
    EngineOnLink e{DemoControllers::file("KIV-7")};
    ProgramCells& cells = e.engine.cells();
    ShownProgram()
    {
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        Recordset p0 = ProgramEditing(e.engine, &e.link).ProgramRow(0);
        cells.Show(3, p0, nullptr);
        // The links a session starts with: volts and waveform as one value.
        cells.LinkColumn(3, 1, true);
        cells.LinkColumn(3, 2, true);
        cells.LinkColumn(3, 3, false);
    }
    int state(int row, int col) const { return cells.CheckBoxState(3, row, col); }
};
} // namespace

TEST(EngineProgramCells, TheShownProgramFillsTheCellsAndClicksSwitchItsLinks)
{
    ShownProgram s;
    EXPECT_EQ(s.cells.program().text(0, 1), QStringLiteral("Volts"));
    EXPECT_FALSE(s.cells.program().text(1, 1).isEmpty());
    EXPECT_FALSE(s.cells.program().rowHidden(3));
    QSignalSpy changed(&s.cells, &ProgramCells::Changed);
    QSignalSpy links(&s.cells, &ProgramCells::LinksChanged);

    // A phase's mark unlinks that phase alone; its heading then shows the
    // column as no longer linked as one.
    s.cells.TableLinkClick(3, 2, 1);
    EXPECT_EQ(s.state(2, 1), PhaseGrid::BoxOff);
    EXPECT_EQ(s.state(1, 1), PhaseGrid::BoxOn);
    EXPECT_EQ(s.state(3, 1), PhaseGrid::BoxOn);
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The heading links the whole column again.
    s.cells.TableLinkClick(3, 0, 1);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(s.state(r, 1), PhaseGrid::BoxOn) << r;
    EXPECT_TRUE(s.cells.linkState(3, 1));
    EXPECT_FALSE(s.cells.linkState(3, 3));
    EXPECT_EQ(links.count(), 2);
    // A whole column unlinked: the views redraw, no link click is announced.
    s.cells.LinkColumn(3, 2, false);
    EXPECT_EQ(s.state(0, 2), PhaseGrid::ColumnUnlinked);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(links.count(), 2);
    // Nothing of this goes to the controller.
    EXPECT_TRUE(s.e.sent.isEmpty());
}

TEST(EngineProgramCells, CellsWithoutLinksAndCellsOutsideTheGridsChangeNothing)
{
    ShownProgram s;
    QSignalSpy links(&s.cells, &ProgramCells::LinksChanged);
    QSignalSpy changed(&s.cells, &ProgramCells::Changed);
    // The phase labels and the calibration grids have no links.
    s.cells.TableLinkClick(3, 1, 0);
    s.cells.TableLinkClick(1, 1, 1);
    s.cells.LinkColumn(2, 1, true);
    EXPECT_EQ(s.cells.CheckBoxState(0, 1, 1), 0);
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    struct Cell {
        int index, row, col;
    };
    for (const Cell c : {Cell{5, 1, 1}, Cell{-1, 1, 1}, Cell{3, 4, 1}, Cell{3, -1, 1}, Cell{3, 1, 4}, Cell{4, 1, -1}})
        EXPECT_THROW((void)s.cells.CheckBoxState(c.index, c.row, c.col), KivError)
            << c.index << "," << c.row << "," << c.col;
    EXPECT_EQ(s.state(2, 1), PhaseGrid::BoxOn);
}

// ---- writing a phase cell ----

namespace {
// A live session over a controller with its settings file, showing the
// manual-mode program P0 with the Volts column linked.
struct LiveCells {
    EngineOnLink e;
    ControllerEngine& engine = e.engine;
    QSignalSpy written{&e.engine, &ControllerEngine::PhaseCellWritten};

    explicit LiveCells(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        engine.session().mode = 2;
        engine.session().editable = true;
        engine.database() = Database::open(DemoControllers::file("KIV-7"));
        engine.programs().selected = 0;
        engine.shown().program = ProgramEditing(engine, &e.link).ProgramRow(0);
        engine.cells().Show(3, engine.shown().program, nullptr);
        engine.cells().LinkColumn(3, 1, true);
        engine.cells().LinkColumn(3, 2, true);
        e.sent.clear();
    }
    QString stored(const QString& field)
    {
        Recordset p = engine.database().openRecordset(Query("Program").where("Program", 0));
        return p.textOr(field);
    }
};
} // namespace

TEST(EngineProgramCells, ALinkedVoltsCellGoesToEveryPhaseAndTheControllersReadBackIsKept)
{
    LiveCells s(DemoControllers::file("KIV-7"));
    s.engine.UpdateTableField(3, 2, 1, "117");
    // The write, then the program's read-back.
    ASSERT_GE(s.e.sent.size(), 2);
    EXPECT_TRUE(s.e.sent.first().startsWith(":SOUR:VOLT 117")) << s.e.sent.join(" | ").toStdString();
    EXPECT_TRUE(s.e.sent.contains(":PROG:NAME 0;:PROG:DEF?")) << s.e.sent.join(" | ").toStdString();
    const QString held = s.e.ask(":PROG:NAME 0;:PROG:DEF?");
    for (int r = 1; r <= 3; ++r) {
        const QString v = PageListValue(held, QString("VOLT%1").arg(r));
        ASSERT_FALSE(v.isEmpty()) << r;
        EXPECT_DOUBLE_EQ(v.toDouble(), 117.0) << r;
        EXPECT_EQ(s.stored(QString("VOLT%1").arg(r)), v) << r;
        EXPECT_EQ(s.engine.cells().program().text(r, 1), v) << r;
    }
    ASSERT_EQ(s.written.size(), 1);
    EXPECT_EQ(s.written[0], QVariantList({0, true}));
    EXPECT_TRUE(s.engine.errors().text.isEmpty()) << s.engine.errors().text.toStdString();
    // The program text the cells show now names the kept value.
    EXPECT_TRUE(s.engine.cells().texts().program.contains(PageListValue(held, "VOLT1")));

    // Text that is no number, or a value past the controller's limits, is
    // refused unsent; the cell shows the kept value again.
    for (const char* typed : {"abc", "99999"}) {
        SCOPED_TRACE(typed);
        s.e.sent.clear();
        s.written.clear();
        QSignalSpy announced(&s.engine, &ControllerEngine::Error);
        s.engine.UpdateTableField(3, 1, 1, typed);
        EXPECT_TRUE(s.e.sent.isEmpty()) << s.e.sent.join(" | ").toStdString();
        EXPECT_EQ(s.engine.cells().program().text(1, 1), s.stored("VOLT1"));
        ASSERT_EQ(s.written.size(), 1);
        EXPECT_EQ(s.written[0][1].toBool(), false);
        EXPECT_EQ(announced.count(), 1);
    }
}

TEST(EngineProgramCells, ASilentControllerKeepsNothingAndTheWriteEnds)
{
    LoopbackController controller;
    LiveCells s(controller.resource(), 500);
    const QString before = s.stored("VOLT1");
    controller.silent = true;
    QSignalSpy announced(&s.engine, &ControllerEngine::Error);
    s.engine.UpdateTableField(3, 1, 1, "118");
    // Every linked cell shows what the file holds again, which is unchanged.
    EXPECT_EQ(s.stored("VOLT1"), before);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(s.engine.cells().program().text(r, 1), s.stored(QString("VOLT%1").arg(r))) << r;
    ASSERT_EQ(s.written.size(), 1);
    EXPECT_EQ(s.written[0][1].toBool(), false);
    // One failure, with one time-out: the silent controller is not asked
    // for the read-back.
    ASSERT_EQ(announced.count(), 1);
    const QString text = announced.at(0).at(0).toString();
    EXPECT_EQ(text.count("Timeout expired"), 1) << text.toStdString();
}

// While the controller works on a phase cell's write and read-back, the
// settings file is free: another connection (another window, another
// program) writes to it at once and reads what the file held before; the
// value the controller confirmed is in the file for it once the edit is
// over. So with the file's rollback journal and with its write-ahead log.
TEST(EngineProgramCells, TheSettingsFileIsFreeDuringTheExchangesAndHoldsTheKeptValueAfter)
{
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "write-ahead log" : "rollback journal");
        SimController sim;
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-7"));
        std::mutex mutex;
        QString file;        // the engine's settings file, once probing starts
        QStringList probes;  // each command, then what another connection did and read meanwhile
        LoopbackScpiServer server([&](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            std::lock_guard lock(mutex);
            const QString command = QString::fromLatin1(line);
            if (!file.isEmpty()) {
                QString seen;
                try {
                    Database other = Database::open(file);
                    {
                        Transaction t(other);
                        other.deleteRows(Query("Probe"));
                        other.appendRows("Probe", {"Line"}, {{command}});
                        t.commit();
                    }
                    seen = other.openRecordset(Query("Program").where("Program", 0)).textOr("VOLT1");
                } catch (const KivError& e) {
                    seen = "failed: " + e.description();
                }
                probes << command + " -> " + seen;
            }
            sim.send(command);
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
        LiveCells s(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port()), 10000);
        Database& db = s.engine.database();
        if (log) {
            ASSERT_TRUE(db.useWriteAheadLog());
        }
        db.createTable("Probe", {{"Line"}});
        const QString before = s.stored("VOLT1");
        {
            std::lock_guard lock(mutex);
            file = db.path();
        }
        s.engine.UpdateTableField(3, 1, 1, "117");
        std::lock_guard lock(mutex);
        file.clear();
        // The write and the read-back, each with the file free and unchanged.
        ASSERT_GE(probes.size(), 2) << probes.join(" | ").toStdString();
        EXPECT_TRUE(probes.first().startsWith(":SOUR:VOLT 117")) << probes.join(" | ").toStdString();
        for (const QString& p : probes)
            EXPECT_TRUE(p.endsWith(" -> " + before)) << p.toStdString();
        ASSERT_EQ(s.written.size(), 1);
        EXPECT_TRUE(s.written[0][1].toBool());
        // Afterwards another connection reads the kept value and its own write.
        Database other = Database::open(db.path());
        const QString kept = other.openRecordset(Query("Program").where("Program", 0)).textOr("VOLT1");
        EXPECT_NE(kept, before);
        EXPECT_DOUBLE_EQ(kept.toDouble(), 117.0);
        EXPECT_EQ(kept, s.engine.cells().program().text(1, 1));
        EXPECT_EQ(other.openTable("Probe").textOr("Line"), probes.last().section(" -> ", 0, 0));
    }
}

TEST(EngineProgramCells, ASessionOverAFileKeepsTheTypedNumberAndOneThatOnlyViewsKeepsNothing)
{
    LiveCells s(DemoControllers::file("KIV-7"));
    s.engine.session().mode = 1;
    s.engine.UpdateTableField(3, 3, 1, "101.5");
    EXPECT_TRUE(s.e.sent.isEmpty());
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(s.stored(QString("VOLT%1").arg(r)), "101.5") << r;
    s.engine.session().editable = false;
    s.engine.UpdateTableField(3, 3, 1, "102");
    EXPECT_EQ(s.stored("VOLT3"), "101.5");
    EXPECT_EQ(s.engine.cells().program().text(3, 1), "101.5");
    ASSERT_EQ(s.written.size(), 2);
    EXPECT_EQ(s.written[0][1].toBool(), true);
    EXPECT_EQ(s.written[1][1].toBool(), false);
}

// The limits a typed value is checked against are the ones the settings
// file holds at that moment, however often they were read before.
TEST(EngineProgramCells, AVoltsEntryIsCheckedAgainstTheLimitTheFileHoldsNow)
{
    LiveCells s(DemoControllers::file("KIV-7"));
    const auto setLimit = [&](const char* volts) {
        Recordset setup = s.engine.database().openTable("Setup");
        setup.edit();
        setup.setValue("Volt Lim Max", QString(volts));
        setup.update();
    };
    struct Step {
        const char* limit;
        const char* typed;
        bool sent;
    };
    const Step steps[] = {{"120", "130", false}, {"120", "110", true}, {"300", "130", true}, {"125", "130", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.limit) + " " + step.typed);
        setLimit(step.limit);
        s.e.sent.clear();
        s.engine.UpdateTableField(3, 1, 1, step.typed);
        EXPECT_EQ(!s.e.sent.isEmpty(), step.sent) << s.e.sent.join(" | ").toStdString();
    }
}
