/*
 * Checks the database layer and the atomic file replacement by building small files in fresh
 * folders, changing them, and comparing what comes back with literal values, with a second
 * connection, or with plain SQLite calls on the same file. Expected failures are turned into error
 * numbers, so a refusal is tested like a value, usually followed by a check that the refused call
 * left nothing behind. Many tests run a table of steps against one open database, where each step
 * builds on the state the previous ones left, so the order of the entries matters. A second
 * program is played by a forked child that uses SQLite directly and ends with _exit. Some tests
 * change state of the whole process or connection (the sync function, the file size limit, a
 * statement trace) and put it back before they check results.
 */
#include "AsPlainUser.h"
#include "AtomicFile.h"
#include "Database.h"
#include "DbBulk.h"
#include "DbRevision.h"
#include "DbRowKeys.h"
#include "KivError.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

// Asks for the folder anew on every call, so a test calls this once per file and keeps the result.
// Loops that pass the same folder name for every case rely on the earlier file being gone, because
// Database::create throws AlreadyExists when the file is there.
QString dbPath(const QString& folder, const QString& name = QStringLiteral("t.mdb"))
{
    return TestEnv::freshFolder(folder) + QLatin1Char('/') + name;
}

// Runs `f` and returns the KivError number it threw (0 when none).
template <class F>
long errorOf(F&& f)
{
    // Only KivError is caught. Another exception type passes through and fails the test by itself,
    // so it cannot be mistaken for the 0 of a call that succeeded. Comparing the result with 0
    // therefore means "some KivError", for places where the exact number does not matter.
    try {
        f();
    } catch (const KivError& e) {
        return e.number();
    }
    return 0;
}

// The field order is part of what the tests rely on: Program is field 0, SEG is 1 and FSEG is 2,
// and both the rows compared as lists and the writes by key use these positions. FSEG names no
// type and so becomes a text field.
Database segmentDb(const QString& folder)
{
    Database db = Database::create(dbPath(folder));
    db.createTable(QStringLiteral("Segment"), {{QStringLiteral("Program"), FieldType::Integer16},
                                               {QStringLiteral("SEG"), FieldType::Integer16},
                                               {QStringLiteral("FSEG")}});
    return db;
}

void addSegment(Database& db, int prog, int seg, const QString& f)
{
    // Each row goes in through a record set of its own that ends with the call, so no pending
    // addNew is left over and record sets opened earlier by a test see the row as somebody else's
    // write.
    Recordset rs = db.openTable(QStringLiteral("Segment"));
    rs.addNew();
    rs.setValue(QStringLiteral("Program"), prog);
    rs.setValue(QStringLiteral("SEG"), seg);
    rs.setValue(QStringLiteral("FSEG"), f);
    rs.update();
}

// Walks the set from its first row, wherever it stood when passed in, unless it is already at its
// end. Null comes out as "<null>", so it differs from empty text in the lists compared.
QStringList column(Recordset rs, const QString& field)
{
    QStringList out;
    // moveFirst throws NoCurrentRecord on a set without rows, so an empty set skips it and gives
    // an empty list.
    if (!rs.eof())
        rs.moveFirst();
    for (; !rs.eof(); rs.moveNext())
        out << rs.textOr(field, QStringLiteral("<null>"));
    return out;
}

} // namespace

// The schema is written on one connection and checked on another opened after the first has gone,
// so the field list must come from the file. Table names are compared without regard to case:
// creating "info" collides with Info, and "setup" is found.
TEST(Database, CreateTablesAndFieldsInCreationOrder)
{
    const QString path = dbPath(QStringLiteral("create"));
    Database::create(path).close(); // an empty database reopens
    EXPECT_TRUE(Database::open(path).tableNames().isEmpty());
    // create refuses a path that already holds a file, as checked further down, so the empty
    // database has to go before the real one is made under the same name.
    Database::removeFile(path);
    {
        Database db = Database::create(path);
        db.createTable(QStringLiteral("Info"), {{QStringLiteral("Model")},
                                                {QStringLiteral("Firmware Rev"), FieldType::Single},
                                                {QStringLiteral("Date"), FieldType::Date},
                                                {QStringLiteral("Options"), FieldType::Integer16}});
        db.createTable(QStringLiteral("Setup"), {{QStringLiteral("CURR:LIM")}});
        // A field added later goes to the end: Picture is expected fifth, after the four fields
        // given to createTable.
        db.addField(QStringLiteral("Info"), {QStringLiteral("Picture"), FieldType::LongBinary});
        EXPECT_EQ(errorOf([&] { Database::create(path); }), DbErr::AlreadyExists);
        EXPECT_EQ(errorOf([&] { db.createTable(QStringLiteral("info"), {{QStringLiteral("x")}}); }),
                  DbErr::AlreadyExists);
    }
    Database db = Database::open(path);
    EXPECT_EQ(db.tableNames(), (QStringList{QStringLiteral("Info"), QStringLiteral("Setup")}));
    FieldList expected{{QStringLiteral("Model"), FieldType::Text},
                       {QStringLiteral("Firmware Rev"), FieldType::Single},
                       {QStringLiteral("Date"), FieldType::Date},
                       {QStringLiteral("Options"), FieldType::Integer16},
                       {QStringLiteral("Picture"), FieldType::LongBinary}};
    // Compares names, types and order in one go. Model was created without a type and is expected
    // as Text, which pins down the default.
    EXPECT_EQ(db.fields(QStringLiteral("Info")), expected);
    EXPECT_TRUE(db.tableExists(QStringLiteral("setup")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("MSysTableDefs")));
    EXPECT_TRUE(db.tableLastUpdated(QStringLiteral("Info")).isValid());
    // Once the table is gone the two ways of dropping differ: dropTableIfExists reports false,
    // while dropTable throws TableNotFound, as does asking for the fields.
    db.dropTable(QStringLiteral("Setup"));
    EXPECT_FALSE(db.dropTableIfExists(QStringLiteral("Setup")));
    EXPECT_EQ(errorOf([&] { db.dropTable(QStringLiteral("Setup")); }), DbErr::TableNotFound);
    EXPECT_EQ(errorOf([&] { db.fields(QStringLiteral("Setup")); }), DbErr::TableNotFound);
}

TEST(Database, TypedValuesRoundTrip)
{
    Database db = Database::create(dbPath(QStringLiteral("types")));
    db.createTable(QStringLiteral("T"), {{QStringLiteral("Text")},
                                         {QStringLiteral("Int"), FieldType::Integer16},
                                         {QStringLiteral("Long"), FieldType::Long},
                                         {QStringLiteral("Single"), FieldType::Single},
                                         {QStringLiteral("Double"), FieldType::Double},
                                         {QStringLiteral("Date"), FieldType::Date},
                                         {QStringLiteral("Bytes"), FieldType::LongBinary},
                                         {QStringLiteral("Flag"), FieldType::Boolean}});
    // A leap day with an odd number of seconds, so a date conversion that loses the day or rounds
    // the time shows up in the comparison below.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15));
    Recordset rs = db.openTable(QStringLiteral("T"));
    rs.addNew();
    rs.setValue(QStringLiteral("Text"), 0.1f); // a number into text: "." and 7 digits
    rs.setValue(QStringLiteral("Int"), QStringLiteral("2.5")); // text into an integer: half to even
    rs.setValue(QStringLiteral("Long"), 70000);
    rs.setValue(QStringLiteral("Single"), QStringLiteral("0.1"));
    rs.setValue(QStringLiteral("Double"), 0.1);
    rs.setValue(QStringLiteral("Date"), when);
    // The length is given because the first byte is zero; without it the literal would be taken as
    // a string that ends at once, and the array would be empty.
    rs.setValue(QStringLiteral("Bytes"), QByteArray("\0\1\2", 3));
    rs.setValue(QStringLiteral("Flag"), true);
    rs.update();
    // Makes the row just added the current one; the reads below need a current row, and update
    // alone is not relied on to move there.
    rs.moveToLastModified();
    EXPECT_EQ(rs.text(QStringLiteral("Text")), QStringLiteral("0.1"));
    EXPECT_EQ(rs.toInteger16(QStringLiteral("Int")), 2);
    EXPECT_EQ(rs.toLong(QStringLiteral("Long")), 70000);
    EXPECT_EQ(rs.toSingle(QStringLiteral("Single")), 0.1f); // bit-exact single
    // The type matters besides the value: 0.1f widened to double is about 0.100000001490116, which
    // does not equal the double 0.1, so a single handed out as a double would compare differently
    // in the callers.
    EXPECT_EQ(rs.value(QStringLiteral("Single")).typeId(), QMetaType::Float);
    EXPECT_EQ(rs.toDouble(QStringLiteral("Double")), 0.1);
    EXPECT_EQ(rs.toDate(QStringLiteral("Date")), when);
    EXPECT_EQ(rs.toBytes(QStringLiteral("Bytes")), QByteArray("\0\1\2", 3));
    EXPECT_TRUE(rs.toBool(QStringLiteral("Flag")));

    // Values that do not fit are refused when they are set.
    rs.addNew();
    // A 16-bit integer ends at 32767, so 40000 overflows, while text that is not a number as a
    // whole ("12abc") is a type mismatch. A refused value leaves the row being added open: the
    // next setValue fails for its own reason and not with UpdateWithoutEdit.
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Int"), 40000); }), DbErr::Overflow);
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Int"), QStringLiteral("12abc")); }), DbErr::TypeMismatch);
    // The largest single is about 3.4e38, so 1e300 is refused here and not stored as infinity.
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Single"), 1e300); }), DbErr::Overflow);
    // A NaN would silently become NULL in the file.
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Single"), std::nanf("")); }), DbErr::TypeMismatch);
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Double"), std::nan("")); }), DbErr::TypeMismatch);
    EXPECT_EQ(errorOf([&] { rs.setValue(QStringLiteral("Date"), QStringLiteral("yesterday")); }),
              DbErr::TypeMismatch);
    // Every setValue since addNew was refused, so the pending row has nothing to store and is
    // dropped.
    rs.cancelUpdate();
}

