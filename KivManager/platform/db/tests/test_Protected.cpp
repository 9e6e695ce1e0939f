/*
 * Runs password-protected databases through real files on disk: saving and reopening, damaged or
 * foreign content, exclusive holds and a save that fails part-way. The fixture writes a small
 * one-record file in a fresh folder before each test, and the test bodies then reopen, alter or
 * lock that file. Expected failures go through a helper that turns a thrown KivError into its
 * number, so they compare directly with the DbErr constants. Edits reach the disk only through an
 * explicit save, which several checks rely on.
 */
#include "AtomicFile.h"
#include "Database.h"
#include "KivError.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Gives 0 when nothing was thrown, so a missing error shows up as a mismatch. Other exception
// types pass through and fail the test.
template <class F>
long errorOf(F&& f)
{
    try {
        f();
    } catch (const KivError& e) {
        return e.number();
    }
    return 0;
}

// A file that cannot be opened reads the same as an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper, not the
// calling test. Truncate keeps a shorter content from retaining the tail of a longer one.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class Protected : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database::setPasswordHashCost(1, 64 * 1024); // quick keys for tests
        folder = TestEnv::freshFolder(QStringLiteral("protected"));
        path = folder + QStringLiteral("/steps.tsq");
        // Local to SetUp, so this handle is gone before a test body opens the file, possibly
        // exclusively.
        Database db = Database::createProtected(path, QStringLiteral("secret"));
        db.createTable(QStringLiteral("Info"), {{QStringLiteral("Desc"), FieldType::Memo},
                                                {QStringLiteral("Steps"), FieldType::Integer16}});
        Recordset rs = db.openTable(QStringLiteral("Info"));
        rs.addNew();
        rs.setValue(QStringLiteral("Desc"), QStringLiteral("{\\rtf1 objective}"));
        rs.setValue(QStringLiteral("Steps"), 7);
        rs.update();
        db.save();
    }
    QString folder;
    QString path;
};

} // namespace

TEST_F(Protected, SavedFileReopensOnlyWithItsPassword)
{
    EXPECT_FALSE(readAll(path).contains("objective")); // nothing in clear
    {
        Database db = Database::openProtected(path, QStringLiteral("secret"));
        EXPECT_TRUE(db.isProtected());
        Recordset rs = db.openTable(QStringLiteral("Info"));
        EXPECT_EQ(rs.text(QStringLiteral("Desc")), QStringLiteral("{\\rtf1 objective}"));
        rs.edit();
        rs.setValue(QStringLiteral("Steps"), 8);
        rs.update();
        // Not saved: the file keeps 7.
    }
    {
        Database db = Database::openProtected(path, QStringLiteral("secret"));
        EXPECT_EQ(db.openTable(QStringLiteral("Info")).toInteger16(QStringLiteral("Steps")), 7);
        // This edit is abandoned along with its temporary recordset at the end of the statement;
        // it must not stop the next recordset from editing the same record.
        db.openTable(QStringLiteral("Info")).edit();
        Recordset rs = db.openTable(QStringLiteral("Info"));
        rs.edit();
        rs.setValue(QStringLiteral("Steps"), 9);
        rs.update();
        db.save();
    }
    Database db = Database::openProtected(path, QStringLiteral("secret"), Database::ReadOnly);
    EXPECT_EQ(db.openTable(QStringLiteral("Info")).toInteger16(QStringLiteral("Steps")), 9);
    EXPECT_EQ(errorOf([&] { db.save(); }), DbErr::NotUpdatable);
    db.close();

    // Differs from the real password only in the case of one letter.
    EXPECT_EQ(errorOf([&] { Database::openProtected(path, QStringLiteral("Secret")); }), DbErr::WrongPassword);
    EXPECT_EQ(errorOf([&] { Database::openProtected(path, QString()); }), DbErr::WrongPassword);
}

