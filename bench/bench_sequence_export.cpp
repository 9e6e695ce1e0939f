// The rich-text export of a test sequence.
//   Paired figure: File, Save As (Rich Text) of a 500-step sequence (every
//   step type, with its summary and comment) composed through the window's
//   appender, against building the same document with QTextCursor directly
//   and writing it the same way. The figure to hold: the export within 3 x
//   the direct build.
//   Besides: per export, the time of the last 50 steps against the first 50
//   (goal: within 1.5 x, no growth with length).

#include "AppInfo.h"
#include "PairedRatio.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "StepParameters.h"
#include "StepSummaryCache.h"
#include "TestSequenceDocument.h"
#include "TestSequenceHost.h"
#include "TestSteps.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Made on the first call and removed with its contents when statics are destroyed at exit. Both
// sides write their files here, and main also gives this path to AppInfo as the program folder.
QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// The short count must stay above 101, because the growth ratio is taken only from exports with
// more than 101 time stamps.
int stepCount()
{
    return PairedRatio::shortMode() ? 120 : 500;
}

TestStepRecord program()
{
    TestStepRecord s = TestSteps::steadyState(5, 2);
    s.Form = "3";
    s.Volt = {"120.0", "121.0", "122.0"};
    // Segments 0 to 4 get an Fseg of 55 to 59, so no two of them carry the same value.
    for (int k = 0; k < 5; ++k)
        s.Segments[k].Fseg = QString::number(55 + k);
    return s;
}

// Every step type in turn, each with its summary built as the step list
// builds it, and a comment.
QList<TestStepRecord> steps()
{
    QList<TestStepRecord> list;
    // Each pass appends one step, so i equals the new step's index. 500 steps make 55 full rounds
    // of the nine kinds and the first five kinds once more.
    for (int i = 0; list.size() < stepCount(); ++i) {
        TestStepRecord s;
        switch (i % 9) {
        case 0:
            s = program();
            break;
        case 1:
            s = TestSteps::plainStep(TestStepType::Transient, "Dip");
            // The new step is not in the list yet, so size() - 1 is the zero-based index of the
            // step before it: at i = 1 that is 0, the program step from case 0.
            s.BaseStep = qint16(list.size() - 1);
            break;
        case 2:
            s = TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:01:00");
            break;
        case 3:
            s = TestSteps::plainStep(TestStepType::UserPrompt, "Look", "{\\rtf1\\ansi Look at the unit.\\par}");
            break;
        case 4:
            s = TestSteps::plainStep(TestStepType::Meter, "Measure",
                                     "0\r\nPhase,Vrms,Irms\r\nA,1,>= 100.000,<= 130.000,1,,< 5.000\r\n"
                                     "B,1,>= 100.000,<= 130.000,1,,< 5.000\r\nC,1,>= 100.000,<= 130.000,1,,< 5.000\r\n1,1,0,3");
            break;
        case 5:
            s = TestSteps::plainStep(TestStepType::Control, "Set", "Output Enable,On,Beep,2");
            break;
        case 6:
            s = TestSteps::plainStep(TestStepType::Visa, "Query",
                                     StepParameters::writeVisaPairs({{"Interface", "TCPIP"}, {"Command", "*IDN?"}}));
            break;
        case 7:
            s = TestSteps::plainStep(TestStepType::UserInput, "Ask", "Unit\r\nSerial number,0,VALUE,\r\nOperator,2,Bob\tBob\tAnn,");
            break;
        default:
            s = TestSteps::plainStep(TestStepType::Script, "Run", "{\\rtf1\\ansi ' check\\par Sub ScriptMain()\\par End Sub\\par}");
            break;
        }
        // size() + 1 is the one-based number of the step about to be appended, so the first
        // comment reads "step 1".
        s.Comment = QStringLiteral("step %1").arg(list.size() + 1);
        list.append(s);
    }
    StepSummaryCache cache;
    // The two names are those that the Control steps above carry in their parameter.
    const SummarySource source(true, {"Output Enable", "Beep"});
    // Summaries need a second pass because the cache gets the whole list and an index, and a
    // Transient step refers to another step through BaseStep. A UserPrompt's parameter is already
    // rich text and serves as its own summary.
    for (int i = 0; i < list.size(); ++i)
        if (!list[i].isType(TestStepType::UserPrompt))
            list[i].Summary = cache.summary(list, i, list[i].Parameter, source).rtf;
        else
            list[i].Summary = list[i].Parameter;
    return list;
}