// The typed setters store what setValue stores for the same value, refuse
// what it refuses, and a row added after them holds only its own values.
TEST(Database, TypedSettersStoreWhatSetValueStores)
{
    // Each case writes one value twice, by setValue and by the typed setter, and compares the two
    // as read from the file, so setValue serves as the reference and the expected results need no
    // literals.
    Database db = Database::create(dbPath(QStringLiteral("typedsetters")));
    db.createTable(QStringLiteral("T"), {{QStringLiteral("Text")},
                                         {QStringLiteral("Int"), FieldType::Integer16},
                                         {QStringLiteral("Long"), FieldType::Long},
                                         {QStringLiteral("Byte"), FieldType::Byte},
                                         {QStringLiteral("Single"), FieldType::Single},
                                         {QStringLiteral("Memo"), FieldType::Memo}});
    // These are the positions of the fields in the createTable call above, and must follow it if a
    // field is added or moved. They serve both as the field argument of the setters and as the
    // index into the rows read back.
    enum { Text, Int, Long, Byte, Single, Memo };
    // typed and plain must set the same field to the same value; field tells which one the
    // comparison looks at.
    struct Case {
        const char* what;
        std::function<void(Recordset&)> typed;
        std::function<void(Recordset&)> plain;
        int field;
    };
    // Mixes characters that take one, two and three bytes in UTF-8, so a setter that confuses the
    // number of characters with the number of bytes cuts the text or runs past it.
    const QString wide = QStringLiteral("230,5 V \u00b5s \u2126");
    const std::vector<Case> cases = {
        {"ASCII text", [](Recordset& r) { r.setText(Text, u"120.5"); },
         [](Recordset& r) { r.setValue(Text, QStringLiteral("120.5")); }, Text},
        {"text beyond ASCII", [&](Recordset& r) { r.setText(Memo, wide); }, [&](Recordset& r) { r.setValue(Memo, wide); },
         Memo},
        {"empty text stays text", [](Recordset& r) { r.setText(Text, QStringView()); },
         [](Recordset& r) { r.setValue(Text, QString()); }, Text},
        {"text into a number field", [](Recordset& r) { r.setText(Int, u"2.5"); },
         [](Recordset& r) { r.setValue(Int, QStringLiteral("2.5")); }, Int},
        {"whole number", [](Recordset& r) { r.setInteger(Long, 70000); }, [](Recordset& r) { r.setValue(Long, 70000); },
         Long},
        {"whole number into text", [](Recordset& r) { r.setInteger(Text, -5); }, [](Recordset& r) { r.setValue(Text, -5); },
         Text},
        {"whole number into a single", [](Recordset& r) { r.setInteger(Single, 3); },
         [](Recordset& r) { r.setValue(Single, 3); }, Single},
        {"single", [](Recordset& r) { r.setSingle(Single, 0.1f); }, [](Recordset& r) { r.setValue(Single, 0.1f); },
         Single},
        {"single into text", [](Recordset& r) { r.setSingle(Text, 0.1f); }, [](Recordset& r) { r.setValue(Text, 0.1f); },
         Text},
    };
    // One record set serves all cases, so a value left over in it from an earlier case would turn
    // up in a later row.
    Recordset rs = db.openTable(QStringLiteral("T"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rs.addNew();
        c.plain(rs);
        rs.update();
        // Rows come in insertion order, so the last value is the one the plain setter has just
        // stored. It is read through the database and not through rs, which makes it the stored
        // value after conversion.
        const QVariant plain = db.readField(Query(QStringLiteral("T")), rs.fieldName(c.field)).last();
        rs.addNew();
        c.typed(rs);
        EXPECT_EQ(rs.value(c.field), plain); // while adding, the value as it will be read
        rs.update();
        // A row added next holds only its own values.
        rs.addNew();
        rs.setText(Text, u"next");
        rs.update();
        // Each pass adds three rows: the plain one, the typed one and the row "next". The typed
        // row is therefore the last but one, and already the first pass has the three rows the
        // assertion asks for.
        const QList<QVariantList> rows = db.readRows(Query(QStringLiteral("T")));
        ASSERT_GE(rows.size(), 3);
        const QVariantList& typed = rows[rows.size() - 2];
        EXPECT_EQ(typed[c.field], plain);
        EXPECT_EQ(typed[c.field].typeId(), plain.typeId());
        const QVariantList& next = rows.last();
        // Starts after Text because the row "next" set that field itself. The other five were not
        // given and must be null, which fails if the typed setter's value is carried into the
        // following row.
        for (int f = Int; f <= Memo; ++f)
            EXPECT_FALSE(next[f].isValid()) << "field " << f;
    }

    // A field given by setValue and then by a typed setter holds the latter,
    // and the next row does not see the former.
    rs.addNew();
    // Two ways of giving a value may be held in different places until update, so the test sets
    // the same field both ways and checks the pending value, the stored one and the row after it.
    rs.setValue(Memo, QStringLiteral("first"));
    rs.setText(Memo, u"second");
    EXPECT_EQ(rs.text(QStringLiteral("Memo")), QStringLiteral("second"));
    rs.update();
    rs.addNew();
    EXPECT_FALSE(rs.value(Memo).isValid());
    rs.cancelUpdate();
    EXPECT_EQ(db.readField(Query(QStringLiteral("T")), QStringLiteral("Memo")).last(), QVariant(QStringLiteral("second")));

    // What setValue refuses, the typed setters refuse.
    rs.addNew();
    // Each number lies just outside what its field takes: 40000 is above 32767, -1 is below the 0
    // of a byte, and 2 to the power 40 is above the 32-bit limit of 2147483647. Of the singles,
    // infinity counts as overflow and NaN as a type mismatch.
    EXPECT_EQ(errorOf([&] { rs.setInteger(Int, 40000); }), DbErr::Overflow);
    EXPECT_EQ(errorOf([&] { rs.setInteger(Byte, -1); }), DbErr::Overflow);
    EXPECT_EQ(errorOf([&] { rs.setInteger(Long, 1LL << 40); }), DbErr::Overflow);
    EXPECT_EQ(errorOf([&] { rs.setText(Int, u"12abc"); }), DbErr::TypeMismatch);
    EXPECT_EQ(errorOf([&] { rs.setSingle(Single, std::nanf("")); }), DbErr::TypeMismatch);
    EXPECT_EQ(errorOf([&] { rs.setSingle(Single, INFINITY); }), DbErr::Overflow);
    // The table has six fields, so position 99 names none and gives the same error as an unknown
    // name.
    EXPECT_EQ(errorOf([&] { rs.setText(99, u"x"); }), DbErr::MissingField);
    rs.cancelUpdate();
    // cancelUpdate ended the addNew, so there is no row open to take the value.
    EXPECT_EQ(errorOf([&] { rs.setText(Text, u"x"); }), DbErr::UpdateWithoutEdit);

    // Editing a row with them changes only the fields given.
    rs.moveFirst();
    // The first row is the plain one of the first case, which set only Text. Long is null there,
    // and the check after the edit shows that null stays null when other fields of the row are
    // written.
    const QVariant before = rs.value(Long);
    rs.edit();
    rs.setText(Text, u"edited");
    rs.setSingle(Single, 2.5f);
    rs.update();
    rs.moveFirst();
    EXPECT_EQ(rs.text(QStringLiteral("Text")), QStringLiteral("edited"));
    EXPECT_EQ(rs.toSingle(QStringLiteral("Single")), 2.5f);
    EXPECT_EQ(rs.value(Long), before);
}

// Keeps apart three failures that a caller has to treat differently: the field is not in the
// table, the field is there but null, and the field holds text that is no number. textOr replaces
// only the null case by its fallback.
TEST(Database, MissingFieldNullAndBadValueAreDistinct)
{
    Database db = Database::create(dbPath(QStringLiteral("errors")));
    db.createTable(QStringLiteral("Setup"), {{QStringLiteral("Freq Lim Min")}, {QStringLiteral("CURR:LIM")}});
    Recordset rs = db.openTable(QStringLiteral("Setup"));
    rs.addNew();
    // "ten" is fine in a text field, so nothing fails here; the mismatch comes later, when the
    // value is asked for as a double. Freq Lim Min is left out and so becomes null.
    rs.setValue(QStringLiteral("CURR:LIM"), QStringLiteral("ten"));
    rs.update();
    rs.moveFirst();
    EXPECT_EQ(errorOf([&] { rs.text(QStringLiteral("VOLT")); }), DbErr::MissingField);
    EXPECT_EQ(errorOf([&] { rs.text(QStringLiteral("Freq Lim Min")); }), DbErr::InvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { rs.toDouble(QStringLiteral("Freq Lim Min")); }), DbErr::InvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { rs.toDouble(QStringLiteral("CURR:LIM")); }), DbErr::TypeMismatch);
    EXPECT_EQ(rs.textOr(QStringLiteral("Freq Lim Min"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(rs.text(QStringLiteral("curr:lim")), QStringLiteral("ten")); // names ignore case
    // Stepping off the last row is allowed and sets eof. Only a further moveNext, or reading a
    // field there, throws NoCurrentRecord.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(errorOf([&] { rs.text(QStringLiteral("CURR:LIM")); }), DbErr::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.moveNext(); }), DbErr::NoCurrentRecord);
}

TEST(Database, RowsInInsertionOrderAfterDeletesAndReinserts)
{
    Database db = segmentDb(QStringLiteral("order"));
    // SEG goes in as 3, 1, 2, so insertion order and SEG order differ and the two can be told
    // apart. FSEG is ten times SEG: 30, 10, 20.
    for (int s : {3, 1, 2})
        addSegment(db, 5, s, QString::number(s * 10));
    addSegment(db, 6, 1, QStringLiteral("x"));
    Recordset rs = db.openRecordset(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 5));
    EXPECT_EQ(rs.recordCount(), 3);
    // The record set stays on the row it deleted: eof is still false, reading a field throws
    // RecordDeleted, and moveNext leads to the row that followed. Loops that delete as they walk
    // depend on this.
    rs.deleteRow(); // the first row (SEG 3)
    EXPECT_FALSE(rs.eof());
    EXPECT_EQ(errorOf([&] { rs.text(QStringLiteral("FSEG")); }), DbErr::RecordDeleted);
    rs.moveNext();
    EXPECT_EQ(rs.text(QStringLiteral("FSEG")), QStringLiteral("10"));
    // The SEG 3 row comes back as a new row and goes to the end, not to its old first place, so
    // the order read next is 10, 20, 30.
    addSegment(db, 5, 3, QStringLiteral("30"));

    auto prog5 = Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 5);
    EXPECT_EQ(column(db.openRecordset(prog5), QStringLiteral("FSEG")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    // The ordering is put on a copy, because prog5 itself is used again below and must stay in
    // insertion order.
    EXPECT_EQ(column(db.openRecordset(Query(prog5).orderBy(QStringLiteral("SEG"))), QStringLiteral("SEG")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The value for the integer field Program is given as text; the selection still finds the row,
    // so it has to be converted to the type of the field before comparing.
    EXPECT_EQ(column(db.openRecordset(Query(QStringLiteral("Segment"))
                                          .where(QStringLiteral("Program"), QStringLiteral("5"))
                                          .andWhere(QStringLiteral("SEG"), 2)),
                     QStringLiteral("FSEG")),
              QStringList{QStringLiteral("20")});
    EXPECT_EQ(db.countRows(prog5), 3);

    // Deleting in a loop the classic way.
    Recordset all = db.openRecordset(prog5);
    // deleteRow does not move on, so the loop needs its own moveNext. Without it the second pass
    // would try to delete the row that is already gone.
    while (!all.eof()) {
        all.deleteRow();
        all.moveNext();
    }
    EXPECT_EQ(db.countRows(prog5), 0);
    // The single row of program 6 stays, so the deletions kept to the rows of the selection.
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 1);
    Recordset empty = db.openRecordset(prog5);
    EXPECT_TRUE(empty.eof() && empty.bof());
    EXPECT_EQ(errorOf([&] { empty.moveFirst(); }), DbErr::NoCurrentRecord);
}

TEST(Database, AnIndexOnAFieldServesItsSelectionsAndStaysOutOfTheTables)
{
    Database db = segmentDb(QStringLiteral("index"));
    for (int p = 1; p <= 3; ++p)
        for (int s = 1; s <= 3; ++s)
            addSegment(db, p, s, QString::number(p * 10 + s));
    // Asks SQLite how it would carry out a DELETE on Program. EXPLAIN QUERY PLAN only describes
    // the statement, so no rows are deleted, and the function can be called before and after the
    // index is made.
    auto plan = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.handle(), "EXPLAIN QUERY PLAN DELETE FROM \"Segment\" WHERE \"Program\" = 2", -1, &st,
                           nullptr);
        QString detail;
        // Column 3 of each plan row is the description. SQLite writes USING INDEX or USING
        // COVERING INDEX there when it searches through an index, and SCAN when it goes through
        // the whole table, so looking for the word INDEX is enough.
        while (sqlite3_step(st) == SQLITE_ROW)
            detail += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return detail;
    };
    EXPECT_FALSE(plan().contains(QStringLiteral("INDEX"))) << plan().toStdString();
    db.ensureIndex(QStringLiteral("Segment"), QStringLiteral("Program"));
    db.ensureIndex(QStringLiteral("segment"), QStringLiteral("Program"));   // there already
    EXPECT_TRUE(plan().contains(QStringLiteral("INDEX"))) << plan().toStdString();
    // An index is an object of its own in the file, yet the list of tables must still hold only
    // Segment.
    EXPECT_EQ(db.tableNames(), QStringList{QStringLiteral("Segment")});
    // Program 2 has the rows 21, 22 and 23. The count and the remaining list show that deleting
    // through the index hits exactly those and keeps the others in insertion order.
    EXPECT_EQ(db.deleteRows(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 2)), 3);
    EXPECT_EQ(column(db.openTable(QStringLiteral("Segment")), QStringLiteral("FSEG")),
              (QStringList{"11", "12", "13", "31", "32", "33"}));
    EXPECT_EQ(errorOf([&] { db.ensureIndex(QStringLiteral("Segment"), QStringLiteral("Nope")); }),
              DbErr::MissingField);
    EXPECT_EQ(errorOf([&] { db.ensureIndex(QStringLiteral("Nope"), QStringLiteral("Program")); }),
              DbErr::TableNotFound);
    // The index goes with its table; a new table of that name gets a new one.
    db.dropTable(QStringLiteral("Segment"));
    db.createTable(QStringLiteral("Segment"), {{QStringLiteral("Program"), FieldType::Integer16}});
    db.ensureIndex(QStringLiteral("Segment"), QStringLiteral("Program"));
    // The plan is asked for again on the new table, so an ensureIndex that believed the old index
    // was still there would fail here.
    EXPECT_TRUE(plan().contains(QStringLiteral("INDEX")));
}

