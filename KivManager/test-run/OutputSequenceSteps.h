#pragma once

// The Steady State and Transient steps of a test sequence window's runs,
// and the step programs the output sequence editor shows in its test-step
// mode. A step's program lives in the step: loading it puts it into the
// window's scratch database (Temp/temp.tsq) and into the Studio's sequence
// editor under the step's file name; a run stores it in the controller
// program chosen for the step (only when the controller holds a different
// one there), executes it and, for a Transient step, triggers its transient
// and waits until it is over or the operator gives the prompt's verdict.
// Saving in the editor puts the edited program back into the step.

#include "SequenceServices.h"

#include <QPointer>
#include <QString>
#include <functional>

class OutputSeqEditor;
class RunControl;
class RunPrompt;
class frmKivStudio;
class frmOutputSeqBrowser;
class frmTestSequence;

class OutputSequenceSteps : public SeqTestSequence {
public:
    // Binds the executors of Steady State and Transient steps to `run`;
    // `prompt` gives the window's operator prompt (none: no prompt shows).
    OutputSequenceSteps(frmTestSequence& window, RunControl& run, std::function<RunPrompt*()> prompt);
    ~OutputSequenceSteps() override;
    OutputSequenceSteps(const OutputSequenceSteps&) = delete;
    OutputSequenceSteps& operator=(const OutputSequenceSteps&) = delete;

    // Runs step `step` (counted from 1) on the controller. True: the step
    // is done; false: its outcome (stop or failure) is in the run.
    bool RunOutputSequence(int step);
    // Loads the program of step `index`'s Steady State step into the
    // editor in test-step mode, under step `index`'s file name. Errors
    // reach the caller.
    void LoadOutputSequence(int index);
    // Stores the scratch program in controller program `programNumber`
    // unless the controller already holds a program of CRC `crc` there,
    // then links the step's file to it; `executing` tells whether the
    // controller executes that program.
    void StoreStepProgram(int programNumber, qint16 crc, bool& executing);
    // The scratch database holds the program of step `programStep`.
    void RewriteStepProgram(int programStep);
    // Empties the scratch database's program.
    void DeleteStepRecords();
    // Opens the program of step i in the editor for editing (the step
    // list's double click): program number, load, store and the editor
    // brought forward; false when it could not (the user was told).
    bool OpenStepProgram(int i);

    // ---- what the editor asks of the test sequence ----
    QString VoltLimMin() const override;
    QString VoltLimMax() const override;
    QString FreqLimMin() const override;
    QString FreqLimMax() const override;
    void OutputSequenceChanged(const QString& path, bool changed) override;
    void RevertOutputSequence(const QString& path) override;
    void UpdateOutputSequence(const QString& path) override;
    void RefreshLimits(bool flag) override;

private:
    OutputSeqEditor* editor() const;
    frmOutputSeqBrowser* browser() const;
    frmKivStudio* studio() const;
    // The editor's owner knows this window as its test sequence.
    void bindEditor();
    // force: the editor is loaded even when it shows the step's CRC.
    void load(int i, bool force);
    void loadWaveforms(OutputSeqEditor& e, int programStep);
    bool runStep(int i);
    bool runTransient(int i, int programStep);

    QPointer<frmTestSequence> w;
    RunControl& mRun;
    std::function<RunPrompt*()> mPrompt;
    SeqStudio* mBoundOwner = nullptr;
};
