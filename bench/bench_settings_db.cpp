// Writing a full settings database: 99 programs of 100 segments each and 32
// waveforms of 1024 samples, once through the database layer (the program
// record procedures) and once through raw sqlite3 with prepared statements.
// Both sides write everything in one transaction. The figure is the median
// of the ratios layer / raw over interleaved pairs, with its spread, for the
// wall clock and for the CPU time of the writing thread (the steadier one on
// a busy machine; the wall clock also holds the wait for the disk).

#include "Database.h"
#include "PairedRatio.h"
#include "ProgramRecords.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

namespace {

// The order is a contract: value k of a program belongs to key k, and both tables and the raw
// INSERT number their columns from it. Adding a key needs a value at the same place in data().
const QStringList kProgramKeys = {
    "FORM",  "FREQ",  "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV", "CURR:PROT:TOUT", "VOLT1", "VOLT2",
    "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3", "PHAS1", "PHAS2", "PHAS3", "EVENTS", "AUTORMS"};
// The segment loops of both writers use a literal 8 for this list's length, and writeRaw spells
// out the same columns in its SQL, so a change here must be made there too.
const QStringList kSegmentKeys = {"FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG"};

// The same programs and segments in two forms: separate values for the record sets and raw
// sqlite3, and comma-separated list texts for the program record procedures. Outer indexes are
// zero-based, so program p is at p - 1.
struct Data {
    std::vector<QStringList> programValues;              // per program, per key
    std::vector<std::vector<QStringList>> segmentValues; // per program, per segment, per key
    std::vector<std::vector<float>> waves;
    std::vector<QString> programLists;
    std::vector<std::vector<QString>> segmentLists;
};

// Built once on the first call and shared read-only by all writers. Callers that measure time call
// it beforehand so that the building stays out of the figure.
const Data& data()
{
    static const Data d = [] {
        Data d;
        for (int p = 1; p <= 99; ++p) {
            // FREQ and EVENTS vary with the program: program 1 gets 50.1 and 1, program 99 gets
            // 59.9 and 99.
            QStringList v = {"3", QString::number(50 + p * 0.1), "DIRECT", "1", "10.5", "10.5", "5",
                             "120", "120", "120", "1", "2", "3", "0", "120", "240", QString::number(p), "1"};
            d.programValues.push_back(v);
            // Key and value alternate after the number, so program 1 begins
            // "Program,1,FORM,3,FREQ,50.1,COUPL,DIRECT".
            QString list = QStringLiteral("Program,%1").arg(p);
            for (int k = 0; k < kProgramKeys.size(); ++k)
                list += QLatin1Char(',') + kProgramKeys[k] + QLatin1Char(',') + v[k];
            list += QStringLiteral(",NSEGS,100,FSEG,60");
            d.programLists.push_back(list);
            std::vector<QStringList> segs;
            std::vector<QString> segLists;
            for (int s = 1; s <= 100; ++s) {
                // Segment 4, for example, gets FSEG 44, VSEG1 5 and TSEG 0.04.
                QStringList sv = {QString::number(40 + s), QString::number(s * 1.25), "0", "230.5", "1", "2",
                                  "3", QString::number(0.01 * s)};
                QString sl = QStringLiteral("Program,%1,SEG,%2").arg(p).arg(s);
                for (int k = 0; k < kSegmentKeys.size(); ++k)
                    sl += QLatin1Char(',') + kSegmentKeys[k] + QLatin1Char(',') + sv[k];
                // Only the hundredth segment's text carries the end mark; the separate values have
                // no counterpart to it.
                if (s == 100)
                    sl += QStringLiteral(",LAST");
                segs.push_back(sv);
                segLists.push_back(sl);
            }
            d.segmentValues.push_back(segs);
            d.segmentLists.push_back(segLists);
        }
        for (int w = 0; w < 32; ++w) {
            std::vector<float> s(1024);
            // The remainder runs from 0 to 2000, so samples stay within -100.0 to 100.0. For w = 1
            // and i = 1023, 2046 leaves 45, which gives -95.5.
            for (int i = 0; i < 1024; ++i)
                s[i] = float((i * (w + 1)) % 2001) / 10.0f - 100.0f;
            d.waves.push_back(s);
        }
        return d;
    }();
    return d;
}

// Removes the previous run's file so that every write creates its database anew. The journal goes
// too, since SQLite could take a leftover one as belonging to the new file. Removing a file that
// is not there just fails, and the result is ignored.
QString benchFile(const char* name)
{
    static QTemporaryDir dir;
    QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
    QFile::remove(p);
    QFile::remove(p + QStringLiteral("-journal"));
    return p;
}

// The same rows through the layer's record sets, with the typed setters the
// program's stores use (fields looked up by name once per table).
void writeThroughRecordsets(const QString& path)
{
    const Data& d = data();
    Database db = Database::create(path);
    // Opened before the tables are created, so that the table definitions and all rows share one
    // transaction, as between BEGIN and COMMIT in writeRaw. Separate commits per row would make
    // the figure mostly disk waiting.
    Transaction t(db);
    FieldList programFields{{QStringLiteral("Program"), FieldType::Integer16}};
    for (const QString& k : kProgramKeys)
        programFields.append(FieldDef(k));
    db.createTable(ProgramTables::Program, programFields);
    db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
    Recordset prog = db.openAppendOnly(ProgramTables::Program);
    Recordset seg = db.openAppendOnly(ProgramTables::Segment);
    // Column positions are looked up once here, so the row loops pass plain indexes instead of
    // names.
    const int progNumber = prog.fieldIndex(QStringLiteral("Program"));
    std::vector<int> progFields;
    for (const QString& k : kProgramKeys)
        progFields.push_back(prog.fieldIndex(k));
    const int segProgram = seg.fieldIndex(QStringLiteral("Program"));
    const int segNumber = seg.fieldIndex(QStringLiteral("SEG"));
    std::vector<int> segFields;
    for (const QString& k : kSegmentKeys)
        segFields.push_back(seg.fieldIndex(k));
    // Each row is started by addNew and finished by update, with its fields set in between.
    auto addProgram = [&](int p, const QStringList& v) {
        prog.addNew();
        prog.setInteger(progNumber, p);
        for (int k = 0; k < v.size(); ++k)
            prog.setText(progFields[size_t(k)], v[k]);
        prog.update();
    };
    // Program 0 is an extra row with program 1's values and no segments. The tables thus get 100
    // program rows and 9900 segment rows, the same as in writeRaw.
    addProgram(0, d.programValues[0]);
    for (size_t p = 0; p < d.programValues.size(); ++p) {
        addProgram(int(p + 1), d.programValues[p]);
        for (size_t s = 0; s < d.segmentValues[p].size(); ++s) {
            seg.addNew();
            seg.setInteger(segProgram, int(p + 1));
            seg.setInteger(segNumber, int(s + 1));
            for (int k = 0; k < 8; ++k)
                seg.setText(segFields[size_t(k)], d.segmentValues[p][s][k]);
            seg.update();
        }
    }
    for (size_t w = 0; w < d.waves.size(); ++w) {
        // Each waveform has its own table, numbered from 1, which must exist before its record set
        // is opened.
        const QString name = ProgramTables::waveformTableName(int(w + 1), 1);
        db.createTable(name, {{QStringLiteral("Value"), FieldType::Single}});
        Recordset rs = db.openAppendOnly(name);
        const int value = rs.fieldIndex(QStringLiteral("Value"));
        for (float v : d.waves[w]) {
            rs.addNew();
            rs.setSingle(value, v);
            rs.update();
        }
    }
    // The commit comes before the close, while the connection that the transaction works on is
    // still open.
    t.commit();
    db.close();
}

// Through the program record procedures, as a settings read stores them
// (list texts parsed per row).
void writeThroughLayer(const QString& path)
{
    const Data& d = data();
    Database db = Database::create(path);
    Transaction t(db);
    // The text passed is program 1's, "Program,1,..."; only the number argument is 0.
    StoreProgramRecord(db, 0, d.programLists[0]); // P0 first, as a read does
    for (size_t p = 0; p < d.programLists.size(); ++p) {
        // Segments are stored only if their program record was accepted. Converting the vector to
        // a QStringList happens here, inside the timed write, so it counts towards this side.
        if (StoreProgramRecord(db, qint16(p + 1), d.programLists[p]))
            StoreSegmentRecordList(db, qint16(p + 1), QStringList(d.segmentLists[p].begin(), d.segmentLists[p].end()));
    }
    for (size_t w = 0; w < d.waves.size(); ++w)
        StoreWaveformTable(db, int(w + 1), 1, d.waves[w]);
    t.commit();
    db.close();
}

// SQLITE_ROW and SQLITE_DONE are normal results of a step, not errors. Anything else ends the
// process, so a failed statement cannot leave a figure that looks valid.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        abort();
    }
}