// A table counts as made with some fields only when it is exactly what
// createTable makes of them: anything else about it (fields, their order or
// types, the name's spelling, a constraint, an index, a trigger) says no.
TEST(Database, ATableIsMadeAsItsFieldsOnlyWhenItIsExactlyWhatCreateTableMakes)
{
    // The same list is used to make the table and to ask about it, so each case differs from a
    // matching table in just the one thing its name says.
    const FieldList fields{{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Single}};
    // Runs SQL on the connection's own handle, for tables that createTable and ensureIndex cannot
    // make. A failed ASSERT leaves only this lambda, so the test goes on with the case after
    // reporting it.
    const auto raw = [](Database& db, const char* sql) {
        ASSERT_EQ(sqlite3_exec(db.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    // make prepares the database and made is the answer expected for the table kFactors with the
    // two fields above.
    const struct {
        const char* what;
        std::function<void(Database&)> make;
        bool made;
    } cases[] = {
        {"made by createTable", [&](Database& db) { db.createTable(QStringLiteral("kFactors"), fields); }, true},
        {"no table", [](Database&) {}, false},
        {"another type",
         [](Database& db) { db.createTable(QStringLiteral("kFactors"), {{QStringLiteral("Name")}, {QStringLiteral("Value")}}); },
         false},
        {"another order",
         [](Database& db) {
             db.createTable(QStringLiteral("kFactors"), {{QStringLiteral("Value"), FieldType::Single}, {QStringLiteral("Name")}});
         },
         false},
        {"one field more",
         [&](Database& db) {
             // The first two fields still match in name, type and order; the added third must be
             // enough for a no.
             db.createTable(QStringLiteral("kFactors"), fields);
             db.addField(QStringLiteral("kFactors"), FieldDef(QStringLiteral("Extra")));
         },
         false},
        {"the name spelt otherwise", [&](Database& db) { db.createTable(QStringLiteral("KFACTORS"), fields); }, false},
        {"a constraint",
         [&](Database& db) { raw(db, "CREATE TABLE \"kFactors\" (\"Name\" TEXT NOT NULL, \"Value\" FLOAT)"); }, false},
        {"an index",
         [&](Database& db) {
             // The fields are exactly those asked about, so the answer has to come from looking at
             // what else belongs to the table and not from its field list alone.
             db.createTable(QStringLiteral("kFactors"), fields);
             db.ensureIndex(QStringLiteral("kFactors"), QStringLiteral("Name"));
         },
         false},
        {"a trigger",
         [&](Database& db) {
             db.createTable(QStringLiteral("kFactors"), fields);
             // The trigger needs a table to write into. Log has nothing to do with the question;
             // what counts is that the trigger hangs on kFactors.
             db.createTable(QStringLiteral("Log"), {{QStringLiteral("Name")}});
             raw(db, "CREATE TRIGGER \"t\" AFTER INSERT ON \"kFactors\" BEGIN INSERT INTO \"Log\" VALUES (new.\"Name\"); END");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Database db = Database::create(dbPath(QStringLiteral("madeas")));
        c.make(db);
        EXPECT_EQ(db.isTableMadeAs(QStringLiteral("kFactors"), fields), c.made);
        // Another connection to the file tells the same.
        Database other = Database::open(db.path());
        EXPECT_EQ(other.isTableMadeAs(QStringLiteral("kFactors"), fields), c.made);
    }
}

// Whole tables read and written in one pass give what record sets give:
// the same rows in the same order, the same conversions and errors, and a
// failed write adds nothing.
TEST(Database, RowsReadAndWrittenInOnePassMatchTheRecordsets)
{
    Database db = segmentDb(QStringLiteral("bulk"));
    db.createTable(QStringLiteral("Wave"), {{QStringLiteral("Value"), FieldType::Single}, {QStringLiteral("Note")}});
    // The fields are named in another order than the table has them, so values must be placed by
    // name. 2.5 goes into a text field and becomes "2.5", and an invalid QVariant becomes null.
    // The rows stored are (5, 3, "30"), (5, 1, "2.5"), (6, 2, null) and (5, 2, "20").
    db.appendRows(QStringLiteral("Segment"), {QStringLiteral("FSEG"), QStringLiteral("SEG"), QStringLiteral("Program")},
                  {{QStringLiteral("30"), 3, 5}, {2.5, 1, 5}, {QVariant(), 2, 6}, {QStringLiteral("20"), 2, 5}});
    EXPECT_EQ(column(db.openTable(QStringLiteral("Segment")), QStringLiteral("FSEG")),
              (QStringList{"30", "2.5", "<null>", "20"}));
    const auto prog5 = Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 5).orderBy(QStringLiteral("SEG"));
    // Three rows belong to program 5, ordered by SEG as 1, 2, 3. readRows gives the fields in the
    // table's order (Program, SEG, FSEG), not in the order they were written in.
    const QList<QVariantList> rows = db.readRows(prog5);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QVariantList{5, 1, QStringLiteral("2.5")}));
    EXPECT_EQ(rows[2], (QVariantList{5, 3, QStringLiteral("30")}));
    // The text field is converted to singles as it is read, and the field name is found in any
    // case.
    EXPECT_EQ(db.readSingles(prog5, QStringLiteral("fseg")), (QList<float>{2.5f, 20.0f, 30.0f}));
    EXPECT_EQ(db.readField(prog5, QStringLiteral("seg")), (QVariantList{1, 2, 3}));
    EXPECT_EQ(db.readField(prog5, QStringLiteral("FSEG")), (QVariantList{"2.5", "20", "30"}));
    EXPECT_FALSE(db.readField(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 6),
                              QStringLiteral("FSEG"))[0].isValid());
    EXPECT_FALSE(db.readRows(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 6))[0][2].isValid());
    // readFields gives the values in the order the fields are asked for, which the next check
    // turns round: the second row by SEG is {"20", 5} when FSEG comes before Program.
    EXPECT_EQ(db.readFields(prog5, {QStringLiteral("seg"), QStringLiteral("FSEG")}),
              (QList<QVariantList>{{1, "2.5"}, {2, "20"}, {3, "30"}}));
    EXPECT_EQ(db.readFields(prog5, {QStringLiteral("FSEG"), QStringLiteral("Program")}).value(1), (QVariantList{"20", 5}));
    // Asking for no fields gives no rows at all, and not three empty ones, although three rows
    // match.
    EXPECT_TRUE(db.readFields(prog5, {}).isEmpty());
    const QList<QVariantList> six =
        db.readFields(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), 6), {QStringLiteral("FSEG")});
    ASSERT_EQ(six.size(), 1);
    EXPECT_FALSE(six[0][0].isValid());

    // The errors of a record set's reading and writing.
    const struct {
        std::function<void()> call;
        long error;
    } failures[] = {
        {[&] { db.readSingles(Query(QStringLiteral("Segment")), QStringLiteral("FSEG")); }, DbErr::InvalidUseOfNull},
        {[&] { db.readSingles(Query(QStringLiteral("Segment")), QStringLiteral("Nope")); }, DbErr::MissingField},
        {[&] { db.readField(Query(QStringLiteral("Segment")), QStringLiteral("Nope")); }, DbErr::MissingField},
        {[&] { db.readFields(Query(QStringLiteral("Segment")), {QStringLiteral("SEG"), QStringLiteral("Nope")}); },
         DbErr::MissingField},
        {[&] { db.readFields(Query(QStringLiteral("Nope")), {QStringLiteral("SEG")}); }, DbErr::TableNotFound},
        {[&] { db.readRows(Query(QStringLiteral("Nope"))); }, DbErr::TableNotFound},
        {[&] { db.appendRows(QStringLiteral("Segment"), {QStringLiteral("Nope")}, {{1}}); }, DbErr::MissingField},
        {[&] { db.appendRows(QStringLiteral("Segment"), {QStringLiteral("SEG")}, {{1}, {1, 2}}); },
         DbErr::TypeMismatch},
        {[&] { db.appendRows(QStringLiteral("Segment"), {QStringLiteral("SEG")}, {{7}, {QStringLiteral("x")}}); },
         DbErr::TypeMismatch},
        {[&] { db.appendRows(QStringLiteral("Segment"), {QStringLiteral("SEG")}, {{7}, {70000}}); }, DbErr::Overflow},
    };
    for (const auto& f : failures)
        EXPECT_EQ(errorOf(f.call), f.error);
    // Four rows were stored before the failing calls. A good row left behind by any of them would
    // make it five or more.
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 4); // the good rows before a bad one are gone too
    // Gives only FSEG, so the other fields of the row are null; the selection below finds it by
    // its text, which cannot be read as a single.
    db.appendRows(QStringLiteral("Segment"), {QStringLiteral("FSEG")}, {{QStringLiteral("ten")}});
    EXPECT_EQ(errorOf([&] {
                  db.readSingles(Query(QStringLiteral("Segment")).where(QStringLiteral("FSEG"), QStringLiteral("ten")),
                                 QStringLiteral("FSEG"));
              }),
              DbErr::TypeMismatch);

    // Samples in and out as singles, bit for bit; an open record set sees the added rows.
    QList<QVariantList> samples;
    // The sine is computed in double and then cut to float before storing, so the value handed in
    // is already a single and can be compared for equality after the trip through the file.
    for (int i = 0; i < 1024; ++i)
        samples.append(QVariantList{float(std::sin(i * 0.01) * 100.0)});
    db.appendRows(QStringLiteral("Wave"), {QStringLiteral("Value")}, samples);
    const QList<float> back = db.readSingles(Query(QStringLiteral("Wave")), QStringLiteral("Value"));
    ASSERT_EQ(back.size(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(back[i], samples[i][0].toFloat()) << i;
    Recordset wave = db.openTable(QStringLiteral("Wave"));
    // move takes a place counted from zero, so this is the last of the 1024 rows.
    wave.move(1023);
    EXPECT_EQ(wave.toSingle(QStringLiteral("Value")), back[1023]);
    EXPECT_TRUE(wave.isNull(QStringLiteral("Note")));
}

namespace {

// Puts the type name before the value, so that the text "7" and the number 7 differ (String:7 and
// int:7). A comparison of the values alone could miss a wrong type.
QString shown(const QVariant& v)
{
    return v.isValid() ? QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString() : QStringLiteral("NULL");
}

// Values are joined by commas and rows by semicolons, so one string shows the order and grouping
// of everything read.
QString shown(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << shown(v);
        out << values.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

// What a call gives, or the number of the error it throws.
QString outcome(const std::function<QString()>& read)
{
    // Turning an error into text lets a read that must fail be compared in the same way as one
    // that must succeed. Exceptions other than KivError are not caught.
    try {
        return read();
    } catch (const KivError& e) {
        return QStringLiteral("error %1").arg(e.number());
    }
}

} // namespace

// A selection asked for again on a connection reads what the table holds
// now, whatever happened to the table in between, exactly as the same
// selection on a connection that never asked for it.
TEST(Database, ASelectionAskedAgainReadsWhatTheTableHoldsNow)
{
    Database db = segmentDb(QStringLiteral("keptselection"));
    const QString path = db.path();
    // Two rows for program 5, with SEG 2 before SEG 1 so that ordering shows, and one row for
    // program 6 with a null FSEG.
    db.appendRows(QStringLiteral("Segment"), {QStringLiteral("Program"), QStringLiteral("SEG"), QStringLiteral("FSEG")},
                  {{5, 2, QStringLiteral("20")}, {5, 1, QStringLiteral("10.5")}, {6, 1, QVariant()}});

    // The table name can be given so that one read spells it otherwise while asking for the same
    // rows.
    const auto prog5 = [](const QString& table = QStringLiteral("Segment")) {
        return Query(table).where(QStringLiteral("Program"), 5);
    };
    // Each read takes the database as an argument, so the very same code runs on the long-lived
    // connection and on a fresh one. The first entry has a special role: the firstRead of the
    // steps describes its result, so it has to stay first.
    const struct {
        const char* name;
        std::function<QString(Database&)> read;
    } reads[] = {
        {"two fields in order",
         [&](Database& d) {
             return shown(d.readFields(prog5().orderBy(QStringLiteral("SEG")), {QStringLiteral("seg"), QStringLiteral("FSEG")}));
         }},
        {"the same fields the other way round",
         [&](Database& d) {
             return shown(d.readFields(prog5().orderBy(QStringLiteral("SEG")), {QStringLiteral("FSEG"), QStringLiteral("seg")}));
         }},
        {"one field",
         [&](Database& d) { return shown(QList<QVariantList>{d.readField(prog5(), QStringLiteral("SEG"))}); }},
        {"one field, names spelt otherwise",
         [&](Database& d) {
             return shown(QList<QVariantList>{d.readField(prog5(QStringLiteral("segment")), QStringLiteral("fseg"))});
         }},
        {"singles",
         [&](Database& d) {
             QVariantList out;
             for (float f : d.readSingles(prog5(), QStringLiteral("FSEG")))
                 out << f;
             return shown(QList<QVariantList>{out});
         }},
        {"whole rows", [&](Database& d) { return shown(d.readRows(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")))); }},
        {"rows with their keys",
         [&](Database& d) {
             // The row keys are put in front of the rows. Rows that are right but carry the keys
             // of an earlier state would send later writes by key to the wrong place.
             QList<qint64> keys;
             const QList<QVariantList> rows = DbRowKeys::readRows(d, prog5(), keys);
             QStringList k;
             for (qint64 key : keys)
                 k << QString::number(key);
             return k.join(QLatin1Char(',')) + QLatin1Char('|') + shown(rows);
         }},
        {"a record set",
         [&](Database& d) {
             // The field names come first, then all values by position. After the table has been
             // remade with another field order, an outdated field list shows here even when the
             // values happen to fit.
             Recordset rs = d.openRecordset(prog5().orderBy(QStringLiteral("SEG")));
             QStringList names;
             for (int k = 0; k < rs.fieldCount(); ++k)
                 names << rs.fieldName(k);
             QList<QVariantList> rows;
             for (; !rs.eof(); rs.moveNext()) {
                 QVariantList row;
                 for (int k = 0; k < rs.fieldCount(); ++k)
                     row << rs.value(k);
                 rows << row;
             }
             return names.join(QLatin1Char(',')) + QLatin1Char('|') + shown(rows);
         }},
    };

    // The steps run in order on one table and are not undone in between: from the one without SEG
    // on, the table stays without it, which is why the later ones still expect an error from the
    // first read.
    const struct {
        const char* change;
        std::function<void()> make;
        const char* firstRead; // what the first read gives after it holds
    } steps[] = {
        {"none", [] {}, "10.5"},
        {"rows added and one deleted",
         [&] {
             // Afterwards program 5 has (1, "10.5") and (0, "7"). Ordered by SEG the new row comes
             // first, so the first read contains "String:7;".
             db.appendRows(QStringLiteral("Segment"), {QStringLiteral("Program"), QStringLiteral("SEG"), QStringLiteral("FSEG")},
                           {{5, 0, QStringLiteral("7")}});
             db.deleteRows(Query(QStringLiteral("Segment")).where(QStringLiteral("SEG"), 2));
         },
         "String:7;"},
        {"a field added", [&] { db.addField(QStringLiteral("Segment"), {QStringLiteral("Note")}); },
         "String:10.5"},
        {"made again with its fields in another order and of other types",
         [&] {
             // The field names stay and their places and types change: FSEG moves from third to
             // first and turns into a single. A selection prepared for the old table would read
             // the wrong column or convert to the wrong type; the expected 1.5 comes from the new
             // rows.
             db.dropTable(QStringLiteral("Segment"));
             db.createTable(QStringLiteral("Segment"), {{QStringLiteral("FSEG"), FieldType::Single},
                                                        {QStringLiteral("SEG"), FieldType::Long},
                                                        {QStringLiteral("Program"), FieldType::Long}});
             db.appendRows(QStringLiteral("Segment"), {QStringLiteral("Program"), QStringLiteral("SEG"), QStringLiteral("FSEG")},
                           {{5, 3, 1.5f}, {5, 4, 2.5f}, {7, 1, 0.5f}});
         },
         "1.5;"},
        {"made again without SEG",
         [&] {
             // Reads that name SEG must now fail with the error for a missing field, while those
             // that use only Program and FSEG go on working.
             db.dropTable(QStringLiteral("Segment"));
             db.createTable(QStringLiteral("Segment"), {{QStringLiteral("Program"), FieldType::Integer16}, {QStringLiteral("FSEG")}});
             db.appendRows(QStringLiteral("Segment"), {QStringLiteral("Program"), QStringLiteral("FSEG")}, {{5, QStringLiteral("9")}});
         },
         "error 3265"},
        {"a rolled-back change of it",
         [&] {
             // The reads run while the changed table is in place, so whatever the connection keeps
             // from them describes a table that the rollback takes away again. The reads after the
             // step must show the table from before, once more without the results of the
             // transaction.
             db.beginTrans();
             db.dropTable(QStringLiteral("Segment"));
             db.createTable(QStringLiteral("Segment"), {{QStringLiteral("SEG"), FieldType::Integer16}, {QStringLiteral("FSEG")}});
             for (const auto& r : reads)
                 outcome([&] { return r.read(db); });
             db.rollback();
         },
         "error 3265"},
        {"rows written by another connection",
         [&] {
             // The row is written and committed without db taking part, so db has to notice the
             // change from the file.
             Database other = Database::open(path);
             other.appendRows(QStringLiteral("Segment"), {QStringLiteral("Program"), QStringLiteral("FSEG")}, {{5, QStringLiteral("11")}});
         },
         "error 3265"},
        {"gone", [&] { db.dropTable(QStringLiteral("Segment")); }, "error 3078"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        // Opened after the step, so it has no earlier reads to fall back on and its answers can
        // serve as the expected ones.
        Database fresh = Database::open(path, Database::ReadOnly);
        for (const auto& r : reads) {
            SCOPED_TRACE(r.name);
            const QString expected = outcome([&] { return r.read(fresh); });
            EXPECT_EQ(outcome([&] { return r.read(db); }), expected);
            EXPECT_EQ(outcome([&] { return r.read(db); }), expected); // asked again
        }
        // Checks the first read against fixed text too. Without it, the fresh connection and the
        // old one could agree on the same wrong answer.
        EXPECT_TRUE(outcome([&] { return reads[0].read(db); }).contains(QLatin1String(step.firstRead)))
            << outcome([&] { return reads[0].read(db); }).toStdString();
    }
}

// An edit writes the fields it set, by name, into the table as it is at
// the update, whatever shape the table had when the same set of fields was
// written before: each step changes the table, then edits set one field,
// two fields given in either order and the same sets again; what a fresh
// connection reads is the rows before with exactly those values changed.
TEST(Database, AnEditWritesTheFieldsItSetIntoTheTableAsItIsNow)
{
    Database db = Database::create(dbPath(QStringLiteral("keptupdate")));
    const QString path = db.path();
    const QString t = QStringLiteral("Cell");
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    // B starts as a number and A as text; later steps swap their places and change B to text, so a
    // write that goes by position or by the former type lands wrongly.
    db.createTable(t, {{a}, {b, FieldType::Long}});
    db.appendRows(t, {a, b}, {{QStringLiteral("a1"), 1}, {QStringLiteral("a2"), 2}});

    const struct {
        const char* change;
        std::function<void()> make;
    } steps[] = {
        {"as made", [] {}},
        {"a field added before the others are written again", [&] { db.addField(t, {c, FieldType::Double}); }},
        {"made again with its fields in another order and of other types",
         [&] {
             db.dropTable(t);
             // Here B comes first and C, which the step before had added as a double, is a whole
             // number. The fields an edit sets are the same as before, but their places and types
             // are not.
             db.createTable(t, {{b}, {a}, {c, FieldType::Long}});
             db.appendRows(t, {a, b, c}, {{QStringLiteral("x1"), QStringLiteral("y1"), 7}, {QStringLiteral("x2"), QStringLiteral("y2"), 8}});
         }},
        {"made again with two fields only, the other way round",
         [&] {
             db.dropTable(t);
             db.createTable(t, {{b}, {a}});
             db.appendRows(t, {a, b}, {{QStringLiteral("p1"), QStringLiteral("q1")}, {QStringLiteral("p2"), QStringLiteral("q2")}});
         }},
        {"rows written by another connection",
         [&] {
             Database other = Database::open(path);
             // Only A is given, so the new third row has null in B. The edits touch rows 0 and 1
             // only, and this row must come out unchanged.
             other.appendRows(t, {a}, {{QStringLiteral("o1")}});
         }},
    };
    // The edits, as (row, {field, value}...): one field, two in either
    // order, the first set again on another row.
    const QList<QPair<int, QList<QPair<QString, int>>>> edits{
        {0, {{a, 10}}}, {1, {{b, 20}, {a, 21}}}, {0, {{a, 30}, {b, 31}}}, {1, {{a, 40}}}};
    int round = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        ++round;
        const FieldList fields = db.fields(t);
        QStringList names;
        for (const FieldDef& f : fields)
            names << f.name;
        // The rows before the edits, read by a connection that exists only for this line. The loop
        // then applies each edit to this copy, so the final comparison also covers rows and fields
        // that nobody set.
        QList<QVariantList> expected = Database::open(path, Database::ReadOnly).readRows(Query(t));
        Recordset rs = db.openTable(t);
        for (const auto& [row, sets] : edits) {
            // Places are counted from the first row, not from the current one: the edits go to
            // rows 0, 1, 0 and 1.
            rs.move(row);
            rs.edit();
            for (const auto& [field, value] : sets) {
                // The round makes the text new in every step: value 21 gives "2101" in the first
                // and "2102" in the second. A write that is lost leaves the former text behind and
                // is noticed, and digits alone fit a text field as well as a number field.
                const QString text = QString::number(value * 100 + round);
                rs.setValue(field, text);
                // The place is looked up in the field list read after the step, since A and B do
                // not keep their positions.
                expected[row][names.indexOf(field)] = text;
            }
            rs.update();
        }
        // Compared as text: the fields store the numbers of the texts.
        const QList<QVariantList> got = Database::open(path, Database::ReadOnly).readRows(Query(t));
        ASSERT_EQ(got.size(), expected.size());
        for (qsizetype r = 0; r < got.size(); ++r)
            for (qsizetype f = 0; f < names.size(); ++f)
                EXPECT_EQ(got[r][f].toString().toStdString(), expected[r][f].toString().toStdString())
                    << "row " << r << " field " << names[f].toStdString();
    }
}

TEST(Database, AppendedSinglesAreAddedInOrderWholeOrNotAtAll)
{
    // Counts around the groups the rows are written in, and a waveform's 1024.
    for (const int count : {0, 1, 31, 32, 33, 300, 1024}) {
        Database db = Database::create(dbPath(QStringLiteral("singles%1").arg(count)));
        db.createTable(QStringLiteral("Wave"), {{QStringLiteral("Note")}, {QStringLiteral("Value"), FieldType::Single}});
        std::vector<float> values;
        // Adding the row number keeps the values apart, so a row written twice, left out or
        // swapped with another shows up in the comparison.
        for (int i = 0; i < count; ++i)
            values.push_back(float(std::sin(i * 0.01) * 100.0) + float(i));
        // The field name is given in lower case on purpose of the comparison below, which reads it
        // as Value. Note is not written and must be null in every row.
        AppendSingles(db, QStringLiteral("Wave"), QStringLiteral("value"), values);
        const QList<float> back = db.readSingles(Query(QStringLiteral("Wave")), QStringLiteral("Value"));
        ASSERT_EQ(back.size(), count) << count;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(back[i], values[size_t(i)]) << count << " row " << i;
        for (const QVariant& note : db.readField(Query(QStringLiteral("Wave")), QStringLiteral("Note")))
            EXPECT_FALSE(note.isValid()) << count;

        // A value the field cannot hold, in the first group, in a later
        // one or in the last short one: nothing more is added.
        for (const int bad : {0, 200, 299}) {
            if (bad >= count)
                continue;
            std::vector<float> withBad = values;
            // NaN is what a single field refuses. The table already holds the count good rows, so
            // anything kept of this second batch would raise the number of rows.
            withBad[size_t(bad)] = std::nanf("");
            EXPECT_EQ(errorOf([&] { AppendSingles(db, QStringLiteral("Wave"), QStringLiteral("Value"), withBad); }),
                      DbErr::TypeMismatch)
                << count << " bad at " << bad;
            EXPECT_EQ(db.countRows(Query(QStringLiteral("Wave"))), count) << count << " bad at " << bad;
        }
    }
    Database db = Database::create(dbPath(QStringLiteral("singlesMissing")));
    db.createTable(QStringLiteral("Wave"), {{QStringLiteral("Value"), FieldType::Single}});
    // A plain array is taken as well as a vector. The field is missing although the table is
    // there, and the error says so.
    const float one[] = {1.0f};
    EXPECT_EQ(errorOf([&] { AppendSingles(db, QStringLiteral("Wave"), QStringLiteral("Nope"), one); }),
              DbErr::MissingField);
}

// Every row of a table as SQLite holds it: row number, kind, exact value.
QStringList storedRows(const Database& db, const QString& table)
{
    // Goes past the layer's own reading, whose conversions could hide a difference. typeof tells
    // text, null and real apart, and quote writes the value as an SQL literal with enough digits
    // to give the same number again, so equal lists mean equal contents.
    QStringList out;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT rowid, typeof(\"Value\"), quote(\"Value\") FROM \"" + table.toUtf8() + "\"";
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QStringLiteral("%1 %2 %3")
                   .arg(sqlite3_column_int64(st, 0))
                   .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
    sqlite3_finalize(st);
    return out;
}

TEST(Database, CopiedSinglesAreStoredAsAppendedOnesOrNotAtAll)
{
    // A file of waveform tables, written as AppendSingles writes them, then
    // spoilt one way per table.
    std::vector<float> values;
    // Every seventh value is a whole number. SQLite stores a whole number in a real column in a
    // compact integer form on disk, so the copy meets both that form and ordinary fractions.
    for (int i = 0; i < 1024; ++i)
        values.push_back(i % 7 == 0 ? float(i) : float(std::sin(i * 0.01) * 100.0) / 3.0f);
    const QString from = dbPath(QStringLiteral("copyFrom"));
    struct Spoilt {
        const char* table;
        const char* sql;
    };
    // The entry without SQL stays whole and must be copied. Each other table breaks one condition:
    // a value that is text, one that is null, 0.1 as a double that no single equals, 1e39 beyond
    // the largest single, a row too few, a row too many, and a second field. In several only one
    // row of 1024 is wrong, at the start or the end.
    const Spoilt spoilt[] = {{"Whole", nullptr},
                             {"Text", "UPDATE Text SET Value = 'x' WHERE rowid = 5"},
                             {"NoValue", "UPDATE NoValue SET Value = NULL WHERE rowid = 1"},
                             {"Double", "UPDATE Double SET Value = 0.1 WHERE rowid = 1024"},
                             {"Huge", "UPDATE Huge SET Value = 1e39 WHERE rowid = 2"},
                             {"Short", "DELETE FROM Short WHERE rowid = 1024"},
                             {"Long", "INSERT INTO Long (Value) VALUES (1)"},
                             {"Wide", "ALTER TABLE Wide ADD COLUMN Extra FLOAT"}};
    {
        // Lives only in this block, so the file is closed before it is attached below.
        Database src = Database::create(from);
        for (const Spoilt& t : spoilt) {
            src.createTable(QString::fromLatin1(t.table), {{QStringLiteral("Value"), FieldType::Single}});
            AppendSingles(src, QString::fromLatin1(t.table), QStringLiteral("Value"), values);
            if (t.sql) {
                // The statement runs on the same connection after the rows are in; the row numbers
                // it names count from 1, so 1024 is the last row.
                ASSERT_EQ(sqlite3_exec(src.handle(), t.sql, nullptr, nullptr, nullptr), SQLITE_OK) << t.sql;
            }
        }
    }
    Database db = Database::create(dbPath(QStringLiteral("copyTo")));
    db.createTable(QStringLiteral("Appended"), {{QStringLiteral("Value"), FieldType::Single}});
    AppendSingles(db, QStringLiteral("Appended"), QStringLiteral("Value"), values);
    const QStringList appended = storedRows(db, QStringLiteral("Appended"));
    ASSERT_EQ(appended.size(), 1024);
    // Stays attached for all the copies and is let go at the end of the test. It is made outside a
    // transaction, because attaching inside one is refused.
    AttachedFile file(db, from);
    for (const Spoilt& t : spoilt) {
        SCOPED_TRACE(t.table);
        const QString to = QStringLiteral("To") + QString::fromLatin1(t.table);
        db.createTable(to, {{QStringLiteral("Value"), FieldType::Single}});
        if (!t.sql) {
            // Two things must hold: the values handed back equal the ones that were appended at
            // first, and the table contains the same row numbers, kinds and exact values as one
            // filled by AppendSingles.
            const std::vector<float> copied =
                CopySingles(db, to, QStringLiteral("Value"), file, QString::fromLatin1(t.table), QStringLiteral("Value"), 1024);
            EXPECT_EQ(copied, values);
            EXPECT_EQ(storedRows(db, to), appended);
        } else {
            // Which error comes depends on how the table is spoilt, so only that there is one is
            // checked. The empty target shows that rows copied before the bad one do not stay.
            EXPECT_NE(errorOf([&] {
                          CopySingles(db, to, QStringLiteral("Value"), file, QString::fromLatin1(t.table),
                                      QStringLiteral("Value"), 1024);
                      }),
                      0);
            EXPECT_EQ(db.countRows(Query(to)), 0);
        }
    }
    // A table or field the file lacks; a field of the target that holds no singles.
    EXPECT_NE(errorOf([&] { CopySingles(db, QStringLiteral("ToWhole"), QStringLiteral("Value"), file, QStringLiteral("None"), QStringLiteral("Value"), 1024); }), 0);
    EXPECT_NE(errorOf([&] { CopySingles(db, QStringLiteral("ToWhole"), QStringLiteral("Value"), file, QStringLiteral("Whole"), QStringLiteral("None"), 1024); }), 0);
    db.createTable(QStringLiteral("AsText"), {{QStringLiteral("Value")}});
    EXPECT_EQ(errorOf([&] { CopySingles(db, QStringLiteral("AsText"), QStringLiteral("Value"), file, QStringLiteral("Whole"), QStringLiteral("Value"), 1024); }),
              DbErr::TypeMismatch);
    // ToWhole already holds the 1024 rows of the copy that worked, so an unchanged count means the
    // failed calls added nothing to it.
    EXPECT_EQ(db.countRows(Query(QStringLiteral("ToWhole"))), 1024);
    EXPECT_EQ(db.countRows(Query(QStringLiteral("AsText"))), 0);
}

TEST(Database, AFileIsAttachedOnlyWhenItIsThereAndNobodyWritesIt)
{
    Database db = Database::create(dbPath(QStringLiteral("attachTo")));
    db.createTable(QStringLiteral("T"), {{QStringLiteral("Value"), FieldType::Single}});
    // Missing: not created either.
    const QString missing = dbPath(QStringLiteral("attachMissing"));
    // An ordinary SQLite open would create a missing file. The attempt must fail, and the check
    // after it shows that no empty file is left in its place.
    EXPECT_NE(errorOf([&] { AttachedFile f(db, missing); }), 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Not a database.
    const QString other = dbPath(QStringLiteral("attachOther"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // As long as one page, but without the header that SQLite files begin with, so it has to
        // be recognised by content and not by size.
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_NE(errorOf([&] { AttachedFile f(db, other); }), 0);
    // Written by another connection: refused at once, and the connection
    // waits for locks as before afterwards.
    const QString busy = dbPath(QStringLiteral("attachBusy"));
    Database::create(busy).createTable(QStringLiteral("W"), {{QStringLiteral("Value"), FieldType::Single}});
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(busy).constData(), &writer), SQLITE_OK);
    // Takes the exclusive lock on the file, which keeps other connections from even reading it,
    // and holds it until the rollback below.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(errorOf([&] { AttachedFile f(db, busy); }), DbErr::FileInUse);
    sqlite3_stmt* timeout = nullptr;
    // Asks the connection how long it waits for locks, in milliseconds. The refusal above must not
    // leave it at zero, or later writes would fail at once when another connection holds a lock
    // for a moment.
    sqlite3_prepare_v2(db.handle(), "PRAGMA busy_timeout", -1, &timeout, nullptr);
    ASSERT_EQ(sqlite3_step(timeout), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int(timeout, 0), 0);
    sqlite3_finalize(timeout);
    // Gives the lock back before the remaining checks, so the refusal inside a transaction and the
    // two attachments after it do not depend on the writer.
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // Not inside a transaction.
    {
        // Nobody writes the file any more, so here the refusal comes from the open transaction on
        // db alone.
        Transaction t(db);
        EXPECT_EQ(errorOf([&] { AttachedFile f(db, busy); }), DbErr::FileInUse);
    }
    // Once let go, the file can be attached again, and nothing of it was written.
    { AttachedFile f(db, busy); }
    { AttachedFile f(db, busy); }
    EXPECT_EQ(Database::open(busy).countRows(Query(QStringLiteral("W"))), 0);
}

TEST(Database, EditUpdatesTheRowAndOtherRecordsetsSeeIt)
{
    Database db = segmentDb(QStringLiteral("edit"));
    addSegment(db, 1, 1, QStringLiteral("50"));
    // Two record sets on the same table: a makes the edit and b shows whether others see it. b
    // reads its row before the edit, so it must not stay with what it read then.
    Recordset a = db.openTable(QStringLiteral("Segment"));
    Recordset b = db.openTable(QStringLiteral("Segment"));
    EXPECT_EQ(b.text(QStringLiteral("FSEG")), QStringLiteral("50"));
    a.edit();
    a.setValue(QStringLiteral("FSEG"), QStringLiteral("60"));
    EXPECT_EQ(a.text(QStringLiteral("FSEG")), QStringLiteral("60")); // the edited value while editing
    a.update();
    b.moveFirst();
    EXPECT_EQ(b.text(QStringLiteral("FSEG")), QStringLiteral("60"));
    // update closed the edit, so neither a second update nor a further setValue has a row open to
    // work on.
    EXPECT_EQ(errorOf([&] { a.update(); }), DbErr::UpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { a.setValue(QStringLiteral("FSEG"), 1); }), DbErr::UpdateWithoutEdit);
}

namespace {
// Counts the statements a connection runs.
struct StatementCount {
    // Counts from the moment of construction; tests copy it before running anything that is not
    // meant to count.
    int n = 0;
    explicit StatementCount(Database& db)
    {
        // The connection keeps the address of this object and there is no destructor to take it
        // back. Whoever makes one has to clear the trace with a zero mask before it goes out of
        // scope, and must not move it meanwhile. A connection has one trace hook, so a second
        // object replaces the first.
        sqlite3_trace_v2(
            db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* self, void*, void*) {
                ++static_cast<StatementCount*>(self)->n;
                return 0;
            },
            this);
    }
};
} // namespace

// A record set reads its rows in one statement when it opens, and still
// shows what the file holds after any write of the program: through another
// record set, another connection to the file, a rollback to a save point.
TEST(Database, ARecordsetReadsInOnePassAndSeesLaterWrites)
{
    const QString path = dbPath(QStringLiteral("onepass"));
    {
        Database db = Database::create(path);
        db.createTable(QStringLiteral("Segment"), {{QStringLiteral("Program"), FieldType::Integer16},
                                                   {QStringLiteral("SEG"), FieldType::Integer16},
                                                   {QStringLiteral("FSEG")}});
        for (int s = 1; s <= 3; ++s)
            addSegment(db, 1, s, QString::number(10 * s));
    }
    Database db = Database::open(path);
    {
        // Opening the table once lets the connection learn its fields, which takes statements of
        // its own. Only the second open, made after the counter starts, is measured.
        db.openTable(QStringLiteral("Segment")); // the table's description, once
        StatementCount count(db);
        Recordset rs = db.openTable(QStringLiteral("Segment"));
        // Taken before any row is visited, so the check below can tell reading everything at open
        // (one statement, no more later) from reading row by row.
        const int atOpen = count.n;
        EXPECT_EQ(column(rs, QStringLiteral("FSEG")), (QStringList{"10", "20", "30"}));
        EXPECT_EQ(atOpen, 1);
        EXPECT_EQ(count.n, atOpen) << "rows read one by one";
        // The counter is about to leave its scope, so the connection must stop calling it.
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    }
    // The cases share one table and add up: 21 from the first is still there in the second, and
    // both 21 and 31 are in the third. seen lists the whole table after all writes so far.
    const struct {
        const char* write;
        std::function<void(Database&)> change;
        QStringList seen;
    } cases[] = {
        {"another record set",
         [](Database& d) {
             Recordset other = d.openTable(QStringLiteral("Segment"));
             other.move(1);
             other.edit();
             other.setValue(QStringLiteral("FSEG"), QStringLiteral("21"));
             other.update();
         },
         {"10", "21", "30"}},
        {"another connection",
         [&path](Database&) {
             Database second = Database::open(path);
             // The third row has key 3 and FSEG is field 2, so this turns 30 into 31.
             DbRowKeys::updateField(second, QStringLiteral("Segment"), 3, 2, QStringLiteral("31"));
         },
         {"10", "21", "31"}},
        {"a row deleted", [](Database& d) { d.deleteRows(Query(QStringLiteral("Segment")).where("SEG", 1)); },
         {"<deleted>", "21", "31"}},
    };
    for (const auto& c : cases) {
        // Opened before the change and read only after it, so what it loaded at open is out of
        // date for the row concerned.
        Recordset rs = db.openTable(QStringLiteral("Segment"));
        c.change(db);
        QStringList seen;
        for (; !rs.eof(); rs.moveNext()) {
            // A row deleted meanwhile keeps its place in the record set and throws when read, so
            // the list still has three entries. Any other error puts its description in the list,
            // where it shows in the failed comparison.
            try {
                seen << rs.text(QStringLiteral("FSEG"));
            } catch (const KivError& e) {
                seen << (e.number() == DbErr::RecordDeleted ? QStringLiteral("<deleted>") : e.description());
            }
        }
        EXPECT_EQ(seen, c.seen) << c.write;
    }
    {
        // The record set is declared outside the inner transaction so that it outlives it. It is
        // opened while the uncommitted 22 is in the table and must show 21 again once the inner
        // transaction has gone without a commit. Only two rows are listed because the last case
        // above deleted the first.
        Transaction outer(db);
        Recordset rs;
        {
            Transaction inner(db);
            DbRowKeys::updateField(db, QStringLiteral("Segment"), 2, 2, QStringLiteral("22"));
            rs = db.openTable(QStringLiteral("Segment"));
            EXPECT_EQ(rs.text(QStringLiteral("FSEG")), QStringLiteral("22"));
        } // rolled back to the save point
        EXPECT_EQ(column(rs, QStringLiteral("FSEG")), (QStringList{"21", "31"}));
        outer.commit();
    }
}

// Writes by key: the keys that readRows gives name the rows; a new row's key
// reads back; values convert as a record set converts them.
// After an edit is stored the record set shows the row as the file holds
// it: text written to text fields is shown as written without reading the
// row again; any other value is read back from the file.
TEST(Database, AnEditedRowShowsWhatTheFileHoldsAndIsReadAgainOnlyWhenItMustBe)
{
    // Two text kinds and two number kinds, because whether a row has to be read again depends on
    // the type of the field written and on the value.
    const FieldList fields{{QStringLiteral("Name")},
                           {QStringLiteral("Count"), FieldType::Integer16},
                           {QStringLiteral("Level"), FieldType::Single},
                           {QStringLiteral("Note"), FieldType::Memo}};
    // writes are made in a single edit, and readAgain says whether reading the row afterwards
    // takes a statement. One field that needs it is enough: text together with a number field
    // reads the row again.
    const struct {
        const char* what;
        QList<QPair<QString, QVariant>> writes;
        bool readAgain;
    } cases[] = {
        {"text into a text field", {{QStringLiteral("Name"), QStringLiteral("VOLT1")}}, false},
        {"text into two text fields",
         {{QStringLiteral("Name"), QStringLiteral("120.5")}, {QStringLiteral("Note"), QStringLiteral("long \u00e9")}},
         false},
        {"a number into a text field", {{QStringLiteral("Name"), 1.25}}, false},
        {"empty text", {{QStringLiteral("Name"), QString()}}, true},
        {"text into a whole-number field", {{QStringLiteral("Count"), QStringLiteral("7")}}, true},
        {"a single", {{QStringLiteral("Level"), 0.1f}}, true},
        {"text and a number field", {{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("Count"), 9}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Database db = Database::create(dbPath(QStringLiteral("editedrow")));
        db.createTable(QStringLiteral("T"), fields);
        db.appendRows(QStringLiteral("T"), {QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Level"),
                                            QStringLiteral("Note")},
                      {{QStringLiteral("a"), 1, 2.5f, QStringLiteral("n")}});
        // Standing on its first row, the only one, from opening to the end of the case, so the
        // reads below show what the edit left in the record set.
        Recordset rs = db.openTable(QStringLiteral("T"));
        rs.edit();
        for (const auto& [field, value] : c.writes)
            rs.setValue(field, value);
        rs.update();
        int statements = 0;
        {
            // Starts after update, so the statements that write the row are not counted, only
            // those that reading it causes.
            StatementCount count(db);
            QVariantList shown;
            for (const FieldDef& f : fields)
                shown << rs.value(f.name);
            // Kept aside before the second record set is opened on the same connection, which
            // would otherwise raise the count.
            statements = count.n;
            sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
            // What a new record set reads from the file, value and type.
            Recordset fresh = db.openTable(QStringLiteral("T"));
            for (int i = 0; i < fields.size(); ++i) {
                EXPECT_EQ(shown[i], fresh.value(fields[i].name)) << fields[i].name.toStdString();
                // The type is compared as well: a number written to a text field must show as
                // text, just as a record set opened later gives it.
                EXPECT_EQ(shown[i].typeId(), fresh.value(fields[i].name).typeId()) << fields[i].name.toStdString();
            }
        }
        // One statement at most for all four fields, so the row is fetched as a whole the first
        // time and not once per field.
        EXPECT_EQ(statements, c.readAgain ? 1 : 0);
        // The row edits again from what it shows.
        rs.edit();
        // A second edit must start from the row as shown now, and end with the file and the record
        // set agreeing.
        rs.setValue(QStringLiteral("Note"), QStringLiteral("again"));
        rs.update();
        EXPECT_EQ(db.openTable(QStringLiteral("T")).text(QStringLiteral("Note")), QStringLiteral("again"));
        EXPECT_EQ(rs.text(QStringLiteral("Note")), QStringLiteral("again"));
    }
}

// A block of reads sees one state of the file while another connection
// writes and commits beside it; the reads after it see the new state. Inside
// a write transaction it changes nothing.
TEST(Database, AReadTransactionSeesOneStateAndLeavesOthersFreeToWrite)
{
    const QString path = dbPath(QStringLiteral("readtrans"));
    Database db = Database::create(path);
    // With the write-ahead log a writer adds to the log while readers go on with the state they
    // began with. With a rollback journal the commit of the other connection would have to wait
    // for the reads.
    ASSERT_TRUE(db.useWriteAheadLog());
    db.createTable(QStringLiteral("Setup"), {{QStringLiteral("Value")}});
    db.appendRows(QStringLiteral("Setup"), {QStringLiteral("Value")}, {{QStringLiteral("1")}});
    Database other = Database::open(path);
    // Opens a new record set on each call, so the value is asked for anew and not taken from a set
    // opened earlier.
    auto valueIn = [](Database& d) { return d.openTable(QStringLiteral("Setup")).text(QStringLiteral("Value")); };
    {
        ReadTransaction reads(db);
        EXPECT_TRUE(db.inTransaction());
        // This read comes before the other connection writes, so the state that the block goes on
        // seeing is the one with 1.
        EXPECT_EQ(valueIn(db), QStringLiteral("1"));
        // The other connection writes at once (nothing waits for the reads).
        DbRowKeys::updateField(other, QStringLiteral("Setup"), 1, 0, QStringLiteral("2"));
        // The writer sees its own commit at once while the open read transaction still gives 1.
        // Both checks together show that the write went through and that it stayed hidden.
        EXPECT_EQ(valueIn(other), QStringLiteral("2"));
        EXPECT_EQ(valueIn(db), QStringLiteral("1"));
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(valueIn(db), QStringLiteral("2"));
    {
        Transaction t(db);
        DbRowKeys::updateField(db, QStringLiteral("Setup"), 1, 0, QStringLiteral("3"));
        {
            ReadTransaction reads(db);
            // Inside the write transaction the block must give the transaction's own value, not
            // yet committed. Its end must leave the outer transaction open, since the commit below
            // still has to store the 3.
            EXPECT_EQ(valueIn(db), QStringLiteral("3"));
        }
        EXPECT_TRUE(db.inTransaction());
        t.commit();
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(valueIn(other), QStringLiteral("3"));
}

TEST(Database, WritesByKeyReachTheRowsThatReadRowsNamed)
{
    Database db = segmentDb(QStringLiteral("bykey"));
    for (int s = 1; s <= 3; ++s)
        addSegment(db, 2, s, QString::number(s));
    // Filled side by side with the rows: keys[i] belongs to rows[i], in the order of the query.
    QList<qint64> keys;
    const QList<QVariantList> rows = DbRowKeys::readRows(db, Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")), keys);
    ASSERT_EQ(keys.size(), 3);
    // keys[1] is the row with SEG 2 and field 2 is FSEG, a text field, so the number is stored as
    // "2.5". The next line sets field 1, SEG, from the text "7", which becomes the number 7.
    DbRowKeys::updateField(db, QStringLiteral("Segment"), keys[1], 2, 2.5);
    DbRowKeys::updateField(db, QStringLiteral("segment"), keys[2], 1, QStringLiteral("7"));
    DbRowKeys::deleteRow(db, QStringLiteral("Segment"), keys[0]);
    // A new row takes one value for each field in the table's order, with an invalid one for null.
    // The key it returns is compared below with the one readRows gives for the same row.
    const qint64 added = DbRowKeys::insertRow(db, QStringLiteral("Segment"), {3, 1, QVariant()});
    QList<qint64> after;
    EXPECT_EQ(DbRowKeys::readRows(db, Query(QStringLiteral("Segment")), after),
              (QList<QVariantList>{{2, 2, QStringLiteral("2.5")}, {2, 7, QStringLiteral("3")}, {3, 1, QVariant()}}));
    EXPECT_EQ(after, (QList<qint64>{keys[1], keys[2], added}));
    // Field 3 is one past the last (0 to 2), and a new row with two values for three fields counts
    // as a type mismatch. None of these calls may change the number of rows.
    const struct {
        std::function<void()> call;
        long error;
    } failures[] = {
        {[&] { DbRowKeys::updateField(db, QStringLiteral("Segment"), added, 1, QStringLiteral("x")); }, DbErr::TypeMismatch},
        {[&] { DbRowKeys::updateField(db, QStringLiteral("Segment"), added, 3, 1); }, DbErr::MissingField},
        {[&] { DbRowKeys::insertRow(db, QStringLiteral("Segment"), {1, 2}); }, DbErr::TypeMismatch},
        {[&] { DbRowKeys::deleteRow(db, QStringLiteral("Nope"), 1); }, DbErr::TableNotFound},
    };
    for (const auto& f : failures)
        EXPECT_EQ(errorOf(f.call), f.error);
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 3);
}

TEST(Database, TransactionsCommitOrRollBackAsAWhole)
{
    Database db = segmentDb(QStringLiteral("trans"));
    // The exception leaves the block before any commit, so the destructor of the transaction takes
    // both rows back. The error has another type than KivError, as any failure in a caller could
    // have.
    try {
        Transaction t(db);
        addSegment(db, 1, 1, QStringLiteral("1"));
        addSegment(db, 1, 2, QStringLiteral("2"));
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 0);
    {
        // The inner transaction is a part of the outer one: losing it undoes its row, SEG 2, while
        // SEG 1, written before it, is stored by the outer commit. One row remains.
        Transaction outer(db);
        addSegment(db, 1, 1, QStringLiteral("1"));
        {
            Transaction inner(db); // rolled back alone
            addSegment(db, 1, 2, QStringLiteral("2"));
        }
        outer.commit();
    }
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 1);
    EXPECT_FALSE(db.inTransaction());
}

// A revision mark stays while only reads happen and moves with every kind
// of write; the mark of some tables stays while others are written. A cache
// keyed on them never serves what the file no longer holds.
TEST(Database, TheRevisionMarksMoveWithEveryWriteThatCanChangeWhatTheyCover)
{
    const QString path = dbPath(QStringLiteral("revision"));
    Database db = Database::create(path);
    // Both tables have a field Name, which lets the helper below add a row to either of them.
    db.createTable(QStringLiteral("Setup"), {{QStringLiteral("Name")}, {QStringLiteral("Value")}});
    db.createTable(QStringLiteral("Program"), {{QStringLiteral("Name")}});
    const QStringList setup{QStringLiteral("setup")}; // any case
    const auto add = [&](const char* table) {
        db.appendRows(QString::fromLatin1(table), {QStringLiteral("Name")}, {{QStringLiteral("a")}});
    };
    // moves and setupMoves say whether each mark must differ after act. Where only Setup's mark
    // stays, it was another table that this connection wrote.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool moves;      // the whole file's mark
        bool setupMoves; // the mark of table Setup
    };
    // The steps share one database and run in this order: the edit needs the row of Setup added
    // shortly before, and the last steps work on a Setup table that has been made again.
    const Step steps[] = {
        {"a row of another table", [&] { add("Program"); }, true, false},
        {"every row of another table deleted", [&] { db.deleteRows(Query(QStringLiteral("Program"))); }, true, false},
        {"another table created", [&] { db.createTable(QStringLiteral("Info"), {{QStringLiteral("Model")}}); }, true, false},
        {"another table dropped", [&] { db.dropTable(QStringLiteral("Info")); }, true, false},
        {"a row of Setup", [&] { add("Setup"); }, true, true},
        {"rows read", [&] { (void)db.readRows(Query(QStringLiteral("Setup"))); }, false, false},
        {"a table opened and walked", [&] { Recordset rs = db.openTable(QStringLiteral("Setup")); (void)rs.eof(); }, false, false},
        {"a value edited", [&] {
             Recordset rs = db.openTable(QStringLiteral("Setup"));
             rs.edit();
             rs.setValue(QStringLiteral("Value"), QStringLiteral("1"));
             rs.update();
         }, true, true},
        {"every row of Setup deleted", [&] { db.deleteRows(Query(QStringLiteral("Setup"))); }, true, true},
        {"Setup dropped and made again", [&] {
             db.dropTable(QStringLiteral("Setup"));
             db.createTable(QStringLiteral("Setup"), {{QStringLiteral("Name")}});
         }, true, true},
        {"a field added to Setup", [&] { db.addField(QStringLiteral("Setup"), {QStringLiteral("More")}); }, true, true},
        {"a rolled back write of another table", [&] {
             // Only Program was written and that was undone, yet both marks are expected to move.
             // A mark may move without need, which costs a cache one more read; one that stays
             // although something changed would serve old rows.
             try {
                 Transaction t(db);
                 add("Program");
                 throw std::runtime_error("stop");
             } catch (const std::runtime_error&) {
             }
         }, true, true},
        {"a commit by another connection", [&] {
             // The commit concerns Program only, and Setup's mark is still expected to move: for
             // writes made elsewhere the mark of a table does not depend on which table they
             // touched.
             Database other = Database::open(path);
             other.appendRows(QStringLiteral("Program"), {QStringLiteral("Name")}, {{QStringLiteral("c")}});
         }, true, true},
        {"a commit by another process", [&] {
             // The child opens a SQLite connection of its own and leaves the one inherited from
             // the parent alone, since a connection must not be used across a fork. It ends with
             // _exit, so no destructors or test reporting of the parent run in it, and its exit
             // code tells whether the insert worked.
             const pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 sqlite3* h = nullptr;
                 sqlite3_open(QFile::encodeName(path).constData(), &h);
                 const int rc = sqlite3_exec(h, "INSERT INTO \"Program\" (\"Name\") VALUES ('d')", nullptr, nullptr, nullptr);
                 sqlite3_close(h);
                 _exit(rc == SQLITE_OK ? 0 : 1);
             }
             int status = 0;
             waitpid(child, &status, 0);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }, true, true},
        {"close and open again", [&] {
             // The steps refer to the variable db and not to one connection, so the new one takes
             // its place for the checks after this step. Marks from before must not match a file
             // that was closed in between.
             db.close();
             db = Database::open(path);
         }, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Both marks are taken directly before the step, so each comparison covers this one step
        // and nothing that earlier ones did.
        const DbRevision whole = revisionOf(db);
        const DbRevision table = revisionOf(db, setup);
        s.act();
        EXPECT_EQ(revisionOf(db) == whole, !s.moves);
        EXPECT_EQ(revisionOf(db, setup) == table, !s.setupMoves);
    }
    // A closed database has no state to mark; the call throws instead of giving a mark that could
    // match another.
    db.close();
    EXPECT_EQ(errorOf([&] { revisionOf(db); }), DbErr::ObjectClosed);
}

// The mark of some fields of a table stays while a record set's Update or a
// write by key sets only other fields of its rows, and moves with every
// other kind of write to the table: a field set, rows added or deleted, a
// trigger that writes more than the one row, a rollback, another
// connection's commit.
TEST(Database, TheMarkOfSomeFieldsStaysOnlyWhileOtherFieldsOfItsRowsAreSet)
{
    const QString path = dbPath(QStringLiteral("fieldmarks"));
    Database db = Database::create(path);
    // By position Value is field 0, Other is 1 and Flag is 2, which is what the writes by key
    // below use.
    db.createTable(QStringLiteral("Setup"), {{QStringLiteral("Value")}, {QStringLiteral("Other")}, {QStringLiteral("Flag")}});
    db.createTable(QStringLiteral("Info"), {{QStringLiteral("Model")}});
    db.appendRows(QStringLiteral("Setup"), {QStringLiteral("Value"), QStringLiteral("Other"), QStringLiteral("Flag")},
                  {{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("0")},
                   {QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("0")}});
    db.appendRows(QStringLiteral("Info"), {QStringLiteral("Model")}, {{QStringLiteral("m")}});
    // Setup's Value (named in any case) and all of Info.
    const std::vector<DbFields> marked{DbFields(QStringLiteral("SETUP"), {QStringLiteral("value")}),
                                       DbFields(QStringLiteral("Info"))};
    // Sets fields of one row (its place in the table) through a record set.
    const auto setRow = [&](const char* table, int row, std::initializer_list<std::pair<const char*, const char*>> values) {
        // Opens a record set for each edit and walks to the row by moveNext, so place 0 is the
        // first row in insertion order. All the values go into one update, which matters for the
        // step where the marked field and another are set together.
        Recordset rs = db.openTable(QString::fromLatin1(table));
        for (int r = 0; r < row; ++r)
            rs.moveNext();
        rs.edit();
        for (const auto& [field, value] : values)
            rs.setValue(QString::fromLatin1(field), QString::fromLatin1(value));
        rs.update();
    };
    const auto set = [&](const char* table, const char* field, const char* value) { setRow(table, 0, {{field, value}}); };
    // Runs the SQL on a plain SQLite connection that is closed again at once, so db learns of the
    // change only from the file.
    const auto raw = [&](const char* sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(h);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        bool moves;
    };
    // Run in order on one database. The row added gets key 3 and the next step deletes that key.
    // From the trigger step on, the trigger stays in the file, which is why the same write to Flag
    // that left the mark alone earlier now moves it.
    const Step steps[] = {
        {"another field set by a record set", [&] { set("Setup", "Other", "c"); }, false},
        {"two other fields of another row set at once", [&] { setRow("Setup", 1, {{"Other", "d"}, {"Flag", "1"}}); }, false},
        {"another field set by key", [&] { DbRowKeys::updateField(db, QStringLiteral("Setup"), 1, 1, QStringLiteral("e")); }, false},
        {"the field set by a record set", [&] { set("Setup", "Value", "3"); }, true},
        {"the field (in another case) and another set at once", [&] { setRow("Setup", 0, {{"Other", "f"}, {"VALUE", "4"}}); }, true},
        {"the field set by key", [&] { DbRowKeys::updateField(db, QStringLiteral("Setup"), 2, 0, QStringLiteral("5")); }, true},
        {"a field of the whole table set", [&] { set("Info", "Model", "n"); }, true},
        {"a row added", [&] { DbRowKeys::insertRow(db, QStringLiteral("Setup"), {QStringLiteral("6"), QStringLiteral("g"), QStringLiteral("0")}); }, true},
        {"a row deleted", [&] { DbRowKeys::deleteRow(db, QStringLiteral("Setup"), 3); }, true},
        {"another field rolled back", [&] {
             try {
                 // The mark moves although the field written is not a marked one and the write is
                 // undone: after a rollback the connection does not count on the mark from before.
                 Transaction t(db);
                 set("Setup", "Other", "h");
                 throw std::runtime_error("stop");
             } catch (const std::runtime_error&) {
             }
         }, true},
        {"a trigger made by another connection", [&] {
             // The trigger fires on updates of Flag only and copies Other into Value. Setting Flag
             // thus changes the marked field without naming it, while setting Other does not fire
             // it and may leave the mark as it is.
             raw("CREATE TRIGGER \"CopyOther\" AFTER UPDATE OF \"Flag\" ON \"Setup\" "
                 "BEGIN UPDATE \"Setup\" SET \"Value\" = new.\"Other\" WHERE rowid = new.rowid; END");
             // The connection's kept statements learn of the new schema.
             set("Setup", "Other", "h");
         }, true},
        {"another field whose trigger sets the field", [&] { set("Setup", "Flag", "2"); }, true},
        {"another field with no trigger again", [&] { set("Setup", "Other", "i"); }, false},
        {"another field set by another connection", [&] { raw("UPDATE \"Setup\" SET \"Other\" = 'j'"); }, true},
        {"a field added", [&] { db.addField(QStringLiteral("Setup"), {QStringLiteral("More")}); }, true},
        {"the new field set", [&] { set("Setup", "More", "k"); }, false},
        {"close and open again", [&] {
             db.close();
             db = Database::open(path);
         }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Taken anew before each step, so a mark that moved once does not count for the steps
        // after it.
        const DbRevision before = revisionOf(db, marked);
        s.act();
        EXPECT_EQ(revisionOf(db, marked) == before, !s.moves);
    }
}

// A selection asked for again is answered from what it read last only
// while nothing can have changed its table: every read path gives what the
// connection itself reads from the file after each kind of write, and a
// selection read again with nothing written in between does not go to the
// file.
TEST(Database, RowsReadAgainComeFromMemoryOnlyWhileNothingWroteTheirTable)
{
    const QString path = dbPath(QStringLiteral("kept-reads"));
    Database db = Database::create(path);
    const QString setup = QStringLiteral("Setup");
    db.createTable(setup, {{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Long}});
    db.createTable(QStringLiteral("Program"), {{QStringLiteral("Name")}});
    db.appendRows(setup, {QStringLiteral("Name"), QStringLiteral("Value")},
                  {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});

    // The SELECTs on Setup the connection runs (the reference read below
    // is told apart by its comment).
    int selects = 0;
    const auto watch = [&] {
        // Hangs the counter on the connection db has now. It has to be called again after db is
        // closed and opened, because the hook belongs to the connection and not to the variable.
        sqlite3_trace_v2(
            db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* counter, void*, void* sql) {
                const QByteArray text(static_cast<const char*>(sql));
                // Only queries on Setup count. Other statements, such as writes or reads of
                // another table, pass, and so does the check's own query, which carries the word
                // reference in a comment.
                if (text.startsWith("SELECT") && text.contains("FROM \"Setup\"") && !text.contains("reference"))
                    ++*static_cast<int*>(counter);
                return 0;
            },
            &selects);
    };
    watch();
    // Every read path, in one text.
    const auto ours = [&] {
        // Gives five parts: rows with their keys, whole rows, a walk through a record set, and for
        // a and b the first match by record set followed by all matches by field. With a=10, b=20
        // and a=3 stored under keys 1 to 3, the text is
        // "1:a=10;2:b=20;3:a=3;|a=10;b=20;a=3;|a=10;b=20;a=3;|10;10;3;20;20;".
        QString out;
        QList<qint64> keys;
        const QList<QVariantList> rows = DbRowKeys::readRows(db, Query(setup), keys);
        for (qsizetype k = 0; k < rows.size(); ++k)
            out += QStringLiteral("%1:%2=%3;").arg(keys[k]).arg(rows[k][0].toString(), rows[k][1].toString());
        out += QLatin1Char('|');
        for (const QVariantList& row : db.readRows(Query(setup)))
            out += row[0].toString() + QLatin1Char('=') + row[1].toString() + QLatin1Char(';');
        out += QLatin1Char('|');
        for (Recordset rs = db.openTable(setup); !rs.eof(); rs.moveNext())
            out += rs.text(QStringLiteral("Name")) + QLatin1Char('=') + rs.text(QStringLiteral("Value")) + QLatin1Char(';');
        out += QLatin1Char('|');
        for (const char* name : {"a", "b"}) {
            Recordset rs = db.openRecordset(Query(setup).where(QStringLiteral("Name"), QString::fromLatin1(name)));
            out += rs.eof() ? QStringLiteral("-;") : rs.text(QStringLiteral("Value")) + QLatin1Char(';');
            for (const QVariantList& row :
                 db.readFields(Query(setup).where(QStringLiteral("Name"), QString::fromLatin1(name)), {QStringLiteral("Value")}))
                out += row[0].toString() + QLatin1Char(';');
        }
        return out;
    };
    // The same, read by the connection itself with plain SQL.
    const auto reference = [&] {
        // Builds the same text from one pass over the table: all stands twice because whole rows
        // and the record set must agree, and byName collects the values for a and for b. Any
        // change to the format in ours has to be made here as well.
        QString out, all, byName[2], names;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.handle(), "SELECT /* reference */ rowid, \"Name\", \"Value\" FROM \"Setup\" ORDER BY rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            const QString value = QString::number(sqlite3_column_int64(st, 2));
            out += QStringLiteral("%1:%2=%3;").arg(sqlite3_column_int64(st, 0)).arg(name, value);
            all += name + QLatin1Char('=') + value + QLatin1Char(';');
            for (int k = 0; k < 2; ++k)
                if (name == QLatin1Char(char('a' + k)))
                    byName[k] += value + QLatin1Char(';');
        }
        sqlite3_finalize(st);
        out += QLatin1Char('|') + all + QLatin1Char('|') + all + QLatin1Char('|');
        for (int k = 0; k < 2; ++k) {
            // A record set on the first row found; the field list of every row.
            const QString first = byName[k].section(QLatin1Char(';'), 0, 0);
            out += (first.isEmpty() ? QStringLiteral("-") : first) + QLatin1Char(';') + byName[k];
        }
        return out;
    };
    const auto edit = [&](Database& on, const char* name, int value) {
        // Edits the first row of that name on the connection passed in, so the same edit can be
        // made by db or by another connection.
        Recordset rs = on.openRecordset(Query(setup).where(QStringLiteral("Name"), QString::fromLatin1(name)));
        rs.edit();
        rs.setValue(QStringLiteral("Value"), value);
        rs.update();
    };
    const auto plain = [&](const char* sql) {
        // Another program's connection: none of this program's counts see it.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    };
    // setupWritten is whether the first round of reads after act must run a SELECT on Setup. It
    // also holds for steps after which the connection cannot tell that the table is unchanged.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool setupWritten; // the reads after it go to the file
    };
    // The steps add up on one table, so the values named in later ones depend on rows that earlier
    // ones stored. Another program's commit goes to the file even when it wrote only Program,
    // while a row of Program added by db itself leaves the reads of Setup in memory.
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"a row of another table", [&] { db.appendRows(QStringLiteral("Program"), {QStringLiteral("Name")}, {{QStringLiteral("p")}}); }, false},
        {"a record set edit", [&] { edit(db, "a", 10); }, true},
        {"a row by key", [&] { DbRowKeys::updateField(db, setup, 2, 1, 20); }, true},
        {"a row added", [&] { db.appendRows(setup, {QStringLiteral("Name"), QStringLiteral("Value")}, {{QStringLiteral("a"), 3}}); }, true},
        {"a row deleted through a record set", [&] {
             Recordset rs = db.openRecordset(Query(setup).where(QStringLiteral("Name"), QStringLiteral("b")));
             rs.deleteRow();
         }, true},
        {"every row deleted", [&] { db.deleteRows(Query(setup)); }, true},
        {"rows added again", [&] {
             db.appendRows(setup, {QStringLiteral("Name"), QStringLiteral("Value")}, {{QStringLiteral("b"), 4}, {QStringLiteral("a"), 5}});
         }, true},
        {"a commit by another connection of the program", [&] {
             Database other = Database::open(path);
             edit(other, "b", 40);
         }, true},
        {"a commit by another program", [&] { plain("UPDATE \"Setup\" SET \"Value\" = 50 WHERE \"Name\" = 'a'"); }, true},
        {"another program's commit to another table", [&] { plain("INSERT INTO \"Program\" (\"Name\") VALUES ('q')"); }, true},
        {"a write rolled back", [&] {
             // The reads inside the transaction see the 60 that is then rolled back. Anything kept
             // from them must be dropped, since the file holds the former value again afterwards.
             try {
                 Transaction t(db);
                 edit(db, "a", 60);
                 EXPECT_EQ(ours(), reference()); // the transaction's own write is read
                 throw std::runtime_error("stop");
             } catch (const std::runtime_error&) {
             }
         }, true},
        {"a commit by another program between two transactions that read", [&] {
             {
                 // The first block leaves rows read under one transaction, then another program
                 // commits, and the second block has to read the new value. That second read
                 // happens inside the step, so the round of checks after it finds the rows already
                 // in memory and needs no SELECT.
                 ReadTransaction reads(db);
                 EXPECT_EQ(ours(), reference());
             }
             plain("UPDATE \"Setup\" SET \"Value\" = 55 WHERE \"Name\" = 'a'");
             ReadTransaction reads(db);
             EXPECT_EQ(ours(), reference());
         }, 0},
        {"the table dropped and made again", [&] {
             db.dropTable(setup);
             db.createTable(setup, {{QStringLiteral("Name")}, {QStringLiteral("Value"), FieldType::Long}});
             db.appendRows(setup, {QStringLiteral("Name"), QStringLiteral("Value")}, {{QStringLiteral("b"), 7}});
         }, true},
        {"close and open again", [&] {
             db.close();
             // The new connection has nothing read yet and no trace either, so the counter is put
             // on it before the reads that it must count.
             db = Database::open(path);
             watch();
         }, true},
    };
    ASSERT_EQ(ours(), reference());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // Reset after the step, because some steps read Setup themselves and those reads must not
        // count as reads made by the check.
        selects = 0;
        EXPECT_EQ(ours(), reference());
        EXPECT_EQ(selects > 0, s.setupWritten) << selects;
        // Read again at once: answered from what was just read.
        selects = 0;
        // Nothing was written since the reads just above, so all the ways of reading must be
        // served without a single SELECT on Setup, and still give the right rows.
        EXPECT_EQ(ours(), reference());
        EXPECT_EQ(selects, 0);
    }
    // A whole table of many rows read once is not kept beside the caller's
    // copy: read again, it comes from the file.
    QList<QVariantList> many;
    // With the one row left by the step that made the table again, b with 7, this gives the 251
    // rows expected below.
    for (int k = 0; k < 250; ++k)
        many.append({QStringLiteral("m%1").arg(k), k});
    db.appendRows(setup, {QStringLiteral("Name"), QStringLiteral("Value")}, many);
    // Both rounds expect exactly one SELECT. A second round with none would mean that a table of
    // this size is kept after its first reading.
    for (int again = 0; again < 2; ++again) {
        selects = 0;
        EXPECT_EQ(db.readRows(Query(setup)).size(), 251);
        EXPECT_EQ(selects, 1);
    }
}

TEST(Database, NamesFromOutsideAreChecked)
{
    Database db = segmentDb(QStringLiteral("names"));
    db.createTable(QStringLiteral("Info"), {{QStringLiteral("Model")}});
    // A name with a quote in it would end the quoted identifier in a statement, and the text after
    // it would be read as SQL. Calls that build a statement from it throw InvalidName, and the
    // check below finds table Info still there.
    const QString evil = QStringLiteral("x\"; DROP TABLE Info; --");
    EXPECT_EQ(errorOf([&] { db.openTable(evil); }), DbErr::InvalidName);
    EXPECT_EQ(errorOf([&] { db.createTable(evil, {{QStringLiteral("a")}}); }), DbErr::InvalidName);
    EXPECT_EQ(errorOf([&] { db.addField(QStringLiteral("Info"), {evil}); }), DbErr::InvalidName);
    EXPECT_EQ(errorOf([&] { db.openRecordset(Query(QStringLiteral("Segment")).where(evil, 1)); }),
              DbErr::InvalidName);
    Recordset rs = db.openTable(QStringLiteral("Segment"));
    // An open record set looks the name up among its own fields, so here the same text is simply a
    // field that does not exist.
    EXPECT_EQ(errorOf([&] { rs.text(evil); }), DbErr::MissingField);
    EXPECT_TRUE(db.tableExists(QStringLiteral("Info")));
    // Refused are an empty name, a leading space, the characters dot, brackets, quote, semicolon
    // and line break, and rowid, which SQLite itself uses for the row number that the keys are
    // made of.
    for (const char* bad : {"", " lead", "a.b", "a[b]", "a'b", "a;b", "a\nb", "rowid"})
        EXPECT_NE(errorOf([&] { db.addField(QStringLiteral("Info"), {QString::fromUtf8(bad)}); }), 0) << bad;
    // Colon, inner spaces, percent sign and parentheses have to stay allowed, because field names
    // in use contain them.
    for (const char* good : {"CURR:LIM", "Freq Lim Min", "Xfmr Ratio", "%THD", "Event Type (s)"})
        EXPECT_TRUE(DbName::isValid(QString::fromUtf8(good))) << good;

    // A value is a value, whatever it holds.
    addSegment(db, 1, 1, evil);
    // The same text as a value is stored and searched for unchanged: the selection finds its one
    // row.
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment")).where(QStringLiteral("FSEG"), evil)), 1);
}

TEST(Database, AFileWithNamesTheLayerCannotUseIsRefusedAtOpenNamingThem)
{
    // named is the name as the message has to show it, that is after SQL quoting has been undone.
    struct Case {
        const char* sql;
        const char* named;
    };
    // In a quoted SQL name a doubled quote stands for one, so the first field is called a"b. The
    // cases cover names of fields as well as the name of a table.
    const Case cases[] = {
        {"CREATE TABLE \"Program\" (\"Program\" INTEGER, \"a\"\"b\" TEXT)", "a\"b"},
        {"CREATE TABLE \"Program\" (\"Program\" INTEGER, \"it's\" TEXT)", "it's"},
        {"CREATE TABLE \"Setup\" (\"VOLT1;:PROG:DEL:ALL\" TEXT)", "VOLT1;:PROG:DEL:ALL"},
        {"CREATE TABLE \"x]y\" (\"a\" TEXT)", "x]y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString path = dbPath(QStringLiteral("badnames"));
        // Makes a proper empty database first. The table is then added with plain SQLite, since
        // createTable would refuse the name.
        Database::create(path).close();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
        // Every way of opening has to refuse the file, and each refusal must leave it free again,
        // or the next turn of the loop would meet a file in use instead of a bad name.
        for (auto flags : {Database::ReadOnly, Database::ReadWrite, Database::Exclusive}) {
            try {
                Database::open(path, flags);
                ADD_FAILURE() << "opened";
            } catch (const KivError& e) {
                EXPECT_EQ(e.number(), DbErr::InvalidName);
                // The message has to name both the offending name, in quotes, and the file, so
                // that somebody with many files can find the one to change.
                EXPECT_TRUE(e.description().contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.named))))
                    << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QStringLiteral("t.mdb"))) << e.description().toStdString();
            }
            EXPECT_FALSE(Database::isInUse(path));
        }
    }
}

