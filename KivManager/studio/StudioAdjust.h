#pragma once

#include "AdjustOwner.h"
#include "StudioServices.h"

#include <QPointer>
#include <array>

class frmAdjust;
class frmKivStudio;

// The Studio's adjust panel: the panel window with the Studio as its owner.
// The panel reads the Studio's program grid, waveform lists, frequency and
// execution state and its engine's ranges, links and setup boxes through
// this class; its three events go to the Studio's handlers.
class StudioAdjust : public StudioAdjustPanel, public AdjustOwner {
public:
    explicit StudioAdjust(frmKivStudio* studio);
    ~StudioAdjust() override;

    frmAdjust* form() const;

    // ---- what the Studio calls ----
    QWidget* window() override;
    void ShowAdjust(double centreY, double rightX, int mode, bool force, int index) override;
    void RefreshControls(int mode, bool force, int index) override;
    int mode() const override;
    void SetupChanged(const QString& name, const QString& value) override;
    void setCheckBoxState(int row, int state) override;
    void FlashChanges(bool flashPhase) override;
    bool frequencyLimitChanged() const override;
    // A limit as the panel holds it (9 Volt Lim Min, 10 Volt Lim Max ...),
    // or "" while the controller's is not known and the user set none.
    QString knownLimit(int field) const;
    QString GetAdjustParams() override;
    void ButtonStatus(int item, bool value) override;

    // ---- AdjustOwner ----
    bool isStudio() const override { return true; }
    int kivForm() const override;
    int programRowCount() const override;
    QString programText(int row, int col) const override;
    int waveIndex(int phaseIndex) const override;
    double KivMaxWaveformVrms(int waveform) const override;
    QString Frequency() const override;
    bool LimitChanged(int field, bool toController = false) override;
    bool HilightControl(VbColour colour, VbColour& newColour, bool changed) override;
    bool UpdateNow() const override;
    QString engineRsrcName() const override;
    bool engineHasPHAS1() const override;
    float engineFreqRangeLow() const override;
    float engineFreqRangeHigh() const override;
    float engineVoltRangeLow() const override;
    float engineVoltRangeHigh() const override;
    bool engineSoftStart() const override;
    int engineCheckBoxState(int table, int row, int col) const override;
    QString engineSetupText(int k) const override;
    void setEngineSetupText(int k, const QString& text) override;
    void engineStopTransient() override;

private:
    QPointer<frmKivStudio> mStudio;
    QPointer<frmAdjust> mForm;
    bool mFlashPhase = false;
    // The panel's value of each setup field (6 ramp .. 10 Volt Lim Max) right
    // after the controller's value was pushed to it.
    QString panelValue(int field) const;
    std::array<QString, 11> mPushed{};
    // The controller's own text of each field as last pushed.
    std::array<QString, 11> mPushedText{};
    bool mPushing = false;
};
