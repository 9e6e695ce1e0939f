#pragma once

// The sequence editor bound to a live Studio: its session engine is the
// Studio's hidden session window, its owner the Studio window. The engine's
// identity, setup boxes and front-panel buttons are copied into the
// editor's view of them before each use (sync); what the editor asks of the
// engine goes to the session window's own buttons and writes, so the
// controller hears exactly what the session window would send.

#include "SequenceServices.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QPointer>
#include <functional>

class StudioSeqSession : public SeqSession {
public:
    explicit StudioSeqSession(frmViewEdit* engine);

    // Copies the engine's identity, boxes, buttons and cache into this view.
    void sync();

    void setOutput(bool on) override;
    void setExecute(bool on) override;
    void setTrans(bool on) override;
    void UpdateControl(const QString& controlSet) override;
    void SendWaveform(int number, int bank, const SeqWaveRow& wave) override;
    void LogError(const QString& text) override;
    void UpdateExecutingProgram() override;
    void DeleteSelectedProgram(bool refresh) override;
    void SendSelectedProgram() override;
    void ExecuteSelectedProgram() override;
    void staStatus_PanelClick(const QString& key) override;

    frmViewEdit* engine() const { return mEngine; }
    // Runs before each write, so the Studio names the editor's operation in
    // an error the engine reports.
    std::function<void()> beforeWrite;

private:
    void prepare() const
    {
        if (beforeWrite)
            beforeWrite();
    }
    QPointer<frmViewEdit> mEngine;
};

class StudioSeqOwner : public SeqStudio {
public:
    explicit StudioSeqOwner(frmKivStudio* studio);
    ~StudioSeqOwner() override;

    // Copies the Studio's form, coupling, reference database and the
    // engine's state into the editor's view of them.
    void sync();

    QString waveformCrcTag(int n) const override;
    void SelectProgram(const QString& name) override;
    void ClearError() override;
    void CheckError() override;
    void setEnabled(bool enabled) override;

    StudioSeqSession& session() { return mSession; }

private:
    QPointer<frmKivStudio> mStudio;
    StudioSeqSession mSession;
};
