// Opening a settings file of 99 programs of 100 segments and 16 waveforms
// into a view window, up to the first paint of its Info page, against
// reading the tables the load reads (Info, Setup, Program, Segment) through
// the database layer alone. Prints both times and the ratio window / layer.

#include "Database.h"
#include "SettingsLoad.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QElapsedTimer>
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

QString settingsFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + QStringLiteral("/big.mdb");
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
        for (int p = 1; p <= 99; ++p) {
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

void BM_ViewWindowToInfoPaint(benchmark::State& state)
{
    const QString file = settingsFile();
    for (auto _ : state) {
        auto* w = new frmViewEdit;
        w->InitTable(QStringLiteral("big"), file, 0);
        if (!w->Load()) {
            state.SkipWithError("load failed");
            break;
        }
        PaintWatch watch;
        w->rtfInfo->viewport()->installEventFilter(&watch);
        w->show();
        while (!watch.painted)
            QApplication::processEvents();
        w->rtfInfo->viewport()->removeEventFilter(&watch);
        state.PauseTiming();
        delete w;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void readAll(Recordset rs, qint64& sink)
{
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < n; ++i)
            sink += rs.value(i).toString().size();
}

void BM_DbLayerReadSameTables(benchmark::State& state)
{
    const QString file = settingsFile();
    qint64 sink = 0;
    for (auto _ : state) {
        Database db = Database::open(file, Database::ReadOnly);
        readAll(db.openTable("Info"), sink);
        readAll(db.openTable("Setup"), sink);
        readAll(db.openTable("Program"), sink);
        readAll(db.openRecordset(Query("Segment").orderBy("SEG")), sink);
        db.close();
    }
    benchmark::DoNotOptimize(sink);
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

BENCHMARK(BM_ViewWindowToInfoPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbLayerReadSameTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramNodesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowWithoutFile)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two mean times after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const double ms = r.GetAdjustedRealTime();
            if (r.benchmark_name().find("ViewWindow") != std::string::npos)
                window = ms;
            else if (r.benchmark_name().find("DbLayer") != std::string::npos)
                layer = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (window > 0 && layer > 0)
            std::printf("view window %.2f ms / database layer %.2f ms = %.2f\n", window, layer, window / layer);
    }
    double window = 0, layer = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
