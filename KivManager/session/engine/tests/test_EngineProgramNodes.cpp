// The session's program tree without a window: what a settings file holds,
// and the changes a program's rows make to it, each announced once.
#include "ControllerEngine.h"
#include "Database.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Programs 0 and 5 stored; program 5 with segments 3, 1, 2 (stored out of
// order) and a segment row of program 8, which is not stored.
Database programsFile()
{
    Database db = Database::create(TestEnv::freshFolder("program-nodes") + "/Nodes.mdb");
    db.createTable("Program", {{"Program", FieldType::Integer16}, {"FREQ"}});
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}});
    Recordset p = db.openTable("Program");
    for (int n : {0, 5}) {
        p.addNew();
        p.setValue("Program", n);
        p.update();
    }
    Recordset s = db.openTable("Segment");
    for (auto [prog, seg] : {std::pair{5, 3}, {5, 1}, {5, 2}, {8, 1}}) {
        s.addNew();
        s.setValue("Program", prog);
        s.setValue("SEG", seg);
        s.update();
    }
    return db;
}
} // namespace

TEST(EngineProgramNodes, TheTreeOfAFileAndTheChangesOfAProgramsRows)
{
    ControllerEngine engine;
    ProgramNodes& tree = engine.programNodes();
    EXPECT_FALSE(tree.loaded());
    QSignalSpy reset(&tree, &ProgramNodes::Reset);
    QSignalSpy changed(&tree, &ProgramNodes::NodeChanged);

    Database db = programsFile();
    tree.Load(db);
    ASSERT_EQ(reset.size(), 1);
    EXPECT_TRUE(tree.loaded());
    EXPECT_TRUE(tree.node(0).stored);
    EXPECT_TRUE(tree.node(5).stored);
    EXPECT_FALSE(tree.node(8).stored);
    EXPECT_EQ(tree.node(5).segments, (QList<int>{1, 2, 3}));
    EXPECT_EQ(tree.node(5).picture, QLatin1Char('+'));
    EXPECT_FALSE(tree.node(5).expanded);
    EXPECT_TRUE(tree.node(8).segments.isEmpty());   // not shown below a program the file lacks
    EXPECT_TRUE(tree.node(0).picture.isNull());
    EXPECT_FALSE(tree.node(-1).stored);
    EXPECT_FALSE(tree.node(100).stored);

    // Opening and closing: the picture follows; a node without one keeps none.
    tree.SetExpanded(5, true);
    EXPECT_EQ(tree.node(5).picture, QLatin1Char('-'));
    tree.SetExpanded(5, false);
    EXPECT_EQ(tree.node(5).picture, QLatin1Char('+'));
    tree.SetExpanded(0, true);
    EXPECT_TRUE(tree.node(0).picture.isNull());
    EXPECT_EQ(changed.size(), 3);

    // Segments: added after the ones there, never twice; stale ones go up to
    // the first gap.
    changed.clear();
    tree.AddSegments(5, {2, 4, 6, 4});
    EXPECT_EQ(tree.node(5).segments, (QList<int>{1, 2, 3, 4, 6}));
    tree.AddSegments(5, {1});
    EXPECT_EQ(changed.size(), 1);
    tree.RemoveSegmentsAfter(5, 2);
    EXPECT_EQ(tree.node(5).segments, (QList<int>{1, 2, 6}));
    tree.RemoveSegmentsAfter(5, 2);
    EXPECT_EQ(changed.size(), 2);

    // A program that turns out missing, one that turns out stored; what
    // changes nothing says nothing.
    tree.SetStored(5, false);
    tree.SetStored(8, true);
    tree.SetStored(8, true);
    tree.DropPicture(5);
    tree.DropPicture(5);
    EXPECT_FALSE(tree.node(5).stored);
    EXPECT_TRUE(tree.node(8).stored);
    EXPECT_TRUE(tree.node(5).picture.isNull());
    EXPECT_EQ(changed.size(), 5);
    for (const QList<QVariant>& args : changed.mid(2))
        EXPECT_TRUE(args[0].toInt() == 5 || args[0].toInt() == 8);

    tree.Clear();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_FALSE(tree.loaded());
    EXPECT_TRUE(tree.node(0).segments.isEmpty());
    EXPECT_FALSE(tree.node(0).stored);
}