void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    const QByteArray u = s.toUtf8();
    // The UTF-8 buffer dies when this function returns, before the statement is stepped, so
    // SQLITE_TRANSIENT is needed to make SQLite take its own copy. The length is in bytes, not
    // characters.
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void writeRaw(const QString& path)
{
    const Data& d = data();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    QString ddl = QStringLiteral("CREATE TABLE \"Program\" (\"Program\" SMALLINT");
    // ?1 is the program number, so key k is bound to ?(k + 2): FORM is ?2 and AUTORMS, the last,
    // is ?19. The closing parenthesis is added where the statement is used.
    QString ins = QStringLiteral("INSERT INTO \"Program\" VALUES (?1");
    for (int k = 0; k < kProgramKeys.size(); ++k) {
        ddl += QStringLiteral(", \"%1\" TEXT").arg(kProgramKeys[k]);
        ins += QStringLiteral(", ?%1").arg(k + 2);
    }
    check(sqlite3_exec(db, (ddl + ")").toUtf8().constData(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db,
                       "CREATE TABLE \"Segment\" (\"Program\" SMALLINT, \"SEG\" SMALLINT, \"FSEG\" TEXT, "
                       "\"VSEG1\" TEXT, \"VSEG2\" TEXT, \"VSEG3\" TEXT, \"WFSEG1\" TEXT, \"WFSEG2\" TEXT, "
                       "\"WFSEG3\" TEXT, \"TSEG\" TEXT)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* prog = nullptr;
    sqlite3_stmt* seg = nullptr;
    check(sqlite3_prepare_v2(db, (ins + ")").toUtf8().constData(), -1, &prog, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO \"Segment\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1, &seg,
                             nullptr),
          db);
    // A stepped statement must be reset before it can be bound again. Reset keeps the old
    // bindings, which does no harm here because every parameter is bound anew for each row.
    auto addProgram = [&](int p, const QStringList& v) {
        sqlite3_bind_int(prog, 1, p);
        for (int k = 0; k < v.size(); ++k)
            bindText(prog, k + 2, v[k]);
        check(sqlite3_step(prog), db);
        sqlite3_reset(prog);
    };
    addProgram(0, d.programValues[0]);
    for (size_t p = 0; p < d.programValues.size(); ++p) {
        addProgram(int(p + 1), d.programValues[p]);
        for (size_t s = 0; s < d.segmentValues[p].size(); ++s) {
            sqlite3_bind_int(seg, 1, int(p + 1));
            sqlite3_bind_int(seg, 2, int(s + 1));
            // ?1 and ?2 hold the program and segment numbers, so the eight values go to ?3 to ?10.
            for (int k = 0; k < 8; ++k)
                bindText(seg, k + 3, d.segmentValues[p][s][k]);
            check(sqlite3_step(seg), db);
            sqlite3_reset(seg);
        }
    }
    // Statements must be finalized before sqlite3_close, which otherwise refuses with SQLITE_BUSY
    // and leaves the connection open.
    sqlite3_finalize(prog);
    sqlite3_finalize(seg);
    for (size_t w = 0; w < d.waves.size(); ++w) {
        // SQL parameters cannot stand for a table name, so the name is put into the text and every
        // waveform needs its own prepared INSERT.
        const QByteArray name = QStringLiteral("Waveform%1").arg(w + 1).toUtf8();
        check(sqlite3_exec(db, ("CREATE TABLE \"" + name + "\" (\"Value\" FLOAT)").constData(), nullptr, nullptr,
                           nullptr),
              db);
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, ("INSERT INTO \"" + name + "\" VALUES (?1)").constData(), -1, &st, nullptr), db);
        for (float v : d.waves[w]) {
            // SQLite stores reals as doubles; widening a float to double loses nothing.
            sqlite3_bind_double(st, 1, double(v));
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void BM_SettingsDb_Layer(benchmark::State& state)
{
    // Builds the shared rows before the loop, so the first iteration is not charged for them.
    data();
    for (auto _ : state) {
        // Deleting the previous database is kept out of the measured time; only the write counts.
        state.PauseTiming();
        const QString path = benchFile("layer.mdb");
        state.ResumeTiming();
        writeThroughRecordsets(path);
    }
}

void BM_SettingsDb_ProgramRecords(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = benchFile("records.mdb");
        state.ResumeTiming();
        writeThroughLayer(path);
    }
}

void BM_SettingsDb_RawSqlite(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = benchFile("raw.mdb");
        state.ResumeTiming();
        writeRaw(path);
    }
}

BENCHMARK(BM_SettingsDb_Layer)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SettingsDb_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SettingsDb_ProgramRecords)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One side of a pair: a fresh file, then the timed write.
PairedRatio::Side side(const char* file, void (*write)(const QString&))
{
    // The file name is captured as a bare pointer, so it must outlive the Side; the callers pass
    // string literals. The old file is removed before the clock starts.
    return [file, write] {
        const QString path = benchFile(file);
        return PairedRatio::timed([&] { write(path); });
    };
}

// The variable exists for its initialiser, which registers both pairs before main runs. The key
// lists stand above it in this file and so are initialised first.
const bool registered = [] {
    PairedRatio::add("settings database write", "layer record sets", "raw sqlite3", 21,
                     [] { data(); return side("layer.mdb", writeThroughRecordsets); },
                     [] { return side("raw.mdb", writeRaw); }, "at most 1.3");
    // Measures the cost of going through list texts against the same raw write; unlike the first
    // pair it is given an empty goal text.
    PairedRatio::add("settings database write (list texts)", "program record procedures", "raw sqlite3", 21,
                     [] { data(); return side("records.mdb", writeThroughLayer); },
                     [] { return side("raw.mdb", writeRaw); }, "");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows, so anything left over is a mistyped option, and the
    // program stops before writing a database.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Must follow the runs, which produce the ratios it prints.
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
