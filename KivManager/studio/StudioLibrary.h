#pragma once

#include "StudioServices.h"
#include "frmWaves.h"

#include <QPixmap>
#include <QPointer>

class frmKivStudio;

// The Studio's waveform library: the library window bound to the Studio,
// which fills its rows from the reference database and hears its events.
class StudioLibrary : public StudioWaveLibrary, public WaveformOwner {
public:
    explicit StudioLibrary(frmKivStudio* studio);
    ~StudioLibrary() override;

    frmWaves* window() override { return mWaves; }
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
    void waveformListItem(int n, const QString& title, qint16 crc, const QImage& picture) override;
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

    frmKivStudio* mStudio;
    QPointer<frmWaves> mWaves;
    QString mSplitter;
    std::map<int, QPixmap> mListPictures;   // the labelled picture of each row, as the lists show it
};
