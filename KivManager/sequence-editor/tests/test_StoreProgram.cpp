// Storing a sequence into a controller program and reading it back, through
// the session engine and a small scripted controller.

#include "SeqFixture.h"

#include "KivError.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// A controller's program memory, enough for the engine's program exchanges.
struct FakeController {
    QMap<int, QString> programs;            // number -> "KEY,value,..." pairs
    QMap<int, QStringList> segments;        // number -> "FSEG,..,TSEG,.." per segment
    // Set by ":PROG:NAME n"; the delete, execute and definition commands that follow act on this
    // program, so the name has to be sent first.
    int selected = 0;
    // The 1-based segment that the last ":PROG:DEF SEG,n" pointed at; ":PROG:DEF?" answers with
    // this one segment, not with the whole list.
    int current = 1;
    int executing = 0;
    QString failOn;                         // a command prefix that gets a controller error
    QStringList replies;

    // Program 0 exists from the start, so the fixture's selectProgram(0) finds a definition to
    // take its columns from. It has no segments entry and reads back with NSEGS,0.
    FakeController()
    {
        programs[0] = "FORM,3,FREQ,60,COUPL,DIRECT,XFMRRATIO,1,CURR:LIM,10,CURR:PROT:LEV,10,CURR:PROT:TOUT,10,"
                      "VOLT1,120,VOLT2,120,VOLT3,120,WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,"
                      "PHAS3,240,EVENTS,1,AUTORMS,1";
    }

    // Plays one command against the memory. A query puts its answer in replies for a later rd(),
    // and a command that matches no branch is ignored without an error.
    void wr(const QString& command)
    {
        // The check comes before any branch, so a failing command changes nothing. An empty failOn
        // has to be excluded because every string starts with the empty string.
        if (!failOn.isEmpty() && command.startsWith(failOn))
            throw KivError(KivErr::StatusAfterWrite, "WriteKiv", "KIV Reports: -100, \"Execution error\"");
        // Everything after the first space: ":PROG:NAME 5" gives "5", and a command without a
        // space gives an empty string.
        const QString param = command.section(' ', 1);
        if (command.startsWith(":PROG:NAME ")) {
            selected = param.toInt();
        } else if (command == ":PROG:DEL") {
            // With both numbers at 0 by default, deleting program 0 is refused too until another
            // program executes.
            if (selected == executing)
                throw KivError(KivErr::StatusAfterWrite, "WriteKiv", "KIV Reports: CAN'T DELETE EXECUTING PROGRAM");
            programs.remove(selected);
            segments.remove(selected);
        } else if (command == ":PROG:EXEC") {
            executing = selected;
        } else if (command == ":PROG:CAT?") {
            QStringList cat;
            for (int n : programs.keys())
                if (n > 0)
                    cat << QString::number(n);
            // With no program above 0 no reply is queued, so an rd() after this query ends in the
            // timeout error.
            if (!cat.isEmpty())
                replies << cat.join(',');
        } else if (command == ":PROG:DEF?") {
            QString r = programs.value(selected);
            const QStringList segs = segments.value(selected);
            r += QString(",NSEGS,%1").arg(segs.size());
            if (!segs.isEmpty()) {
                // Keeps the index valid when current lies outside the list: with three segments,
                // current 7 reads segment 3, which also gets the LAST mark.
                const int s = std::clamp(current, 1, int(segs.size()));
                r += "," + segs[s - 1] + (s == segs.size() ? ",LAST" : "");
            }
            replies << r;
        } else if (command.startsWith(":PROG:DEF SEG,")) {
            // Has to be tested before the plain ":PROG:DEF " branch, whose prefix matches this
            // command as well. For "SEG,2,FSEG,50,LAST" current becomes 2 and "FSEG,50" is kept;
            // with nothing after the number, only current moves.
            QStringList items = param.split(',');
            current = items[1].toInt();
            items = items.mid(2);
            items.removeAll("LAST");
            if (!items.isEmpty()) {
                QStringList& segs = segments[selected];
                // A number past the end appends, whatever its size: segment 5 sent to a program
                // with two segments becomes its third.
                if (current > segs.size())
                    segs << items.join(',');
                else
                    segs[current - 1] = items.join(',');
            }
        } else if (command.startsWith(":PROG:DEF ")) {
            // Replaces the program's columns only. Its segments stay until ":PROG:DEL" removes
            // them.
            programs[selected] = param;
        }
    }

    QString rd()
    {
        if (replies.isEmpty())
            throw KivError(KivErr::SimulatorTimeout, "VISA Simulator", "Timeout expired before operation completed.");
        return replies.takeFirst();
    }
};

// Keeps each non-empty status text, because the store's own text is empty again once StoreProgram
// has finished.
class StatusLoggingStore : public OutputSeqStore {
public:
    using OutputSeqStore::OutputSeqStore;
    QStringList log;

protected:
    void showStatus(const QString& text) override
    {
        OutputSeqStore::showStatus(text);
        if (!text.isEmpty())
            log << text;
    }
};

class StoreProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both handlers and the cache database must be in place before selectProgram(0) below,
        // which exchanges commands with the controller and fills the cache.
        f.engine.Wr = [this](const QString& c) { controller.wr(c); };
        f.engine.Rd = [this] { return controller.rd(); };
        f.engine.mConnected = true;
        f.engine.mdb = Database::createInMemory();
        f.engine.selectProgram(0);   // the cache takes the controller's program columns
        store.mFrmKiv = &f.engine;
        store.mFrmKivStudio = &f.studio;
        store.mFrmWaves = &f.waves;
        f.fill(3, false);
        // StoreProgram sends this label as the transformer ratio; the tests look for 3.25 in the
        // definition and in the cache.
        f.model.lbl[2].caption = "3.25";
        path = TestEnv::freshFolder("store") + "/Seq.fm3";
        fileCrc = store.CreateSequenceFile(path, false, false);
        file = Database::open(path, Database::ReadOnly);
    }

    QString cacheText(int program, const QString& field)
    {
        Recordset rs = f.engine.mdb.openRecordset(Query("Program").where("Program", program));
        return rs.eof() ? QString("<none>") : rs.text(field);
    }

    SeqFixture f;
    // Must stay below f: members are built in declaration order, and the store is given f.model.
    StatusLoggingStore store{f.model};
    FakeController controller;
    QString path;
    qint16 fileCrc = 0;
    Database file;
};

} // namespace

TEST_F(StoreProgramTest, StoresTheColumnsBeforeCommentsAndReadsBackTheSameCrc)
{
    // The second argument is the controller's program number, the third the program's number
    // within the file.
    store.StoreProgram(file, 5, 1);
    EXPECT_TRUE(f.studio.enabled());
    // One change disables the studio for the store and the other enables it again.
    EXPECT_EQ(f.studio.enableChanges, 2);
    EXPECT_TRUE(store.statusText().isEmpty());

    // The cache holds program 5 with the controller's columns.
    EXPECT_EQ(cacheText(5, "XFMRRATIO"), "3.25");
    EXPECT_EQ(cacheText(5, "FREQ"), "60.000000");
    EXPECT_EQ(cacheText(5, "CURR:PROT:TOUT"), "25");
    EXPECT_FALSE(f.engine.mdb.hasField("Program", "Comments"));
    EXPECT_EQ(f.engine.mdb.countRows(Query("Segment").where("Program", 5)), 3);

    // The controller got the program without the file's own columns.
    const QString def = controller.programs.value(5);
    EXPECT_TRUE(def.startsWith("FORM,3,FREQ,60.000000,COUPL,XFMR,XFMRRATIO,3.25,")) << def.toStdString();
    EXPECT_FALSE(def.contains("Comments"));
    EXPECT_FALSE(def.contains("Event"));
    EXPECT_FALSE(def.contains("CRC"));
    ASSERT_EQ(controller.segments.value(5).size(), 3);
    EXPECT_TRUE(f.engine.written.contains(":PROG:DEL"));
    EXPECT_TRUE(f.engine.written.last().endsWith(",LAST"));
    EXPECT_EQ(controller.executing, 0);

    // Reading program 5 back into an editor gives the file's modified CRC.
    SeqFixture g;
    // The copied handlers still refer to this fixture's controller, so g reads what was just
    // stored, while its new database holds nothing from the first cache.
    g.engine.Wr = f.engine.Wr;
    g.engine.Rd = f.engine.Rd;
    g.engine.mConnected = true;
    g.engine.mdb = Database::createInMemory();
    g.model.setActiveProgram(5);
    const auto read = g.store.ReadProgram();
    EXPECT_EQ(read.form, 3);
    ASSERT_TRUE(read.crc.has_value());
    EXPECT_EQ(*read.crc, fileCrc);
    EXPECT_EQ(g.model.NumSegs(), 3);
    EXPECT_EQ(g.model.num[4].text, "2.5");
}

TEST_F(StoreProgramTest, StoringTheExecutingProgramSwitchesToP0First)
{
    // The controller's state makes a delete of program 5 fail, and setExecutingProgram below tells
    // the editor side the same; the test needs both to agree.
    controller.executing = 5;
    controller.programs[5] = controller.programs[0];
    f.model.setExecutingProgram(5);
    store.StoreProgram(file, 5, 1);
    const int exec = f.engine.written.indexOf(":PROG:EXEC");
    const int del = f.engine.written.indexOf(":PROG:DEL");
    // indexOf gives -1 for a missing command, and the next line reads the entry before exec, so
    // exec must be at least 1.
    ASSERT_GE(exec, 1);
    EXPECT_EQ(f.engine.written[exec - 1], ":PROG:NAME 0");
    EXPECT_LT(exec, del);
    EXPECT_EQ(controller.executing, 0);
    ASSERT_FALSE(store.log.isEmpty());
    EXPECT_TRUE(store.log.join('\n').contains("P0")) << store.log.join('\n').toStdString();
    EXPECT_EQ(controller.segments.value(5).size(), 3);

    // Another program leaves the executing one running.
    controller.executing = 7;
    f.model.setExecutingProgram(7);
    f.engine.written.clear();
    store.StoreProgram(file, 6, 1);
    EXPECT_FALSE(f.engine.written.contains(":PROG:EXEC"));
    EXPECT_EQ(controller.executing, 7);
}

