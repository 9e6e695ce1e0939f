// The entry rules of the numeric fields and the write-through of a setup
// value with its read-back.
#include "FakePageLink.h"
#include "FieldEditing.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(FieldEditing, TypingWaitsEnterWritesEvenUnchangedEscapeReverts)
{
    // The entry remembers two things between calls: the text last accepted, which take() compares
    // with, and whether the last change came from a typed character. The calls below build on each
    // other, so their order matters.
    NumEntry e;
    e.accepted = "45.00";
    // A typed character changes the text without running the handler.
    EXPECT_EQ(e.keyPress(NumEntry::Key::Character), NumEntry::Action::None);
    // A typed character holds back one textChanged() only. The next call, with no key press in
    // between, returns true, as the following check shows.
    EXPECT_FALSE(e.textChanged());
    // The window setting the text (or a paste) runs it at once.
    EXPECT_TRUE(e.textChanged());
    // Leaving with the same text: nothing to write.
    EXPECT_FALSE(e.take("45.00"));
    // Enter forgets the accepted text, so the same value is written again.
    EXPECT_EQ(e.keyPress(NumEntry::Key::Enter), NumEntry::Action::RunHandler);
    // Enter has cleared the accepted text, so "45.00" counts as new here, although the same call
    // returned false a few lines above. Taking it also makes it the accepted text again.
    EXPECT_TRUE(e.take("45.00"));
    // Escape only reports Revert and leaves the accepted text alone, so the caller still has
    // "45.00" to put back into the field.
    EXPECT_EQ(e.keyPress(NumEntry::Key::Escape), NumEntry::Action::Revert);
    EXPECT_EQ(e.accepted, "45.00");
}

