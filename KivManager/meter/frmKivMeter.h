#pragma once

// The meter window of one controller session: what the controller measures
// at its output. The volts-and-amps view shows every phase's values in a
// grid read with one query, chosen by a VI template; the VI key's menu
// starts and stops data logs and picks the template. The volt and amp
// harmonic views show each phase's spectrum as a grid or as bars, in % of
// the fundamental or absolute, judged against a limits file. The session window
// loads the meter when it connects and shows it; the close box only hides
// it. All controller traffic goes through the session's link, and a reading
// waits the way every exchange of the program does: the program keeps
// running, and the wait bar's Cancel key (or Escape) ends it.

#include "MeterEngine.h"
#include "ShellInterfaces.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ExchangeWait;
class HarmonicBarGraph;
class WaveGraphView;
class QCheckBox;
class QRadioButton;
class QComboBox;
class QPushButton;
class QSpinBox;
class KivSessionLink;
class QAction;
class QActionGroup;
class QCloseEvent;
class QKeyEvent;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTableWidget;
class QToolBar;
class QToolButton;
class WindowListMenu;
class clsKiv;

class frmKivMeter : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit frmKivMeter(QWidget* parent = nullptr);
    ~frmKivMeter() override;

    MeterEngine& engine() { return mEngine; }
    const MeterEngine& engine() const { return mEngine; }

    // ---- what the session window and other windows use --------------------
    // Binds the meter to a session: its link, model, whether the controller
    // analyses harmonics, its resource, the session window (its identity
    // and setup go into a log's header; its hidden window's waits show
    // here) and its slave mode.
    void Init(clsKiv* kiv, const QString& model, bool hasAnalysis, const QString& rsrcName, QWidget* owner,
              int slaveMode);
    // A toolbar key by name, as a click on it: "REFRESH", "VI".
    void tlbMeter_ButtonClick(const QString& key);
    void mnuMeterVoltsAmps_Click();
    void mnuMeterVoltHarm_Click();
    void mnuMeterAmpHarm_Click();
    void mnuMeterHarmFund_Click() { mEngine.mnuMeterHarmFund_Click(); }
    void mnuMeterHarmAbs_Click() { mEngine.mnuMeterHarmAbs_Click(); }
    void RefreshHarmonics(int index) { mEngine.RefreshHarmonics(index); }
    // Selects a view without measuring: 0 volts/amps, 1 and 3 volt
    // harmonics, 2 and 4 amp harmonics (1 and 2 in % of the fundamental, 3
    // and 4 absolute). Other values select nothing.
    // 5 selects the waveforms.
    void setMode(int mode);
    void mnuMeterWave_Click();
    void RefreshWaveforms() { mEngine.RefreshWaveforms(); }
    QVector<float> GetWaveform(int index) const { return mEngine.wave().GetWaveform(index); }
    QVector<float> graphData(int index) const { return mEngine.wave().graphData(index); }
    float GetPhaseAngle(int voltsAmps, int phase, QColor* color) const
    {
        return mEngine.wave().GetPhaseAngle(voltsAmps, phase, color);
    }
    bool PlotVisible(int index) const { return mEngine.wave().PlotVisible(index); }
    void SetDefaultScale(float voltScale, float ampScale) { mEngine.wave().SetDefaultScale(voltScale, ampScale); }
    // Shows or hides the waveform cursor and its readout, and keeps the
    // choice for the next start.
    void AnnotateWave(bool show);
    // A trace selector clicked (Meter menu, graph menu or check box).
    void mnuMeterPhase_Click(int index);
    void setWavePhaseEnabled(bool enabled);
    void RefreshVoltsAmps(bool queryForm) { mEngine.RefreshVoltsAmps(queryForm); }
    bool DataLogging() const { return mEngine.DataLogging(); }
    void StartDataLog(qint64 samples, float interval, const QStringList& templateTexts)
    {
        mEngine.StartDataLog(samples, interval, templateTexts);
    }
    void StopDataLog(int state) { mEngine.StopDataLog(state); }
    void RestoreTemplate() { mEngine.RestoreTemplate(); }
    void InitVITemplate(const QStringList& texts) { mEngine.InitVITemplate(texts); }
    void pressVI();
    void setToolbarEnabled(bool enabled);
    // The owner lets go of the meter: a running log ends as cancelled and the
    // window closes for good.
    void unload();

    // ---- the main window ----------------------------------------------------
    void Form_Activate() override;
    void Form_Deactivate() override;
    QList<QMenu*> childMenus() const override;
    // File > Export... and Import... (also the main toolbar's Save and Open):
    // the view on screen to or from a meter data file.
    void mnuFileExport_Click() override;
    void mnuFileImport_Click() override;
    // File > Print... (also the main toolbar's Print): the view on screen as
    // a table, a bar chart or a waveform page.
    void mnuFilePrint_Click() override;

    // ---- parts, for the owner and tests --------------------------------------
    QToolBar* tlbMeter() const { return mToolBar; }
    QAction* toolButton(const QString& key) const;
    QToolButton* viButton() const;
    QTableWidget* gridVI() const { return mGrid; }
    QFrame* fraDataLog() const { return mFraDataLog; }
    QProgressBar* prgStatus() const { return mPrgStatus; }
    QLabel* lblDataLog() const { return mLblDataLog; }
    QLabel* lblLogMax() const { return mLblLogMax; }
    QMenu* mnuFile() const { return mMnuFile; }
    QAction* mnuFileExport() const { return mMnuFileExport; }
    QAction* mnuFileImport() const { return mMnuFileImport; }
    QAction* mnuFilePrint() const { return mMnuFilePrint; }
    QMenu* mnuMeter() const { return mMnuMeter; }
    QMenu* mnuVI() const { return mMnuVI; }
    QMenu* mnuVIMeasure() const { return mMnuVIMeasure; }
    QAction* mnuVIDataLog() const { return mMnuVIDataLog; }
    QAction* mnuMeterVoltsAmps() const { return mMnuMeterVoltsAmps; }
    QAction* meterItem(const QString& name) const;
    QMenu* mnuHarm() const { return mMnuHarm; }
    QTableWidget* gridHarm() const { return mGridHarm; }
    HarmonicBarGraph* graphHarm() const { return mGraphHarm; }
    QFrame* fraBarOptions() const { return mFraBarOptions; }
    QFrame* fraLimits() const { return mFraLimits; }
    QSpinBox* numHarm(int i) const { return mNumHarm[i & 1]; }
    QLabel* lblMaxHarm() const { return mLblMaxHarm; }
    QComboBox* cboLimits() const { return mCboLimits; }
    QPushButton* cmdPass() const { return mCmdPass; }
    bool harmonicViewShown() const { return mHarmonicShown; }
    bool waveViewShown() const { return mWaveShown; }
    WaveGraphView* graph() const { return mGraphWave; }
    QFrame* fraWavePhase() const { return mFraWavePhase; }
    QRadioButton* optLine(int i) const { return mOptLine[i & 1]; }
    // The check box of trace i (volts of phase i / 2 for even i, amps for odd).
    QCheckBox* ckbPhase(int i) const { return mCkbPhase[i]; }
    QAction* mnuMeterPhase(int i) const { return mMnuMeterPhase[i]; }
    QMenu* mnuWaveform() const { return mMnuWaveform; }
    QAction* mnuWave(int i) const { return mMnuWave[i]; }
    ExchangeWait* exchangeWait() const { return mWait; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void buildControls();
    void buildMenus();
    bool SelectMeterView(QString& key);
    void buildHarmonicControls(class QVBoxLayout* top);
    void buildWaveControls(class QVBoxLayout* top, class QHBoxLayout* options);
    void buildWaveMenus();
    void showWave();
    void showPhaseMenus(bool show);
    void exportWaveforms();
    void importWaveforms();
    // Keeps the frame inside the main window's area after it grew.
    void fitFrame();
    void showHarmonicMenus(bool show);
    void selectHarmonicView(const QString& key, int quantity);
    void showHarmonics();
    void popupHarm(const QPoint& globalPos, bool overGraph);
    void showGrid();
    void showLogFrame();
    void fillTemplateMenu();
    MeterSetupInfo readSetup();
    DataLogChoice askDataLog();
    void refreshWindowList();
    QSize idealSize() const;

    MeterEngine mEngine;
    std::unique_ptr<KivSessionLink> mLink;
    clsKiv* mKiv = nullptr;
    QPointer<QWidget> mOwner;
    QString mModel;
    int mSlaveMode = 0;
    bool mActive = false;
    bool mUnloading = false;
    bool mPlacing = false;

    ExchangeWait* mWait = nullptr;
    QToolBar* mToolBar = nullptr;
    QTableWidget* mGrid = nullptr;
    QFrame* mFraDataLog = nullptr;
    QProgressBar* mPrgStatus = nullptr;
    QLabel* mLblDataLog = nullptr;
    QLabel* mLblLogMax = nullptr;

    QTableWidget* mGridHarm = nullptr;
    HarmonicBarGraph* mGraphHarm = nullptr;
    QFrame* mFraBarOptions = nullptr;
    QSpinBox* mNumHarm[2] = {nullptr, nullptr};
    QLabel* mLblMaxHarm = nullptr;
    QFrame* mFraLimits = nullptr;
    QComboBox* mCboLimits = nullptr;
    QPushButton* mCmdPass = nullptr;
    bool mHarmonicShown = false;
    bool mWaveShown = false;
    bool mFitPending = false;
    WaveGraphView* mGraphWave = nullptr;
    QFrame* mFraWavePhase = nullptr;
    QRadioButton* mOptLine[2] = {nullptr, nullptr};
    QCheckBox* mCkbPhase[6] = {};
    QAction* mMnuMeterWave = nullptr;
    QAction* mMnuMeterSep1 = nullptr;
    QAction* mMnuMeterPhase[6] = {};
    QMenu* mMnuWaveform = nullptr;
    QAction* mMnuWaveformDefault = nullptr;
    QAction* mMnuWaveformZoom = nullptr;
    QAction* mMnuWaveformPan = nullptr;
    QAction* mMnuWaveformCursor = nullptr;
    QAction* mMnuWave[6] = {};
    // An Alt key that moved the keyboard: its press and release go nowhere.
    // The window itself changes the limits list or the range fields.
    bool mUpdating = false;

    QMenu* mMnuFile = nullptr;
    QAction* mMnuFileExport = nullptr;
    QAction* mMnuFileImport = nullptr;
    QAction* mMnuFilePrint = nullptr;
    bool mPrinting = false;
    QMenu* mMnuWindow = nullptr;
    WindowListMenu* mnuWindowView = nullptr;
    QMenu* mMnuMeter = nullptr;
    QAction* mMnuMeterVoltsAmps = nullptr;
    QAction* mMnuMeterVoltHarm = nullptr;
    QAction* mMnuMeterAmpHarm = nullptr;
    QList<QAction*> mHarmonicItems;
    QAction* mMnuMeterHarmGrid = nullptr;
    QAction* mMnuMeterHarmBars = nullptr;
    QAction* mMnuMeterHarmFund = nullptr;
    QAction* mMnuMeterHarmAbs = nullptr;
    QMenu* mMnuHarm = nullptr;
    QAction* mMnuHarmGrid = nullptr;
    QAction* mMnuHarmBars = nullptr;
    QAction* mMnuHarmFund = nullptr;
    QAction* mMnuHarmAbs = nullptr;
    QAction* mMnuHarmSep6 = nullptr;
    QAction* mMnuHarmDefault = nullptr;
    QAction* mMnuHarmZoom = nullptr;
    QAction* mMnuHarmPan = nullptr;
    QMenu* mMnuHelp = nullptr;
    QMenu* mMnuVI = nullptr;
    QAction* mMnuVIDataLog = nullptr;
    QMenu* mMnuVIMeasure = nullptr;
    QActionGroup* mTemplateGroup = nullptr;
};
