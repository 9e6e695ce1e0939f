/*
 * Sends command text to a simulated controller and checks stored programs, segments and waveforms
 * two ways: through the replies to queries and directly in the tables of its store. Each test
 * opens its own simulation, so no state passes between tests. Within a test the order matters,
 * because the program or waveform chosen by one :PROG:NAME stays the target of later definitions,
 * and an error stays queued until :SYST:ERR? fetches it. The helpers fill the Segment table
 * without going through the command parser and read single columns back as text.
 */
#include "ProgramCrc.h"
#include "SimController.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using SimFixture::ask;

namespace {

// The table is dereferenced unchecked, so the store must hold a Segment table. The reference
// points into the store and is not a copy: writes through it change what the controller sees.
SimTable& segments(SimController& c)
{
    return *c.store()->table(u"Segment");
}

// Rows are appended without looking for existing ones, so a second call for the same program would
// repeat the segment numbers from 1. Columns 0 and 1 hold the program and segment numbers; the
// rest are addressed by name.
void addSegments(SimController& c, int program, int count, const char* tseg = "0.5", const char* fseg = "60")
{
    SimTable& seg = segments(c);
    for (int s = 1; s <= count; ++s) {
        const int r = seg.addRow();
        seg.setValue(r, 0, program);
        seg.setValue(r, 1, s);
        for (const char* f : {"VSEG1", "VSEG2", "VSEG3"})
            seg.setText(r, QString::fromLatin1(f), "100.000000");
        for (const char* f : {"WFSEG1", "WFSEG2", "WFSEG3"})
            seg.setText(r, QString::fromLatin1(f), "1");
        seg.setText(r, u"FSEG", QString::fromLatin1(fseg));
        seg.setText(r, u"TSEG", QString::fromLatin1(tseg));
    }
}

// Values come in table row order, not sorted by segment number, so the tests also pin the order in
// which rows are stored. A program without segments gives an empty list.
QStringList segmentColumn(SimController& c, int program, const char* field)
{
    SimTable& seg = segments(c);
    QStringList out;
    for (int r = 0; r < seg.rowCount(); ++r)
        if (seg.number(r, 0) == double(program))
            out << seg.text(r, QString::fromLatin1(field));
    return out;
}

// The row found goes straight into the read, so the program must already exist.
QString programField(SimController& c, int program, const char* field)
{
    SimTable* t = c.store()->table(u"Program");
    return t->text(t->findRow(0, program), QString::fromLatin1(field));
}

} // namespace

TEST(SimPrograms, DefinitionParser)
{
    SimFixture::Options o;
    auto sim = SimFixture::open(o);
    addSegments(*sim, 5, 3);
    // Program 5 does not exist yet: it starts as a copy of P0.
    sim->send(":PROG:NAME 5;:PROG:DEF SEG,7,FSEG,55");
    EXPECT_EQ(programField(*sim, 5, "FORM"), "1");
    // Segment 7 does not exist after three segments, so the definition appends the next number, 4,
    // and leaves no gap.
    EXPECT_EQ(segmentColumn(*sim, 5, "SEG"), QStringList({"1", "2", "3", "4"}));
    // TSEG was not given, so the new segment takes 0.0002 and not the 0.5 of its neighbours.
    EXPECT_EQ(segmentColumn(*sim, 5, "TSEG").last(), "0.0002");
    EXPECT_EQ(segmentColumn(*sim, 5, "FSEG").last(), "55.000000");
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG2").last(), "120.000000"); // the program's steady state

    // LAST makes segment 2 the final one: segments 3 and 4 are deleted.
    sim->send(":PROG:DEF SEG,2,LAST");
    EXPECT_EQ(segmentColumn(*sim, 5, "SEG"), QStringList({"1", "2"}));

    // VSEG without a phase number sets all three phases; VSEG2 sets phase 2 alone, so segment 2
    // keeps 100 on phase 1.
    sim->send(":PROG:DEF SEG,1,VSEG,100.5;:PROG:DEF SEG,2,VSEG2,7");
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG1").first(), "100.500000");
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG3").first(), "100.500000");
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG2"), QStringList({"100.500000", "7.000000"}));
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG1").last(), "100.000000");

    // Values out of range are clamped, not refused: 400 becomes 359, -5 becomes 0, waveform 99
    // becomes 22 and waveform 0 becomes 1.
    sim->send(":PROG:DEF PHAS2,400,PHAS3,-5,WAVEFORM1,99,WAVEFORM2,0,FREQ,50");
    EXPECT_EQ(programField(*sim, 5, "PHAS2"), "359");
    EXPECT_EQ(programField(*sim, 5, "PHAS3"), "0");
    EXPECT_EQ(programField(*sim, 5, "WAVEFORM1"), "22");
    EXPECT_EQ(programField(*sim, 5, "WAVEFORM2"), "1");
    EXPECT_EQ(programField(*sim, 5, "FREQ"), "50.000000");

    // A segment key without "SEG" on a program with segments writes nothing.
    sim->send(":PROG:DEF VSEG,1");
    EXPECT_EQ(segmentColumn(*sim, 5, "VSEG1").first(), "100.500000");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "0, \"No error\"");

    // A program key the file lacks fails the definition.
    sim->send(":PROG:DEF VOLT9,1");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";:PROG:DEF VOLT9,1");
}

