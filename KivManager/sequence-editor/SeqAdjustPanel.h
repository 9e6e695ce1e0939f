#pragma once

#include "AdjustOwner.h"
#include "SequenceServices.h"

#include <QPointer>

class OutputSeqEditor;
class QWidget;
class frmAdjust;

// The sequence editor's adjust panel: the panel window with the editor as
// its owner. The panel reads the editor's tables, waveform choices, limits
// and session through this class; its three events go to the editor's
// handlers.
class SeqAdjustPanel : public SeqAdjust, public AdjustOwner {
public:
    // window: the editor's window, origin of the points ShowAdjust is given.
    SeqAdjustPanel(OutputSeqEditor* editor, QWidget* window);
    ~SeqAdjustPanel() override;

    frmAdjust* form() const;
    // The editor's window, built after the panel (null: none, or it went).
    void setWindow(QWidget* window);

    // ---- SeqAdjust ----
    void setVoltLimMin(const QString& text) override;
    void setVoltLimMax(const QString& text) override;
    void setFreqLimMin(const QString& text) override;
    void setFreqLimMax(const QString& text) override;
    void setRamp(const QString& text) override;
    void setRampRowVisible(bool visible) override;
    void hide() override;
    void RefreshControls(int mode, bool force, int index) override;
    QString freqLimMinText() const override;
    QString freqLimMaxText() const override;
    QString voltLimMinText() const override;
    QString voltLimMaxText() const override;
    QString rampText() const override;
    int mode() const override;
    int seg() const override;
    bool isVisible() const override;
    void CheckBoxState(int index, int state) override;
    void SetupChanged(const QString& name, const QString& value) override;
    // y and x in pixels of the editor's window.
    void ShowAdjust(int y, int x, int mode, bool force, int index) override;
    QString GetAdjustParams() const override;
    void ButtonStatus(int kind, bool state) override;

    // ---- AdjustOwner ----
    bool isStudio() const override { return false; }
    int kivForm() const override;
    int programRowCount() const override;
    QString programText(int row, int col) const override;
    double programData(int row, int col) const override;
    int segmentRowCount() const override;
    QString segmentText(int row, int col) const override;
    double segmentData(int row, int col) const override;
    int waveIndex(int phaseIndex) const override;
    double KivMaxWaveformVrms(int waveform) const override;
    QString Frequency() const override;
    bool LimitsChanged(int mode) override;
    bool LimitChanged(int field, bool toController = false) override;
    QString engineRsrcName() const override;
    bool engineHasPHAS1() const override;
    float engineFreqRangeLow() const override;
    float engineFreqRangeHigh() const override;
    float engineVoltRangeLow() const override;
    float engineVoltRangeHigh() const override;
    QString engineSetupText(int k) const override;
    void setEngineSetupText(int k, const QString& text) override;
    void engineStopTransient() override;

private:
    OutputSeqEditor* mEditor;
    QPointer<frmAdjust> mForm;
};