TEST_F(Protected, DamagedAndForeignFilesGiveClearErrors)
{
    const QByteArray good = readAll(path);
    struct Case {
        const char* what;
        QByteArray content;
        long error;
    };
    QByteArray flipped = good;
    // The length stays the same, so only the changed content can give the damage away.
    flipped[flipped.size() - 40] = char(flipped[flipped.size() - 40] ^ 1);
    QByteArray badHeader = good;
    // The memory cost is a little-endian 64-bit number at offset 16, so byte 20 is its fifth byte:
    // 0x7F there adds 127 * 4 GiB = 508 GiB.
    badHeader[20] = char(0x7F); // an absurd memory cost
    // Costs within the format, but above what the program spends on a key:
    // refused before any work is done.
    QByteArray costlyOps = good;
    // The number of passes is the 64-bit field at offset 8, just before the memory cost.
    qToLittleEndian<quint64>(16, costlyOps.data() + 8);
    QByteArray costlyMemory = good;
    qToLittleEndian<quint64>(quint64(512) << 20, costlyMemory.data() + 16);
    // Content derived from the good file counts as damaged; content that never was such a file
    // counts as no database.
    const Case cases[] = {
        {"cut in half", good.left(good.size() / 2), DbErr::DamagedFile},
        {"cut in the header", good.left(50), DbErr::DamagedFile},
        {"one bit changed", flipped, DbErr::DamagedFile},
        {"absurd header", badHeader, DbErr::DamagedFile},
        {"16 passes", costlyOps, DbErr::DamagedFile},
        {"512 MiB", costlyMemory, DbErr::DamagedFile},
        {"text file", QByteArray("Program,1,FREQ,60\r\n"), DbErr::NotADatabase},
        {"empty file", QByteArray(), DbErr::NotADatabase},
    };
    for (const Case& c : cases) {
        const QString p = folder + QStringLiteral("/case.tsq");
        writeAll(p, c.content);
        EXPECT_EQ(errorOf([&] { Database::openProtected(p, QStringLiteral("secret")); }), c.error) << c.what;
    }
    // An ordinary database is not a protected one, and the other way round.
    const QString plain = folder + QStringLiteral("/plain.mdb");
    Database::create(plain).close();
    EXPECT_EQ(errorOf([&] { Database::openProtected(plain, QStringLiteral("secret")); }), DbErr::NotADatabase);
    EXPECT_EQ(errorOf([&] { Database::open(path); }), DbErr::NotADatabase);
}

TEST_F(Protected, ExclusiveHoldAndCreateOverExisting)
{
    Database held = Database::openProtected(path, QStringLiteral("secret"), Database::Exclusive);
    EXPECT_EQ(errorOf([&] { Database::openProtected(path, QStringLiteral("secret")); }), DbErr::FileInUse);
    EXPECT_EQ(errorOf([&] { Database::createProtected(path, QStringLiteral("x"), true); }), DbErr::FileInUse);
    held.save(); // the holder itself may save
    // Released first, so that the next refusal is about the existing file and not about the hold.
    held.close();
    EXPECT_EQ(errorOf([&] { Database::createProtected(path, QStringLiteral("x")); }), DbErr::AlreadyExists);
    Database fresh = Database::createProtected(path, QStringLiteral("x"), true);
    EXPECT_TRUE(fresh.tableNames().isEmpty());
}

TEST_F(Protected, FailedSaveLeavesThePreviousFile)
{
    const QByteArray before = readAll(path);
    Database db = Database::openProtected(path, QStringLiteral("secret"));
    db.createTable(QStringLiteral("Big"), {{QStringLiteral("B"), FieldType::LongBinary}});
    Recordset rs = db.openTable(QStringLiteral("Big"));
    rs.addNew();
    // Four times the 64 KiB file size limit set below.
    rs.setValue(QStringLiteral("B"), QByteArray(256 * 1024, 'z'));
    rs.update();

    // A write that runs out of room (file size limit) fails part-way.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process; ignored, it lets the oversized write return an
    // error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // Kept in a variable and checked later, because the limit covers every file the process
    // writes, including any test output.
    long err = errorOf([&] { db.save(); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(err, DbErr::FileError);
    EXPECT_EQ(readAll(path), before);
    // Hidden files are listed too, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("steps.tsq")});
    // A folder that does not exist.
    EXPECT_EQ(errorOf([&] { db.saveAs(folder + QStringLiteral("/missing/x.tsq")); }), DbErr::FileError);
    // The data is still there and saves once there is room.
    db.save();
    Database again = Database::openProtected(path, QStringLiteral("secret"));
    EXPECT_TRUE(again.tableExists(QStringLiteral("Big")));
}
