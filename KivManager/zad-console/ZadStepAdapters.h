#pragma once

// What the multimeter, phase and capture steps of a run drive on the ZAD
// console: the multimeter window, the AUX and AM signal of the oscillator
// window, and the console's graph of the phases. A run never keeps a window
// the console has let go: each is fetched or checked at every use.

#include "ZadInterfaces.h"
#include "ZadOscillatorAdapter.h"
#include "frmKivOsc.h"

#include <QPointer>

#include <functional>

class DaqGraph;
class QWidget;
class frmHp34401;

class ZadMultimeterWindow : public ZadMultimeter {
public:
    explicit ZadMultimeterWindow(std::function<frmHp34401*()> window) : mWindow(std::move(window)) {}

    void Connect() override;
    void Disconnect() override;
    void ClearError() override;
    QString mIdn() const override;
    // Chooses the item of the window's function list, as the operator does.
    void setFunction(int index) override;
    // A meter still busy with an earlier action takes no reading: that is
    // an error, never the earlier reading again.
    void cmdMeasure_Click() override;
    QString lblResult() const override;

private:
    std::function<frmHp34401*()> mWindow;
};

// The oscillator with its AUX and AM signal: the program table's volts and
// waveform per phase and the frequency entry, through the oscillator
// window's own logic.
class ZadAuxAmOscillator : public ZadOscillatorAdapter {
public:
    explicit ZadAuxAmOscillator(frmKivOsc* window) : ZadOscillatorAdapter(window), mOscWindow(window) {}

    void LinkColumn(int table, int column, bool linked) override;
    // A value the window refuses (no number) is an error naming it; nothing
    // was sent.
    void UpdateTableField(int table, int row, int column, const QString& value) override;
    void setFrequencyText(const QString& text) override;

private:
    frmKivOsc& oscWindow() const;
    QPointer<frmKivOsc> mOscWindow;
};

// The console's graph: plots "Phase A" to "Phase C" and cursors "1" to "3"
// of the graph model, repainted on every change.
class ZadPhaseGraphView : public ZadPhaseGraph {
public:
    ZadPhaseGraphView(DaqGraph& graph, QWidget& view) : mGraph(graph), mView(view) {}

    void setSampleAxisMaximum(double maximum) override;
    void setPlot(int plot, const std::vector<float>& y) override;
    void setPlotVisible(int plot, bool visible) override;
    QRgb plotColour(int plot) const override;
    void setCursor(int cursor, double y) override;
    void setCursorVisible(int cursor, bool visible) override;
    QImage picture() const override;

private:
    DaqGraph& mGraph;
    QWidget& mView;
};
