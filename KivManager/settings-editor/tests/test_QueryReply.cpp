// Taking the reply to a combined setup query apart and storing it.
#include "SettingsFixture.h"

#include "QueryReply.h"

#include <gtest/gtest.h>

TEST(QueryReply, ItemsAndThePositionWhereTheStatusStarts)
{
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
    EXPECT_EQ(items[0].header, nullptr);  // consumed, not applied
    EXPECT_STREQ(items[1].header->field, "Freq Span");
    EXPECT_EQ(items[2].header->show, ReplyShow::Output);
    EXPECT_EQ(SpanBoxText("62.5"), "62");
    EXPECT_EQ(SpanBoxText("600"), "600");
}

TEST(QueryReply, StoresRepliedValuesAsReceivedButNeverAnEmptyOne)
{
    Database db = Database::createInMemory();
    addTable(db, "Setup", {setupRow()});
    Recordset rs = db.openTable("Setup");
    int pos = 0;
    StoreSetupReplies(rs, SplitQueryReply(":FREQ:SPAN?;:VOLT:LIM:MAX?;:OUTP?;:CURR:LIM?;:RAMP?", "62.5;250.000;1;7", pos));
    Recordset check = db.openTable("Setup");
    EXPECT_EQ(check.text("Freq Span"), "62.5");
    EXPECT_EQ(check.text("Volt Lim Max"), "250.000");
    EXPECT_EQ(check.text("Volt Ramp"), "0");      // no value in the reply
    EXPECT_EQ(check.text("Output State"), "0");   // the output is never stored
    EXPECT_FALSE(rs.isEditing());
}
