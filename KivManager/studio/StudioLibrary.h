#pragma once

#include "StudioServices.h"
#include "WaveLibraryRows.h"
#include "frmWaves.h"

#include <QIcon>
#include <QPointer>

#include <memory>

class frmKivStudio;

// The Studio's waveform library: the rows it fills from the reference
// database, and the library window bound to the Studio, made when it first
// shows. A window made late shows what one made with the library would:
// the rows, its caption and placement, and the status the Studio relayed.
class StudioLibrary : public StudioWaveLibrary, public WaveformOwner {
public:
    explicit StudioLibrary(frmKivStudio* studio);
    ~StudioLibrary() override;

    // The window, made when first asked for.
    frmWaves* window() override;
    QWidget* madeWindow() override { return mWaves; }
    void setCaption(const QString& caption) override;
    void setPlacement(const LibraryPlacement& placement) override;
    std::optional<LibraryPlacement> placementNotShown() const override;
    void Form_QueryUnload(bool* cancel, int unloadMode) override;
    // The share of the library's height its list takes, as the window
    // holds it (the user may have moved the splitter since).
    QString splitterTag() const override;
    void setSplitterTag(const QString& tag) override;
    void InitWaves(int mode) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples) override;
    QByteArray CreatePreview(const std::vector<float>& samples) override { return frmWaves::CreatePreview(samples); }
    void CalcMaxVrmsAll() override;
    std::optional<float> rmsFactor(int n) const override;
    std::optional<qint16> waveformCrc(int n) const override;
    std::optional<StudioWaveRow> waveRow(int n) const override;
    void clearRowCrc(int n) override;

    WaveformSituation waveformSituation() const override;
    bool CheckWaveRms(int n, const std::vector<float>& samples, const QString& action) override;
    void waveformListPicture(int n, const QString& title, qint16 crc, const LabelledWavePicture& picture) override;
    void waveformTitle(int n, const QString& title) override;
    void sessionPanelClick(const QString& key) override;

    // The Studio's status relays, shown in the library's status bar.
    void progress(int percent) override;
    void StatusMessage(const QString& status) override;
    void EnableControls(bool enable) override;
    void StatusEvent(StatusPanel* panel) override;
    void setProgPanel(const QString& text, const QString& picture) override;

private:
    const WaveformRow* filledRow(int n) const;
    // Row n filled from a reference record without the window, reported
    // as the window reports it.
    void fillUnshown(Database& db, Recordset& rs, int n, const std::vector<float>* samples);

    frmKivStudio* mStudio;
    std::shared_ptr<WaveLibraryRows> mRows = std::make_shared<WaveLibraryRows>();
    QPointer<frmWaves> mWaves;
    bool mMade = false;
    QString mSplitter;
    // The labelled picture of each row as the lists show it: drawn when an
    // item first paints (the lists are not shown while a connect fills them).
    std::map<int, QIcon> mListPictures;
    // What a window made later shows.
    QString mCaption;
    std::optional<LibraryPlacement> mPlacement;
    QString mStatusText;
    int mProgress = 0;
    bool mControlsEnabled = true;
    std::map<QString, QPointer<StatusPanel>> mPanels;
    std::optional<std::pair<QString, QString>> mProgPanel;
};
