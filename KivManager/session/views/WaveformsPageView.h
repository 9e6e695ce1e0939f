#pragma once

#include "WaveformView.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <span>

class ControllerEngine;
class EscapeLatch;
class PageRefresh;
class QPoint;
class QWidget;
class SessionMenusView;
class WaveformsPage;

// The Waveforms page of a session window: a button per waveform of the
// shown bank with its thumbnails, the graph of the waveform whose button is
// down with its cursor read-out, the bank list, the walk over a range of
// buttons, and the reads and writes of waveforms through the engine.
class WaveformsPageView : public QObject {
    Q_OBJECT
public:
    // What the window adds.
    struct Hooks {
        std::function<bool()> pageSelected;               // the Waveforms tab is the selected one
        std::function<bool()> simulatorImport;            // the session simulates on a settings file
        // The window's menus: the Edit menu's items follow the shown
        // waveform, "Cursor" the graph's cursor; both pop up on the page.
        SessionMenusView* menus = nullptr;
        std::function<void(bool)> enableControls;         // a read from the controller starts or ends
        std::function<void(bool)> busyPanels;             // the status panels while an exchange runs
        std::function<void(bool)> enableSettings;         // the settings controls during a send
        std::function<void(const QString&)> report;       // a failure's message
        std::function<void(const QString&)> status;       // the status text
        std::function<void(int)> switchBank;              // the Setup page's bank list takes the shown bank
        std::function<void(bool)> transientGrid;          // the transient view shows the program's waveforms afresh
    };
    // `bypass` is the window's flag that its controls change from code;
    // `waveIndex` its pressed waveform button.
    WaveformsPageView(ControllerEngine& engine, QWidget* pageArea, bool& bypass, int& waveIndex, Hooks hooks);

    // Binds the page's buttons, list and graph, and the engine's waveform
    // changes, to this view.
    void bind();
    // What a load of the settings file shows, each step skipped when it
    // fails: the buttons (all up) for the controller's waveforms, the bank
    // list, and the bank shown (a settings file's stored bank with its first
    // button down, or the session's). Returns the transient RMS state the
    // file or session holds (1 when it holds none).
    int showLoaded(bool live, int maxWaveforms, int maxBanks);
    // The thumbnails of the shown bank and the cursor as last chosen.
    void showLoadedWaves();
    WaveformsPage* page() const { return mPage; }
    int shownBank() const;
    // The buttons, one per waveform the controller holds.
    void fillButtons(int count);
    void DrawButtonWaveform(int wfNum);
    void DrawAllButtonWaveforms();
    bool IsWaveformShown(int index) const;
    void ShowCheckedWaveform();
    void ShowWaveform(int index);
    void UpdateCursorText();
    void AnnotateWave(bool show);
    void SelectWaveform(int index);
    void cboViewBank_Click();
    bool optWave_MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void optWave_MouseUp(int index, Qt::MouseButton button, const QPoint& globalPos);
    void SelectAllWaveforms(bool alt);
    QList<float> GetWaveform(int bank, int wfNum) const;
    void WaveformUpdated(int wfNum);
    void ReadWaveform(int index);
    // The pressed button's waveform read afresh from the controller.
    void refreshFromController(const PageRefresh& refresh);
    // Edit > Delete: the pressed button's waveform of the shown bank leaves
    // the settings file.
    void deleteShownWaveform();
    void SendWaveform(int wfNum, int bank, const QString& title, const QString& source, const QDateTime& dateTime,
                      const QString& comments, const QList<float>& samples);
    void UpdateWaveform(int wfNum, int bank, const QString& source, const QDateTime& dateTime,
                        std::span<const float> samples);

private:
    // The engine's waveform wfNum changed: its button and, when shown, its
    // graph and the transient view show it afresh.
    void engineWaveformChanged(int wfNum);
    // Shows waveforms first..last in turn (steps 2-5 of a range press).
    void walkWaveforms(int first, int last, bool alt);
    int buttonCount() const;
    bool buttonDown(int index) const;
    ControllerEngine& mEngine;
    bool& mBypassEvent;
    int& mWaveIndex;
    Hooks mHooks;
    WaveformsPage* mPage = nullptr;
    WaveformView::Samples mWaveData{};  // the samples in the graph
    // The Escape note of the waveform walk that runs (null when none): a
    // read that Escape cancelled ends the walk without an error.
    const EscapeLatch* mWaveWalkEscape = nullptr;
    bool mWaveWalkFailed = false;  // a read of the running waveform walk failed
};
