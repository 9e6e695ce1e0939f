#pragma once

// The editor window bound to a KIV-54 stand-in (16 to 500 Hz), holding a
// three-phase sequence of `segments` time-based segments read from a file
// in the user's open mode; not shown yet.

#include "SeqFixture.h"
#include "frmOutputSeq.h"

struct LoadedWindow {
    SeqFixture f;
    frmOutputSeq w;

    LoadedWindow(int segments, const QString& folder, const QString& fileName)
    {
        f.fill(segments, false);
        const QString path = TestEnv::freshFolder(folder) + "/" + fileName;
        f.store.CreateSequenceFile(path, true, false);
        f.engine.mRsrcName = "/data/Simulate/KIV-54.mdb";
        f.engine.mFreqRangeLow = 16;
        f.engine.mFreqRangeHigh = 500;
        w.InitSequence(&f.studio, true);
        w.editor().InitWaveCombo();
        w.editor().OpenSequenceFile(path, 3, 1);
    }
};
