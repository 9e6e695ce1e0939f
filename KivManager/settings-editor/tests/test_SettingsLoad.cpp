// The plain steps of loading a settings database: opening by kind, the
// program nodes, the tab set, the query-flag fields and the list lookup.
#include "AsPlainUser.h"
#include "SettingsFixture.h"

#include "KivError.h"
#include "SettingsLoad.h"
#include "SetupMap.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(SettingsLoad, ProgramNodesFollowTheProgramAndSegmentRows)
{
    Database db = Database::createInMemory();
    const FieldList ints = {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}};
    // Rows for programs 0, 5 and 7 only; the other numbers up to 99 must still get their nodes.
    addTable(db, "Program", {{{"Program", 0}, {"FREQ", "60"}}, {{"Program", 5}, {"FREQ", "50"}},
                             {{"Program", 7}, {"FREQ", "50"}}},
             ints);
    // P5's segments stored as 3, 1, 2; P9 has segments but no program row.
    addTable(db, "Segment",
             {{{"Program", 5}, {"SEG", 3}}, {{"Program", 9}, {"SEG", 1}}, {{"Program", 5}, {"SEG", 1}},
              {{"Program", 5}, {"SEG", 2}}},
             ints);
    const std::vector<ProgramNode> nodes = ReadProgramNodes(db);
    // There is one node for each number from 0 to 99, whatever is stored, so the program number
    // serves as the index. The ASSERT guards the indexing below.
    ASSERT_EQ(nodes.size(), 100u);
    EXPECT_EQ(nodes[0].text, "Manual Mode");
    EXPECT_EQ(nodes[99].key, "P99");
    EXPECT_EQ(nodes[99].text, "Program 99");
    for (const ProgramNode& n : nodes) {
        // Program 9 shows the rule: its segment row alone neither marks the node as stored nor
        // gives it any segments.
        EXPECT_EQ(n.stored, n.program == 0 || n.program == 5 || n.program == 7) << n.program;
        if (n.program != 5) {
            EXPECT_TRUE(n.segments.empty()) << n.program;
        }
    }
    // Segments come out in ascending order, although the rows were added as 3, 1, 2.
    EXPECT_EQ(nodes[5].segments, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ProgramNode::segmentKey(12, 3), "P12S3");

    // Without the tables every node is gray and bare.
    Database none = Database::createInMemory();
    // Missing tables are no error here: the nodes still come back, just without stored marks and
    // segments.
    for (const ProgramNode& n : ReadProgramNodes(none))
        EXPECT_FALSE(n.stored || !n.segments.empty());
}

TEST(SettingsLoad, TabsCaptionsAndQueryFlagFields)
{
    using Tabs = QList<QPair<QString, QString>>;
    // Pairs of tab key and caption, in the order in which the tabs are added. The ProgZo tab
    // depends on the first argument and the Probe tab on the kind, while the text dump is there in
    // both cases.
    EXPECT_EQ(AddedTabs(true, {2, true}),
              (Tabs{{"ProgZo Cal", "ProgZo Cal"}, {"Dump", "Text Dump"}, {"Probe", "Probe"}}));
    EXPECT_EQ(AddedTabs(false, {0, false}), (Tabs{{"Dump", "Text Dump"}}));

    EXPECT_EQ(LoadCaption({0, false}, "demo"), "View KIV Settings - demo");
    EXPECT_EQ(LoadCaption({1, true}, "demo"), "Edit KIV Settings - demo");
    // This kind gets no caption from here, so an empty text must not be taken for a title.
    EXPECT_EQ(LoadCaption({2, true}, "demo"), "");

    // A set flag marks a value that could not be queried: its field is locked and its label turns
    // red. With no flags set, what is open depends on the remaining arguments.
    const QueryFlagFields clear = QueryFlagRules(0, true, true, "KIV-74");
    EXPECT_TRUE(clear.num9_10 && clear.cbo5 && clear.cbo6 && clear.num11_12);
    EXPECT_FALSE(clear.num13);  // amplifiers are set on the small family only
    EXPECT_FALSE(clear.redOhms || clear.redVoltLimits || clear.redAmplifiers);
    EXPECT_TRUE(QueryFlagRules(0, true, true, "KIV-7").num13);
    // The same flags and model with the third argument false: the voltage limits are locked
    // although nothing is flagged.
    EXPECT_FALSE(QueryFlagRules(0, true, false, "KIV-7").num9_10);

    const QueryFlagFields all = QueryFlagRules(255, true, true, "KIV-7");
    EXPECT_FALSE(all.num9_10 || all.cbo5 || all.cbo6 || all.num11_12 || all.num13);
    EXPECT_TRUE(all.redOhms && all.redVoltLimits && all.redRange && all.redCtLocation && all.redAmpsVolts &&
                all.redAmplifiers);
    // Flag 128 colours the impedance only together with ProgZo, the same condition the Info page
    // uses for its impedance line.
    EXPECT_FALSE(QueryFlagRules(128, false, true, "KIV-7").redOhms);
    // Flag 8 concerns the CT location alone, so it locks cbo6 and leaves its neighbour cbo5 open.
    const QueryFlagFields ct = QueryFlagRules(8, true, true, "KIV-7");
    EXPECT_TRUE(ct.redCtLocation && !ct.cbo6 && ct.cbo5 && !ct.redRange);
}

