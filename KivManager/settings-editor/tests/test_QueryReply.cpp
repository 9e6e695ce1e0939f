// Taking the reply to a combined setup query apart and storing it.
#include "SettingsFixture.h"

#include "FakePageLink.h"
#include "QueryReply.h"

#include <gtest/gtest.h>

TEST(QueryReply, ItemsAndThePositionWhereTheStatusStarts)
{
    // The position counts characters from 1 and points just past the values consumed and their
    // separator. In "0;300;0;1024;1" the first two values take six characters with their
    // semicolons, so the status starts at 7. When the replies run out, the position is one past
    // the end, and a query left without a reply gets an empty value.
    struct Case {
        const char* queries;
        const char* replies;
        int position;
        QStringList values;
    } cases[] = {
        {"", "0;300", 1, {}},
        {":VOLT:LIM:MIN?;:VOLT:LIM:MAX?", "0;300", 6, {"0", "300"}},
        {":VOLT:LIM:MIN?;:VOLT:LIM:MAX?", "0;300;0;1024;1", 7, {"0", "300"}},
        {":CURR:LIM?;:RAMP?", "5;0.5", 6, {"5", "0.5"}},
        {":RAMP?;:IMPED?", "0.5", 4, {"0.5", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queries);
        // No valid position is negative, so -1 would show up if the call left the variable unset.
        int pos = -1;
        const QList<ReplyItem> items = SplitQueryReply(c.queries, c.replies, pos);
        EXPECT_EQ(pos, c.position);
        QStringList values;
        for (const ReplyItem& i : items)
            values << i.value;
        EXPECT_EQ(values, c.values);
    }
    int pos = 0;
    const QList<ReplyItem> items = SplitQueryReply(":CURR:LIM?;:FREQ:SPAN?;:OUTP?", "5;62.5;1", pos);
    ASSERT_EQ(items.size(), 3);
    // A query whose header has no control still takes its value from the reply, otherwise the
    // values after it would shift by one.
    EXPECT_EQ(items[0].header, nullptr);  // consumed, not applied
    EXPECT_STREQ(items[1].header->field, "Freq Span");
    EXPECT_EQ(items[2].header->show, ReplyShow::Output);
    // The span list works in whole numbers, so 62.5 is cut to 62 for the box. The database gets
    // the reply itself, as the next test checks.
    EXPECT_EQ(SpanBoxText("62.5"), "62");
    EXPECT_EQ(SpanBoxText("600"), "600");
}

TEST(QueryReply, StoresRepliedValuesAsReceivedButNeverAnEmptyOne)
{
    Database db = Database::createInMemory();
    addTable(db, "Setup", {setupRow()});
    Recordset rs = db.openTable("Setup");
    int pos = 0;
    // Five queries meet four replies, so :RAMP? at the end has nothing to store. The value for
    // :CURR:LIM? is consumed without a field of its own.
    StoreSetupReplies(rs, SplitQueryReply(":FREQ:SPAN?;:VOLT:LIM:MAX?;:OUTP?;:CURR:LIM?;:RAMP?", "62.5;250.000;1;7", pos));
    // A second recordset reads the values back from the table, which proves that they were saved
    // and not just held in the edit buffer of the first.
    Recordset check = db.openTable("Setup");
    EXPECT_EQ(check.text("Freq Span"), "62.5");
    EXPECT_EQ(check.text("Volt Lim Max"), "250.000");
    EXPECT_EQ(check.text("Volt Ramp"), "0");      // no value in the reply
    EXPECT_EQ(check.text("Output State"), "0");   // the output is never stored
    EXPECT_FALSE(rs.isEditing());
}

namespace {
// The Setup page's controls with the lists' design-time items.
SetupControls pageControls()
{
    // A reply to a list control selects one of its items, so the lists have to be filled before a
    // reply can be applied to them.
    SetupControls c;
    for (const SetupControl& sc : SetupControlMap())
        if (sc.kind == ControlKind::Cbo)
            c.cbo[size_t(sc.index)].items = SetupItems(sc);
    return c;
}
} // namespace

TEST(QueryReply, AppliesEachHeaderToItsControlAndReportsTheOutputApart)
{
    SetupControls c = pageControls();
    const AppliedReply r = ApplyQueryReply(":VOLT:LIM:MIN?;:VOLT:LIM:MAX?;:CURR:LIM?;:RAMP?;:IPROT:STAT?;:SENS:PATH?;"
                                           ":FREQ:SPAN?;:OUTP?",
                                           "0;300;5;0.5;1;1;62.5;1;0;0;1", c);
    EXPECT_FALSE(r.failure);
    // The output state is optional, so this fails both when it was not reported and when it was
    // reported as off.
    EXPECT_EQ(r.output, true);
    // The eight values take 23 characters with their semicolons, so the first status value starts
    // at 24.
    EXPECT_EQ(r.position, 24);  // the status values follow
    // The reply is reformatted for the field it goes to: 300 gets two decimals, and the ramp value
    // 0.5 gets four.
    EXPECT_EQ(c.num[9].text, "0.00");
    EXPECT_EQ(c.num[10].text, "300.00");
    EXPECT_EQ(c.num[6].text, "0.5000");   // the :CURR:LIM value went to no control
    EXPECT_EQ(c.ckb[3].value, 1);
    EXPECT_EQ(c.cbo[4].index, 1);
    EXPECT_EQ(c.cbo[2].selectedText(), "62");
    QStringList fields;
    for (const ReplyItem& i : r.applied)
        fields << i.header->field;
    // Eight queries give six applied items: the current limit has no control, and the output is
    // reported apart.
    EXPECT_EQ(fields, QStringList({"Volt Lim Min", "Volt Lim Max", "Volt Ramp", "Current Protect State", "Sense Path",
                                   "Freq Span"}));
    EXPECT_EQ(r.applied.last().value, "62.5");  // stored as received

    int empty = 0;
    // With no queries nothing is consumed, and the whole reply is left over from position 1.
    EXPECT_EQ(ApplyQueryReply("", "1;2", c).position, 1);
    EXPECT_EQ(SplitQueryReply("", "1;2", empty).size(), 0);
}

TEST(QueryReply, AValueThatDoesNotFitEndsTheParseAfterTheItemsBeforeIt)
{
    // The items before the failing one stay applied and are counted: with "0.5;ON;2" the ramp is
    // in, ON does not fit a check box, and the 2 is never reached. A 3 does not fit there either,
    // nor does a 7 fit the sense path list.
    struct Case {
        const char* queries;
        const char* replies;
        int applied;
    } cases[] = {
        {":RAMP?;:IMPED:STAT?;:IMPED?", "0.5;ON;2", 1},
        {":RAMP?;:IMPED:STAT?;:IMPED?", "0.5;3;2", 1},
        {":RAMP?;:SENS:PATH?;:IMPED?", "0.5;7;2", 1},
        {":FREQ:SPAN?;:RAMP?", "wide;0.5", 0},
        {":OUTP?;:RAMP?", "x;0.5", 0},
        {":RAMP?;:IMPED?", "#garbage;2", 0},   // a garbled number is no text to show
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.replies);
        // Fresh controls for each case, so a text left by an earlier one cannot hide or fake a
        // result.
        SetupControls c = pageControls();
        const AppliedReply r = ApplyQueryReply(k.queries, k.replies, c);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.applied.size(), k.applied);
        EXPECT_EQ(c.num[5].text, "");  // nothing after the failure shows
    }
}

