// The rich-text summaries of a test sequence's steps.
//   Paired figure 1: the summaries of 500 mixed steps (three-phase Steady
//   State steps with five segments, their Transient steps, Timer and
//   Control steps), built from scratch, against writing the same 500
//   documents with the RTF writer (documents read beforehand). The figure
//   to hold: the summaries take at most twice the writer's time.
//   Paired figure 2: a committed edit in a 500-step sequence (one Steady
//   State voltage changed, then the window's full row refresh with its
//   summaries) against the same refresh of a window that keeps no
//   summaries. The figure to hold: the edit under 50 ms.

#include "AppInfo.h"
#include "PairedRatio.h"
#include "RichText.h"
#include "RtfWriter.h"
#include "StepSummaryCache.h"
#include "SummarizeSteps.h"
#include "TestSteps.h"
#include "frmTestSequence.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

TestStepRecord program()
{
    TestStepRecord s = TestSteps::steadyState(5, 2);
    s.Form = "3";
    s.Volt = {"120.0", "121.0", "122.0"};
    s.EventMode = "2";
    s.EventTime = "0.5";
    s.EventCount = "4";
    for (int k = 0; k < 5; ++k) {
        s.Segments[k].Fseg = QString::number(55 + k);
        s.Segments[k].Flags = k % 2 ? "9" : "0";
    }
    return s;
}

// 500 steps: a Steady State step, its Transient step, a Timer and a
// Control step, over and over.
QList<TestStepRecord> mixedSteps()
{
    QList<TestStepRecord> list;
    for (int i = 0; list.size() < 500; ++i) {
        switch (i % 4) {
        case 0:
            list.append(program());
            break;
        case 1: {
            TestStepRecord t = TestSteps::plainStep(TestStepType::Transient, "Dip");
            t.BaseStep = qint16(list.size() - 1);
            list.append(t);
            break;
        }
        case 2:
            list.append(TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:01:00"));
            break;
        default:
            list.append(TestSteps::plainStep(TestStepType::Control, "Set", "Output Enable,On,Beep,2,Frequency Span,600"));
            break;
        }
    }
    return list;
}

const SummarySource source{true, {"Output Enable", "Beep", "Frequency Span"}};

QStringList summaries(SummaryForm& form, const QList<TestStepRecord>& steps)
{
    QStringList out;
    for (int i = 0; i < steps.size(); ++i) {
        switch (steps[i].Type) {
        case int(TestStepType::SteadyState):
            out << SummarizeSteadyState(form, steps, i, source).rtf;
            break;
        case int(TestStepType::Transient):
            out << SummarizeTransient(form, steps, i, "2.0 sec").rtf;
            break;
        case int(TestStepType::Timer):
            out << SummarizeTimer(form, steps[i].Parameter);
            break;
        default:
            out << SummarizeControl(form, steps, i, source);
            break;
        }
    }
    return out;
}

void registerFigures()
{
    PairedRatio::add(
        "Summaries of 500 mixed steps vs the RTF writer on the same documents", "summaries", "writer", 30,
        [] {
            auto steps = std::make_shared<QList<TestStepRecord>>(mixedSteps());
            auto form = std::make_shared<SummaryForm>();
            return PairedRatio::Side([steps, form] {
                QStringList out;
                const PairedRatio::Times t = PairedRatio::timed([&] { out = summaries(*form, *steps); });
                benchmark::DoNotOptimize(out);
                return t;
            });
        },
        [] {
            SummaryForm form;
            auto docs = std::make_shared<std::vector<std::unique_ptr<QTextDocument>>>();
            for (const QString& rtf : summaries(form, mixedSteps())) {
                docs->push_back(std::make_unique<QTextDocument>());
                SetDocumentRtf(docs->back().get(), rtf);
            }
            return PairedRatio::Side([docs] {
                return PairedRatio::timed([&] {
                    for (const auto& d : *docs)
                        benchmark::DoNotOptimize(RtfWriter::write(*d));
                });
            });
        },
        "summaries at most 2 x the writer");

    // A window of 500 steps, with or without its summaries; each run
    // changes one voltage and refreshes the rows as a committed edit does.
    auto window = [](bool withSummaries) {
        if (withSummaries)
            StepSummaryCache::install();
        else
            StepSummaryBuilders::setFactory({});
        auto w = std::shared_ptr<frmTestSequence>(new frmTestSequence(nullptr), [](frmTestSequence* p) { delete p; });
        StepSummaryBuilders::setFactory({});
        w->document().mSteps = mixedSteps();
        w->RefreshStepRow();
        auto flip = std::make_shared<bool>(false);
        return PairedRatio::Side([w, flip] {
            *flip = !*flip;
            w->document().mSteps[248].Volt[0] = *flip ? "119.0" : "120.0";
            return PairedRatio::timed([&] { w->RefreshStepRow(); });
        });
    };
    PairedRatio::add(
        "Committed edit in a 500-step sequence, row refresh with summaries vs without", "with summaries",
        "without", 20, [window] { return window(true); }, [window] { return window(false); },
        "the edit with summaries under 50 ms");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    QDir(dir().path()).mkpath("Output Sequences/Test Steps");
    QDir(dir().path()).mkpath("Temp");
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}