namespace {
// A file of many pages: table Big with 200 rows of 3000 bytes each.
QString bigFile(const QString& folder)
{
    // 200 rows of 3000 bytes make about 600000 bytes, well over a hundred pages of 4096, which
    // gives the tests room to damage or half-write some. The rows hold the letters a to z in turn:
    // row 27 is filled with b, since 27 % 26 is 1.
    const QString path = dbPath(folder);
    Database db = Database::create(path);
    db.createTable(QStringLiteral("Big"), {{QStringLiteral("N"), FieldType::Long}, {QStringLiteral("B"), FieldType::LongBinary}});
    // One transaction for all the rows saves a commit to disk for each of them.
    Transaction t(db);
    Recordset rs = db.openTable(QStringLiteral("Big"));
    for (int n = 0; n < 200; ++n) {
        rs.addNew();
        rs.setValue(QStringLiteral("N"), n);
        rs.setValue(QStringLiteral("B"), QByteArray(3000, char('a' + n % 26)));
        rs.update();
    }
    t.commit();
    db.close();
    return path;
}
} // namespace

TEST(Database, AWriteCutShortByACrashIsRolledBackBeforeAReadOnlyOpen)
{
    const QString path = bigFile(QStringLiteral("hotjournal"));
    // Another program changes every row and ends in the middle of it, with
    // pages of the change already in the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &h);
        // With a cache of two pages SQLite has to write changed pages to the file before the
        // commit, after saving the old ones in the journal. Nothing commits, so the file is left
        // half changed with the journal needed to undo it.
        sqlite3_exec(h, "PRAGMA cache_size = 2; BEGIN; UPDATE \"Big\" SET \"B\" = zeroblob(3000);", nullptr, nullptr,
                     nullptr);
        // Ends without sqlite3_close, which would roll the change back in an orderly way and
        // remove the journal.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Makes sure the crash left something to undo; with no journal the checks below would pass
    // without testing anything.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-journal")).size(), 0);

    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Big"))), 200);
    Recordset rs = db.openTable(QStringLiteral("Big"));
    rs.move(27);
    // The interrupted change set every row to zero bytes. Finding the letters of row 27 again
    // shows that the old pages were put back, although this open asked for reading only.
    EXPECT_EQ(rs.value(QStringLiteral("B")).toByteArray(), QByteArray(3000, 'b'));
}

