/*
 * Checks how options are looked up in a configuration file by option number and identity text.
 * Most tests write a small file into a fresh folder, ask for an option and compare the returned
 * text. The cases cover a missing file, the section and entry syntax, the precedence of entries
 * and a path that cannot be read as a file.
 */
#include "AppInfo.h"
#include "ControllerOptions.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QString writeCfg(const QByteArray& text)
{
    // A fresh folder for each call keeps one test's file from being found by another. The QFile
    // closes when it goes out of scope, so the text is on disk before the caller reads it.
    const QString path = TestEnv::freshFolder(QStringLiteral("cfg")) + QStringLiteral("/Kiv.cfg");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}
} // namespace

TEST(ControllerOptions, MissingFileGivesTheDefault)
{
    const QString missing = TestEnv::freshFolder(QStringLiteral("cfg")) + QStringLiteral("/Kiv.cfg");
    EXPECT_EQ(ReadControllerOptionsFile(missing, 4, QStringLiteral("KIV-74")), QStringLiteral("False"));
    // Option 8 returns a value instead of a yes or no, so its default is empty rather than
    // "False".
    EXPECT_EQ(ReadControllerOptionsFile(missing, 8, QStringLiteral("KIV-74")), QString());
    // The program folder of the tests holds no Kiv.cfg.
    EXPECT_EQ(ReadControllerOptions(6, QStringLiteral("KIV-74")), QStringLiteral("False"));
}

TEST(ControllerOptions, EveryOptionKind)
{
    // Mixes CR LF and LF line ends, blanks around headers, names and values, a trailing # remark,
    // and an unrelated section whose "KIV" entry must not leak into the others.
    const QString path = writeCfg(
        "M9999 = before any section\r\n"
        "[Voltage Protect]\r\n"
        "  M7160   # units with the protection board\r\n"
        "[Supported Forms]\r\n"
        "KIV-74 =  1,2,3  \r\n"
        "KIV-5\r\n"
        "[ Master/Slave units ]\n"
        "M5000=yes\n"
        "[Line Sync]\n"
        "=\n"
        "[Something else]\n"
        "KIV\n"
        "[INCLUDES M5151/M5155]\n"
        "TAB\tNAME=1\n"
        "[Voltage Protect]\n"
        "M8000\n");
    // The option number selects the section: 4 is Voltage Protect, 6 Master/Slave units, 7 Line
    // Sync, 8 Supported Forms and 9 the INCLUDES section.
    struct {
        int option;
        const char* idn;
        const char* expected;
    } cases[] = {
        {4, "HLXC KIV-54 v2.70 ASM M7160", "True"},
        {4, "HLXC KIV-74 v2.70 ASM", "False"},
        {4, "HLXC KIV-74 v2.70 ASM M8000", "True"},   // a second section of the same name counts
        {4, "HLXC KIV-74 v2.70 ASM M9999", "False"},  // entries before any header belong nowhere
        {8, "HLXC KIV-74 v2.70 ASM", "1,2,3"},
        {8, "HLXC KIV-54 v2.70 ASM", ""},             // "KIV-5" applies (a substring) but has no value
        {8, "HLXC KIV-7 v4.50 ASM", ""},
        {6, "HLXC KIV-7 v4.50 ASM M5000", "True"},
        {6, "HLXC KIV-7 v4.50 ASM", "False"},
        {7, "anything", "True"},                      // an empty name applies to every controller
        {9, "HLXC KIV-7 v4.50 TAB NAME", "False"},    // the tab stays part of the name
        {9, "HLXC KIV-7 v4.50 TAB\tNAME", "True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadControllerOptionsFile(path, c.option, QString::fromLatin1(c.idn)), QString::fromLatin1(c.expected))
            << c.option << " " << c.idn;
}

TEST(ControllerOptions, FirstApplicableEntryDecides)
{
    // "KIV-5" is contained in "KIV-54", so the first line applies and the closer match below it is
    // never reached. The tab and the remark are not part of the value.
    const QString path = writeCfg("[Supported Forms]\nKIV-5=1\t# small\nKIV-54=1,2,3\n");
    EXPECT_EQ(ReadControllerOptionsFile(path, 8, QStringLiteral("HLXC KIV-54 v2.7 ASM")), QStringLiteral("1"));
    EXPECT_EQ(ReadControllerOptionsFile(path, 4, QStringLiteral("HLXC KIV-54 v2.7 ASM")), QStringLiteral("False"));
}

TEST(ControllerOptions, UnreadableFileIsAnError)
{
    // Unlike a missing file, which gives the default, a path that exists but cannot be opened must
    // throw.
    const QString dir = TestEnv::freshFolder(QStringLiteral("cfg")) + QStringLiteral("/Kiv.cfg");
    QDir().mkpath(dir);  // a folder where the file should be
    EXPECT_THROW(ReadControllerOptionsFile(dir, 4, QStringLiteral("KIV")), std::exception);
}
