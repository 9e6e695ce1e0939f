/*
 * Puts the ZadLoad interface over a frmLoad window that the adapter does not own. The window
 * pointer is the adapter's one piece of state; settings and readings live in the window's panel.
 */
#pragma once

// The load and relay panel of the ZAD window as the test run drives it: each
// member operates the panel's own logic, as the operator's change in the
// load window would.

#include "ZadInterfaces.h"

#include <QPointer>

class frmLoad;
class LoadPanel;

// Indexes count from zero: contactor 0 to 3, channel 0 to 2, range 0 or 1, relay 0 to 23,
// capacitor bank 0 to 2. Others raise a KivError.
class ZadLoadAdapter : public ZadLoad {
public:
    explicit ZadLoadAdapter(frmLoad* window) : mWindow(window) {}

    void Connect() override;
    void Disconnect() override;
    void ClearError() override;
    QString mIdn() const override;
    bool mConnected() const override;

    int contactor() const override;
    void setContactor(int option) override;
    void optContactor_Click(int option) override;
    bool loadOnOff() const override;
    void setLoadOnOff(bool on) override;
    int range(int channel) const override;
    void setRange(int channel, int index) override;
    double volts(int channel) const override;
    void setVolts(int channel, double volts) override;
    QString ampsText(int channel) const override;
    void setAmpsText(int channel, const QString& text) override;
    void txtAmps_LostFocus(int channel) override;
    QString ohmsText(int channel) const override;
    bool resistor(int k) const override;
    void setResistor(int k, bool on) override;
    bool capacitor(int i) const override;
    void setCapacitor(int i, bool on) override;
    bool isolation() const override;
    void setIsolation(bool on) override;
    bool chassis() const override;
    void setChassis(bool on) override;
    bool neutral() const override;
    void setNeutral(bool on) override;
    bool dcOffset() const override;
    void setDcOffset(bool on) override;
    void setSense(int index) override;
    void setHpPhase(int index) override;
    QString GetConfiguration() const override;

private:
    // Const, yet it hands out a panel that can be changed, since the const getters and the setters
    // share it.
    LoadPanel& panel() const;
    // Becomes null by itself when the window is destroyed, which lets the adapter outlive it.
    QPointer<frmLoad> mWindow;
};
