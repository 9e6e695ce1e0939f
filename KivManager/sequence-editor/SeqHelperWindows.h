#pragma once

// The editor's waveform window and transient view as plain windows: the
// waveform window lists the rows of the editor's waveform library (number,
// modification date, title, CRC, Max Vrms, DC offset, comments) with the
// library's "PROG" and "STATUS" panels; the transient view lists the program
// and the segments of the sequence it was last given. Neither edits nor
// simulates anything: they show what the editor holds.
//
// Each window is an MDI child of its own; the main window may delete it
// when it closes, so the library keeps it through a guarded pointer and
// makes it again when it is shown after that.

#include "SeqMinimalParts.h"

#include <QPointer>
#include <QWidget>

class KeyedStatusBar;
class QLabel;
class QProgressBar;
class QShowEvent;
class QTableWidget;

class SeqWavesView : public QWidget {
    Q_OBJECT
public:
    explicit SeqWavesView(QWidget* parent = nullptr);
    QTableWidget* tblWave = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;

signals:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
};

class SeqWavesWindow : public MinimalWaveLibrary {
public:
    SeqWavesWindow();
    ~SeqWavesWindow() override;

    void InitWaves(SeqSession* session, int mode) override;
    void ReadWaveInfo(int n, const SeqWaveRow& row) override;
    void setCaption(const QString& caption) override;
    void Activate() override;
    void HideWaves() override;
    void setProgPanel(const QString& text, const QString& picture) override;
    void StatusMessage(const QString& text) override;
    void progress(int percent) override;
    void EnableControls(bool enabled) override;
    void StatusEvent(const SeqPanelState& panel) override;
    void CalcMaxVrmsAll() override
    {
        MinimalWaveLibrary::CalcMaxVrmsAll();
        refreshRows();
    }

    // The window (made again when the main window deleted it).
    SeqWavesView* window();
    // Fills the table from the library's rows.
    void refreshRows();

private:
    QPointer<SeqWavesView> mView;
};

