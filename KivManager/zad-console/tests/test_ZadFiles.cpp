// The models database read as the console reads it: numbers with "." under
// every locale, a missing field and a text that is no number named in the
// error, and a missing, empty or foreign file refused without creating one.
#include "AsPlainUser.h"
#include "Database.h"
#include "DbTypes.h"
#include "KivError.h"
#include "TestEnv.h"
#include "ZadModels.h"
#include "frmZADResults.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Builds a small models database, opens it through ZadModels and compares the values and error
// numbers that come back, then gives three unusable files to the same open. The last test takes
// the results windows through binding, editing, saving, a failed save, a reload and a detach.
// modelsFile supplies the good database, and errorOf turns an expected KivError into a value the
// tests can inspect. The results test depends on its order: the reload is compared with the first
// save, so the failed save between them must leave the file alone.
QString modelsFile(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Models.mdb"));
    ZadModels::create(path,
                      {{QStringLiteral("ZX-45"),
                        {{QStringLiteral("Nominal Current"), QStringLiteral("0.5")},
                         {QStringLiteral("Cal Frequency"), QStringLiteral("60")},
                         {QStringLiteral("Shutdown Time"), QStringLiteral("1.5E-1")},
                         {QStringLiteral("AUX Volts"), QStringLiteral("abc")},
                         {QStringLiteral("Form 2 Xfmr 4000Hz Thd"), QStringLiteral("-2.25")}}},
                       {QStringLiteral("ZX-90"), {{QStringLiteral("Nominal Current"), QStringLiteral("12")}}}},
                      {QStringLiteral("P-100"), QStringLiteral("3"), QStringLiteral("2026-12-01")});
    return path;
}

// Catches only KivError; another exception type leaves the helper and fails the test. When f
// returns normally, ADD_FAILURE records the failure without leaving the function, since the fatal
// FAIL cannot be used where a value is returned. The caller then goes on with an error numbered 0.
KivError errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KivError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return KivError(0, {}, {});
}

} // namespace

TEST(ZadModels, RecordsReadNumbersWithThePointUnderEveryLocaleAndNameWhatIsWrong)
{
    const QString path = modelsFile(TestEnv::freshFolder(QStringLiteral("models")));
    EXPECT_EQ(ZadModels::recordFields().size(), 109);
    // removeDuplicates changes the list it is called on and returns how many entries it took out,
    // so it works on a copy and 0 means that no field name occurs twice.
    QStringList unique = ZadModels::recordFields();
    EXPECT_EQ(unique.removeDuplicates(), 0);
    for (const char* locale : {"C", "de_DE"}) {
        SCOPED_TRACE(locale);
        // German writes the decimal sign as a comma, so a parse that followed the locale would not
        // read "0.5" as one half. Both passes read the same file, written once before the loop.
        ScopedLocale scoped{QLatin1String(locale)};
        ZadModels m;
        m.open(path);
        EXPECT_EQ(m.modelNames(), (QStringList{QStringLiteral("ZX-45"), QStringLiteral("ZX-90")}));
        m.select(QStringLiteral("ZX-45"));
        // The comparison is exact, so the text must give the same float as the literal: "1.5E-1"
        // has to come out as 0.15f, which covers the exponent form, and "-2.25" covers the sign.
        const struct {
            const char* field;
            float value;
        } numbers[] = {{"Nominal Current", 0.5f}, {"Cal Frequency", 60.f}, {"Shutdown Time", 0.15f},
                       {"Form 2 Xfmr 4000Hz Thd", -2.25f}};
        for (const auto& n : numbers)
            EXPECT_EQ(m.number(QLatin1String(n.field)), n.value) << n.field;
        // An empty field and a text are no numbers; the error names both.
        const KivError abc = errorOf([&] { m.number(QStringLiteral("AUX Volts")); });
        EXPECT_EQ(abc.number(), KivErr::BadData);
        EXPECT_TRUE(abc.description().contains(QStringLiteral("\"AUX Volts\"")) &&
                    abc.description().contains(QStringLiteral("\"abc\"")))
            << abc.what();
        // modelsFile gives this field no value, yet the error is BadData and not MissingField: the
        // record has the field, but nothing in it can be read as a number.
        EXPECT_EQ(errorOf([&] { m.number(QStringLiteral("AM Volts")); }).number(), KivErr::BadData);
        // A field the record lacks is the item-not-found error naming it.
        const KivError missing = errorOf([&] { m.text(QStringLiteral("Form 4 Volt Set")); });
        EXPECT_EQ(missing.number(), DbErr::MissingField);
        EXPECT_TRUE(missing.description().contains(QStringLiteral("\"Form 4 Volt Set\""))) << missing.what();
        // Another record is another record.
        m.select(QStringLiteral("ZX-90"));
        EXPECT_EQ(m.number(QStringLiteral("Nominal Current")), 12.f);
        EXPECT_EQ(errorOf([&] { m.select(QStringLiteral("ZX-1")); }).number(), KivErr::BadData);
        // ZX-90 was selected just before, so the empty name shows that a failed select drops the
        // old record instead of keeping it. The file's own info is still readable with no record
        // selected.
        EXPECT_EQ(m.selected(), QString());
        EXPECT_EQ(m.info().partNumber, QStringLiteral("P-100"));
        EXPECT_EQ(m.info().changed, QStringLiteral("2026-12-01"));
    }
}

