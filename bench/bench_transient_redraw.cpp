// A redraw of the transient view's graph (the simulation of the visible
// window and the chart painted) for a window holding a run of 1,000,000
// waveform samples (977 cycles of 60 Hz at 1024 samples per cycle, 16.3 s)
// against one holding 2,000 samples (2 cycles), in interleaved pairs on a
// three-phase program at full graph width. The long run is drawn from the
// band of each pixel column's extremes, never sample by sample, so its
// redraw should cost about what the short one does.
//
// Figure: the median of the paired ratios long / short (goal: 2 or less),
// with the median time of each side.

#include "AppInfo.h"
#include "Database.h"
#include "PairedRatio.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TransientGraph.h"
#include "frmTransient.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr double kCycle = 1.0 / 60.0;
constexpr double kSamplesPerCycle = 1024;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

Database& programFile()
{
    static Database db = [] {
        Database d = Database::create(dir().filePath(QStringLiteral("redraw.mdb")));
        const QStringList pf{"Program", "FORM", "FREQ", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2",
                             "WAVEFORM3", "PHAS2", "PHAS3", "EVENTS", "AUTORMS"};
        FieldList p;
        for (const QString& f : pf)
            p.append(FieldDef(f, f == "Program" ? FieldType::Integer16 : FieldType::Text));
        d.createTable("Program", p);
        d.appendRows("Program", pf,
                     {{1, "3", "60.000000", "120.000000", "120.000000", "120.000000", "1", "1", "1", "120", "240", "1",
                       "1"}});
        return d;
    }();
    return db;
}

frmTransient& view()
{
    static frmTransient* v = [] {
        auto* w = new frmTransient;
        w->Init([] { return TransientOwnerInfo{}; }, 2);
        w->resize(1366, 700);
        w->show();
        QCoreApplication::processEvents();
        w->UpdateGrid(programFile(), 1, std::nullopt, true);
        QCoreApplication::processEvents();
        return w;
    }();
    return *v;
}

PairedRatio::Times redraw(double samples)
{
    frmTransient& v = view();
    QImage image(v.graph()->size(), QImage::Format_ARGB32_Premultiplied);
    // Whole cycles start the window, so both sides begin the same way.
    const double width = samples / kSamplesPerCycle * kCycle;
    return PairedRatio::timed([&] {
        v.numTimeDiv()->setValue(width);
        image.fill(Qt::white);
        QPainter painter(&image);
        v.graph()->render(&painter);
    });
}

PairedRatio::Times longRun() { return redraw(1000000); }
PairedRatio::Times shortRun() { return redraw(2000); }

const bool registered = [] {
    PairedRatio::add("graph redraw at full width", "1,000,000-sample run", "2,000-sample run", 31,
                     [] { return PairedRatio::Side(longRun); }, [] { return PairedRatio::Side(shortRun); },
                     "at most 2");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    ScriptedDialogService dialogs; // the missing-waveform notice answers itself
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
