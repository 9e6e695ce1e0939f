// Opening a settings file of 99 programs of 100 segments and 16 waveforms
// into a view window, from the window's making (as File > Open makes it) up
// to the first paint of its Info page, against
// reading the tables the load reads (Info, Setup, Program, Segment, the
// waveforms) through the database layer alone, in interleaved pairs. The
// figure is the median of the paired ratios window / layer (goal: 3 or
// less), against the layer's record sets and against its one-pass reads.

#include "Database.h"
#include "PairedRatio.h"
#include "SettingsLoad.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QTemporaryDir>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const QStringList kProgramKeys = {
    "FORM",  "FREQ",  "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV", "CURR:PROT:TOUT", "VOLT1", "VOLT2",
    "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3", "PHAS1", "PHAS2", "PHAS3", "EVENTS", "AUTORMS"};
const QStringList kSegmentKeys = {"FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG"};
const QStringList kSetupFields = {
    "CSC", "ProgZo State", "ProgZo Value", "Volt Ramp", "Freq Span", "Freq Lim Min", "Freq Lim Max",
    "Volt Lim Min", "Volt Lim Max", "Key Lock State", "Current Protect State", "Voltage Protect State",
    "Transient RMS State", "System State", "Initial Voltage", "Sense Path", "Output Range", "Waveform Bank",
    "Xfmr Ratio", "Amps Volts Ratio", "CT Location", "Amplifiers", "Output State", "Executing Program"};

// A settings file of `programs` programs of 100 segments (made once).
QString settingsFile(int programs = 99)
{
    static QTemporaryDir dir;
    static QHash<int, QString> paths;
    if (paths.contains(programs))
        return paths.value(programs);
    const QString path = [programs] {
        const QString p = dir.path() + QStringLiteral("/big%1.mdb").arg(programs);
        Database db = Database::create(p);
        Transaction t(db);
        db.createTable("Info", {{"Date", FieldType::Date}, {"IDN"}, {"Editor Rev"}, {"Model"}, {"Assembly"},
                                {"Firmware Rev"}, {"MOD"}, {"Serial Number"}, {"SCPI Version"}, {"Supported Forms"},
                                {"Supports ProgZo"}, {"Supports Extended Query"}, {"Query Flags", FieldType::Integer16},
                                {"Supports Catalog"}, {"Supports Exec Phase"}, {"Supports Current Protect"},
                                {"Max Banks"}, {"Max Waveforms"}, {"Freq Lim Range"}, {"Volt Lim Range"}});
        Recordset info = db.openTable("Info");
        info.addNew();
        const QVariantList iv = {QDateTime::currentDateTime(), "HLXC KIV-74 v2.70 6141-7", "1.0", "KIV-74", "6141-7",
                                 "2.70", " ", "S1", "1999.0", "1,2,3", "1", "1", 0, "1", "1", "1", "1", "16",
                                 "15,1200", "0,600"};
        for (int i = 0; i < iv.size(); ++i)
            info.setValue(i, iv[i]);
        info.update();
        FieldList sf;
        for (const QString& f : kSetupFields)
            sf << FieldDef(f);
        db.createTable("Setup", sf);
        Recordset setup = db.openTable("Setup");
        setup.addNew();
        for (const QString& f : kSetupFields)
            setup.setValue(f, "1");
        setup.update();
        FieldList pf{{"Program", FieldType::Integer16}};
        for (const QString& k : kProgramKeys)
            pf << FieldDef(k);
        db.createTable("Program", pf);
        FieldList gf{{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}};
        for (const QString& k : kSegmentKeys)
            gf << FieldDef(k);
        db.createTable("Segment", gf);
        Recordset prog = db.openAppendOnly("Program");
        Recordset seg = db.openAppendOnly("Segment");
        for (int p = 1; p <= programs; ++p) {
            prog.addNew();
            prog.setValue(0, p);
            for (int k = 1; k <= kProgramKeys.size(); ++k)
                prog.setValue(k, QString::number(p * 10 + k));
            prog.update();
            for (int s = 1; s <= 100; ++s) {
                seg.addNew();
                seg.setValue(0, p);
                seg.setValue(1, s);
                for (int k = 2; k < 2 + kSegmentKeys.size(); ++k)
                    seg.setValue(k, QString::number(s * 0.25 + k));
                seg.update();
            }
        }
        for (int w = 1; w <= 16; ++w) {
            const QString name = QStringLiteral("Waveform%1").arg(w);
            db.createTable(name, {{"Value", FieldType::Single}});
            Recordset rs = db.openAppendOnly(name);
            for (int i = 0; i < 1024; ++i) {
                rs.addNew();
                rs.setValue(0, float((i * w) % 200) - 100.0f);
                rs.update();
            }
        }
        t.commit();
        return p;
    }();
    paths.insert(programs, path);
    return path;
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// A view window opened on the file, up to the first paint of its Info page.
// As the user opens a file, the window is made inside the time; with
// `madeBefore` it is made before the clock starts, and the figure is the
// file's load and the first paint alone.
PairedRatio::Times windowToInfoPaint(int programs, bool madeBefore = false)
{
    const QString file = settingsFile(programs);
    frmViewEdit* w = madeBefore ? new frmViewEdit : nullptr;
    PaintWatch watch;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        if (!w)
            w = new frmViewEdit;
        w->InitTable(QStringLiteral("big"), file, 0);
        if (!w->Load())
            qFatal("load failed");
        w->rtfInfo()->viewport()->installEventFilter(&watch);
        w->show();
        while (!watch.painted)
            QApplication::processEvents();
    });
    w->rtfInfo()->viewport()->removeEventFilter(&watch);
    delete w;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

