// The controller's ranges for the value check, answered from memory: every
// answer is what the settings file holds at that moment, and the file is
// read in full only for inputs not seen before.
#include "AppInfo.h"
#include "Database.h"
#include "DemoControllers.h"
#include "SettingsDatabase.h"
#include "TestEnv.h"
#include "ValueLimitsCache.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns the limits into one line of text, so that two sets are compared as strings and a failed
// expectation prints each value by name. A field left out here would escape every comparison in
// the test below.
std::string describe(const ValueLimits& l)
{
    // Seventeen significant digits are enough to tell any two different doubles apart, so equal
    // text means equal values. A limit that is absent becomes "-", which no number prints as.
    const auto n = [](const std::optional<double>& v) { return v ? QString::number(*v, 'g', 17) : QStringLiteral("-"); };
    // The nine texts go in together as %1 to %9; each later arg() then fills the lowest marker
    // left, so the order of the last two calls matters.
    return QStringLiteral("freq %1..%2 volt %3 freqRange %4..%5 voltRange %6..%7 imped %8..%9 waves %10 forms %11")
        .arg(n(l.freqMin), n(l.freqMax), n(l.voltMax), n(l.freqRangeLow), n(l.freqRangeHigh), n(l.voltRangeLow),
             n(l.voltRangeHigh), n(l.impedMin), n(l.impedMax))
        .arg(l.maxWaveforms)
        .arg(l.supportedForms)
        .toStdString();
}

// Changes one field in the first row the query finds. A query without rows fails the test, but the
// assertion leaves only this function, so the calling step carries on.
void setField(Database& db, const Query& where, const QString& field, const QVariant& value)
{
    Recordset rs = db.openRecordset(where);
    ASSERT_FALSE(rs.eof());
    rs.edit();
    rs.setValue(field, value);
    rs.update();
}

Query programZero()
{
    return Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0);
}

// The members are initialised in this order, and both connections need the path first. Steps may
// replace db, while other stays on the first file.
struct Files {
    QString path = DemoControllers::file(QStringLiteral("KIV-74"));
    Database db = Database::open(path);
    Database other = Database::open(path); // another connection to the same file
};

struct Step {
    const char* what;
    // Runs just before the lookup and takes the files by reference, so that it can also close and
    // reopen the connection.
    std::function<void(Files&)> change;
    bool readInFull;   // the lookup reads the file in full
    // For the first step the comparison is with default-constructed limits.
    bool newLimits;    // the answer differs from the step before
};

} // namespace

