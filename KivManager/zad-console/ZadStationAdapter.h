#pragma once

// The ZAD window's entries that the configure and calibration steps read:
// the models file's Info record, the interface caption, "Osc Gain Pot" and
// the pot adjustment frame.

#include "ZadInterfaces.h"

class frmZAD;

class ZadStationAdapter : public ZadStationPanel {
public:
    explicit ZadStationAdapter(frmZAD& window) : mWindow(window) {}
    QString modelsInfo(const QString& field) const override;
    QString lblInterface() const override;
    bool oscGainPot() const override;
    void setLblAdjust(const QString& text) override;
    void setLblResults(const QString& text) override;
    bool operatorOK() const override;
    void setConnectButton(ZadInstrumentKind kind, bool on) override;
    void pollLoadStatus() override;
    QString multimeterConfig(bool detail) const override;
    QString oscillatorConfig(bool detail) const override;

private:
    frmZAD& mWindow;
};