void readAll(Recordset rs, qint64& sink)
{
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < n; ++i)
            sink += rs.value(i).toString().size();
}

// The tables the load reads (Info, Setup, Program, Segment in SEG order,
// the 16 waveforms), through the layer's record sets, or each table in one
// pass (readRows).
PairedRatio::Times layerRead(bool onePass, int programs)
{
    const QString file = settingsFile(programs);
    qint64 sink = 0;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        Database db = Database::open(file, Database::ReadOnly);
        QList<Query> queries = {Query("Info"), Query("Setup"), Query("Program"), Query("Segment").orderBy("SEG")};
        for (int w = 1; w <= 16; ++w)
            queries.append(Query(QStringLiteral("Waveform%1").arg(w)));
        for (const Query& q : queries) {
            if (!onePass) {
                readAll(db.openRecordset(q), sink);
                continue;
            }
            for (const QVariantList& row : db.readRows(q))
                for (const QVariant& v : row)
                    sink += v.toString().size();
        }
        db.close();
    });
    benchmark::DoNotOptimize(sink);
    return t;
}

// Where the window's time goes: the program nodes alone (the one step that
// reads the big tables), and an empty window of the same kind.
void BM_ProgramNodesOnly(benchmark::State& state)
{
    Database db = Database::open(settingsFile(), Database::ReadOnly);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadProgramNodes(db));
}

void BM_WindowWithoutFile(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new frmViewEdit;
        w->InitTable(QStringLiteral("none"), QStringLiteral("/nonexistent/none.mdb"), 2);
        w->Load();
        state.PauseTiming();
        delete w;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ProgramNodesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowWithoutFile)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    using namespace PairedRatio;
    add("settings file 99 x 100 + 16 waveforms", "view window to the Info page's first paint",
        "the same tables through record sets", 15, [] { return Side([] { return windowToInfoPaint(99); }); },
        [] { return Side([] { return layerRead(false, 99); }); }, "", false);
    for (int programs : {10, 99})
        add(QStringLiteral("settings file %1 x 100 + 16 waveforms (one pass)").arg(programs).toStdString(),
            "view window made and opened to the Info page's first paint", "the same tables, each read in one pass",
            15, [programs] { return Side([programs] { return windowToInfoPaint(programs); }); },
            [programs] { return Side([programs] { return layerRead(true, programs); }); }, "at most 2", true);
    // The same without the window's making, for comparison with earlier
    // figures, which left it out.
    for (int programs : {10, 99})
        add(QStringLiteral("settings file %1 x 100 + 16 waveforms (one pass, window made before)")
                .arg(programs)
                .toStdString(),
            "view window made before, opened to the Info page's first paint",
            "the same tables, each read in one pass", 15,
            [programs] { return Side([programs] { return windowToInfoPaint(programs, true); }); },
            [programs] { return Side([programs] { return layerRead(true, programs); }); }, "", true);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
