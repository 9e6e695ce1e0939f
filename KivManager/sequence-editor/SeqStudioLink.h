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
    // The engine's Probe page, with the engine window brought forward.
    void ShowProbeTab() override;
    // The engine's span list: choosing item k writes that span.
    void setSpanIndex(int k) override;
    // The engine's frequency box: the text is committed as if typed.
    void setManualFrequency(const QString& text) override;
    // The engine's phase grid of the selected program (volts text,
    // waveform number) down to its first hidden row.
    std::vector<std::pair<QString, int>> phaseTable() const override;
    // Sets that phase's waveform to 1 in the engine's phase grid (written
    // through to the controller); a waveform column marked "UNLINK" has its
    // link picture clicked first.
    void setPhaseWaveformToOne(int phase) override;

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
    // Records waveform n's title, source, date and comments in the Studio's
    // waveform reference database (by its CRC).
    void UpdateWaveformDB(int n, const SeqWaveRow& wave) override;

    StudioSeqSession& session() { return mSession; }

private:
    QPointer<frmKivStudio> mStudio;
    StudioSeqSession mSession;
    QList<QPointer<QWidget>> mDisabled;   // what setEnabled(false) switched off
};