TEST_F(StoreProgramTest, ValidatesBeforeTouchingTheProgram)
{
    // A good store first gives program 5 a known definition, so that a rejected store that altered
    // it would show.
    store.StoreProgram(file, 5, 1);
    const QString before = controller.programs.value(5);
    f.engine.written.clear();

    // A file (made elsewhere) whose values would put a second command into
    // the definition.
    for (const bool inSegment : {false, true}) {
        SCOPED_TRACE(inSegment ? "segment" : "program");
        const QString bad = TestEnv::freshFolder("store") + "/Bad.fm3";
        QFile::copy(path, bad);
        Database badFile = Database::open(bad);
        Recordset rs = badFile.openTable(inSegment ? "Segment" : "Program");
        rs.edit();
        // The line break and the semicolon would each end the definition early and start another
        // command, ":OUTP 1" or "*RST".
        rs.setValue(inSegment ? "FSEG" : "FREQ", inSegment ? "50\n:OUTP 1" : "60;*RST");
        rs.update();
        rs.close();
        f.engine.written.clear();
        EXPECT_THROW(store.StoreProgram(badFile, 5, 1), KivError);
        EXPECT_TRUE(f.engine.written.isEmpty()) << f.engine.written.join('|').toStdString();
        EXPECT_EQ(controller.programs.value(5), before);
    }

    // A cache with a column the file cannot fill.
    f.engine.mdb.addField("Program", FieldDef("SLEW"));
    try {
        store.StoreProgram(file, 5, 1);
        FAIL() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
    }
    // Only the delete is ruled out here, not every command as in the loop above; the old
    // definition and cache row must survive.
    EXPECT_FALSE(f.engine.written.contains(":PROG:DEL"));
    EXPECT_EQ(controller.programs.value(5), before);
    EXPECT_EQ(cacheText(5, "FREQ"), "60.000000");
    EXPECT_TRUE(f.studio.enabled());

    // No program 2 in the file; a program number outside 0..99.
    EXPECT_THROW(store.StoreProgram(file, 5, 2), KivError);
    EXPECT_THROW(store.StoreProgram(file, 100, 1), KivError);

    // Segments the program row counts and the file lacks: without its
    // Segment table, or with one segment gone.
    for (const bool wholeTable : {true, false}) {
        SCOPED_TRACE(wholeTable ? "no Segment table" : "one segment gone");
        const QString cut = TestEnv::freshFolder("store") + "/Cut.fm3";
        QFile::copy(path, cut);
        Database cutFile = Database::open(cut);
        if (wholeTable)
            cutFile.dropTable("Segment");
        else
            cutFile.deleteRows(Query("Segment").where("SEG", 2));
        f.engine.written.clear();
        try {
            store.StoreProgram(cutFile, 5, 1);
            ADD_FAILURE() << "stored";
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains("segments")) << e.description().toStdString();
        }
        EXPECT_TRUE(f.engine.written.isEmpty()) << f.engine.written.join('|').toStdString();
        EXPECT_EQ(controller.programs.value(5), before);
    }
}

TEST_F(StoreProgramTest, AFailedSendIsReportedAndTheCacheShowsTheController)
{
    // Segment 1 is accepted and segment 2 throws before it is kept, which leaves the store half
    // done.
    controller.failOn = ":PROG:DEF SEG,2";
    try {
        store.StoreProgram(file, 5, 1);
        FAIL() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.source(), "Store KIV Program");
        EXPECT_TRUE(e.description().startsWith("KIV Reports: "));
    }
    EXPECT_FALSE(f.studio.mErrDesc.isEmpty());
    EXPECT_TRUE(f.studio.enabled());
    // The controller holds the program with one segment; so does the cache.
    EXPECT_EQ(controller.segments.value(5).size(), 1);
    // One row, not the file's three, shows that the cache follows what the controller really holds
    // after the failure.
    EXPECT_EQ(f.engine.mdb.countRows(Query("Segment").where("Program", 5)), 1);
    EXPECT_EQ(cacheText(5, "XFMRRATIO"), "3.25");
}

TEST_F(StoreProgramTest, ReadingAProgramTheControllerLacks)
{
    // Nothing has been stored in this test, so the controller holds program 0 alone. The missing
    // program is reported by form 0 and an empty CRC, not by an exception.
    f.model.setActiveProgram(9);
    const auto read = store.ReadProgram();
    EXPECT_EQ(read.form, 0);
    EXPECT_FALSE(read.crc.has_value());
    EXPECT_EQ(f.model.ActiveProgram(), -1);   // the editor is cleared
    EXPECT_EQ(f.model.NumSegs(), 0);
}
