#pragma once

// Test doubles around the sequence editor: a waveform library that keeps its
// rows in memory (tests set them as they need), the minimal transient view
// and adjust panel, each with a record of what they were told, and
// a session engine with its Studio that keep a session cache of the
// controller's programs and talk to the controller through a write and a
// read function (a controller session's Wr and Rd). Never linked into the
// program.

#include "OutputSeqEditor.h"
#include "SeqMinimalParts.h"

#include <QMap>
#include <QStringList>
#include <functional>

// The rows of a waveform library without its window.
class TestWaveLibrary : public SeqWaves {
public:
    void InitWaves(SeqSession* session, int mode) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override;
    void ReadWaveInfo(int n, const SeqWaveRow& row) override;
    SeqWaveRow waveRow(int n) const override;
    int waveCount() const override { return static_cast<int>(mRows.size()); }

    // Row n (1-based), to fill or inspect.
    SeqWaveRow& row(int n);
    void setCount(int count) { mRows.resize(count); }

    QString caption() const override { return mCaption; }
    void setCaption(const QString& caption) override { mCaption = caption; }
    // Each row's Max Vrms again, from its RMS factor, for the owner's
    // situation now.
    void CalcMaxVrmsAll() override;

private:
    WaveformSituation situation() const;
    std::vector<SeqWaveRow> mRows;
    QString mCaption;
};

class RecordingWaveLibrary : public TestWaveLibrary {
public:
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override
    {
        const bool hasRow = rs.isOpen() && !rs.eof();
        TestWaveLibrary::ReadWaveInfoDB(db, rs, n);
        if (hasRow)
            ++readCount;
    }
    void Activate() override { hidden = false; }
    void HideWaves() override { hidden = true; }
    // Answers a close request with `cancelClose` (the user's Cancel).
    void QueryUnload(int& cancel, int) override
    {
        if (cancelClose)
            cancel = -1;
    }
    void StatusMessage(const QString& text) override { messages.append(text); }
    void progress(int percent) override { lastProgress = percent; }
    void EnableControls(bool enabled) override { controlsEnabled = enabled; ++enableCalls; }
    void StatusEvent(const SeqPanelState& panel) override { panels[panel.key] = panel; }

    // How many rows came from a file or the reference database.
    int readCount = 0;
    bool hidden = true;
    bool cancelClose = false;
    QStringList messages;
    int lastProgress = 0;
    bool controlsEnabled = true;
    int enableCalls = 0;
    QMap<QString, SeqPanelState> panels;
};

class RecordingTransientView : public MinimalTransientView {
public:
    void UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset) override
    {
        ++calls;
        lastReset = reset;
        MinimalTransientView::UpdateGrid(db, program, segmentRows, reset);
    }
    void Activate() override { hidden = false; }
    void hide() override { hidden = true; }
    bool isVisible() const override { return !hidden; }

    int calls = 0;
    bool lastReset = false;
    bool hidden = true;
};

class RecordingAdjustPanel : public MinimalAdjustPanel {
public:
    void ShowAdjust(int y, int x, int mode, bool force, int index) override
    {
        if (hidden) {
            shownX = x;
            shownY = y;
        }
        MinimalAdjustPanel::ShowAdjust(y, x, mode, force, index);
    }
    // Where the last ShowAdjust placed the panel.
    int shownX = 0, shownY = 0;
};

// An editor's helpers that record: the editor's mFrmWaves(), mFrmTrans()
// and mFrmAdjust() are then the Recording classes above.
OutputSeqEditor::Helpers recordingHelpers();

class clsKiv;

// The session engine: a session cache (a settings database with the
// controller's programs) and the controller behind a write and a read
// function. Selecting a program reads it from the controller into the cache
// when connected; sending writes the cached program to the controller.
class TestSessionEngine : public SeqSession {
public:
    std::function<void(const QString&)> Wr;   // write a command (status checked)
    std::function<QString()> Rd;              // read the next reply

    // Talks to the controller through a session: Wr and Rd of kiv, connected.
    void bindController(clsKiv& kiv);

    // The program selected in the program tree (-1 none).
    int selectedProgram() const { return mSelected; }
    // Selects program n, reading it from the controller first when connected,
    // and leaves mProgRS on its cache row (not set when the cache has none).
    void selectProgram(int n);

    void DeleteSelectedProgram(bool refresh) override;
    void SendSelectedProgram() override;
    void ExecuteSelectedProgram() override;
    // OUTPUT writes ":OUTP 1"/":OUTP 0"; EXECUTE on executes the selected
    // program (":OUTP 1" in the same run when OUTPUT's tag is "ON") and is
    // done when the writes are; TRANS on fires the transient ("*TRG").
    void setOutput(bool on) override;
    void setExecute(bool on) override;
    void setTrans(bool on) override;
    // Errors the editor logs here.
    void LogError(const QString& text) override { loggedErrors << text; }
    QStringList loggedErrors;

    // Where errors are reported (the owning Studio records them).
    std::function<void(const QString& description)> onError;
    // Every command written, in order.
    QStringList written;

private:
    void write(const QString& command);
    QString query(const QString& command);
    void readProgramFromController(int n);
    void positionOnSelected();
    int mSelected = -1;
};

class TestStudio : public SeqStudio {
public:
    explicit TestStudio(TestSessionEngine* engine);

    QString waveformCrcTag(int n) const override;
    void SelectProgram(const QString& name) override;
    void ClearError() override;
    void CheckError() override;
    void setEnabled(bool enabled) override { mEnabled = enabled; ++enableChanges; }

    bool enabled() const { return mEnabled; }
    // The CRCs of the controller's user waveforms, as ":PROG:WFCRC?" gives them.
    QStringList waveformCrcs;
    int enableChanges = 0;

private:
    TestSessionEngine* mEngine;
    bool mEnabled = true;
};
