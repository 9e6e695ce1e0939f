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

#include <QPointer>
#include <QWidget>

class KeyedStatusBar;
class QLabel;
class QProgressBar;
class QShowEvent;
class QTableWidget;

// The editor's waveform library: the library window bound to the editor.
// Until the editor shows it, the window stays hidden (a hidden worker editor
// never shows it).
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

private:
    void connectEvents();
    QPointer<frmWaves> mView;
    QString mCaption;
};