// A file committing to a write-ahead log: a program that ends after its
// commits loses none of them, one that ends in the middle of a transaction
// loses that transaction only, and closing leaves one plain file.
TEST(Database, CommitsToTheLogSurviveACrashAndCloseToOneFile)
{
    const QString path = dbPath(QStringLiteral("wal"));
    auto rows = [&](const Database& db) { return db.countRows(Query(QStringLiteral("T"))); };
    // Reads the file itself, because the question is what closing leaves on disk and not which
    // mode a connection reports. Gives -1 when the file cannot be opened.
    auto fileMode = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? int(f.read(19).at(18)) : -1; // 1 rollback journal, 2 log
    };
    {
        Database db = Database::create(path);
        db.createTable(QStringLiteral("T"), {{QStringLiteral("N"), FieldType::Long}});
        // Switched on after the table is made and before any row, so all rows of this test are
        // committed through the log.
        ASSERT_TRUE(db.useWriteAheadLog());
        for (int n = 0; n < 3; ++n) {
            Transaction t(db);
            db.appendRows(QStringLiteral("T"), {QStringLiteral("N")}, {{n}});
            t.commit();
        }
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
        // Another program commits two rows, starts a third and ends.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* h = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &h);
            // The first two inserts commit by themselves. The third stands in a transaction that
            // nobody ends, so it has to be lost when the process goes.
            sqlite3_exec(h,
                         "PRAGMA synchronous = NORMAL; INSERT INTO \"T\" VALUES (10); INSERT INTO \"T\" VALUES (11); "
                         "BEGIN; INSERT INTO \"T\" VALUES (12);",
                         nullptr, nullptr, nullptr);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Three rows from this connection and two from the child; the 12 of the open transaction
        // is missing. The count is taken while the log still exists.
        EXPECT_EQ(rows(db), 5);
    }
    // The last connection has closed, so the log must have been moved into the file and removed,
    // and the file must be back in rollback journal mode, ready to be copied as one file.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(fileMode(), 1);
    Database again = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(rows(again), 5);
    again.close();

    // A log left behind by a program that ended is the old file's: a new file
    // of the same name does not take it up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &h);
        // This time the log is left behind with a committed row in it, since the child ends
        // without closing and no other connection has the file open.
        sqlite3_exec(h, "PRAGMA journal_mode = WAL; INSERT INTO \"T\" VALUES (20);", nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    // The log has to go together with the file. SQLite finds a log by the file's name, so one left
    // here would be taken for that of the next file made under this name.
    Database::removeFile(path);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    Database fresh = Database::create(path);
    EXPECT_FALSE(fresh.tableExists(QStringLiteral("T")));
}

