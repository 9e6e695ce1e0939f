// The command forms of a program field change.
#include "FakePageLink.h"
#include "ProgDef.h"

#include <gtest/gtest.h>

TEST(ProgDef, TheThreeFormsWriteExactlyTheseTexts)
{
    // Model, firmware and whether the program has transients. All three are needed to choose the
    // form for a stored program.
    const ProgDefTarget kiv74{"KIV-74", 2.7f, true};
    // Program 0 gives the Manual form: a plain field goes straight to :SOUR:, while a segment
    // field has to be defined in program 0 and then executed. Extra settings come first, and their
    // queries go ahead of the status queries. OldSegments needs a KIV-7 below 4.2 together with a
    // transient program; changing any one of these gives Stored.
    struct Case {
        ProgDefTarget target;
        int prog;
        const char* field;
        const char* value;
        const char* extra;
        ProgDefForm form;
        const char* text;
    } cases[] = {
        {kiv74, 7, "FREQ", "50", "", ProgDefForm::Stored, ":PROG:NAME 7;:PROG:DEF FREQ,50"},
        {kiv74, 0, "FREQ", "50", "", ProgDefForm::Manual, ":SOUR:FREQ 50;*OPC;*STB?;:STAT:OPER:COND?;*OPC?"},
        {kiv74, 0, "SEG,1,TSEG", "0", "", ProgDefForm::Manual,
         ":PROG:NAME 0;:PROG:DEF SEG,1,TSEG,0;:PROG:EXEC;*OPC;*STB?;:STAT:OPER:COND?;*OPC?"},
        {kiv74, 0, "FREQ", "50", ":OUTP,0", ProgDefForm::Manual,
         ":OUTP,0;:SOUR:FREQ 50;:OUTP?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?"},
        {kiv74, 5, "PHAS1,90,PHAS3,90,PHAS2", "90", "", ProgDefForm::Stored,
         ":PROG:NAME 5;:PROG:DEF PHAS1,90,PHAS3,90,PHAS2,90"},
        // Old small-family firmware with a transient program: every field
        // goes to segment 1, also one that names a segment itself.
        {{"KIV-7", 4.1f, true}, 3, "FREQ", "60", "", ProgDefForm::OldSegments, ":PROG:NAME 3;:PROG:DEF SEG,1,FREQ,60"},
        {{"KIV-7", 4.1f, true}, 3, "SEG, 2, TSEG", "0.5", "", ProgDefForm::OldSegments,
         ":PROG:NAME 3;:PROG:DEF SEG,1,SEG, 2, TSEG,0.5"},
        {{"KIV-7", 4.2f, true}, 3, "FREQ", "60", "", ProgDefForm::Stored, ":PROG:NAME 3;:PROG:DEF FREQ,60"},
        {{"KIV-7", 4.1f, false}, 3, "FREQ", "60", "", ProgDefForm::Stored, ":PROG:NAME 3;:PROG:DEF FREQ,60"},
        {{"KIV-74", 2.0f, true}, 3, "FREQ", "60", "", ProgDefForm::Stored, ":PROG:NAME 3;:PROG:DEF FREQ,60"},
        {kiv74, 4, "COUPL", "XFMR", "", ProgDefForm::Stored, ":PROG:NAME 4;:PROG:DEF COUPL,XFMR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProgDefCommand cmd = BuildProgDefCommand(c.prog, c.field, c.value, c.extra, c.target);
        EXPECT_EQ(cmd.form, c.form);
        EXPECT_EQ(cmd.text, c.text);
    }
    // Each extra setting is cut at its comma and given a question mark, and the results are joined
    // with semicolons.
    EXPECT_EQ(BuildProgDefCommand(0, "FREQ", "50", ":OUTP,0;:IMPED,0.5", kiv74).queries, ":OUTP?;:IMPED?");
}

TEST(ProgDef, StoredTextThatIsNoNumberNeverReachesTheController)
{
    // A value from a file or the cache carrying a separator would smuggle
    // another command into the definition.
    for (const char* bad : {"60;:OUTP 1", "60,VOLT1,300", "", "abc", "6\n0", "nan", "inf"}) {
        // Besides separators the list holds a line break, which could end the command early, and
        // nan and inf, which some number parsers accept.
        SCOPED_TRACE(bad);
        FakePageLink link;
        try {
            // Building and sending both stand inside the try, so the test holds whichever of the
            // two refuses the value.
            SendProgDefCommand(link, BuildProgDefCommand(3, "FREQ", bad, "", {"KIV-74", 2.7f, false}));
            ADD_FAILURE() << "accepted";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
        }
        // The refusal has to come before the first write, so that not even a part of the command
        // goes out.
        EXPECT_TRUE(link.written.isEmpty());
    }
    // Signs and exponents are fine, and so are certain words in either case. It is not a matter of
    // letters alone, since "abc" is refused above.
    for (const char* good : {"60", "-1.5", "1e3", "DIRECT", "xfmr"})
        EXPECT_TRUE(IsCommandValue(good)) << good;
}

TEST(ProgDef, OnlyTheManualProgramReadsItsReply)
{
    FakePageLink link;
    // Only one reply is queued for two commands. If the stored form tried to read one too, it
    // would find the queue empty.
    link.replies = {"0;1;0;1"};
    EXPECT_EQ(SendProgDefCommand(link, BuildProgDefCommand(0, "FREQ", "50", ":OUTP,0", {"KIV-74", 2.7f, false})),
              "0;1;0;1");
    EXPECT_EQ(SendProgDefCommand(link, BuildProgDefCommand(7, "FREQ", "50", "", {"KIV-74", 2.7f, false})), "");
    EXPECT_EQ(link.written.size(), 2);
}
