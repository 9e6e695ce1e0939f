#pragma once

// The editor's waveform library window and its transient view. The
// transient view lists the program and the segments of the sequence it was
// last given; it simulates nothing.
//
// Each window is an MDI child of its own; the main window may delete it
// when it closes, so the editor keeps it through a guarded pointer and
// makes it again when it is shown after that.

#include "SeqMinimalParts.h"
#include "frmWaves.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class KeyedStatusBar;
class QLabel;
class QProgressBar;
class QShowEvent;
class QTableWidget;

// The editor's waveform library: the library window bound to the editor.
// The window is made when it is first needed (shown, or given rows), so a
// hidden worker editor, which never shows it, may never make it. The status
// the editor relays is kept here and shown by every window made.
class SeqWavesWindow : public SeqWaves, public WaveformOwner {
public:
    SeqWavesWindow();
    ~SeqWavesWindow() override;

    void InitWaves(SeqSession* session, int mode) override;
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n) override;
    void ReadWaveInfo(int n, const SeqWaveRow& row) override;
    SeqWaveRow waveRow(int n) const override;
    int waveCount() const override;
    QString caption() const override;
    void setCaption(const QString& caption) override;
    void Activate() override;
    void HideWaves() override;
    void QueryUnload(int& cancel, int unloadMode) override;
    void setProgPanel(const QString& text, const QString& picture) override;
    void StatusMessage(const QString& text) override;
    void progress(int percent) override;
    void EnableControls(bool enabled) override;
    void StatusEvent(const SeqPanelState& panel) override;
    void CalcMaxVrmsAll() override;

    WaveformSituation waveformSituation() const override;
    void waveformTitle(int n, const QString& title) override;
    void sessionPanelClick(const QString& key) override;

    // The window (made again when the main window deleted it).
    frmWaves* window();
    // The window when it has been made, without making it.
    frmWaves* madeWindow() const { return mView; }
    // Called with each window made, after it shows the kept status.
    std::function<void(frmWaves*)> windowMade;

private:
    void connectEvents();
    // The kept status, shown in a window just made.
    void showKeptStatus();
    QPointer<frmWaves> mView;
    QString mCaption;
    // What the editor relayed: the panels' states by key, the PROG panel,
    // the busy layout's text and progress, the controls enabled or not.
    QMap<QString, SeqPanelState> mPanels;
    std::optional<std::pair<QString, QString>> mProgPanel;
    QString mStatusText;
    int mProgress = 0;
    bool mControlsEnabled = true;
};

