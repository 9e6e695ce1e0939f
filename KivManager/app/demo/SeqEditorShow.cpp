// Shows the output sequence editor in the main window with a three-phase
// sequence that the sequence file writer wrote and the reader loaded back,
// for looking at the window under a real display:
//   kiv_seqeditor_show <folder> [form]
// The sequence file goes into <folder>.
#include "OutputSeqStore.h"
#include "SeqTestParts.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmOutputSeq.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

// A sequence of sags and swells on 60 Hz, 120 V.
void fillDemo(OutputSeqModel& m, int form)
{
    m.mKivForm = form;
    // The list counts from 0 and the form from 1: form 3 selects entry 2.
    m.cbo[0].listIndex = form - 1;
    m.num[0].text = "60.000000";
    m.num[1].text = "12.500000";
    m.num[2].text = "5";
    m.num[3].text = "15.000000";
    m.num[4].text = "2.0";
    m.setEventMode(2);
    m.ckbAutoRms = 1;
    m.setProgComments("Sag to 70 % and swell to 110 % on all phases");
    for (int p = 1; p <= 3; ++p) {
        m.tblProgram.setText(p, 1, "120.000000");
        m.cboWave[p - 1].selected = 0;
        // The phases are set 120 degrees apart, at 0, 120 and 240, both as the shown text and as
        // the cell's value.
        m.tblProgram.setText(p, 3, QString::number((p - 1) * 120));
        m.tblProgram.setValue(p, 3, (p - 1) * 120);
    }
    m.mTimeBased = true;
    m.ckbCycleBased = 0;
    struct Seg { const char* freq; double volts; const char* seconds; int flags; };
    const Seg segs[] = {
        {"60.000000", 84.0, "0.100000", 7},   {"60.000000", 84.0, "0.500000", 7},
        {"60.000000", 132.0, "0.050000", 0}, {"59.500000", 132.0, "0.200000", 0},
        {"60.000000", 120.0, "0.250000", 8},
    };
    const int n = int(std::size(segs));
    // Room for the heading rows, the five segments and one more row that stays empty after them;
    // mSegmentRows below counts that row too and becomes 6.
    m.tblSegments.setRows(OutputSeqModel::FirstSegmentRow + n + 1);
    for (int s = 0; s < n; ++s) {
        const int r = OutputSeqModel::FirstSegmentRow + s;
        // Column 0 carries two things: the flags as its value and the segment's number, from 1, as
        // its text.
        m.tblSegments.setValue(r, 0, segs[s].flags);
        m.tblSegments.setText(r, 0, QString::number(s + 1));
        m.tblSegments.setText(r, 1, segs[s].freq);
        for (int k = 0; k < 3; ++k) {
            // All three phases get the same voltage, in columns 2 to 4, with columns 5 to 7 set to
            // 1 beside them. Against the 120 V of the program, 84 V is the 70 % sag and 132 V the
            // 110 % swell.
            m.tblSegments.setValue(r, 2 + k, QString::number(segs[s].volts, 'f', 6));
            m.tblSegments.setValue(r, 5 + k, 1);
        }
        m.tblSegments.setValue(r, 8, segs[s].seconds);
    }
    m.mSegmentRows = n + 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [form]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number converts to 0 and is raised to 1, while 9 is lowered to 3; without
    // the argument the form is 3. The number also ends the file's extension, as in ".fm3".
    const int form = argc > 2 ? std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 1, 3) : 3;
    QDir().mkpath(folder);

    TestSessionEngine engine;
    engine.mModel = "KIV-74";
    engine.mMaxWaveforms = 4;
    engine.mHasPHAS1 = true;
    engine.mHasCurrProt = true;
    engine.mRsrcName = QDir(folder).filePath("Bench.mdb");
    TestStudio studio(&engine);

    // Write the file with one editor's store...
    const QString path = QDir(folder).filePath(QString("Sags and swells.fm%1").arg(form));
    {
        // This model and its store go away at the end of the block, so the window below can show
        // only what it reads back from the file.
        OutputSeqModel model;
        OutputSeqStore store(model);
        TestWaveLibrary waves;
        store.mFrmKiv = &engine;
        store.mFrmKivStudio = &studio;
        store.mFrmWaves = &waves;
        model.InitWaveCombos(engine.mMaxWaveforms, {"Sine", "Clipped sine", "Square", "Triangle"});
        waves.InitWaves(&engine, 0);
        fillDemo(model, form);
        model.LayoutTablesForForm();
        store.CreateSequenceFile(path, false, false);
    }

    // ... and open it in the editor window.
    frmMDI main;
    main.resize(1500, 950);
    main.show();
    auto* w = new frmOutputSeq;
    w->InitSequence(&studio, true);
    // The window has a model of its own, which gets the same four wave names as the writer's
    // before the file is opened.
    w->model().InitWaveCombos(engine.mMaxWaveforms, {"Sine", "Clipped sine", "Square", "Triangle"});
    w->ClearAll();
    w->editor().OpenSequenceFile(path, 7, 1);
    WindowRegistry::showAsChild(w);
    return app.exec();
}
