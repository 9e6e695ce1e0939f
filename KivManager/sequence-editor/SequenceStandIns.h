#pragma once

// Minimal implementations of the windows around the sequence editor, enough
// for the editor's program store code to run: a waveform library that keeps
// its rows in memory, a transient view that records what it was shown, an
// adjust panel that keeps its texts, and a session engine with its Studio
// that keep a session cache of the controller's programs and talk to the
// controller through a write and a read function (a controller session's
// Wr and Rd). The real windows replace them.

#include "SequenceServices.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

class MinimalWaveLibrary : public SeqWaves {
public:
    void InitWaves(SeqSession* session, int mode) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override;
    SeqWaveRow waveRow(int n) const override;
    int waveCount() const override { return static_cast<int>(mRows.size()); }

    // Row n (1-based), to fill or inspect.
    SeqWaveRow& row(int n);
    void setCount(int count) { mRows.resize(count); }
    // How many rows came from a file or the reference database.
    int readCount = 0;

    QString caption() const override { return mCaption; }
    void setCaption(const QString& caption) override { mCaption = caption; }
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

    bool hidden = true;
    bool cancelClose = false;
    QStringList messages;
    int lastProgress = 0;
    bool controlsEnabled = true;
    int enableCalls = 0;
    QMap<QString, SeqPanelState> panels;

private:
    std::vector<SeqWaveRow> mRows;
    QString mCaption;
};

class MinimalTransientView : public SeqTransient {
public:
    void UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset) override;

    int calls = 0;
    bool lastReset = false;
    QMap<QString, QString> programRow;   // field -> text of the program shown
    int segmentCount = 0;

    QString caption() const override { return mCaption; }
    void setCaption(const QString& caption) override { mCaption = caption; }
    void Activate() override { hidden = false; }
    void hide() override { hidden = true; }
    bool isVisible() const override { return !hidden; }
    bool hidden = true;

private:
    QString mCaption;
};

class MinimalAdjustPanel : public SeqAdjust {
public:
    void setVoltLimMin(const QString& t) override { VoltLimMin = t; }
    void setVoltLimMax(const QString& t) override { VoltLimMax = t; }
    void setFreqLimMin(const QString& t) override { FreqLimMin = t; }
    void setFreqLimMax(const QString& t) override { FreqLimMax = t; }
    void setRamp(const QString& t) override { Ramp = t; }
    void setRampRowVisible(bool v) override { rampRowVisible = v; }
    void hide() override { hidden = true; }
    QString freqLimMinText() const override { return FreqLimMin; }
    QString freqLimMaxText() const override { return FreqLimMax; }
    QString voltLimMinText() const override { return VoltLimMin; }
    QString voltLimMaxText() const override { return VoltLimMax; }
    QString rampText() const override { return Ramp; }
    int mode() const override { return mMode; }
    int seg() const override { return mSeg; }
    bool isVisible() const override { return !hidden; }
    void CheckBoxState(int index, int state) override
    {
        if (state != 0 && index >= 1 && index <= 3)
            checkBox[index - 1] = state - 1;
    }
    void SetupChanged(const QString& name, const QString& value) override;
    void RefreshControls(int mode, bool force, int index) override;
    void ShowAdjust(int y, int x, int mode, bool force, int index) override;

    QString VoltLimMin, VoltLimMax, FreqLimMin, FreqLimMax, Ramp;
    bool rampRowVisible = true;
    bool hidden = true;
    int mMode = 0;
    int mSeg = 0;
    std::array<int, 3> checkBox{0, 0, 0};
    int refreshes = 0;
    // Where the last ShowAdjust placed the panel.
    int shownX = 0, shownY = 0;
};

class MinimalStudio;
class clsKiv;

// The session engine: a session cache (a settings database with the
// controller's programs) and the controller behind a write and a read
// function. Selecting a program reads it from the controller into the cache
// when connected; sending writes the cached program to the controller.
class MinimalSessionEngine : public SeqSession {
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
    // Errors the editor logs here (they stay visible to a look at the session).
    void LogError(const QString& text) override { loggedErrors << text; }
    QStringList loggedErrors;

    // Where errors are reported (the owning Studio records them).
    std::function<void(const QString& description)> onError;
    // Every command written, in order (for a look at what went out).
    QStringList written;

private:
    void write(const QString& command);
    QString query(const QString& command);
    void readProgramFromController(int n);
    void positionOnSelected();
    int mSelected = -1;
};

class MinimalStudio : public SeqStudio {
public:
    explicit MinimalStudio(MinimalSessionEngine* engine);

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
    MinimalSessionEngine* mEngine;
    bool mEnabled = true;
};
