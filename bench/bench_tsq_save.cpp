// Saving a test sequence of 20 Steady State steps with 3 waveforms each
// (60 waveforms, 60 x 1024 samples in 20 sample tables of 1024 rows).
//   Paired figure: the document's save (SaveTestSequence: every table, one
//   transaction, a temporary file renamed over the old one) against the
//   same tables and rows inserted through SQLiteCpp with prepared
//   statements in one transaction. Goal: the save costs at most 1.5 times
//   the plain inserts.
//   Encryption: saving a filled password-protected database (the encrypted
//   image written over the file), on its own.

#include "AppInfo.h"
#include "Database.h"
#include "PairedRatio.h"
#include "StepProgramTables.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

namespace {

// The directory is made on the first call and removed with its contents when the static is
// destroyed at exit. Both sides of the pair, the encryption benchmark and main share it, so file
// names within it have to stay distinct where the files must not replace each other.
QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// Builds the same 20 records for both sides, so that they store equal data. The steps differ only
// in their comment and checksums: the first gets "Step 1" and -1000, the last "Step 20" and -1019.
QList<TestStepRecord> steps()
{
    QList<TestStepRecord> list;
    for (int i = 0; i < 20; ++i) {
        TestStepRecord s = TestSteps::steadyState(0, 3);
        s.Comment = QString("Step %1").arg(i + 1);
        s.Form = "3";
        // These numbers match the "Number" column, which rawSave fills with k + 1 for the
        // waveforms of each step.
        s.Waveform = {1, 2, 3};
        s.Crc = QString::number(-1000 - i);
        s.ModCrc = qint16(-1000 - i);
        list.append(s);
    }
    return list;
}

// The same tables and rows through SQLiteCpp alone.
void rawSave(const QString& path, const QList<TestStepRecord>& list)
{
    // The file of the round before has to go first, or the CREATE TABLE statements below would
    // fail on tables that already exist.
    QFile::remove(path);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Holds all the inserts in one transaction; without it SQLite would commit each row by itself.
    // If anything throws before the commit, the destructor rolls back.
    SQLite::Transaction t(db);
    db.exec("CREATE TABLE \"Info\" (\"Allow Edit\" SMALLINT, \"Allow Edit Password\" TEXT, \"Desc\" LONGTEXT, "
            "\"Program List\" TEXT, \"Part Number\" TEXT, \"Version\" TEXT, \"Report Template\" TEXT, "
            "\"Report Flags\" TEXT, \"Graph Width\" INTEGER, \"Graph Height\" INTEGER, \"Freq Lim Min\" TEXT, "
            "\"Freq Lim Max\" TEXT, \"Volt Lim Min\" TEXT, \"Volt Lim Max\" TEXT, \"Steps\" SMALLINT, "
            "\"Disabled Steps\" SMALLINT, \"Time\" DOUBLE)");
    db.exec("INSERT INTO \"Info\" VALUES (1, ' ', '{\\rtf1 }', '90-99', ' ', ' ', ' ', '1', 500, 360, '45.00', "
            "'65.00', '0.00', '300.00', 20, 0, 0)");
    std::string program = "CREATE TABLE \"Program\" (\"Program\" SMALLINT";
    // The first field is skipped because "Program" is already written by hand above. The rest must
    // bring the table to 27 columns, or preparing the 27-value insert below fails.
    for (const FieldDef& f : StepProgramTables::programFields().mid(1))
        program += ", \"" + f.name.toStdString() + "\" " + (f.type == FieldType::Integer16 ? "SMALLINT" : "TEXT");
    db.exec(program + ")");
    db.exec("CREATE TABLE \"Segment\" (\"Program\" SMALLINT, \"SEG\" SMALLINT, \"FSEG\" TEXT, \"VSEG1\" TEXT, "
            "\"VSEG2\" TEXT, \"VSEG3\" TEXT, \"WFSEG1\" TEXT, \"WFSEG2\" TEXT, \"WFSEG3\" TEXT, \"TSEG\" TEXT, "
            "\"FLAGS\" TEXT)");
    db.exec("CREATE TABLE \"Step\" (\"Step\" SMALLINT, \"Enable\" BOOLINT, \"Type\" SMALLINT, \"Desc\" TEXT, "
            "\"Parameter\" LONGTEXT, \"Comments\" LONGTEXT)");
    // Both statements are prepared once, after their tables exist, and reused for every step.
    SQLite::Statement step(db, "INSERT INTO \"Step\" VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement prog(db, "INSERT INTO \"Program\" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < list.size(); ++i) {
        const TestStepRecord& s = list[i];
        step.bind(1, i);
        step.bind(2, 1);
        step.bind(3, 1);
        step.bind(4, s.Desc.toStdString());
        step.bind(5, " ");
        step.bind(6, s.Comment.toStdString());
        step.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // exec here is followed by a reset.
        step.reset();
        // The order is that of the columns after "Program". The 19 texts take parameters 2 to 20,
        // ModCrc takes 21 and the constant "0" fills 22 to 27.
        const std::vector<std::string> texts = {
            s.Form.toStdString(), s.Freq.toStdString(), s.Coupl.toStdString(), s.XfmrRatio.toStdString(),
            s.CurrLim.toStdString(), s.CurrProtLev.toStdString(), s.CurrProtTout.toStdString(),
            s.Volt[0].toStdString(), s.Volt[1].toStdString(), s.Volt[2].toStdString(),
            std::to_string(s.Waveform[0]), std::to_string(s.Waveform[1]), std::to_string(s.Waveform[2]),
            std::to_string(s.Phas[0]), std::to_string(s.Phas[1]), std::to_string(s.Phas[2]),
            s.Events.toStdString(), s.AutoRms.toStdString(), s.Comment.toStdString()};
        prog.bind(1, i);
        for (int c = 0; c < int(texts.size()); ++c)
            prog.bind(c + 2, texts[c]);
        prog.bind(21, s.ModCrc);
        for (int c = 22; c <= 27; ++c)
            prog.bind(c, "0");
        prog.exec();
        prog.reset();
        // Table names cannot be bound as parameters, so each step's two inserts are prepared anew
        // with the step's zero-based index in the name: "WaveformInfo0" and "Waveform0" up to 19.
        const std::string n = std::to_string(i);
        db.exec("CREATE TABLE \"WaveformInfo" + n + "\" (\"Number\" SMALLINT, \"Title\" TEXT, \"Source\" TEXT, "
                "\"Date\" DATETIME, \"Comments\" TEXT, \"CRC\" SMALLINT, \"Preview\" BLOB, \"RMS Factor\" FLOAT)");
        SQLite::Statement info(db, "INSERT INTO \"WaveformInfo" + n + "\" VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int k = 0; k < s.WaveformData.size(); ++k) {
            const StepWaveformRecord& w = s.WaveformData[k];
            info.bind(1, k + 1);
            info.bind(2, w.Title.toStdString());
            info.bind(3, w.Source.toStdString());
            info.bind(4, w.Date.toString(Qt::ISODate).toStdString());
            info.bind(5, w.Comments.toStdString());
            info.bind(6, w.Crc);
            info.bind(7, w.Preview.constData(), int(w.Preview.size()));
            info.bind(8, double(w.RmsFactor));
            info.exec();
            info.reset();
        }
        db.exec("CREATE TABLE \"Waveform" + n + "\" (\"Value1\" FLOAT, \"Value2\" FLOAT, \"Value3\" FLOAT)");
        SQLite::Statement sample(db, "INSERT INTO \"Waveform" + n + "\" VALUES (?, ?, ?)");
        // One row holds the same sample of all three waveforms, so a step needs three WaveformData
        // entries with at least kWaveformSamples values each.
        for (int j = 0; j < kWaveformSamples; ++j) {
            for (int k = 0; k < 3; ++k)
                sample.bind(k + 1, double(s.WaveformData[k].Values[j]));
            sample.exec();
            sample.reset();
        }
    }
    t.commit();
}

// A filled document and its target file. The filling happens in the constructor, which both users
// run outside their timed part.
struct Saver {
    TestSequenceDocument doc;
    QString path = dir().filePath("doc.tsq");
    Saver()
    {
        doc.mSteps = steps();
        // The same four limits stand in rawSave's "Info" row as '45.00', '65.00', '0.00' and
        // '300.00'.
        doc.CheckLimitsTable("45,65,0,300", false);
    }
};

void registerFigures()
{
    PairedRatio::add(
        "SaveTestSequence vs SQLiteCpp inserts (20 steps x 3 waveforms)", "save", "SQLiteCpp", 15,
        [] {
            // The shared pointer keeps the document alive in the returned Side after this lambda
            // has ended, and the same document is saved in every round.
            auto saver = std::make_shared<Saver>();
            return PairedRatio::Side([saver] {
                auto t = PairedRatio::timed([&] {
                    // A failed save ends the program, since its time would otherwise count as a
                    // figure.
                    if (!saver->doc.SaveTestSequence(saver->path))
                        std::abort();
                });
                // Closed after the clock has stopped, so the next round does not start with the
                // database still open.
                saver->doc.mDb.close();
                return t;
            });
        },
        [] {
            auto list = std::make_shared<QList<TestStepRecord>>(steps());
            return PairedRatio::Side([list] {
                // The time covers removing the old file, creating the tables, the text
                // conversions, the commit and closing the database on return.
                return PairedRatio::timed([&] { rawSave(dir().filePath("raw.tsq"), *list); });
            });
        },
        "save / SQLiteCpp <= 1.5");
}

void BM_EncryptedImageWrite(benchmark::State& state)
{
    // A protected database holding the whole sequence; each save encrypts
    // the image and replaces the file.
    Saver saver;
    saver.doc.mInfo.PartNumber = "PN-1";
    if (!saver.doc.SaveTestSequence(saver.path))
        std::abort();
    // The document lets go of the file before it is opened again below through a Database of its
    // own.
    saver.doc.mDb.close();
    Database db = Database::openProtected(saver.path, TestSequenceDocument::testFilePassword());
    // Only save() is timed; filling, the first save and opening happen once before the loop.
    for (auto _ : state)
        db.save();
    // Read after the loop, so it is the size of the file as the last save left it.
    state.counters["bytes"] = double(QFile(saver.path).size());
}
BENCHMARK(BM_EncryptedImageWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program folder and its "Temp" subfolder are set up before any document is built or
    // saved.
    AppInfo::setProgramFolder(dir().path());
    QDir(dir().path()).mkpath("Temp");
    // The figures have to be registered before RunSpecifiedBenchmarks, and the summary can only
    // follow the run.
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}