TEST(SimPrograms, WaveformLimitFollowsTheModel)
{
    SimFixture::Options o;
    o.model = "KIV-74";
    o.firmware = "2.70";
    auto sim = SimFixture::open(o); // 16 waveforms
    sim->send(":PROG:NAME 1;:PROG:DEF WAVEFORM1,99");
    EXPECT_EQ(programField(*sim, 1, "WAVEFORM1"), "16");
}

TEST(SimPrograms, DefinitionQuery)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, ":PROG:NAME 5;:PROG:DEF?"),
              "FORM,1,FREQ,0,COUPL,DIRECT,CURR:LIM,10,VOLT1,120.000000,VOLT2,120.000000,VOLT3,120.000000,"
              "WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,PHAS3,240,CURR:PROT:LEV,10,"
              "CURR:PROT:TOUT,10,EVENTS,1,AUTORMS,1,NSEGS,0");

    addSegments(*sim, 1, 45);
    const QString head = ask(*sim, ":PROG:NAME 1;:PROG:DEF?");
    // Without a SEG selection the reply gives the segment count but the fields of one segment
    // only, which is why longer programs are read in blocks.
    EXPECT_TRUE(head.endsWith(",NSEGS,45,FSEG,60,VSEG1,100.000000,VSEG2,100.000000,VSEG3,100.000000,"
                              "WFSEG1,1,WFSEG2,1,WFSEG3,1,TSEG,0.5"))
        << head.toStdString();

    // Blocks of 20 as the settings reader asks for them.
    auto block = [&](int start, int count) {
        // Start and count are set in the same message as the query. With 45 segments the blocks
        // hold 20, 20 and 5, and LAST appears only once segment 45 is included.
        return ask(*sim, QStringLiteral(":PROG:DEF SEG,%1,NSEGS, %2;:PROG:DEF?").arg(start).arg(count));
    };
    QString b1 = block(1, 20);
    EXPECT_EQ(b1.count(",FSEG,"), 20);
    EXPECT_FALSE(b1.contains("LAST"));
    QString b2 = block(21, 20);
    EXPECT_EQ(b2.count(",FSEG,"), 20);
    QString b3 = block(41, 5);
    EXPECT_EQ(b3.count(",FSEG,"), 5);
    EXPECT_TRUE(b3.endsWith(",TSEG,0.5,LAST"));
    // Past the end the last segment comes back.
    EXPECT_TRUE(block(60, 1).endsWith(",TSEG,0.5,LAST"));
}

TEST(SimPrograms, WaveformDefinition)
{
    SimFixture::Options o;
    o.waveformTables = 3;
    auto sim = SimFixture::open(o);
    sim->send(":PROG:NAME WF3;:PROG:DEF 100,-100,0");
    EXPECT_EQ(ask(*sim, ":PROG:NAME?"), "0"); // still the last program chosen
    const QString reply = ask(*sim, ":PROG:NAME WF3;:PROG:DEF?");
    ASSERT_TRUE(reply.endsWith("\r\n"));
    const QStringList values = reply.chopped(2).split(',');
    ASSERT_EQ(values.size(), 1024);
    // A zero that was sent reads back as 0.02, while the 1021 samples not given read 0.
    EXPECT_EQ(values.mid(0, 3), QStringList({"100", "-100", "0.02"}));
    EXPECT_EQ(values.mid(3), QStringList(1021, "0"));
    // A waveform without a table answers this single number in place of samples.
    EXPECT_EQ(ask(*sim, ":PROG:NAME WF60;:PROG:DEF?"), "-18000");
    // A value that is not a number stores nothing.
    sim->send(":PROG:NAME WF3;:PROG:DEF 5,X");
    EXPECT_EQ(ask(*sim, ":PROG:DEF?").left(14), "100,-100,0.02,");
    // Only the model's waveforms 1 to 22 can be defined.
    for (const char* n : {"0", "23", "-4"}) {
        EXPECT_EQ(ask(*sim, QStringLiteral(":PROG:NAME WF%1;:PROG:DEF 5;*STB?").arg(QLatin1String(n))), "4");
        EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";ERROR - INVALID WAVEFORM NUMBER");
        EXPECT_FALSE(sim->store()->hasTable(QStringLiteral("Waveform%1").arg(QLatin1String(n))));
    }
}

