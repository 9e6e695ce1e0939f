#pragma once

#include "StudioServices.h"

#include <functional>
#include <memory>

class frmKivStudio;

// How a connect creates the windows the Studio owns. Each later part of the
// program registers the factory of its own window; until then the small
// stand-ins below take the window's place. They show nothing, keep what
// their owner hands them and answer every close request with yes.
struct StudioWindowFactories {
    std::function<std::unique_ptr<StudioBrowser>(frmKivStudio*)> browser;
    std::function<std::unique_ptr<StudioTestPlan>(frmKivStudio*)> testPlan;
    std::function<std::unique_ptr<StudioTestSequence>(frmKivStudio*)> testSequence;
    std::function<std::unique_ptr<StudioWaveLibrary>(frmKivStudio*)> library;
    std::function<std::unique_ptr<StudioAdjustPanel>(frmKivStudio*)> adjust;
};

// The registered factories, with the stand-ins for those not set.
StudioWindowFactories StudioWindows();
void SetStudioWindowFactories(StudioWindowFactories factories);

// The browser's "PROG" panel for an executing program: "Manual Mode" with
// picture "SS" for 0, "Program n" with "SS" for a stored program, "Not
// Executing" with "NO_EXEC" for a negative number.
void ExecutingProgramPanel(int prog, QString& text, QString& picture);

class MinimalBrowser : public StudioBrowser {
public:
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
    void setExecutingProgram(int prog) override { ExecutingProgramPanel(prog, mProgText, mProgPicture); }
    QString progPanelText() const override { return mProgText; }
    QString progPanelPicture() const override { return mProgPicture; }

private:
    QString mProgText, mProgPicture;
};

// Until the library window lands: no window, but each waveform the Studio
// records is kept by its shape (for the maximum-voltage checks) and its CRC
// (which the sequence editor compares before it sends a waveform), and shown
// by its title in the Studio's waveform lists.
class MinimalLibrary : public StudioWaveLibrary {
public:
    explicit MinimalLibrary(frmKivStudio* owner = nullptr) : mOwner(owner) {}
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
    QString splitterTag() const override { return mSplitter; }
    void setSplitterTag(const QString& tag) override { mSplitter = tag; }
    QByteArray CreatePreview(const std::vector<float>& samples) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override;
    std::optional<float> rmsFactor(int n) const override;
    std::optional<qint16> waveformCrc(int n) const override;
    std::optional<StudioWaveRow> waveRow(int n) const override;
    void clearRowCrc(int n) override;

    // What a user does in the library, raised as its events to the Studio:
    // a waveform file imported into slot n; row n edited (its new samples
    // and description) and saved; the title and comments of row n changed.
    void importWaveform(int n, const StudioWaveRow& w);
    void saveWaveform(int n, const StudioWaveRow& w);
    void describeWaveform(int n, const QString& title, const QString& comments);

private:
    frmKivStudio* mOwner;
    std::map<int, StudioWaveRow> mRows;
    QString mSplitter;
    std::map<int, float> mFactors;
    std::map<int, qint16> mCrcs;
};
