/*
 * Checks that a combo box's items and selection survive being stored in the settings and being
 * exported to a text file. The fixture ties one combo to a settings section and key, after which
 * the load, save and import/export calls need only the combo. Tests fill it, save or export, clear
 * it, load or import again and compare; some also read the raw setting or file bytes to pin the
 * stored format. File tests create a scripted dialog service first, which supplies the answers and
 * records the prompts.
 */
#include "AppSettings.h"
#include "ComboLists.h"
#include "DialogService.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
QStringList items(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

QByteArray readAll(const QString& path)
{
    // Opened without text mode, so line ends arrive as the bytes on disk and \r\n can be compared.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ComboLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        section = QStringLiteral("ComboTest");
        // The section name is the same for every test, so leftovers are removed here as well as in
        // TearDown; a stored list would hide the default.
        DeleteSetting(section);
        SetComboListAddress(&combo, section, QStringLiteral("Technician List"));
    }
    void TearDown() override { DeleteSetting(section); }
    QString section;
    QComboBox combo;
};
} // namespace

TEST_F(ComboLists, SaveAndLoadRoundTrip)
{
    LoadComboListSetting(&combo, QStringLiteral("x\ry"));
    // The default uses the stored form, items joined by \r, so "x\ry" gives two items and the
    // first is selected.
    EXPECT_EQ(items(combo), (QStringList{"x", "y"}));  // no key yet: the default list
    EXPECT_EQ(combo.currentIndex(), 0);

    combo.clear();
    combo.addItems({"Ann", "Bob", "Cy"});
    combo.setCurrentIndex(2);
    SaveComboListSetting(&combo);
    EXPECT_EQ(GetSetting(section, QStringLiteral("Technician List")), QStringLiteral("Ann\rBob\rCy"));
    EXPECT_EQ(GetSetting(section, QStringLiteral("Technician List Index")), QStringLiteral("2"));
    combo.clear();
    // The default differs from the saved list on purpose: seeing Ann, Bob and Cy shows that the
    // stored key won.
    LoadComboListSetting(&combo, QStringLiteral("x"));
    EXPECT_EQ(items(combo), (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(combo.currentIndex(), 2);

    // No selection is stored as -1 and loads as no selection.
    combo.setCurrentIndex(-1);
    SaveComboListSetting(&combo);
    EXPECT_EQ(GetSetting(section, QStringLiteral("Technician List Index")), QStringLiteral("-1"));
    LoadComboListSetting(&combo, QString());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(ComboLists, StoredListRules)
{
    // An empty stored list ignores the default.
    combo.clear();
    // Saving an empty combo still creates the key, and it is the key's presence, not its content,
    // that rules out the default.
    SaveComboListSetting(&combo);
    LoadComboListSetting(&combo, QStringLiteral("x\ry"));
    EXPECT_EQ(combo.count(), 0);

    // The first empty item ends the list; an index beyond it selects nothing.
    SaveSetting(section, QStringLiteral("Technician List"), QStringLiteral("a\r\rb"));
    SaveSetting(section, QStringLiteral("Technician List Index"), QStringLiteral("2"));
    // "a\r\rb" splits into "a", "" and "b"; loading stops at the empty one, so one item remains
    // and index 2 points past it.
    LoadComboListSetting(&combo, QString());
    EXPECT_EQ(items(combo), (QStringList{"a"}));
    EXPECT_EQ(combo.currentIndex(), -1);
    SaveSetting(section, QStringLiteral("Technician List Index"), QStringLiteral("abc"));
    LoadComboListSetting(&combo, QString());
    // An index that is not a number selects nothing, rather than falling back to the first item.
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(ComboLists, ExportAndImportFiles)
{
    ScriptedDialogService dialogs;
    const QString folder = TestEnv::freshFolder(QStringLiteral("combo"));
    const QString file = folder + QStringLiteral("/techs.txt");
    combo.addItems({"Ann", "", QStringLiteral("J\u00fcrgen \u20ac")});
    ImportExportComboList(true, &combo, file);
    // Each item is followed by \r\n, the empty one included, and the text is Windows-1252: ü
    // becomes FC and € becomes 80.
    EXPECT_EQ(readAll(file), QByteArray("Ann\r\n\r\nJ\xfcrgen \x80\r\n"));
    EXPECT_TRUE(dialogs.prompts().empty());

    combo.clear();
    ImportExportComboList(false, &combo, file);
    EXPECT_EQ(items(combo), (QStringList{"Ann", "", QStringLiteral("J\u00fcrgen \u20ac")}));  // empty line kept
    EXPECT_EQ(combo.currentIndex(), 0);

    // Replacing an existing file is asked first; "No" leaves it alone.
    combo.clear();
    combo.addItem(QStringLiteral("Zed"));
    // Answers are queued before the call that asks for them.
    dialogs.answerMsgBox(vbNo);
    ImportExportComboList(true, &combo, file);
    ASSERT_EQ(dialogs.prompts(QStringLiteral("msgbox")).size(), 1u);
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox"))[0].text.contains(QStringLiteral("techs.txt")));
    // The bytes are still those of the first export, so the question comes before the file is
    // touched.
    EXPECT_EQ(readAll(file), QByteArray("Ann\r\n\r\nJ\xfcrgen \x80\r\n"));
    dialogs.answerMsgBox(vbYes);
    ImportExportComboList(true, &combo, file);
    // The old content is replaced as a whole, not appended to.
    EXPECT_EQ(readAll(file), QByteArray("Zed\r\n"));
}

TEST_F(ComboLists, AnExportedListImportsUnchanged)
{
    ScriptedDialogService dialogs;
    const QString file = TestEnv::freshFolder(QStringLiteral("combo-roundtrip")) + QStringLiteral("/list.txt");
    // The first entry is stored as bytes C3 A9 in Windows-1252, which are also valid UTF-8 for é;
    // an import that judged the encoding by the bytes alone would return one letter instead of
    // two.
    const QStringList lists[] = {
        {QStringLiteral("\u00c3\u00a9")},                              // Windows-1252 bytes that read as UTF-8
        {QStringLiteral("Ann"), QStringLiteral("\u00c2\u00a0x")},
        {QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("\u65e5\u672c")},   // outside the code page
        {QStringLiteral("caf\u00e9 \u20ac")},                          // plain Windows-1252
    };
    for (const QStringList& list : lists) {
        SCOPED_TRACE(list.join('|').toStdString());
        // Without this the second export would find the file and ask about replacing it, and no
        // answer is scripted.
        QFile::remove(file);
        combo.clear();
        combo.addItems(list);
        ImportExportComboList(true, &combo, file);
        combo.clear();
        ImportExportComboList(false, &combo, file);
        EXPECT_EQ(items(combo), list);
    }
    // Reads what the last list left behind, so the plain Windows-1252 entry has to stay last in
    // the array.
    EXPECT_EQ(readAll(file), QByteArray("caf\xe9 \x80\r\n"));   // the code page where it serves
    EXPECT_TRUE(dialogs.prompts().empty());
}

TEST_F(ComboLists, ChosenFilesAndFailures)
{
    ScriptedDialogService dialogs;
    const QString folder = TestEnv::freshFolder(QStringLiteral("combo"));
    combo.addItems({"a", "b"});

    // A cancelled choice does nothing.
    dialogs.answerFile(std::nullopt);
    // An empty path makes the call ask for a file, with a title built around the list's key.
    ImportExportComboList(true, &combo, QString());
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Export Technician List to:"));

    const QString chosen = folder + QStringLiteral("/chosen.txt");
    dialogs.answerFile(chosen);
    ImportExportComboList(true, &combo, QString());
    EXPECT_EQ(readAll(chosen), QByteArray("a\r\nb\r\n"));

    // Drops the prompts recorded so far, so that index 0 below is the import's own.
    dialogs.clear();
    dialogs.answerFile(chosen);
    combo.clear();
    ImportExportComboList(false, &combo, QString());
    EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Import Technician List from:"));
    EXPECT_EQ(items(combo), (QStringList{"a", "b"}));

    // A file that cannot be read or written is reported.
    dialogs.clear();
    ImportExportComboList(false, &combo, folder + QStringLiteral("/missing.txt"));
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs.prompts()[0].text.startsWith(
        QStringLiteral("Unable to read \"missing.txt\". Make sure this file is not currently in use.\r\n")));
    // A failed import leaves the combo's items as they were; the list is not cleared beforehand.
    EXPECT_EQ(items(combo), (QStringList{"a", "b"}));
    dialogs.clear();
    // The parent folders do not exist and the export does not create them, so opening the file
    // fails.
    ImportExportComboList(true, &combo, folder + QStringLiteral("/no/such/dir/out.txt"));
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_TRUE(dialogs.prompts()[0].text.startsWith(QStringLiteral("Unable to save \"out.txt\".")));
    // Masked because the style may carry other flags beside the icon.
    EXPECT_EQ(dialogs.prompts()[0].style & vbCritical, vbCritical);
}