TEST(SimPrograms, ProgramCrcList)
{
    auto store = SimFixture::makeStore();
    // The row has to go before open, which takes over ownership of the store.
    store->table(u"Program")->removeRow(1); // only P0
    SimController sim;
    sim.open(std::move(store));
    const QStringList values = ask(sim, ":PROG:CRC?").split(',');
    ASSERT_EQ(values.size(), 200);
    for (int i = 2; i < 200; ++i)
        EXPECT_EQ(values[i], "0") << i;

    // P0's form and its program CRC continued by PHAS1, the protection
    // level and timeout, and AUTORMS.
    SimTable* prog = sim.store()->table(u"Program");
    // A field the table lacks yields no value, which differs from an empty text.
    CrcRow row = [&](const QString& f) -> std::optional<QString> {
        const int i = prog->fieldIndex(f);
        return i < 0 ? std::nullopt : std::optional<QString>(prog->text(0, i));
    };
    // Both calls continue the same running CRC, so their order is part of the result.
    Crc16 crc = 0;
    CrcProgramValues(crc, row);
    CalcModCRC(crc, row, CrcSessionFlags{true, true, 1});
    EXPECT_EQ(values[0], "1");
    EXPECT_EQ(values[1], QString::number(crc));

    // A changed program gives a changed CRC; an unchanged one the same.
    sim.send(":VOLT1 110");
    const QString again = ask(sim, ":PROG:CRC?");
    EXPECT_NE(again.split(',')[1], values[1]);
    EXPECT_EQ(ask(sim, ":PROG:CRC?"), again);
}

TEST(SimPrograms, WaveformLists)
{
    SimFixture::Options o;
    o.model = "KIV-74";
    o.firmware = "2.70";
    o.waveformTables = 16;
    auto sim = SimFixture::open(o);
    const QString crcs = ask(*sim, ":PROG:WFCRC?");
    ASSERT_TRUE(crcs.endsWith("\r\n"));
    EXPECT_EQ(crcs.chopped(2).split(',').size(), 16);
    QVector<float> sine = SimDemoSource::waveform("sine");
    EXPECT_EQ(crcs.split(',').first(), QString::number(CalcWaveformCRC(std::span<const float>(sine.data(), 1024))));
    const QString rms = ask(*sim, ":PROG:WFRMS?");
    ASSERT_TRUE(rms.endsWith("\r\n"));
    EXPECT_NEAR(rms.split(u',').first().toDouble(), 1.0, 1e-4); // a full-scale sine

    // All-zero samples: the CRC of 1024 codes of 2048.
    sim->send(":PROG:NAME WF2;:PROG:DEF 0.01");
    // The expected number is 23694; WF2 is the second entry of the list.
    EXPECT_EQ(ask(*sim, ":PROG:WFCRC?").split(',')[1], QString::number(qint16(0x5C8E)));

    // A missing waveform ends the list without the line end.
    sim->store()->dropTable(u"Waveform3");
    const QString cut = ask(*sim, ":PROG:WFCRC?");
    EXPECT_EQ(cut.split(',').size(), 2);
    EXPECT_FALSE(cut.endsWith("\r\n"));
}

TEST(SimPrograms, TransientTimingAndDeletion)
{
    // Declared before the controller, so it is destroyed after it.
    ScopedSimClock clock;
    auto sim = SimFixture::open();
    // With TSEG 0 each segment lasts one period: three at 50 Hz take 0.060 s, so the transient
    // still runs at 0.059 s and is done at 0.061 s.
    addSegments(*sim, 1, 3, "0", "50");
    sim->send(":PROG:NAME 1;:PROG:EXEC;*TRG");
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(0.059);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(0.002);
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
    // A finished transient leaves its program the executing one, which is why the deletion below
    // is refused.
    EXPECT_EQ(ask(*sim, ":PROG:EXEC?"), "1");
    EXPECT_EQ(sim->store()->readFirst(u"Setup", u"Executing Program"), "1");

    // A segment at 0 Hz has no period and adds nothing.
    SimTable& seg = segments(*sim);
    // Row 1 is the second segment. Two periods remain, 0.040 s, checked at 0.039 s and 0.041 s.
    seg.setText(1, u"FSEG", "0");
    sim->send("*TRG");
    clock->advance(0.039);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(0.002);
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");

    sim->send(":PROG:DEL");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"),
              "-100, \"Execution error\";ERROR - CAN'T DELETE EXECUTING PROGRAM.\r\n"
              "EXECUTE A DIFFERENT PROGRAM THEN YOU CAN DELETE THIS PROGRAM");
    // Redefining the running program stops it.
    sim->send(":PROG:DEF FREQ,55");
    EXPECT_EQ(sim->executingProgram(), 0);
    sim->send(":PROG:DEL");
    EXPECT_EQ(ask(*sim, ":PROG:CAT?;:SYST:ERR?"), "0, \"No error\""); // no catalog reply, no separator
    EXPECT_TRUE(segmentColumn(*sim, 1, "SEG").isEmpty());
}
