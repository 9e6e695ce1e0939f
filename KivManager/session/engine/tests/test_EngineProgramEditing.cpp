// A session's programs edited without a window: segments inserted and
// deleted in the settings file, the execute key's working copy, and the
// output switched for a transfer; on the simulator and on a loopback
// controller that goes silent.
#include "ProgramEditing.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "ProgramRecords.h"

#include <gtest/gtest.h>

namespace {

// The engine as a live session over a demo KIV-7 with its settings file.
struct LivePrograms {
    EngineOnLink e;
    explicit LivePrograms(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        e.engine.session().mode = 2;
        e.engine.session().editable = true;
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        e.sent.clear();
    }
    ProgramEditing editing() { return ProgramEditing(e.engine, &e.link); }
    Database& db() { return e.engine.database(); }
    // The program's segments as "SEG:FSEG", by number.
    QStringList segments(int program)
    {
        QStringList out;
        Recordset rs = db().openRecordset(Query("Segment").where("Program", program).orderBy("SEG"));
        for (; !rs.eof(); rs.moveNext())
            out << rs.textOr("SEG") + ":" + rs.textOr("FSEG");
        return out;
    }
    Recordset segment(int program, int seg)
    {
        return db().openRecordset(Query("Segment").where("Program", program).where("SEG", seg));
    }
};

} // namespace

TEST(EngineProgramEditing, ASegmentCopyGoesInBeforeTheShownOneAndADeleteNumbersThemAgain)
{
    LivePrograms s(DemoControllers::file("KIV-7"));
    const int p = 42;
    DeleteProgramRows(s.db(), p);
    StoreSegmentRecordList(s.db(), p,
                           {"Program,42,SEG,1,FSEG,50,TSEG,0", "Program,42,SEG,2,FSEG,60,TSEG,1",
                            "Program,42,SEG,3,FSEG,70,TSEG,1,LAST"});
    ASSERT_EQ(s.segments(p), QStringList({"1:50", "2:60", "3:70"}));
    // The page's tree reads the numbers; a first segment of 0 s runs whole cycles.
    const ProgramEditing::SegmentRows rows = s.editing().ReadSegmentRows(p);
    EXPECT_TRUE(rows.open);
    EXPECT_EQ(rows.numbers, QStringList({"1", "2", "3"}));
    EXPECT_TRUE(rows.firstCycle);
    EXPECT_EQ(s.editing().FirstSegmentCycle(p), std::optional<bool>(true));
    EXPECT_EQ(s.editing().FirstSegmentCycle(p + 1), std::nullopt);
    EXPECT_TRUE(s.editing().ReadSegmentRows(p + 1).numbers.isEmpty());

    s.editing().InsertSegmentCopy(p, s.segment(p, 2));
    EXPECT_EQ(s.segments(p), QStringList({"1:50", "2:60", "3:60", "4:70"}));

    Recordset shown = s.segment(p, 1);
    s.editing().DeleteSegment(p, shown);
    EXPECT_FALSE(shown.isOpen());
    EXPECT_EQ(s.segments(p), QStringList({"1:60", "2:60", "3:70"}));
    EXPECT_FALSE(s.editing().FirstSegmentCycle(p).value_or(true));

    s.editing().DropProgram(p);
    EXPECT_TRUE(s.segments(p).isEmpty());
    EXPECT_FALSE(s.editing().SegmentRow(p, 1).isOpen() && !s.editing().SegmentRow(p, 1).isEmpty());
    // Nothing of this goes to the controller.
    EXPECT_TRUE(s.e.sent.isEmpty());
}

TEST(EngineProgramEditing, ExecuteKeepsTheControllersWorkingCopyOnlyWhileAStoredProgramIsShown)
{
    LivePrograms s(DemoControllers::file("KIV-7"));
    s.db().deleteRows(Query("Program").where("Program", 0));
    s.e.engine.programs().selected = 1;
    EXPECT_TRUE(s.editing().Execute(1, true));
    ASSERT_FALSE(s.e.sent.isEmpty());
    EXPECT_TRUE(s.e.sent[0].startsWith(":PROG:NAME 1;:PROG:EXEC;:OUTP 1;")) << s.e.sent[0].toStdString();
    EXPECT_EQ(s.e.engine.status().executingProgram, 1);
    EXPECT_EQ(s.db().countRows(Query("Program").where("Program", 0)), 1);

    // The manual-mode program shown: the file keeps what it holds.
    s.db().deleteRows(Query("Program").where("Program", 0));
    s.e.engine.programs().selected = 0;
    EXPECT_FALSE(s.editing().Execute(1, false));
    EXPECT_EQ(s.db().countRows(Query("Program").where("Program", 0)), 0);

    // A transfer's output switch is written even when the key shows it.
    s.e.sent.clear();
    s.editing().SwitchOutput(false);
    s.editing().SwitchOutput(false);
    EXPECT_EQ(s.e.sent.size(), 4) << s.e.sent.join(" | ").toStdString();
    EXPECT_FALSE(s.e.engine.frontPanel().output());
    EXPECT_EQ(s.e.ask(":OUTP?"), "0");
}

TEST(EngineProgramEditingOnLoopback, ASilentControllerLeavesTheOutputShownOnAndSaysSo)
{
    LoopbackController controller;
    LivePrograms s(controller.resource(), 1500);
    s.e.engine.programs().selected = 1;
    const int manualRows = s.db().countRows(Query("Program").where("Program", 0));
    controller.silent = true;
    // Executing with the output: it may be on now.
    EXPECT_THROW(s.editing().Execute(1, true), KivError);
    EXPECT_TRUE(s.e.engine.frontPanel().output());
    EXPECT_EQ(s.db().countRows(Query("Program").where("Program", 0)), manualRows);

    s.e.engine.frontPanel().setValue(FrontPanelState::Output, false);
    EXPECT_THROW(s.editing().SwitchOutput(false), KivError);
    EXPECT_TRUE(s.e.engine.frontPanel().output());

    // No link: nothing is sent, the command fails.
    EXPECT_THROW(ProgramEditing(s.e.engine, nullptr).DeleteProgram(3), KivError);
}
