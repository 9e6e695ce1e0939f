#pragma once

// The digitizer's meter window: the volts and amps grid (view "VI") or the
// waveform graph with its trace check boxes and angles (view "WAVE"), over
// a DaqMeter that measures with the digitizer's set-up. Its Meter menu
// shows in the main window's menu bar while it is the active child.

#include "DaqMeter.h"
#include "InstrumentWindow.h"

#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

// Draws a DaqGraph.
class DaqGraphView : public QWidget {
    Q_OBJECT
public:
    explicit DaqGraphView(const DaqGraph& graph, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {480, 300}; }
    QSize minimumSizeHint() const override { return {160, 100}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const DaqGraph& mGraph;
};

class frmDaq6133Meter : public InstrumentWindow {
    Q_OBJECT
public:
    explicit frmDaq6133Meter(DaqSetup& setup, QWidget* parent = nullptr);
    ~frmDaq6133Meter() override;

    DaqMeter& meter() { return mMeter; }

    // ---- the owner's members ----
    void RefreshVoltsAmps();
    void RefreshWaveforms();
    void mnuMeterVoltsAmps_Click() { mMeter.mnuMeterVoltsAmps_Click(); }
    void mnuMeterWave_Click() { mMeter.mnuMeterWave_Click(); }
    void AnnotateWave(bool& show) { mMeter.AnnotateWave(show); }
    void CalcRmsAmps(int phaseIndex, float frequency, float& rms) { mMeter.CalcRmsAmps(phaseIndex, frequency, rms); }
    void GetMinMax(int channel, float& minPeak, float& maxPeak) { mMeter.GetMinMax(channel, minPeak, maxPeak); }

    QList<QMenu*> barMenus() const override;

    // ---- controls ----
    QTableWidget* gridVI = nullptr;
    QWidget* waveArea = nullptr;
    DaqGraphView* graph = nullptr;
    QGroupBox* fraVolts = nullptr;
    QGroupBox* fraAmps = nullptr;
    QGroupBox* fraSync = nullptr;
    std::array<QCheckBox*, 3> ckbVolts{};
    std::array<QCheckBox*, 3> ckbAmps{};
    QCheckBox* ckbSync = nullptr;
    std::array<QLabel*, 3> lblVoltPhase{};
    std::array<QLabel*, 3> lblAmpPhase{};
    QLabel* lblSync = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdVI = nullptr;
    QPushButton* cmdWave = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QMenu* mnuMeter = nullptr;
    QAction* mnuMeterVoltsAmps = nullptr;
    QAction* mnuMeterWave = nullptr;
    QAction* mnuWaveformCursor = nullptr;
    QAction* mnuMeterRefresh = nullptr;

private:
    void sync();
    void refresh();
    void measure(const std::function<void()>& work);

    DaqMeter mMeter;
    DaqSetup& mSetup;
    bool mSyncing = false;
};