TEST(FieldEditing, TypedNumbersShowInTheFieldsFormatWithAPoint)
{
    // The decimal comma counts only where the locale uses it: "1,5" is refused under C and becomes
    // "1.50" under de_DE. A point is read under both, but "1.000,5" with both signs is refused.
    // 1e40 is a well-formed number beyond the range of a float, about 3.4e38, and is refused too.
    // An empty format leaves "3" as typed.
    struct Case {
        const char* locale;
        const char* typed;
        const char* format;
        const char* shown;  // nullptr: refused
    } cases[] = {
        {"C", "2.5", "0.00", "2.50"},
        {"C", "45", "0.00", "45.00"},
        {"C", "1,5", "0.00", nullptr},
        {"C", "abc", "0.00", nullptr},
        {"C", "", "0.00", nullptr},
        {"C", "1e40", "0.00", nullptr},
        {"C", "3", "", "3"},
        {"de_DE", "1,5", "0.00", "1.50"},
        {"de_DE", "2.5", "0.00", "2.50"},
        {"de_DE", "1.000,5", "0.00", nullptr},
        {"de_DE", "abc", "0.000000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // The locale object has to exist before the call and live to the end of the iteration, so
        // that the text is parsed under the locale of the case.
        ScopedLocale l(c.locale);
        const auto shown = NormaliseNumText(c.typed, c.format);
        if (c.shown)
            EXPECT_EQ(shown.value_or("-"), c.shown);
        else
            EXPECT_FALSE(shown);
    }
}

TEST(FieldEditing, RampAndSegmentTimesFollowTheTimeRules)
{
    // The field number picks the rule. Field 6 turns 0.0001 into "0" and writes 0.5 with six
    // decimals. Field 16 caps 400 at 300 and lifts 0 and 0.0001 to 0.0002 in the later segments,
    // while segment 1 may stay at 0. Field 7 passes 0.0001 through unchanged.
    struct Case {
        int num;
        const char* value;
        int segment;
        const char* result;
    } cases[] = {
        {6, "0.0001", 1, "0"},     {6, "0.5", 1, "0.500000"}, {16, "0", 1, "0"},
        {16, "0", 2, "0.0002"},    {16, "0.0001", 3, "0.0002"}, {16, "400", 1, "300.000000"},
        {7, "0.0001", 1, "0.0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyTimeRule(c.num, c.value, c.segment), c.result) << c.num << " " << c.value;
}

TEST(FieldEditing, WriteThroughStoresOnlyWhatWasReadBack)
{
    {
        FakePageLink link;
        link.replies = {"45.000"};
        const WriteThrough w = WriteSetupValue(link, ":FREQ:LIM:MIN", "45.00");
        // The query is the same header with a question mark in place of the value. What counts
        // afterwards is its reply "45.000", not the "45.00" that was sent.
        EXPECT_EQ(link.written, QStringList({":FREQ:LIM:MIN 45.00", ":FREQ:LIM:MIN?"}));
        EXPECT_EQ(w.value.value_or("-"), "45.000");
        EXPECT_TRUE(w.failures.isEmpty());
    }
    {
        // Refused: the controller's own value comes back and is what counts.
        FakePageLink link;
        // Only the full text of the write is set to fail, so the query after it still gets through
        // and takes the queued reply.
        link.failOn = {":FREQ:LIM:MIN 5000.00"};
        link.replies = {"45.000"};
        const WriteThrough w = WriteSetupValue(link, ":FREQ:LIM:MIN", "5000.00");
        EXPECT_EQ(w.value.value_or("-"), "45.000");
        ASSERT_EQ(w.failures.size(), 1);
        EXPECT_EQ(w.failures[0].lastCommand, ":FREQ:LIM:MIN 5000.00");
        EXPECT_EQ(FailureText("Command Failed.", w.failures[0].error.description(), w.failures[0].lastCommand),
                  "Command Failed.\r\nLast command = \":FREQ:LIM:MIN 5000.00\"\r\nKIV Reports: -222,\"Data out of range\"");
    }
    {
        // A controller gone silent: nothing read back, nothing to store.
        FakePageLink link;
        link.failOn = {":FREQ:LIM:MIN 50.00"};
        // No reply is queued, so the query fails as well, though only the write is listed to fail.
        // The failures stand in the order of the commands: first the write, then the query.
        const WriteThrough w = WriteSetupValue(link, ":FREQ:LIM:MIN", "50.00");
        EXPECT_FALSE(w.value);
        EXPECT_EQ(w.failures.size(), 2);
        EXPECT_EQ(w.failures[1].lastCommand, ":FREQ:LIM:MIN?");
    }
    {
        // An empty reply keeps the value written.
        FakePageLink link;
        // An empty reply is not a missing one: the query succeeds here, so there is a value to
        // keep.
        link.replies = {""};
        EXPECT_EQ(WriteSetupValue(link, ":RAMP", "0.5").value.value_or("-"), "0.5");
    }
}

TEST(FieldEditing, CscOfAnExecutingProgramGoesWithTheStatusQueries)
{
    FakePageLink link;
    link.replies = {"1;0;0;1", "1"};
    QString status;
    // The prefix goes in front of the write and of the query, so both address program 3. The first
    // reply answers the status queries joined to the write and goes to the callback; the second is
    // the value.
    const WriteThrough w = WriteSetupValue(link, ":VOLT:ALC", "1", ":PROG:NAME 3;",
                                           [&](const QString& r) { status = r; });
    EXPECT_EQ(link.written, QStringList({":PROG:NAME 3;:VOLT:ALC 1;*OPC;*STB?;:STAT:OPER:COND?;*OPC?",
                                         ":PROG:NAME 3;:VOLT:ALC?"}));
    EXPECT_EQ(status, "1;0;0;1");
    EXPECT_EQ(w.value.value_or("-"), "1");
}

TEST(FieldEditing, FrequencySpanAndOldImpedanceSequences)
{
    {
        FakePageLink link;
        link.replies = {"1;0;0;1", "5.000000"};
        QString status;
        // With true the span goes out with the status queries in one message, and no wait callback
        // is needed.
        const WriteThrough w = WriteFrequencySpan(link, "5", true, [&](const QString& r) { status = r; }, {});
        EXPECT_EQ(link.written, QStringList({":FREQ:SPAN 5;*OPC;*STB?;:STAT:OPER:COND?;*OPC?", ":FREQ:SPAN?"}));
        EXPECT_EQ(status, "1;0;0;1");
        EXPECT_EQ(w.value.value_or("-"), "5.000000");
    }
    {
        // Older firmware: written raw, the controller given 4 s to settle.
        FakePageLink link;
        // Two queries follow the raw write here: "0" answers *STB? and "300" answers :FREQ:SPAN?.
        link.replies = {"0", "300"};
        QList<double> waits;
        // The wait is a callback, so the test records the 4 s instead of sleeping through them.
        const WriteThrough w = WriteFrequencySpan(link, "300", false, {}, [&](double s) { waits << s; });
        EXPECT_EQ(link.raw, QStringList({":FREQ:SPAN 300"}));
        EXPECT_EQ(link.written, QStringList({":FREQ:SPAN 300", "*STB?", ":FREQ:SPAN?"}));
        EXPECT_EQ(waits, QList<double>({4.0}));
        EXPECT_EQ(w.value.value_or("-"), "300");
    }
    {
        FakePageLink link;
        link.replies = {"0.750"};
        const WriteThrough w = WriteOldImpedance(link, "0.750", false);
        // The value is written while the impedance state is 1, and the state is set to 0
        // afterwards, as the last argument false asks. Only the closing query needs a reply.
        EXPECT_EQ(link.written, QStringList({":IMPED:STAT 1", ":IMPED 0.750", ":IMPED:STAT 0", ":IMPED?"}));
        EXPECT_EQ(w.value.value_or("-"), "0.750");
    }
}