// The window's side of an export without the window: the blocks, and the
// time each step's comment block was asked for.
class Host : public TestSequenceHost {
public:
    // The direct side calls this once while it is set up and keeps the text, so its timed part
    // does not include making it.
    QString summarizePreferences() const override
    {
        PreferencesFacts f;
        f.allowEdit = true;
        f.programList = "90-93";
        f.templateLabel = "Report Template:";
        f.templateCell = "Blank";
        f.limits = {{"Frequency Min", "45"}, {"Frequency Max", "65"}, {"Voltage Min", "0"}, {"Voltage Max", "135"}};
        return mCache.preferences(f);
    }
    QString summarizeComment(int step) const override
    {
        // Stamped before the comment is made, so the gap between two stamps covers this comment
        // and everything the export does until it asks for the next one.
        stamps.push_back(PairedRatio::now());
        return mDoc ? mCache.comment(mDoc->mSteps[step]) : QString();
    }
    // Not owned. It is set after construction because the document takes the host in its own
    // constructor; while it is null, comments come back empty.
    TestSequenceDocument* mDoc = nullptr;
    // Mutable because the const summarizeComment appends to it. Each export must start with it
    // cleared, or the gaps would span two runs.
    mutable std::vector<double> stamps;

private:
    mutable StepSummaryCache mCache;
};

QImage tile(Qt::GlobalColor c)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill is what gives the tile defined contents.
    img.fill(c);
    return img;
}

// The same document, built with a cursor: each block read in at the end,
// its paragraphs' first lines moved 300 twips in.
void buildDirectly(const QList<TestStepRecord>& list, const QString& preferences, const QStringList& comments,
                   const QString& path)
{
    QTextDocument doc;
    Rtf::PageSetup page = Rtf::pageSetup(doc);
    // Only the margins change; the rest of the page setup goes back as it was read.
    page.marginLeft = page.marginTop = page.marginBottom = 720;
    page.marginRight = 432;
    Rtf::setPageSetup(doc, page);
    QTextCursor c(&doc);
    const QImage seq = tile(Qt::blue), on = tile(Qt::green), type = tile(Qt::gray);
    // Images are inserted by name, so each must be registered under that name first. One resource
    // then serves its insertions in all steps.
    doc.addResource(QTextDocument::ImageResource, QUrl("seq"), seq);
    doc.addResource(QTextDocument::ImageResource, QUrl("on"), on);
    doc.addResource(QTextDocument::ImageResource, QUrl("type"), type);
    // Splits at CR LF and starts a new paragraph before each piece but the first, which continues
    // the current line after an image. A trailing CR LF gives an empty last piece, leaving the
    // cursor in a fresh paragraph.
    auto text = [&c](const QString& t, int points, bool bold) {
        QTextCharFormat f;
        f.setFontPointSize(points);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        const QStringList lines = t.split(QStringLiteral("\r\n"));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                c.insertBlock(QTextBlockFormat(), f);
            c.insertText(lines[i], f);
        }
    };
    auto rtf = [&c, &doc](const QString& r, int indent) {
        // The block number is taken before the insertion; afterwards the loop covers every block
        // from there to the one the cursor then stands in. Copying each block's format first keeps
        // its other properties and changes only the first-line indent.
        const int start = c.block().blockNumber();
        InsertRtf(c, r);
        for (QTextBlock b = doc.findBlockByNumber(start); b.isValid() && b.blockNumber() <= c.block().blockNumber();
             b = b.next()) {
            QTextBlockFormat f = b.blockFormat();
            // 20 twips make a point, so 300 is an indent of 15 points and 600 one of 30.
            f.setTextIndent(Rtf::twipsToPixels(indent));
            QTextCursor(b).setBlockFormat(f);
        }
    };
    c.insertImage("seq");
    text(" Test Sequence [Untitled]\r\n", 10, true);
    rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs20\\b Objective:\\b0\\par}", 300);
    rtf("{\\rtf1\\ansi Check the unit.\\par}", 600);
    rtf(preferences, 300);
    for (int i = 0; i < list.size(); ++i) {
        text("\r\n", 8, false);
        c.insertImage("on");
        text(QStringLiteral("Step %1 - ").arg(i + 1), 10, true);
        c.insertImage("type");
        text(list[i].Desc + "\r\n", 10, true);
        rtf(list[i].Summary, 300);
        // comments runs parallel to list and must hold an entry for each step.
        rtf(comments[i], 300);
    }
    SaveRtfFile(doc, path, nullptr);
}

