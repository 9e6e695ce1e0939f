#pragma once

// The controller meter of the unit under test as the ZAD steps read it:
// a meter over the controller engine's link that reads every volts and
// amps quantity of the output form. Its failures reach the console as the
// controller's error, never the caller. The metered waveforms are not read
// here: asking for them is a clear error, never an empty angle.

#include "ZadInterfaces.h"

#include <functional>
#include <memory>

class ControllerEngine;
class MeterEngine;

class ZadKivMeterAdapter : public ZadKivMeter {
public:
    // engine: asked for at every reading; error: where a failed reading
    // is reported.
    ZadKivMeterAdapter(std::function<ControllerEngine*()> engine, std::function<void(const QString&)> error);
    ~ZadKivMeterAdapter() override;

    void mnuMeterVoltsAmps_Click() override {}
    void mnuMeterWave_Click() override {}
    void RefreshVoltsAmps(bool readForm) override;
    QString gridVI(int row, int column) const override;
    QString mVIData() const override;
    void RefreshWaveforms() override;
    void setCkbVoltPhase(int, bool) override {}
    void setCkbAmpPhase(int, bool) override {}
    float GetPhaseAngle(int kind, int phase, QRgb& colour) const override;
    void setWindowSize(int, int) override {}
    QImage graphImage() const override;

private:
    [[noreturn]] void noWaveforms() const;
    std::function<ControllerEngine*()> mEngine;
    std::unique_ptr<MeterEngine> mMeter;
};
