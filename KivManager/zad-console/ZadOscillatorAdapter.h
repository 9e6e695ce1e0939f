#pragma once

// The oscillator controller of the ZAD window as the test run drives it:
// its AUX and AM relay boxes and its configuration, through the oscillator
// window's own logic.

#include "ZadInterfaces.h"

#include <QPointer>

class frmKivOsc;
class OscController;

class ZadOscillatorAdapter : public ZadOscillator {
public:
    explicit ZadOscillatorAdapter(frmKivOsc* window) : mWindow(window) {}

    void Connect() override;
    void Disconnect() override;
    void ClearError() override;
    QString mIdn() const override;
    bool mConnected() const override;

    bool relay(int index) const override;
    void setRelay(int index, bool on) override;
    QString GetConfigDetail() const override;

private:
    frmKivOsc& window() const;
    QPointer<frmKivOsc> mWindow;
};