TEST(ZadModels, AMissingEmptyOrForeignFileIsAClearErrorAndNothingIsCreated)
{
    const QDir dir(TestEnv::freshFolder(QStringLiteral("models-bad")));
    // Opened and closed without a write, which leaves a file of zero bytes.
    QFile empty(dir.filePath(QStringLiteral("Empty.mdb")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    {
        // A real database that lacks only the Models table. The inner scope ends the Database
        // object before the cases open the file.
        Database other = Database::create(dir.filePath(QStringLiteral("Other.mdb")));
        other.createTable(QStringLiteral("Setup"), FieldList{FieldDef(QStringLiteral("Name"))});
    }
    const struct {
        QString file;
        long number;
        const char* says;
    } cases[] = {{dir.filePath(QStringLiteral("Absent.mdb")), DbErr::FileError, "does not exist"},
                 {dir.filePath(QStringLiteral("Empty.mdb")), DbErr::DamagedFile, "is empty"},
                 {dir.filePath(QStringLiteral("Other.mdb")), DbErr::TableNotFound, "has no table \"Models\""}};
    // Taken once Empty.mdb and Other.mdb exist, so an Absent.mdb created by open would show up as
    // a difference.
    const QStringList before = dir.entryList(QDir::Files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ZadModels m;
        const KivError e = errorOf([&] { m.open(c.file); });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << e.what();
        EXPECT_TRUE(e.description().contains(QFileInfo(c.file).fileName())) << e.what();
        EXPECT_FALSE(m.isOpen());
        EXPECT_TRUE(m.modelNames().isEmpty());
    }
    EXPECT_EQ(dir.entryList(QDir::Files), before);
    // The listing compares names only; the size shows that open did not turn the empty file into a
    // database.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("Empty.mdb"))).size(), 0);
}

TEST(ZadResultsDocuments, ASaveThatFailsSaysSoAndLeavesItsErrorSetAndAReloadReadsTheSameText)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("results"));
    frmZADResults data(ZadResultFile::Kind::Data);
    frmZADResults report(ZadResultFile::Kind::Report);
    EXPECT_EQ(data.windowTitle(), QStringLiteral("ZAD Data"));
    EXPECT_EQ(report.windowTitle(), QStringLiteral("ZAD Report"));

    // Bound to a file that is not there yet: the save creates it.
    data.SetFile(folder, QStringLiteral("M_SN1_WO2"));
    EXPECT_EQ(data.mFileTitle(), QStringLiteral("M_SN1_WO2.dat"));
    EXPECT_EQ(data.mFileName(), QDir(folder).filePath(QStringLiteral("M_SN1_WO2.dat")));
    EXPECT_EQ(data.windowTitle(), QStringLiteral("M_SN1_WO2.dat - Data"));
    EXPECT_FALSE(data.PROTECT());
    ResultDocument& c = data.content();
    c.setColour(qRgb(255, 0, 0));
    c.setBold(true);
    // The "\r\n" goes in as one line break, which toPlainText gives back as a single "\n".
    c.insertText(QStringLiteral("1.0 Configure ZAD\r\n"));
    c.setColour(qRgb(0, 0, 0));
    c.setBold(false);
    c.insertText(QStringLiteral("Volts\t120.0\tPassed"));
    EXPECT_EQ(data.rtfResults->toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t120.0\tPassed"));
    data.SaveFile();
    EXPECT_TRUE(data.document().saveError().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(data.mFileName()));

    // The folder becomes read-only: the save fails, the caption says so,
    // the error stays set for the run to read, and the old file is whole.
    c.insertText(QStringLiteral("\r\nmore"));
    {
        // Without the write bit no entry can be created or replaced in the folder, while the
        // execute bit still lets the path be reached. Root is not held back by these bits, so the
        // save runs while plain is in scope.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        AsPlainUser plain({folder, data.mFileName()});
        data.SaveFile();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(data.windowTitle(), QStringLiteral("Error Saving \"M_SN1_WO2.dat\""));
    EXPECT_FALSE(data.document().saveError().isEmpty());

    // A reload through the rich-text reader shows the text saved first,
    // protected; the first line kept its colour.
    report.SetFile(folder, QStringLiteral("M_SN1_WO2"));
    // Same base name, but only the data document was saved, so the report finds no file of its own
    // and stays unprotected. The second data window below does find one and is protected.
    EXPECT_FALSE(report.PROTECT());
    frmZADResults again(ZadResultFile::Kind::Data);
    again.SetFile(folder, QStringLiteral("M_SN1_WO2"));
    EXPECT_TRUE(again.PROTECT());
    // The "more" inserted before the failed save must not appear here.
    EXPECT_EQ(again.rtfResults->toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t120.0\tPassed"));
    // charFormat describes the character before the cursor, so the cursor first steps past the "1"
    // to read that character's colour.
    QTextCursor first(again.rtfResults->document());
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(Qt::red));

    // Detached: nothing to save, no error, the kind's caption.
    data.DetachFile();
    // The error of the failed save was still set up to here; after the detach, a save has to end
    // with it cleared.
    data.SaveFile();
    EXPECT_TRUE(data.document().saveError().isEmpty());
    EXPECT_EQ(data.windowTitle(), QStringLiteral("ZAD Data"));
    EXPECT_TRUE(data.rtfResults->toPlainText().isEmpty());
    EXPECT_FALSE(data.PROTECT());
}
