#pragma once

// The controller meter of the unit under test as the ZAD steps read it:
// a meter over the controller engine's link that reads every volts and
// amps quantity of the output form, and fetches the output's waveforms
// with their phase angles and graph. Failed readings reach the console as
// the controller's error; a waveform member asked before a whole capture
// raises an error naming the controller, never an angle nobody measured.

#include "ZadInterfaces.h"

#include <functional>
#include <memory>

class ControllerEngine;
class MeterEngine;
class SessionLink;
class clsKiv;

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
    void setCkbVoltPhase(int phase, bool on) override;
    void setCkbAmpPhase(int phase, bool on) override;
    float GetPhaseAngle(int kind, int phase, QRgb& colour) const override;
    void setWindowSize(int widthTwips, int heightTwips) override;
    QImage graphImage() const override;
    // The volts and amps table as the last reading left it.
    int rowCount() const override;
    int columnCount() const override;
    bool rowHidden(int row) const override;
    QString cellText(int row, int column) const override;

private:
    // The engine's controller link and the session object under it, both
    // null while it is not connected.
    struct Present {
        SessionLink* link = nullptr;
        clsKiv* kiv = nullptr;
    };
    Present present() const;
    // The meter over the engine's present link (none while disconnected).
    void attach();
    void requireCapture() const;
    void tick(int trace, bool on);
    std::function<ControllerEngine*()> mEngine;
    std::function<void(const QString&)> mError;
    std::unique_ptr<MeterEngine> mMeter;
    // Whether the last waveform refresh ended whole.
    bool mCaptured = false;
    // While a waveform refresh runs: where its failure goes.
    QString* mFetchFailure = nullptr;
    int mWidthTwips = 9000;
    int mHeightTwips = 6000;
};
