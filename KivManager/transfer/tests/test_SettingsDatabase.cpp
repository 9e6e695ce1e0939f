#include "AsPlainUser.h"
#include "DbRevision.h"
#include "KivError.h"
#include "SettingsDatabase.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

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

namespace {
int schemaVersion(const Database& db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle(), "PRAGMA schema_version", -1, &st, nullptr);
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

QList<QVariantList> rowsOf(const Database& db, const QString& table)
{
    return db.readRows(Query(table));
}
} // namespace

// A table written again with the fields it has keeps its definition (the
// file's schema does not change) and only its rows are new; with other
// fields it is made anew. Either way it ends exactly as given, a second
// connection sees each replacement once it is done, the table's revision
// mark moves even when the rows are the same, and a replacement that fails
// leaves the table as it was.
TEST(SettingsDatabase, ReplaceTableKeepsATableOfTheSameFieldsAndReplacesItsRows)
{
    const FieldList kept{{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Single}};
    const QList<QVariantList> rows{{QStringLiteral("Vint A"), 1.5f}, {QStringLiteral("Vint B"), 2.5f}};
    const struct {
        const char* what;
        FieldList fields;
        QList<QVariantList> rows;
        bool schemaKept;
    } cases[] = {
        {"same fields, new rows", kept, {{QStringLiteral("I 1"), 3.5f}, {QStringLiteral("I 2"), 4.5f}, {QStringLiteral("I 3"), 5.5f}}, true},
        {"same fields, same rows", kept, rows, true},
        {"same fields, no rows", kept, {}, true},
        {"another type", {{QStringLiteral("Name")}, {QStringLiteral("Value")}}, {{QStringLiteral("a"), QStringLiteral("x")}}, false},
        {"one field more", {{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Single}, {QStringLiteral("Unit")}},
         {{QStringLiteral("a"), 1.0f, QStringLiteral("V")}}, false},
    };
    const QString folder = TestEnv::freshFolder(QStringLiteral("replacetable"));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(folder).filePath(QStringLiteral("s%1.mdb").arg(++n));
        Database db = Database::create(path);
        db.useWriteAheadLog();
        SettingsDb::ReplaceTable(db, QStringLiteral("kFactors"), kept, rows);
        Database other = Database::open(path);
        ASSERT_EQ(rowsOf(other, QStringLiteral("kFactors")).size(), 2);
        const int schema = schemaVersion(db);
        const DbRevision before = revisionOf(db, {QStringLiteral("kFactors")});

        SettingsDb::ReplaceTable(db, QStringLiteral("kFactors"), c.fields, c.rows);
        EXPECT_EQ(schemaVersion(db) == schema, c.schemaKept);
        EXPECT_NE(revisionOf(db, {QStringLiteral("kFactors")}), before);
        // This connection, one opened now, and the one open all along while
        // the table kept its definition, all read what was given.
        auto expectGiven = [&](const FieldList& fields, const QList<QVariantList>& given) {
            Database fresh = Database::open(path);
            QList<Database*> readers{&db, &fresh};
            if (c.schemaKept)
                readers << &other;
            for (Database* d : readers) {
                EXPECT_EQ(d->fields(QStringLiteral("kFactors")), fields);
                EXPECT_EQ(rowsOf(*d, QStringLiteral("kFactors")), given);
            }
        };
        expectGiven(c.fields, c.rows);
        // Rows numbered from 1 again, as in a new table.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.handle(), "SELECT min(rowid), max(rowid) FROM \"kFactors\"", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(sqlite3_column_int(st, 0), 1);
            EXPECT_EQ(sqlite3_column_int(st, 1), c.rows.size());
        }
        sqlite3_finalize(st);

        // A good row, then a value its field cannot hold: with the fields the
        // table has and with others, nothing changes.
        const FieldList others{{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Single}, {QStringLiteral("X")}};
        for (const FieldList& f : {c.fields, kept, others}) {
            QVariantList good, bad;
            bool canFail = false;
            for (const FieldDef& d : f) {
                const bool single = d.type == FieldType::Single;
                canFail = canFail || single;
                good << (single ? QVariant(1.0f) : QVariant(QStringLiteral("y")));
                bad << (single ? QVariant(QStringLiteral("not a number")) : QVariant(QStringLiteral("z")));
            }
            if (!canFail)
                continue;
            EXPECT_THROW(SettingsDb::ReplaceTable(db, QStringLiteral("kFactors"), f, {good, bad}), KivError);
            EXPECT_EQ(schemaVersion(db) == schema, c.schemaKept);
            expectGiven(c.fields, c.rows);
        }
    }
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
