#pragma once

// The digitizer's meter without its window: one capture measured into the
// volts and amps grid, the phase and sync angles, the waveform graph with
// its trace check boxes and cursors, and the two evaluations the test
// steps use on the last capture (the RMS current of a short, the peaks of
// a modulated trace). Nothing goes to the controller; a failure is
// reported through the digitizer's Error, never thrown.

#include "DaqAnalysis.h"
#include "DaqGraph.h"
#include "Digitizer.h"

#include <QObject>
#include <QString>
#include <array>

class DaqSetup;

class DaqMeter : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 17;
    static constexpr int kColumns = 4;
    enum class View { VI, WAVE };

    explicit DaqMeter(DaqSetup& setup, QObject* parent = nullptr);

    // ---- measurements ----
    void RefreshVoltsAmps();
    void RefreshWaveforms();
    void CalcRmsAmps(int phaseIndex, float frequency, float& rms);
    // Why CalcRmsAmps cannot measure that phase now ("" when it can).
    QString rmsAmpsRefusal(int phaseIndex) const;
    void GetMinMax(int channel, float& minPeak, float& maxPeak);

    // ---- grid and labels ----
    QString gridVI(int row, int column) const;
    static QString rowCaption(int row);
    // The angles of phase i (0 to 2; empty for any other).
    QString lblVoltPhase(int i) const { return i >= 0 && i < 3 ? mVoltPhase[size_t(i)] : QString(); }
    QString lblAmpPhase(int i) const { return i >= 0 && i < 3 ? mAmpPhase[size_t(i)] : QString(); }
    const QString& lblSync() const { return mSync; }

    // ---- views, traces, cursors ----
    void mnuMeterVoltsAmps_Click();
    void mnuMeterWave_Click();
    View view() const { return mView; }
    bool ckbVolts(int i) const { return mShowVolts[size_t(i)]; }
    bool ckbAmps(int i) const { return mShowAmps[size_t(i)]; }
    bool ckbSync() const { return mShowSync; }
    void setVolts(int i, bool on);
    void setAmps(int i, bool on);
    void setSync(bool on);
    // The text colour of a check box: volts and amps of phase i.
    static QColor voltsColor(int i);
    static QColor ampsColor(int i);
    static QColor syncColor();

    DaqGraph& graph() { return mGraph; }
    const DaqGraph& graph() const { return mGraph; }
    // Sets the menu tick and every cursor's display to show, and keeps it
    // under Preferences "NI-DAQ-6133 Cursor".
    void AnnotateWave(bool& show);
    bool cursorMenuChecked() const { return mCursorMenu; }
    // The saved cursor setting, as the window starts.
    static bool savedCursorSetting();

    // The window's size in twips; the graph's picture is taken at it.
    int widthTwips = 9000;
    int heightTwips = 6000;
    void setWindowSize(int width, int height);
    QImage graphImage() const;

    const DigitizerCapture& lastCapture() const { return mCapture; }
    bool hasCapture() const { return mCapture.samples() > 0; }

signals:
    void StatusMessage(const QString& text);
    // Something shown changed.
    void changed();
    // The caller set the window's size.
    void sizeRequested(int widthTwips, int heightTwips);

private:
    void takeCapture();
    void plotCapture();
    void applyVisibility();
    void fail(const QString& message, const QString& reason);
    void autorange();
    void fillGrid();
    void clearReadings();

    DaqSetup& mSetup;
    int mGridForm = 0;   // the form the grid's captions are for
    DaqAnalysis::Spectrum mSpectrum;
    DigitizerCapture mCapture;
    std::array<std::array<QString, kColumns>, kRows> mGrid;
    std::array<QString, 3> mVoltPhase, mAmpPhase;
    QString mSync;
    View mView = View::VI;
    std::array<bool, 3> mShowVolts{true, true, true};
    std::array<bool, 3> mShowAmps{true, true, true};
    bool mShowSync = false;
    bool mCursorMenu = false;
    DaqGraph mGraph;
};
