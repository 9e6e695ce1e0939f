// A whole settings read through clsKiv on the simulator, against writing the
// same tables straight through the database layer, in the same run.
//
//   FullRead: the KIV-74 demo simulation file grown to 99 programs of 100
//   segments and 16 waveforms; identity, setup, k-factors, catalog, the 99
//   programs, the waveforms and the impedance calibration are read into a
//   new settings database. Counters: exchanges (texts written to the
//   controller) per read.
//   DatabaseWrite: the tables that read produced (Info, Setup, kFactors,
//   ProgZo, Program, Segment, Waveform1..16) written into a new database
//   with the same calls the reader uses.
//
// Figure: DatabaseWrite time / FullRead time (goal: under 0.25).

#include "Database.h"
#include "ProgramRecords.h"
#include "SettingsDatabase.h"
#include "SettingsReader.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPrograms = 99;
constexpr int kSegments = 100;

QString demoText()
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/KIV-74.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    return QString::fromUtf8(f.readAll());
}

// The demo file with programs 1..99 of 100 segments each.
QString makeSimFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("KIV-74 big.mdb"));
    Database::create(path).close();
    {
        SimStore store(std::make_unique<SimDbBackend>(path));
        SimDemoSource::build(demoText(), store);
        store.close();
    }
    Database db = Database::open(path);
    Transaction t(db);
    db.deleteRows(Query(QStringLiteral("Segment")));
    Recordset p0 = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
    QStringList pairs;
    for (int i = 1; i < p0.fieldCount(); ++i)
        pairs << p0.fieldName(i) << p0.text(p0.fieldName(i));
    p0.close();
    db.deleteRows(Query(QStringLiteral("Program")));
    StoreProgramRecord(db, 0, QStringLiteral("Program,0,") + pairs.join(u','));
    for (int n = 1; n <= kPrograms; ++n) {
        StoreProgramRecord(db, qint16(n), QStringLiteral("Program,%1,").arg(n) + pairs.join(u','));
        for (int s = 1; s <= kSegments; ++s)
            StoreSegmentRecords(db, qint16(n),
                                QStringLiteral("Program,%1,SEG,%2,FSEG,%3.000000,VSEG1,%4.000000,VSEG2,%4.000000,"
                                               "VSEG3,%4.000000,WFSEG1,1,WFSEG2,2,WFSEG3,3,TSEG,0.0100")
                                    .arg(n).arg(s).arg(40 + s % 30).arg(100 + s % 20));
    }
    t.commit();
    return path;
}

struct ReadResult {
    int exchanges = 0;
};

ReadResult readAll(const QString& simFile, const QString& outFile)
{
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(simFile);
    kiv.OpenRsrc();
    ReadResult r;
    QObject::connect(&kiv, &clsKiv::SentString, [&r](const QString&) { ++r.exchanges; });
    SettingsReader reader;
    reader.mKiv = &kiv;
    reader.mSlaveMode = true;
    reader.mFormProbeWait = 0;
    StagedSettingsFile file;
    file.create(QFileInfo(outFile).fileName(), outFile);
    reader.mdb = file.db();
    reader.SaveInfo();
    reader.SaveSetup();
    reader.SaveKFactors();
    reader.ReadCatalog();
    for (int n = 1; n <= 99; ++n)
        reader.SaveProgram(n, true);
    for (int w = 1; w <= reader.mMaxWaveforms; ++w)
        reader.SaveWaveform(1, w);
    if (reader.mHasProgZo)
        reader.SaveProgZoCal();
    reader.mdb.close();
    file.commit();
    kiv.rsrcName(QStringLiteral("GPIB0::1"));   // lets go of the simulation file
    return r;
}

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& simFile()
{
    static const QString path = makeSimFile(benchDir());
    return path;
}

void FullRead(benchmark::State& state)
{
    const QString out = benchDir().filePath(QStringLiteral("Read.mdb"));
    ReadResult r;
    for (auto _ : state)
        r = readAll(simFile(), out);
    state.counters["exchanges"] = r.exchanges;
    Database db = Database::open(out, Database::ReadOnly);
    state.counters["segments"] = db.countRows(Query(QStringLiteral("Segment")));
}

void DatabaseWrite(benchmark::State& state)
{
    // The rows a read produced, as the reader hands them to the database.
    const QString src = benchDir().filePath(QStringLiteral("Source.mdb"));
    readAll(simFile(), src);
    Database in = Database::open(src, Database::ReadOnly);
    QStringList programTexts, segmentTexts;
    QList<qint16> segmentPrograms;
    {
        Recordset p = in.openTable(QStringLiteral("Program"));
        for (; !p.eof(); p.moveNext()) {
            QStringList pairs{QStringLiteral("Program"), p.text(QStringLiteral("Program"))};
            for (int i = 1; i < p.fieldCount(); ++i)
                pairs << p.fieldName(i) << p.text(p.fieldName(i));
            programTexts << pairs.join(u',');
        }
        Recordset s = in.openTable(QStringLiteral("Segment"));
        for (; !s.eof(); s.moveNext()) {
            QStringList pairs;
            for (int i = 0; i < s.fieldCount(); ++i)
                pairs << s.fieldName(i) << s.text(s.fieldName(i));
            segmentTexts << pairs.join(u',');
            segmentPrograms << s.toInteger16(QStringLiteral("Program"));
        }
    }
    QList<std::vector<float>> waves;
    for (int w = 1; in.tableExists(QStringLiteral("Waveform%1").arg(w)); ++w) {
        std::vector<float> v;
        Recordset r = in.openTable(QStringLiteral("Waveform%1").arg(w));
        for (; !r.eof(); r.moveNext())
            v.push_back(r.toSingle(QStringLiteral("Value")));
        waves << v;
    }
    const QString out = benchDir().filePath(QStringLiteral("Write.mdb"));
    for (auto _ : state) {
        StagedSettingsFile file;
        file.create(QStringLiteral("Write.mdb"), out);
        Database& db = file.db();
        for (const QString& t : {QStringLiteral("Info"), QStringLiteral("Setup"), QStringLiteral("kFactors"),
                                 QStringLiteral("ProgZo")})
            SettingsDb::CopyTable(in, db, t);
        int seg = 0;
        for (const QString& p : programTexts) {
            Transaction tr(db);
            const qint16 n = qint16(p.section(u',', 1, 1).toInt());
            if (db.tableExists(QStringLiteral("Program")))
                db.deleteRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), n));
            StoreProgramRecord(db, n, p);
            QStringList lists;
            while (seg < segmentTexts.size() && segmentPrograms[seg] == n)
                lists << segmentTexts[seg++];
            if (!lists.isEmpty())
                StoreSegmentRecordList(db, n, lists);
            tr.commit();
        }
        for (int w = 0; w < waves.size(); ++w)
            StoreWaveformTable(db, w + 1, 1, waves[w]);
        file.commit();
    }
}

} // namespace

BENCHMARK(FullRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DatabaseWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
