#pragma once

// A bound editor holding a three-phase sequence read from a file, in the
// user's open mode, with its stand-in helper windows.

#include "OutputSeqEditor.h"
#include "SeqFixture.h"

struct LoadedEditor {
    SeqFixture f;
    OutputSeqEditor e{recordingHelpers()};
    QString path;

    explicit LoadedEditor(int segments = 2, bool cycleBased = false, const QString& folder = "controls")
    {
        f.fill(segments, cycleBased);
        path = TestEnv::freshFolder(folder) + "/Ramp.fm3";
        f.store.CreateSequenceFile(path, true, false);
        e.InitSequence(&f.studio, true);
        e.InitWaveCombo();
        e.OpenSequenceFile(path, 3, 1);
    }
    // The user typed text into box i and left it.
    void commit(int i, const QString& text)
    {
        e.model.num[i].text = text;
        e.num_LostFocus(i);
    }
    RecordingAdjustPanel& adjust() { return *static_cast<RecordingAdjustPanel*>(e.mFrmAdjust()); }
    RecordingWaveLibrary& waves() { return *static_cast<RecordingWaveLibrary*>(e.mFrmWaves()); }
    SeqGrid& prog() { return e.model.tblProgram; }
    SeqGrid& segs() { return e.model.tblSegments; }
};