TEST(Database, AFileWithDamagedPagesIsRefusedAtOpen)
{
    const QString path = bigFile(QStringLiteral("damaged"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Page 30 must lie inside the file, or the write below would extend the file and not
        // damage it.
        ASSERT_GT(f.size(), 40 * 4096);
        f.seek(30 * 4096);   // a page of table Big's tree
        // Replaces one whole page by a repeated byte. The header on the first page stays intact,
        // so the file still looks like a database and the damage is found only by looking at the
        // pages.
        f.write(QByteArray(4096, '\x5a'));
    }
    for (auto flags : {Database::ReadOnly, Database::ReadWrite}) {
        try {
            Database::open(path, flags);
            ADD_FAILURE() << "opened";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), DbErr::DamagedFile);
            // The message must begin with the file's name and say that it is damaged; what follows
            // may vary. After the refusal the file must not count as in use.
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("The file \"t.mdb\" is damaged"))) << e.description().toStdString();
        }
        EXPECT_FALSE(Database::isInUse(path));
    }
}

TEST(Database, ReadOnlyAndExclusiveOpens)
{
    Database made = segmentDb(QStringLiteral("locks"));
    const QString path = made.path();
    made.close();
    {
        Database ro = Database::open(path, Database::ReadOnly);
        // Opening the table for reading works on a read-only database; adding a row is what fails.
        EXPECT_EQ(errorOf([&] { ro.openTable(QStringLiteral("Segment")).addNew(); }), DbErr::NotUpdatable);
        Database other = Database::open(path); // shared opens coexist
        // While two shared connections are open, an exclusive open and removing the file are both
        // refused, and isInUse reports the same state. All of it ends with the block that holds
        // the connections.
        EXPECT_EQ(errorOf([&] { Database::open(path, Database::Exclusive); }), DbErr::FileInUse);
        EXPECT_EQ(errorOf([&] { Database::removeFile(path); }), DbErr::FileInUse);
        EXPECT_TRUE(Database::isInUse(path));
    }
    EXPECT_FALSE(Database::isInUse(path));
    {
        // The flags can be combined: the connection only reads, yet it keeps every other open out.
        Database ex = Database::open(path, Database::Exclusive | Database::ReadOnly);
        EXPECT_EQ(errorOf([&] { Database::open(path); }), DbErr::FileInUse);
    }
    Database::removeFile(path);
    EXPECT_FALSE(QFile::exists(path));
    // A file that is not there gives FileError, other than a file that is there but holds
    // something else, which gives NotADatabase below. Opening must not create one.
    EXPECT_EQ(errorOf([&] { Database::open(path); }), DbErr::FileError);

    const QString text = dbPath(QStringLiteral("locks2"), QStringLiteral("notes.mdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();
    EXPECT_EQ(errorOf([&] { Database::open(text); }), DbErr::NotADatabase);
}

TEST(Database, CloseInvalidatesRecordsets)
{
    Database db = segmentDb(QStringLiteral("close"));
    addSegment(db, 1, 1, QStringLiteral("1"));
    Recordset rs = db.openTable(QStringLiteral("Segment"));
    // A copy stands for the same connection. Closing it closes db and the record sets too, so
    // handing a Database around by value does not open the file again.
    Database copy = db;
    copy.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(rs.isOpen());
    EXPECT_EQ(errorOf([&] { rs.moveFirst(); }), DbErr::ObjectClosed);
    db.close(); // twice is fine
}

TEST(Database, CompactAndCopyKeepContent)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("compact"));
    const QString path = folder + QStringLiteral("/a.mdb");
    {
        Database db = Database::create(path);
        db.createTable(QStringLiteral("Waveform1"), {{QStringLiteral("Value"), FieldType::Single}});
        Transaction t(db);
        Recordset rs = db.openTable(QStringLiteral("Waveform1"));
        for (int i = 0; i < 2000; ++i) {
            rs.addNew();
            rs.setValue(QStringLiteral("Value"), float(i));
            rs.update();
        }
        t.commit();
        // Takes the sixth row out and puts the same value back at the end, so insertion order no
        // longer follows the values. A copy or compaction that reorders the rows is noticed.
        db.deleteRows(Query(QStringLiteral("Waveform1")).where(QStringLiteral("Value"), 5.0f));
        Recordset again = db.openAppendOnly(QStringLiteral("Waveform1"));
        again.addNew();
        again.setValue(QStringLiteral("Value"), 5.0f); // now last in insertion order
        again.update();
        db.createTable(QStringLiteral("Big"), {{QStringLiteral("B"), FieldType::LongBinary}});
        // About 200000 bytes go in and the table is dropped again, which leaves free pages in the
        // file. They are what compacting has to give back.
        Recordset big = db.openTable(QStringLiteral("Big"));
        big.addNew();
        big.setValue(QStringLiteral("B"), QByteArray(200000, 'b'));
        big.update();
        db.dropTable(QStringLiteral("Big"));
        // Copied while the database is still open, after all the changes, so the copy must pass
        // the same checks as the compacted file.
        db.saveCopyAs(folder + QStringLiteral("/copy.mdb"));
    }
    // Measured after the block has closed the database, so no connection is open that could still
    // change the size or keep compact from replacing the file.
    const qint64 before = QFileInfo(path).size();
    Database::compact(path);
    EXPECT_LT(QFileInfo(path).size(), before);
    for (const QString& p : {path, folder + QStringLiteral("/copy.mdb")}) {
        Database db = Database::open(p, Database::ReadOnly);
        Recordset rs = db.openTable(QStringLiteral("Waveform1"));
        ASSERT_EQ(rs.recordCount(), 2000);
        // Place 5, counted from zero, now holds 6: the row with 5 is gone from there and comes
        // last. The total is 2000 again, one deleted and one added.
        rs.move(5);
        EXPECT_EQ(rs.toSingle(QStringLiteral("Value")), 6.0f);
        rs.moveLast();
        EXPECT_EQ(rs.toSingle(QStringLiteral("Value")), 5.0f); // insertion order survives compaction
    }
}