void registerFigures()
{
    // Shared because both lambdas outlive this function: the export side appends a ratio per run,
    // and the benchmark below reads them.
    auto growth = std::make_shared<std::vector<double>>();
    PairedRatio::add(
        "Rich-text export of a 500-step sequence vs the same document built with QTextCursor", "export",
        "QTextCursor", 9,
        [growth] {
            auto host = std::make_shared<Host>();
            auto doc = std::make_shared<TestSequenceDocument>(host.get());
            host->mDoc = doc.get();
            doc->mSteps = steps();
            doc->mInfo.Desc = "{\\rtf1\\ansi Check the unit.\\par}";
            // The Side holds host and doc, keeping alive the raw pointers they have to each other.
            // Only the save itself is timed.
            return PairedRatio::Side([host, doc, growth] {
                host->stamps.clear();
                const QString path = QDir(dir().path()).filePath("export.rtf");
                const PairedRatio::Times t = PairedRatio::timed([&] { doc->SaveTestSequenceRTF(path); });
                const std::vector<double>& s = host->stamps;
                // Both spans cover 50 gaps: with 500 stamps, s[50] - s[0] and s[499] - s[449].
                // More than 101 stamps keeps them from overlapping; at 102 the last span starts at
                // s[51].
                if (s.size() > 101) {
                    const double first = s[50] - s[0], last = s[s.size() - 1] - s[s.size() - 51];
                    // A clock too coarse to separate the first stamps would give a zero divisor;
                    // such a run still returns its times but adds no ratio.
                    if (first > 0)
                        growth->push_back(last / first);
                }
                return t;
            });
        },
        [] {
            // Steps, preferences and comments are prepared here, so the direct side's time holds
            // only composing and writing the document.
            auto list = std::make_shared<QList<TestStepRecord>>(steps());
            Host host;
            host.mDoc = nullptr;
            auto preferences = std::make_shared<QString>(host.summarizePreferences());
            auto comments = std::make_shared<QStringList>();
            StepSummaryCache cache;
            for (const TestStepRecord& s : *list)
                comments->append(cache.comment(s));
            return PairedRatio::Side([list, preferences, comments] {
                const QString path = QDir(dir().path()).filePath("direct.rtf");
                return PairedRatio::timed([&] { buildDirectly(*list, *preferences, *comments, path); });
            });
        },
        "the export within 3 x the direct build");
    // The loop is empty because this entry only reports ratios gathered by the exports run before
    // it; a single iteration is enough.
    benchmark::RegisterBenchmark("Export/last 50 against first 50 steps", [growth](benchmark::State& state) {
        for (auto _ : state) {
        }
        // Sorts a copy, so front and back are the range and the shared list keeps its order. With
        // no ratios the range prints as 0.
        std::vector<double> g = *growth;
        std::sort(g.begin(), g.end());
        char buf[200];
        std::snprintf(buf, sizeof buf, "last 50 / first 50 steps of one export: median %.3f (range %.3f..%.3f, goal within 1.5), %d exports",
                      PairedRatio::quantile(g, 0.5), g.empty() ? 0 : g.front(), g.empty() ? 0 : g.back(), int(g.size()));
        PairedRatio::note(buf);
        state.counters["growth_median"] = PairedRatio::quantile(g, 0.5);
    })->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin; offscreen lets the
    // bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
