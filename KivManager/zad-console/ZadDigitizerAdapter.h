#pragma once

// The digitizer window and its meter as the ZAD steps drive them: every
// member goes to the window's set-up or meter logic, so it runs the same
// change handling as the operator's entry, and failures reach the window's
// Error (and so the console's digitizer error), never the caller.

#include "ZadInterfaces.h"

#include <functional>

class DaqMeter;
class DaqSetup;
class frmDaq6133;

class ZadDigitizerAdapter : public ZadDigitizer, public ZadDigitizerMeter {
public:
    // The window is asked for at every call (null: no digitizer window).
    explicit ZadDigitizerAdapter(std::function<frmDaq6133*()> window) : mWindow(std::move(window)) {}

    // ZadInstrument
    void Connect() override;
    void Disconnect() override;
    void ClearError() override;
    QString mIdn() const override;
    bool mConnected() const override;
    // ZadDigitizer
    void SetStandardSettings() override;
    QString txt(int index) const override;
    void setTxt(int index, const QString& text) override;
    void setCboForm(int index) override;
    void setNumMaxHarm(int value) override;
    QString lbl(int index) const override;
    QString GetConfigShort() const override;
    QString GetConfigDetail() const override;
    void chooseCaptureItem(CaptureList list, int index) override;
    void setCboCapture(int listIndex) override;
    QStringList cboApkItems() const override;
    // ZadDigitizerMeter
    void mnuMeterVoltsAmps_Click() override;
    void mnuMeterWave_Click() override;
    void RefreshVoltsAmps() override;
    int gridRows() const override;
    QString gridVI(int row, int column) const override;
    QString lblVoltPhase(int phase) const override;
    QString lblAmpPhase(int phase) const override;
    QString lblSync() const override;
    void setCkbVolts(int phase, bool on) override;
    void setCkbAmps(int phase, bool on) override;
    QString ckbVoltsCaption(int phase) const override;
    QRgb ckbVoltsColor(int phase) const override;
    QRgb ckbAmpsColor(int phase) const override;
    void setWindowSize(int widthTwips, int heightTwips) override;
    QImage graphImage() const override;
    void RefreshWaveforms() override;
    void GetMinMax(int channel, float& minPeak, float& maxPeak) override;
    void showPeakCursors(float peak1, float peak2, QRgb colour) override;
    void CalcRmsAmps(int phaseIndex, float frequency, float& rms) override;
    float cursorY(const QString& cursor) const override;
    void setAmpsAxis(double minimum, double maximum) override;

private:
    frmDaq6133& window() const;
    DaqSetup& setup() const;
    DaqMeter& meter() const;
    std::function<frmDaq6133*()> mWindow;
};