// The steps build on each other: each one starts from the file, folder and remembered answers its
// predecessors left, so moving or removing one can change what later steps expect.
TEST(EngineValueLimits, EveryAnswerIsWhatTheFileHoldsAndOnlyNewInputsAreReadInFull)
{
    Files f;
    // Read directly rather than through the cached lookup; the first step still expects a full
    // read afterwards.
    const ValueLimits demo = SettingsDb::ReadValueLimits(f.db);
    ASSERT_TRUE(demo.impedMin && demo.impedMax) << "the demo controller has an impedance range";
    // The options file beside the program: one that says every controller
    // includes an M5151, in a program folder of its own, and a folder with
    // none.
    const QString programFolder = AppInfo::programFolder();
    // The program folder is shared state, so it is put back even when an assertion ends the test
    // early.
    const auto restoreFolder = qScopeGuard([&] { AppInfo::setProgramFolder(programFolder); });
    const QString withOptions = TestEnv::freshFolder(QStringLiteral("with options"));
    const QString withoutOptions = TestEnv::freshFolder(QStringLiteral("without options"));
    {
        QFile cfg(QDir(withOptions).filePath(QStringLiteral("Kiv.cfg")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[INCLUDES M5151/M5155]\n=\n");
    }
    const auto inFolder = [](const QString& folder) { return [folder](Files&) { AppInfo::setProgramFolder(folder); }; };
    // The first lookup is made without an options file, which is why returning to this folder
    // three steps later needs no full read.
    AppInfo::setProgramFolder(withoutOptions);
    const Step steps[] = {
        {"as the file comes", [](Files&) {}, true, true},
        {"asked again", [](Files&) {}, false, false},
        {"a program folder whose options file includes an M5151", inFolder(withOptions), true, true},
        {"a program folder without an options file", inFolder(withoutOptions), false, true},
        {"the folder with the options file again", inFolder(withOptions), false, true},
        {"the options file emptied",
         [&](Files&) {
             // The path stays the same and only the content changes, yet a full read is expected:
             // remembering the folder alone would give a stale answer.
             QFile cfg(QDir(withOptions).filePath(QStringLiteral("Kiv.cfg")));
             ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
         },
         true, true},
        {"back in the folder without one", inFolder(withoutOptions), false, false},
        {"program 0 in form 1", [](Files& f) { setField(f.db, programZero(), "FORM", "1"); }, true, true},
        // At a ratio of 1 the transformer changes nothing: the same range.
        {"program 0 transformer-coupled", [](Files& f) { setField(f.db, programZero(), "COUPL", "XFMR"); }, true, false},
        {"Setup's transformer ratio", [](Files& f) { setField(f.db, Query("Setup"), "Xfmr Ratio", "2"); }, true, true},
        {"Setup's amplifiers", [](Files& f) { setField(f.db, Query("Setup"), "Amplifiers", "2"); }, true, true},
        {"Setup's current transformer", [](Files& f) { setField(f.db, Query("Setup"), "CT Location", "1"); }, true, true},
        {"Setup's amps per volt", [](Files& f) { setField(f.db, Query("Setup"), "Amps Volts Ratio", "4"); }, true, true},
        {"program 0 and Setup back as the file came",
         [](Files& f) {
             // Six writes but no lookup between them, so only the final combination counts, and
             // that one was already answered in the first step.
             setField(f.db, programZero(), "FORM", "3");
             setField(f.db, programZero(), "COUPL", "DIRECT");
             setField(f.db, Query("Setup"), "Xfmr Ratio", "1");
             setField(f.db, Query("Setup"), "Amplifiers", "3");
             setField(f.db, Query("Setup"), "CT Location", "0");
             setField(f.db, Query("Setup"), "Amps Volts Ratio", "2");
         },
         false, true},
        {"a program field the ranges do not use", [](Files& f) { setField(f.db, programZero(), "FREQ", "55.000000"); },
         false, false},
        {"a Setup field the ranges do not use", [](Files& f) { setField(f.db, Query("Setup"), "Output State", "1"); },
         false, false},
        {"Setup's frequency limit", [](Files& f) { setField(f.db, Query("Setup"), "Freq Lim Max", "400"); }, true, true},
        {"Info's voltage range, by another connection",
         [](Files& f) { setField(f.other, Query("Info"), "Volt Lim Range", "0,300"); }, true, true},
        {"the impedance calibration, by another connection",
         [](Files& f) { setField(f.other, Query("ProgZo"), "Direct Form 3", "0.2500"); }, true, true},
        {"a Setup write rolled back",
         [](Files& f) {
             // The transaction goes out of scope uncommitted, so the limit is still 400 and the
             // answer stays the same, though the lookup is expected to read in full.
             Transaction t(f.db);
             setField(f.db, Query("Setup"), "Freq Lim Max", "100");
         },
         true, false},
        {"the impedance calibration dropped", [](Files& f) { f.db.dropTable("ProgZo"); }, true, true},
        {"program 0 deleted", [](Files& f) { f.db.deleteRows(programZero()); }, true, false},
        {"the file closed and opened again",
         [](Files& f) {
             f.db.close();
             f.db = Database::open(f.path);
         },
         true, false},
        {"another controller's file",
         [](Files& f) {
             f.db.close();
             f.db = Database::open(DemoControllers::file(QStringLiteral("KIV-7")));
         },
         true, true},
    };
    ValueLimits before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(f);
        const quint64 reads = ValueLimitsCache::fullReads();
        const ValueLimits got = SettingsDb::ValueLimitsOf(f.db);
        const quint64 readNow = ValueLimitsCache::fullReads() - reads;
        // What the file holds, read without the cache, from this connection
        // and from a new one.
        const ValueLimits held = SettingsDb::ReadValueLimits(f.db);
        // Opened by the connection's own path, not f.path, because the last step moves db to
        // another file.
        Database fresh = Database::open(f.db.path());
        const ValueLimits heldAnew = SettingsDb::ReadValueLimits(fresh);
        fresh.close();
        EXPECT_EQ(describe(got), describe(held));
        EXPECT_EQ(describe(got), describe(heldAnew));
        EXPECT_EQ(readNow, s.readInFull ? 1u : 0u);
        EXPECT_EQ(describe(got) != describe(before), s.newLimits) << describe(got);
        // Asked once more with nothing changed: from memory, the same.
        const quint64 again = ValueLimitsCache::fullReads();
        EXPECT_EQ(describe(SettingsDb::ValueLimitsOf(f.db)), describe(held));
        EXPECT_EQ(ValueLimitsCache::fullReads(), again);
        before = got;
    }
}