TEST(AtomicFile, FailedWriteLeavesTheOldFile)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/file.txt");
    AtomicFile::write(target, "old");
    AtomicFile::write(target, "new");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    f.close();

    // Without write permission on the folder no new file can be made beside the target, so a write
    // that first builds a temporary file must fail before it touches the old one.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        AsPlainUser user({folder, target});   // root may write anywhere
        // Confirms that the rights were really dropped. With those of root the write would succeed
        // in spite of the permissions and the check would say nothing.
        ASSERT_TRUE(AsPlainUser::plain());
        EXPECT_EQ(errorOf([&] { AtomicFile::write(target, "newer"); }), DbErr::FileError);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("new"));
        f.close();
    }
    // The folder must be writable again for the parts below, which make files in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        ReplacingFile out(target); // never committed: no trace
        AtomicFile::write(out.tempPath() + QStringLiteral(".x"), "junk");
        QFile::remove(out.tempPath() + QStringLiteral(".x"));
    }
    // Put in place before anything was written: a clear error, either way
    // of committing, and the old file stays.
    for (const bool durable : {false, true}) {
        // commitWritten has two ways, chosen by durable, and both have to notice that the
        // temporary was never written, before anything is renamed over the target.
        ReplacingFile out(target);
        try {
            out.commitWritten(durable);
            ADD_FAILURE() << "nothing written, yet committed";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), DbErr::FileError);
            EXPECT_EQ(e.description(), QStringLiteral("Cannot write \"file.txt\": the new content was not written."));
        }
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    f.close();
    // Hidden files are listed too, so a temporary left behind by any of the attempts above appears
    // here whatever its name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.txt")});
}

