// Rebuilding the step list of a test sequence of 500 mixed steps, as every
// committed edit does.
//   Paired figure: the rebuild (StepRows::refresh over the document: the
//   derived step fields, the step file housekeeping, the row texts; then the
//   list model reset with those rows) against resetting a bare table model
//   with the same texts. The step summaries are not part of either side.
//   The figure to hold: the rebuild fits in one 60 Hz frame (16.7 ms).

#include "AppInfo.h"
#include "PairedRatio.h"
#include "StepGridModel.h"
#include "StepRows.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// 500 steps: every tenth a Steady State step with a Transient after it,
// the rest Timer, Script, User Input, User Prompt, Control, VISA and Meter
// steps.
QList<TestStepRecord> mixedSteps()
{
    using TestSteps::plainStep;
    QList<TestStepRecord> list;
    for (int i = 0; list.size() < 500; ++i) {
        switch (i % 10) {
        case 0: {
            TestStepRecord s = TestSteps::steadyState(2, 1);
            s.EventMode = "2";
            s.EventTime = "0.5";
            s.EventCount = "4";
            list.append(s);
            break;
        }
        case 1:
            list.append(plainStep(TestStepType::Transient, "Dip"));
            break;
        case 2:
        case 5:
            list.append(plainStep(TestStepType::Timer, "Wait", "0000:01:00"));
            break;
        case 3:
            list.append(plainStep(TestStepType::Script, "Run", "'Say hi\r\nPublic Const kScriptTime = 12.5"));
            break;
        case 4:
            list.append(plainStep(TestStepType::UserInput, "In", "Enter:\r\nSerial,0,X,\r\nModel,0,Y,"));
            break;
        case 6:
            list.append(plainStep(TestStepType::UserPrompt, "Ask", "Connect the load"));
            break;
        case 7:
            list.append(plainStep(TestStepType::Control, "Ctl", "Output Enable,On,Beep,3"));
            break;
        case 8:
            list.append(plainStep(TestStepType::Visa, "Dmm", "Interface,TCPIP,Command,CONF:VOLT 10\t0.001"));
            break;
        default:
            list.append(plainStep(TestStepType::Meter, "Meter"));
            break;
        }
    }
    return list;
}

// A table model that shows given texts and nothing else.
class BareModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return int(mRows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 5; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return mRows[i.row()][i.column()];
    }
    void reset(QList<QStringList> rows)
    {
        beginResetModel();
        mRows = std::move(rows);
        endResetModel();
    }

private:
    QList<QStringList> mRows;
};

void registerFigures()
{
    PairedRatio::add(
        "Step list rebuild vs bare model reset (500 mixed steps)", "rebuild", "bare reset", 30,
        [] {
            auto doc = std::make_shared<TestSequenceDocument>();
            doc->mSteps = mixedSteps();
            auto model = std::make_shared<StepGridModel>();
            StepRows::refresh(*doc, 0); // the step files exist from here on
            return PairedRatio::Side([doc, model] {
                return PairedRatio::timed([&] { model->setRows(StepRows::refresh(*doc, int(doc->mSteps.size()))); });
            });
        },
        [] {
            TestSequenceDocument doc;
            doc.mSteps = mixedSteps();
            auto texts = std::make_shared<QList<QStringList>>();
            for (const StepRow& r : StepRows::refresh(doc, 0))
                texts->append({r.number, r.desc, r.value, r.comment, r.resultIcon});
            auto model = std::make_shared<BareModel>();
            return PairedRatio::Side([texts, model] { return PairedRatio::timed([&] { model->reset(*texts); }); });
        },
        "rebuild within one 60 Hz frame (16.7 ms)");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    QDir(dir().path()).mkpath("Output Sequences/Test Steps");
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}
