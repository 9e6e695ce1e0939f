// A whole ZAD run as the operator watches it: Start on all sixteen rows on
// the controller simulator (the bench of bench_zad_run), with both result
// documents shown in their windows as the ZAD console shows them (a
// read-only rich-text box in a window of the console's size, on the
// offscreen platform), against the same run with no window showing them.
// Every pump of the run is a turn of the event loop on both sides, as in the
// program, so what a turn shows and paints of the windows is on the shown
// side only. No goal is set: the figure says what the windows cost.
//
// For instruction counts, KIV_BENCH_PROFILE=windows (or plain) runs only
// that side's run, warmed up once and then three times through
// profiledRun(), the function to collect under callgrind:
//
//   KIV_BENCH_PROFILE=windows valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='(anonymous namespace)::profiledRun(ZadSimBench*)' bench_zad_windows
// (one command line)
//
// With KIV_ZAD_WINDOWS_KEEP set to a folder, one run with the windows shown
// (before the figures) leaves there its two result files, each window's
// document as shown (one line a paragraph: indent, tab stops, runs and
// pictures) and "views.txt": at every tenth pump and at the end, where each
// window's view stands (its scroll bar and the first and last paragraph in
// sight) and what the window shows on the screen, a picture kept once for
// each different one. Two builds' runs can be compared file by file.

#include "PairedRatio.h"
#include "ScriptedDialogService.h"
#include "ZadResultsBox.h"
#include "ZadWholeRunBench.h"

#include "AppSettings.h"
#include "Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// A result window as the console makes it: the document in the result
// window's rich-text box, which fills a window of 9600 x 6000 twips.
struct ResultWindow {
    QWidget window;
    QTextEdit* box;
    explicit ResultWindow(ZadResultFile& file)
        : box(new ZadResultsBox(file.content(), &window))
    {
        auto* lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(box);
        window.resize(Twips::toPixels(9600), Twips::toPixels(6000));
        window.setWindowTitle(file.caption());
    }
};

// A bench connected to the KIV-74 demo controller, ready for Start, whose
// pumps are turns of the event loop; with `windows`, both result documents
// shown in their windows.
struct Run {
    std::unique_ptr<ZadSimBench> bench;
    std::unique_ptr<ResultWindow> data, report;
};

Run prepare(bool windows)
{
    static int n = 0;
    const QString folder = QDir(dir().path()).filePath(QStringLiteral("run%1").arg(++n));
    QDir().mkpath(folder);
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    Run r;
    r.bench = std::make_unique<ZadSimBench>(DemoControllers::file(QStringLiteral("KIV-74")),
                                            ZadBenchInstruments::AllWithImpedance);
    readyForWholeRun(*r.bench);
    r.bench->onPump = [] { QCoreApplication::processEvents(); };
    if (windows) {
        r.data = std::make_unique<ResultWindow>(r.bench->data);
        r.report = std::make_unique<ResultWindow>(r.bench->report);
        r.data->window.show();
        r.report->window.show();
    }
    // What opening the windows left to the event loop is not the run's.
    QCoreApplication::processEvents();
    return r;
}

[[gnu::noinline]] void profiledRun(ZadSimBench* b)
{
    b->engine.cmdStart_Click();
}

PairedRatio::Side side(bool windows)
{
    return [windows] {
        Run r = prepare(windows);
        const PairedRatio::Times t = PairedRatio::timed([&] { r.bench->engine.cmdStart_Click(); });
        benchmark::DoNotOptimize(r.bench->sent.size());
        return t;
    };
}

const bool registered = [] {
    using namespace PairedRatio;
    if (!qEnvironmentVariableIsEmpty("KIV_BENCH_PROFILE"))
        return false;
    add(
        "run with result windows / without", "16 steps, both result windows shown",
        "the same run, no window", 7, [] { return side(true); }, [] { return side(false); }, "");
    return true;
}();

// A window's document as it shows it, one line a paragraph: indent and tab
// stops in twips, then its runs of one bold and colour and its pictures.
QString shownDocument(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += QString::number(std::lround(b.blockFormat().leftMargin() * 15));
        for (const QTextOption::Tab& t : b.blockFormat().tabPositions())
            out += QStringLiteral(",%1").arg(std::lround(t.position * 15));
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                out += u'[' + f.toImageFormat().name() + u']';
                continue;
            }
            out += QStringLiteral("|%1%2:")
                       .arg(QLatin1String(f.fontWeight() == QFont::Bold ? "b" : ""))
                       .arg(f.foreground().color().rgb() & 0xffffff, 6, 16, QLatin1Char('0'))
                   + it.fragment().text();
        }
        out += u'\n';
    }
    return out;
}