TEST(SettingsLoad, TheViewKindCannotChangeTheFile)
{
    const QString dir = TestEnv::freshFolder("open");
    const QString path = dir + "/demo.mdb";
    {
        // The inner scope closes the database that created the file, so that the opens below do
        // not meet its hold on the file.
        Database db = Database::create(path);
        addTable(db, "Info", {kiv7Info()}, kInfoTypes);
    }
    // Starts as the opposite of the expected answer, so the check proves that the call set it.
    bool readOnly = true;
    {
        Database view = OpenSettingsDatabase(path, {0, false}, readOnly);
        EXPECT_FALSE(readOnly);  // the file could be written, the window does not
        EXPECT_TRUE(view.isReadOnly());
        EXPECT_THROW(view.deleteRows(Query("Info")), KivError);
        // A view beside it shares the file; an editor cannot have it.
        Database second = OpenSettingsDatabase(path, {0, false}, readOnly);
        // Both views are still open at this point, and that is why the editor is refused.
        try {
            OpenSettingsDatabase(path, {1, true}, readOnly);
            ADD_FAILURE() << "an editor opened a file in view";
        } catch (const KivError& e) {
            // Callers get the number and source of the load step, with the cause placed after the
            // fixed opening of the description.
            EXPECT_EQ(e.number(), -123);
            EXPECT_EQ(e.source(), "LoadDatabase");
            EXPECT_TRUE(e.description().startsWith("Load Database failed. "));
        }
    }
    {
        // The views closed with the scope above, so the editor can have the file now. While it is
        // open, a view is refused in turn.
        Database edit = OpenSettingsDatabase(path, {1, true}, readOnly);
        EXPECT_FALSE(edit.isReadOnly());
        EXPECT_THROW(OpenSettingsDatabase(path, {0, false}, readOnly), KivError);
    }
    // A file the user may not write opens for viewing, marked read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
    {
        AsPlainUser user({QFileInfo(path).absolutePath(), path});   // root may write anywhere
        // Without the change of user the permissions would not bind, and the checks that follow
        // would mean nothing.
        ASSERT_TRUE(AsPlainUser::plain());
        // Reset to false, because the call has to turn it to true itself this time.
        readOnly = false;
        Database view = OpenSettingsDatabase(path, {0, false}, readOnly);
        EXPECT_TRUE(readOnly);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(SettingsLoad, ListKeysAreFoundByWholeNameBeforeAnyPrefix)
{
    // A key matches a whole name anywhere in the list before a prefix is tried, and upper or lower
    // case makes no difference: curr:lim wins over CURR:LIM1. A match inside a longer name does
    // not count, so FORM is not found in WAVEFORM1 nor FSEG in WFSEG1. An absent key gives an
    // empty text.
    struct Case {
        const char* list;
        const char* key;
        const char* value;
    } cases[] = {
        {"SEG,2,WFSEG1,3,FSEG,60", "FSEG", "60"},
        {"SEG,2,FSEG,60,TSEG,0.500000", "TSEG", "0.500000"},
        {"FORM,3,CURR:LIM1,5.5,CURR:LIM2,6", "CURR:LIM", "5.5"},  // a prefix where no whole name is
        {"FORM,3,curr:lim,4,CURR:LIM1,5.5", "CURR:LIM", "4"},
        {"WAVEFORM1,2,FORM,3", "FORM", "3"},
        {"FORM,3", "VOLT1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageListValue(c.list, c.key), c.value) << c.list << " " << c.key;
}