TEST(QueryReply, SingleRepliesKeepTheTargetWhenTheyHoldNothing)
{
    FakePageLink link;
    // The six replies are used up in this order, two by ReadReplyString and four by QueryField, so
    // calls added in between need replies of their own.
    link.replies = {"", "45.000", "SEG,2,FSEG,60,TSEG,0.500000", "SEG,2,WFSEG1,3,FSEG,60", "FORM,3,FREQ,60",
                    "FORM,3,CURR:LIM1,12.5,CURR:LIM2,12.5"};
    QString t = "old";
    ReadReplyString(link, t);
    EXPECT_EQ(t, "old");
    ReadReplyString(link, t);
    EXPECT_EQ(t, "45.000");
    QString v = "sent";
    // The return value is the whole reply, while the value of the one key goes into v.
    EXPECT_EQ(QueryField(link, "TSEG", v), "SEG,2,FSEG,60,TSEG,0.500000");
    EXPECT_EQ(v, "0.500000");
    QueryField(link, "FSEG", v);
    EXPECT_EQ(v, "60");  // the whole key, not the one inside WFSEG1
    v = "sent";
    QueryField(link, "EVENTS", v);
    EXPECT_EQ(v, "sent");  // a reply without the key keeps the value sent
    QueryField(link, "CURR:LIM", v);
    EXPECT_EQ(v, "12.5");  // the per-phase limit answers for the program's
    // The queue is empty by now. A reply that never comes throws, unlike the empty reply at the
    // start, which just keeps the target.
    EXPECT_THROW(ReadReplyString(link, t), KivError);
}

TEST(QueryReply, AppendCommandJoinsNonEmptyItems)
{
    QString list;
    AppendCommand(list, ":RAMP?");
    EXPECT_EQ(list, ":RAMP?");
    AppendCommand(list, ":IMPED?");
    EXPECT_EQ(list, ":RAMP?;:IMPED?");
    // An empty item adds neither text nor a separator, so callers can pass an optional query
    // without checking it first.
    AppendCommand(list, "");
    EXPECT_EQ(list, ":RAMP?;:IMPED?");
}