// Where a window's view stands: its scroll bar and the paragraphs at the top
// and at the bottom of its sight.
QString viewOf(QTextEdit* box)
{
    const QScrollBar* bar = box->verticalScrollBar();
    const int top = box->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int bottom = box->cursorForPosition(QPoint(0, box->viewport()->height() - 1)).blockNumber();
    return QStringLiteral("%1/%2 blocks %3..%4 of %5")
        .arg(bar->value())
        .arg(bar->maximum())
        .arg(top)
        .arg(bottom)
        .arg(box->document()->blockCount());
}

// What a window shows on the screen: its picture in the backing store
// (what its last paints left there; a fresh picture of it where the
// platform keeps none).
QImage onScreen(QWidget& w)
{
    QBackingStore* store = w.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return w.grab().toImage();
    const QImage& all = *static_cast<QImage*>(device);
    return all.copy(QRect(QPoint(0, 0), w.size() * all.devicePixelRatio()));
}

// Blanks out the line of the date and time the run began, which differs
// from run to run, where the window shows it.
void maskClock(QImage& picture, ResultWindow& w)
{
    QTextDocument* doc = w.box->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!b.text().startsWith(QLatin1String("Date/Time:")))
            continue;
        QRect line = doc->documentLayout()->blockBoundingRect(b).toAlignedRect();
        line.translate(w.box->viewport()->mapTo(&w.window, QPoint(0, 0)) -
                       QPoint(w.box->horizontalScrollBar()->value(), w.box->verticalScrollBar()->value()));
        line &= w.box->viewport()->geometry().translated(w.box->mapTo(&w.window, QPoint(0, 0)));
        QPainter p(&picture);
        p.fillRect(line, Qt::magenta);
        return;
    }
}

void keepRun(const QString& keep)
{
    QDir().mkpath(keep);
    Run r = prepare(true);
    QStringList views;
    QSet<size_t> saved;
    int pumps = 0;
    // At every tenth pump and at the end: where each window's view stands
    // and what it shows (a digest of its picture; each picture is kept once).
    auto look = [&](const QString& when) {
        QString line = when + u':';
        for (ResultWindow* w : {r.data.get(), r.report.get()}) {
            QImage picture = onScreen(w->window);
            maskClock(picture, *w);
            const size_t digest = qHashBits(picture.constBits(), size_t(picture.sizeInBytes()), 0);
            const QString name = QStringLiteral("%1-%2.png").arg(w == r.data.get() ? "data" : "report").arg(digest, 16, 16, QLatin1Char('0'));
            if (!saved.contains(digest)) {
                saved.insert(digest);
                picture.save(QDir(keep).filePath(name));
            }
            line += u' ' + viewOf(w->box) + QStringLiteral(" shows ") + name + u';';
        }
        views << line;
    };
    r.bench->onPump = [&] {
        QCoreApplication::processEvents();
        if (++pumps % 10 == 0)
            look(QStringLiteral("%1").arg(pumps, 5, 10, QLatin1Char('0')));
    };
    r.bench->engine.cmdStart_Click();
    QCoreApplication::processEvents();
    look(QStringLiteral("end"));
    for (const QString& file : {r.bench->data.mFileName(), r.bench->report.mFileName()}) {
        const QString to = QDir(keep).filePath(QFileInfo(file).fileName());
        QFile::remove(to);
        QFile::copy(file, to);
    }
    const auto write = [&](const QString& name, const QString& text) {
        QFile f(QDir(keep).filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    };
    write(QStringLiteral("data-shown.txt"), shownDocument(*r.data->box->document()));
    write(QStringLiteral("report-shown.txt"), shownDocument(*r.report->box->document()));
    write(QStringLiteral("views.txt"), views.join(u'\n') + u'\n');
    fprintf(stderr, "kept in %s: %d pumps; report %d paragraphs, data %d\n", qPrintable(keep), pumps,
            r.report->box->document()->blockCount(), r.data->box->document()->blockCount());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppSettings::setStoreFile(QDir(dir().path()).filePath(QStringLiteral("settings.ini")));
    ScriptedDialogService dialogs;
    if (const QString keep = qEnvironmentVariable("KIV_ZAD_WINDOWS_KEEP"); !keep.isEmpty())
        keepRun(keep);
    if (const QByteArray profile = qgetenv("KIV_BENCH_PROFILE"); !profile.isEmpty()) {
        const bool windows = profile == "windows";
        benchmark::RegisterBenchmark("Profile/one side's runs", [=](benchmark::State& state) {
            for (auto _ : state) {
                for (int i = 0; i < 4; ++i) {
                    Run r = prepare(windows);
                    if (i == 0)
                        r.bench->engine.cmdStart_Click();
                    else
                        profiledRun(r.bench.get());
                }
            }
        })->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
