#include "AsPlainUser.h"
#include "KivError.h"
#include "SettingsDatabase.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void writeMarker(Database& db, const QString& text)
{
    SettingsDb::ReplaceTable(db, QStringLiteral("Marker"), {{QStringLiteral("Text")}}, {{text}});
}

QString readMarker(const QString& path)
{
    Database db = Database::open(path, Database::ReadOnly);
    Recordset rs = db.openTable(QStringLiteral("Marker"));
    return rs.text(QStringLiteral("Text"));
}

} // namespace

TEST(SettingsDatabase, ReplaceTableKeepsOneCompleteTable)
{
    Database db = Database::createInMemory();
    SettingsDb::ReplaceTable(db, QStringLiteral("Setup"), {{"A"}, {"B"}}, {{"1", "2"}});
    SettingsDb::ReplaceTable(db, QStringLiteral("Setup"), {{"A"}, {"B"}}, {{"3", "4"}});
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Setup"))), 1);
    // A failing write (a bad field name) leaves the table as it was.
    EXPECT_THROW(SettingsDb::ReplaceTable(db, QStringLiteral("Setup"), {{"A"}, {"B;"}}, {{"5", "6"}}), KivError);
    Recordset rs = db.openTable(QStringLiteral("Setup"));
    EXPECT_EQ(rs.text(QStringLiteral("A")), QStringLiteral("3"));
}

TEST(SettingsDatabase, CopyTableCopiesFieldsTypesAndRowsInOrder)
{
    Database a = Database::createInMemory();
    Database b = Database::createInMemory();
    const FieldList fields = SettingsDb::InfoFields(false);
    ASSERT_EQ(fields.size(), 17);
    ASSERT_EQ(SettingsDb::InfoFields(true).size(), 20);
    SettingsDb::ReplaceTable(a, QStringLiteral("kFactors"), {{"Name"}, {"Value", FieldType::Single}},
                             {{"Vint A", 1.5}, {"Vint B", 2.5}, {"I 1", 3.5}});
    SettingsDb::ReplaceTable(b, QStringLiteral("kFactors"), {{"Old"}}, {{"x"}});
    SettingsDb::CopyTable(a, b, QStringLiteral("kFactors"));
    EXPECT_EQ(b.fields(QStringLiteral("kFactors")), a.fields(QStringLiteral("kFactors")));
    Recordset rs = b.openTable(QStringLiteral("kFactors"));
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(QStringLiteral("Name"));
    EXPECT_EQ(names, QStringList({"Vint A", "Vint B", "I 1"}));
}

TEST(StagedSettingsFile, TargetIsReplacedOnlyByCommit)
{
    const QString dir = TestEnv::freshFolder(QStringLiteral("staged"));
    const QString target = QDir(dir).filePath(QStringLiteral("Unit 1.mdb"));
    {
        Database old = Database::create(target);
        writeMarker(old, QStringLiteral("old"));
    }
    {
        // Prepared and dropped (a window closed before Start, a cancelled or
        // failed run): the old file stays and no temporary file is left.
        StagedSettingsFile f;
        f.create(QStringLiteral("Unit 1.mdb"), target);
        writeMarker(f.db(), QStringLiteral("new"));
        EXPECT_NE(f.tempPath(), target);
        EXPECT_TRUE(QFileInfo::exists(f.tempPath()));
    }
    EXPECT_EQ(readMarker(target), QStringLiteral("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);

    StagedSettingsFile f;
    f.create(QStringLiteral("Unit 1.mdb"), target);
    writeMarker(f.db(), QStringLiteral("new"));
    f.commit();
    EXPECT_EQ(readMarker(target), QStringLiteral("new"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(StagedSettingsFile, UnusableTargetFailsWithUnableToOpen)
{
    const QString dir = TestEnv::freshFolder(QStringLiteral("staged-bad"));
    StagedSettingsFile f;
    try {
        f.create(QStringLiteral("x.mdb"), QDir(dir).filePath(QStringLiteral("missing/x.mdb")));
        FAIL() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_TRUE(e.description().startsWith(
            QStringLiteral("Unable to open \"x.mdb\". Make sure this file is not currently in use or read only.\r\n")))
            << e.description().toStdString();
    }
    // A file held open by someone else.
    const QString held = QDir(dir).filePath(QStringLiteral("held.mdb"));
    Database holder = Database::create(held);
    EXPECT_THROW(f.create(QStringLiteral("held.mdb"), held), KivError);
    holder.close();
    // A read-only file.
    QFile(held).setPermissions(QFileDevice::ReadOwner);
    {
        AsPlainUser user({dir, held});   // root may write anywhere
        ASSERT_TRUE(AsPlainUser::plain());
        EXPECT_THROW(f.create(QStringLiteral("held.mdb"), held), KivError);
    }
    QFile(held).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(SettingsDatabase, CreateInPlaceReplacesTheOldFile)
{
    const QString dir = TestEnv::freshFolder(QStringLiteral("inplace"));
    const QString path = QDir(dir).filePath(QStringLiteral("KIV Cache.mdb"));
    {
        Database old = Database::create(path);
        writeMarker(old, QStringLiteral("old"));
    }
    Database db = SettingsDb::CreateInPlace(QStringLiteral("KIV Cache.mdb"), path);
    EXPECT_TRUE(db.tableNames().isEmpty());
}