TEST(AtomicFile, DatabaseBuiltAsTheTemporaryReplacesTheTargetOnlyWhenCommitted)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("atomic-staged-db"));
    const QString target = folder + QStringLiteral("/file.tsq");
    AtomicFile::write(target, "old");
    // Writes the given number of rows of 1.5 in one transaction. The journal is looked for just
    // before the commit, the moment at which an ordinary database would have one beside it.
    const auto fill = [](Database& db, int rows) {
        db.createTable(QStringLiteral("T"), {{QStringLiteral("V"), FieldType::Single}});
        Transaction t(db);
        db.appendRows(QStringLiteral("T"), {QStringLiteral("V")}, QList<QVariantList>(rows, {1.5}));
        // Written once and renamed when complete: no rollback journal beside it.
        EXPECT_FALSE(QFileInfo::exists(db.path() + QStringLiteral("-journal")));
        t.commit();
    };
    {
        // Leaves the block without commit. The old content must stay and the temporary must vanish
        // with the object.
        ReplacingFile out(target); // cut short before the rename
        Database db = out.createDatabase();
        fill(db, 10);
        db.close();
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.tsq")});
    {
        ReplacingFile out(target);
        Database db = out.createDatabase();
        fill(db, 2000);
        // The database is closed before the commit, so everything is in the temporary when it
        // takes the target's place and no connection keeps working on it.
        db.close();
        out.commit();
    }
    Database back = Database::open(target, Database::ReadOnly);
    EXPECT_EQ(back.countRows(Query(QStringLiteral("T"))), 2000);
    back.close();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.tsq")});

    // Changed after it was put in place, it is checked again at open.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 3 * 4096);
        f.seek(4096);
        // Everything after the first page is overwritten, so the file is still recognised as a
        // database by its header. The expected error is therefore DamagedFile and not
        // NotADatabase, and it shows that a file opened without complaint before is not accepted
        // unread after a change.
        f.write(QByteArray(int(f.size() - 4096), '\x5a'));
    }
    EXPECT_EQ(errorOf([&] { Database::open(target, Database::ReadOnly); }), DbErr::DamagedFile);
}

TEST(AtomicFile, ASyncThatFailsFailsTheSaveAndLeavesTheOldFile)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("atomic-sync"));
    const QString target = folder + QStringLiteral("/file.mdb");
    AtomicFile::write(target, "old");
    Database db = segmentDb(QStringLiteral("atomic-sync-src"));
    // Behaves like a sync that the disk refuses: it returns -1 and sets errno, as the system call
    // does.
    const auto failing = [](int) {
        errno = EIO;
        return -1;
    };
    // The sync function is shared by the whole process. The results are only collected while the
    // failing one is in place and are checked after the former one is back, so a failed check
    // cannot leave it set for other tests.
    const AtomicFile::SyncFunction was = AtomicFile::setSyncFunction(failing);
    const long writeErr = errorOf([&] { AtomicFile::write(target, "new"); });
    const long copyErr = errorOf([&] { db.saveCopyAs(target); });
    long stagedErr = 0;
    {
        ReplacingFile out(target);   // a database written by path, as settings files are
        // Writes the temporary by its path and not through createDatabase, so commit is what has
        // to sync it, and the failure must come from there.
        Database staged = Database::create(out.tempPath());
        staged.close();
        stagedErr = errorOf([&] { out.commit(); });
    }
    AtomicFile::setSyncFunction(was);
    EXPECT_EQ(writeErr, DbErr::FileError);
    EXPECT_EQ(copyErr, DbErr::FileError);
    EXPECT_EQ(stagedErr, DbErr::FileError);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // All three ways of saving were to replace this one file. It still has the first content, and
    // the folder lists nothing else.
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.mdb")});
}

TEST(Database, AppendOnlyRecordsetStartsEmpty)
{
    Database db = segmentDb(QStringLiteral("append"));
    addSegment(db, 1, 1, QStringLiteral("1"));
    // Opened for adding only: the row already in the table is not shown, so the set starts at its
    // end with a count of 0.
    Recordset rs = db.openAppendOnly(QStringLiteral("Segment"));
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    rs.addNew();
    rs.setValue(QStringLiteral("SEG"), 2);
    rs.update();
    // The row just added can still be read through this record set, although the older one cannot
    // be reached. The table itself has both, as the count of 2 shows.
    rs.moveToLastModified();
    EXPECT_EQ(rs.toInteger16(QStringLiteral("SEG")), 2);
    EXPECT_TRUE(rs.isNull(QStringLiteral("FSEG")));
    EXPECT_EQ(db.countRows(Query(QStringLiteral("Segment"))), 2);
    EXPECT_EQ(errorOf([&] { db.openAppendOnly(QStringLiteral("Nope")); }), DbErr::TableNotFound);
}

TEST(AtomicFile, WriteThatRunsOutOfRoomLeavesTheOldFile)
{
    // A failure part-way that holds for root too: a file size limit.
    const QString folder = TestEnv::freshFolder(QStringLiteral("atomic-full"));
    const QString target = folder + QStringLiteral("/file.bin");
    AtomicFile::write(target, "old");
    Database db = Database::create(folder + QStringLiteral("/src.mdb"));
    // The source is made before the limit is set, since the limit holds for every file this
    // process writes. Its 256 KiB value makes a copy that cannot fit below 64 KiB.
    db.createTable(QStringLiteral("Big"), {{QStringLiteral("B"), FieldType::LongBinary}});
    Recordset rs = db.openTable(QStringLiteral("Big"));
    rs.addNew();
    rs.setValue(QStringLiteral("B"), QByteArray(256 * 1024, 'b'));
    rs.update();
    AtomicFile::write(folder + QStringLiteral("/copy.mdb"), "old copy");

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, and that is the failure the code under test has to
    // handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // 128 KiB against a limit of 64 KiB: the first part can be written and the rest cannot, so the
    // failure comes in the middle of the content.
    const long writeErr = errorOf([&] { AtomicFile::write(target, QByteArray(128 * 1024, 'n')); });
    const long copyErr = errorOf([&] { db.saveCopyAs(folder + QStringLiteral("/copy.mdb")); });
    // Limit and signal handler are restored before the first check, since both hold for the whole
    // process and the test report may be written to a file as well.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(writeErr, DbErr::FileError);
    EXPECT_NE(copyErr, 0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    QFile c(folder + QStringLiteral("/copy.mdb"));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("old copy"));
    // The two targets and the source are all that may be in the folder; a half-written temporary
    // from either attempt would be a fourth entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("copy.mdb"), QStringLiteral("file.bin"), QStringLiteral("src.mdb")}));
}
