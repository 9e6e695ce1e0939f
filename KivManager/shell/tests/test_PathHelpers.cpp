/*
 * Checks the helpers that cut, clean, number, store and shorten file paths and names. Most are
 * plain functions from text to text and are tested with literal inputs, including Windows and Unix
 * separators on any platform. The path settings are the exception: they go through the shared
 * settings store, so that test clears its section before and after. Fitting a path to a label
 * measures real font widths, so its sizes are computed instead of fixed.
 */
#include "AppInfo.h"
#include "AppSettings.h"
#include "PathHelpers.h"
#include "ProgramValues.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

// The cut is at the last separator of either kind, and the separator belongs to neither part:
// "/home/u\mixed.txt" gives "/home/u" and "mixed.txt". Text without a separator yields two empty
// parts, so "file.txt" does not come back as the name.
TEST(PathHelpers, SplitPath)
{
    struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt"},
        {"\\x", "", "x"},
        {"C:\\a\\", "C:\\a", ""},
        {"file.txt", "", ""},
        {"/home/u/b.txt", "/home/u", "b.txt"},
        {"/home/u\\mixed.txt", "/home/u", "mixed.txt"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with old text, so a case that expects an empty part fails if
        // SplitPath leaves its argument unwritten.
        QString folder = QStringLiteral("stale"), name = QStringLiteral("stale");
        SplitPath(QString::fromLatin1(c.path), folder, name);
        EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.path;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.path;
    }
    // Unlike SplitPath, which gives an empty folder for "\x", this keeps the root as "/".
    EXPECT_EQ(FolderOfPath(QStringLiteral("/f.mdb")), QStringLiteral("/"));
    EXPECT_EQ(FileTitleOfPath(QStringLiteral("/a/Kiv Settings.mdb")), QStringLiteral("Kiv Settings.mdb"));
}

TEST(PathHelpers, SmallTextChores)
{
    // The text is trimmed, but the result is never empty: blank or null input becomes one space.
    EXPECT_EQ(BlankToSpace(QStringLiteral("   ")), QStringLiteral(" "));
    EXPECT_EQ(BlankToSpace(QString()), QStringLiteral(" "));
    EXPECT_EQ(BlankToSpace(QStringLiteral(" a b ")), QStringLiteral("a b"));

    // Only a dot after the last separator counts, and only the last such dot: "a.b.c" loses ".c",
    // while the dot in "dir.d" is left alone. A name that starts with its only dot vanishes,
    // leaving the folder and its separator.
    struct {
        const char* in;
        const char* out;
    } strip[] = {
        {"C:\\dir.d\\file", "C:\\dir.d\\file"}, {"C:\\x\\a.b.c", "C:\\x\\a.b"}, {"C:\\x\\.profile", "C:\\x\\"},
        {"name", "name"}, {"/d.d/f", "/d.d/f"}, {"/d/f.fm1", "/d/f"},
    };
    for (const auto& c : strip)
        EXPECT_EQ(StripExtension(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    EXPECT_EQ(ResourceDisplayName(QStringLiteral("ASRL1::INSTR")), QStringLiteral("ASRL1::INSTR"));
    EXPECT_EQ(ResourceDisplayName(QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET")),
              QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET"));
    // A path to a simulation file is shown as "SIM::" plus the name without folder or last
    // extension, so "KIV-74.v2.mdb" keeps its ".v2".
    EXPECT_EQ(ResourceDisplayName(QStringLiteral("C:\\prog\\Simulate\\Unit 7.mdb")), QStringLiteral("SIM::Unit 7"));
    EXPECT_EQ(ResourceDisplayName(QStringLiteral("C:\\Simulate\\bench")), QStringLiteral("SIM::bench"));
    EXPECT_EQ(ResourceDisplayName(QStringLiteral("/opt/kiv/Simulate/KIV-74.v2.mdb")), QStringLiteral("SIM::KIV-74.v2"));
    // A serial port named by its device path is a VISA name, not a simulation.
    for (const char* port : {"ASRL/dev/ttyUSB0::INSTR", "asrl/dev/ttyS0::INSTR", "ASRL/dev/ttyACM1"})
        EXPECT_EQ(ResourceDisplayName(QString::fromLatin1(port)), QString::fromLatin1(port)) << port;

    // The name is changed in place and the result tells whether anything was replaced. Each
    // forbidden character becomes one underscore, so the length stays the same.
    QString n = QStringLiteral("a/b:c");
    EXPECT_TRUE(SanitizeFileName(n));
    EXPECT_EQ(n, QStringLiteral("a_b_c"));
    n = QStringLiteral("\\*?\"<>|");
    EXPECT_TRUE(SanitizeFileName(n));
    EXPECT_EQ(n, QStringLiteral("_______"));
    n = QStringLiteral("abc");
    EXPECT_FALSE(SanitizeFileName(n));
    EXPECT_EQ(n, QStringLiteral("abc"));
}

// The lowest free name wins, starting with the one without a number; a gap is filled before a
// higher number is used.
TEST(PathHelpers, NextCacheFileName)
{
    EXPECT_EQ(NextCacheFileName({}), QStringLiteral("Kiv Cache.mdb"));
    EXPECT_EQ(NextCacheFileName({QStringLiteral("Kiv Cache.mdb"), QStringLiteral("Kiv Cache2.mdb")}),
              QStringLiteral("Kiv Cache1.mdb"));
    // The comparison is case-sensitive, so the lower-case name does not occupy the plain one.
    EXPECT_EQ(NextCacheFileName({QStringLiteral("kiv cache.mdb")}), QStringLiteral("Kiv Cache.mdb"));
    QStringList all{QStringLiteral("Kiv Cache.mdb")};
    for (int i = 1; i <= 99; ++i)
        all << QStringLiteral("Kiv Cache%1.mdb").arg(i);
    // The plain name and the numbers 1 to 99 make 100 names; when all are taken the result is
    // empty, which callers must check for.
    EXPECT_EQ(NextCacheFileName(all), QString());
    // Index 0 is the plain name, so index 57 is "Kiv Cache57.mdb", and removing it leaves that
    // single gap.
    all.removeAt(57);
    EXPECT_EQ(NextCacheFileName(all), QStringLiteral("Kiv Cache57.mdb"));
}

// Both savers take a full file path and keep its folder. The first check needs an empty section,
// because the default folder shows up only while nothing is stored.
TEST(PathHelpers, TestSequencePathAndSettingsFilePath)
{
    DeleteSetting(SettingsSection());
    EXPECT_EQ(GetTestSequencePath(), AppInfo::programFolder() + QStringLiteral("/Duva Reridav"));
    SaveTestSequencePath(QStringLiteral("/data/tests/run.tsq"));
    EXPECT_EQ(GetTestSequencePath(), QStringLiteral("/data/tests"));
    SaveTestSequencePath(QStringLiteral("run.tsq"));
    // A bare file name has no folder, and that empty folder is stored as such; the default does
    // not return.
    EXPECT_EQ(GetTestSequencePath(), QString());

    // The folder is the path's folder even when the file name also occurs in it.
    SaveSettingsFilePath(QStringLiteral("/data/Kiv Settings.mdb/x/Kiv Settings.mdb"));
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Settings File Path")),
              QStringLiteral("/data/Kiv Settings.mdb/x"));
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Kiv Settings")), QStringLiteral("Kiv Settings.mdb"));
    SaveSettingsFilePath(QStringLiteral("/DATA/kiv settings.MDB"));
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Settings File Path")), QStringLiteral("/DATA"));
    // The store outlives the test, so the values are removed for whatever runs next.
    DeleteSetting(SettingsSection());
}

// A path that fits is shown unchanged; otherwise its middle gives way to "..." so that the
// beginning and end stay readable. The tool tip holds the full path either way.
TEST(PathHelpers, FitPathToLabel)
{
    QLabel label;
    const QFontMetrics fm(label.font());
    const QString path = QStringLiteral("/home/user/Kiv Manager/Output Sequences/Long Sequence Name.fm3");

    label.resize(fm.horizontalAdvance(path) + 10, 20);
    FitPathToLabel(path, fm, &label);
    EXPECT_EQ(label.text(), path);
    EXPECT_EQ(label.toolTip(), path);

    const int width = fm.horizontalAdvance(path) / 2;
    label.resize(width, 20);
    FitPathToLabel(path, fm, &label);
    const QString shown = label.text();
    EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
    // The shortened text may run over the label by up to the width of one "...".
    EXPECT_LE(fm.horizontalAdvance(shown), width + fm.horizontalAdvance(QStringLiteral("...")));
    // What stands before the dots must be the path's own beginning, and what follows them its own
    // end; nothing may be reordered or made up.
    EXPECT_TRUE(path.startsWith(shown.section(QStringLiteral("..."), 0, 0)));
    EXPECT_TRUE(path.endsWith(shown.section(QStringLiteral("..."), 1)));
    EXPECT_EQ(label.toolTip(), path);

    // A label narrower than "..." still ends.
    EXPECT_EQ(FitPathText(path, fm, 1), QStringLiteral("..."));
    // An empty path stays empty even with no room at all, so the dots appear only where text was
    // dropped.
    EXPECT_EQ(FitPathText(QString(), fm, 0), QString());
}
