#pragma once

// The ZAD console: the operator's entries (technician, serial number, work
// order, model), the step grid with a check picture per step, Start and
// Cancel with the status line and progress, the adjustment panel, the test
// options, the connect toggles of the controller under test and the four
// outside instruments with their identities, and the graph of the phases.
// It owns the controller engine (no session window), the four instrument
// windows and the two result document windows, all for its whole life.

#include "ShellInterfaces.h"
#include "ZadConsoleState.h"
#include "ZadInterface.h"
#include "ZadModels.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class ControllerEngine;
class DaqGraph;
class EngineConnect;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;
class ZadBench;
class frmDaq6133;
class frmHp34401;
class frmKivOsc;
class frmLoad;
class frmZADResults;
class ZadConsoleRun;
class ZadEngine;
class ZadMonotonicClock;
class ZadMultimeterWindow;

// A connect button: pressed in while on, in its lit colour.
class LitToggle : public QPushButton {
    Q_OBJECT
public:
    explicit LitToggle(const QString& text, QWidget* parent = nullptr);
    void setLitColor(const QColor& color);
    QColor litColor() const { return mLit; }

private:
    void restyle();
    QColor mLit = QColor(0, 255, 0);
};

// The phases' graph: plots "Phase A", "Phase B", "Phase C" against the
// axis "Sample", with cursors 1 to 3.
class ZadGraphView : public QWidget {
    Q_OBJECT
public:
    explicit ZadGraphView(QWidget* parent = nullptr);
    ~ZadGraphView() override;
    DaqGraph& model() { return *mGraph; }
    QString axisName() const { return QStringLiteral("Sample"); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::unique_ptr<DaqGraph> mGraph;
};

class frmZAD : public QWidget, public DocumentWindow, public ZadConsole {
    Q_OBJECT
public:
    explicit frmZAD(QWidget* parent = nullptr);
    ~frmZAD() override;

    // ---- held windows ----
    ControllerEngine& mFrmKiv() const;
    frmLoad* mFrmLoad() const;
    frmDaq6133* mFrmDaq6133() const;
    frmHp34401* mFrmHp34401() const;
    frmKivOsc* mFrmKivOsc() const;
    frmZADResults* mFrmData() const;
    frmZADResults* mFrmReport() const;
    ZadBench& bench() { return *mBench; }
    // The test run: Start, Cancel, the elapsed time and the Run menu go to
    // it; its steps come from its step table.
    ZadEngine& engine() { return *mRun; }
    // Opens a session window over the controller engine.
    QWidget* OpenSessionWindow();

    // ---- state ----
    ZadConsoleState& st() { return mState; }
    ZadModels& models() { return mModels; }
    ZadInterface interfaceChoices() const { return mInterface; }

    // ---- controls ----
    QTableWidget* gridActions = nullptr;
    std::array<QComboBox*, 4> cbo{};
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdInterface = nullptr;
    QPushButton* cmdPath = nullptr;
    QPushButton* cmdKivSettings = nullptr;
    QPushButton* cmdEditModel = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    QTimer* tmrElapsed = nullptr;
    QGroupBox* fraAdjust = nullptr;
    QLabel* lblAdjust = nullptr;
    QLabel* lblResults = nullptr;
    QPushButton* cmdOK = nullptr;
    QCheckBox* ckbOscPots = nullptr;
    QCheckBox* ckbCurrLimitPot = nullptr;
    QCheckBox* ckbTolError = nullptr;
    QLabel* pictGraph = nullptr;
    ZadGraphView* graph = nullptr;
    LitToggle* cmdKivConnect = nullptr;
    LitToggle* cmdDaqConnect = nullptr;
    LitToggle* cmdHpConnect = nullptr;
    LitToggle* cmdKivOscConnect = nullptr;
    LitToggle* cmdLoadConnect = nullptr;
    QLabel* lblKivIdn = nullptr;
    QLabel* lblDaqIdn = nullptr;
    QLabel* lblHpIdn = nullptr;
    QLabel* lblKivOscIdn = nullptr;
    QLabel* lblLoadIdn = nullptr;
    QLabel* lblInterface = nullptr;

    // The status pictures by key ("PASS", "PASS_ICON", ...), and the check
    // pictures by state (1 to 4).
    static QPixmap imgStatus(const QString& key);
    static QStringList imgStatusKeys();
    static QPixmap checkPicture(int state);

    // ---- handlers ----
    void cmdStart_Click();
    void cmdCancel_Click();
    void cmdInterface_Click();
    void cmdPath_Click();
    // Shows the connected controller's settings in one session window over
    // the console's own controller (again: that window comes forward).
    void cmdKivSettings_Click();
    void cmdEditModel_Click();
    void cmdOK_Click();
    void mFrmKiv_Error(const QString& message, const QDateTime& dateTime);
    void mFrmDaq6133_Error(const QString& message);
    void mFrmHp34401_Error(const QString& message);
    void mFrmKivOsc_Error(const QString& message);
    void mFrmLoad_Error(const QString& message);
    void mFrmKiv_Shutdown();
    void mFrmHp34401_StatusMessage(const QString& text);
    void ShowConnectState(LitToggle* button, QLabel* label, int state);
    void ClearInstrumentErrors() { mState.ClearInstrumentErrors(); }

    // Opens the models file of the settings and lists its models; false
    // (it has said why) when it cannot.
    bool LoadModels();
    bool operatorOK() const { return mState.mOperatorOK; }
    bool running() const;

    // ---- ZadConsole ----
    void Cleanup() override;
    void Resume() override;
    void StepCurrentRow() override;
    void ShowLastError() override;
    ZadResultsWindow* dataDocument() const override;
    ZadResultsWindow* reportDocument() const override;
    QComboBox* comboBox(int index) const override;

    // ---- the step grid: rows 1 to 16, columns 0 (number and check
    //      picture), 1 (name) and 2 (status or result) ----
    int currentStepRow() const;
    void setCurrentStepRow(int row);
    int CheckBoxState(int row) const { return mState.CheckBoxState(row); }
    void CellCheckbox(int state, int row);
    QString stepText(int row, int column) const;
    void setStepText(int row, int column, const QString& text);
    // The key of a status picture shown in the cell (columns 1 and 2).
    QString stepPicture(int row, int column) const;
    void setStepPicture(int row, int column, const QString& key);

    void ShowAdjustPanel(bool show);
    void showAdjustment(const QString& instruction, const QString& readings);

    // DocumentWindow
    void Form_Activate() override;
    void Form_Deactivate() override;

    // The owner unloads the window (its held windows go with it).
    void Unload();

    // ---- the run's clock (the capture and load steps' console tests pass
    //      over its fixed waits)
    ZadMonotonicClock& runClock() { return *mClock; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildEntries();
    QWidget* buildConnections();
    QWidget* buildSteps();
    void buildInstruments();
    void fillGrid();
    void connectToggled(LitToggle* button, bool on);
    void connectKiv(bool on);
    void closeSessionWindows();
    void modelChosen(int index);
    void showComboListMenu(int index, const QPoint& globalPos);
    // After a run: a close asked for during it happens now.
    void afterRun();
    void applyInterface();
    std::function<std::shared_ptr<class VisaTransport>(const QString&)> lookupFor(const QString& choice, bool oscillator);
    class SimController* controllerSimulator() const;

    ZadConsoleState mState;
    ZadInterface mInterface;
    ZadModels mModels;
    std::shared_ptr<ControllerEngine> mEngine;
    std::unique_ptr<EngineConnect> mConnect;
    std::unique_ptr<ZadBench> mBench;
    QPointer<frmLoad> mLoad;
    QPointer<frmDaq6133> mDaq;
    QPointer<frmHp34401> mHp;
    QPointer<frmKivOsc> mOsc;
    QPointer<frmZADResults> mData;
    QPointer<frmZADResults> mReport;
    std::unique_ptr<ZadMonotonicClock> mClock;
    std::unique_ptr<ZadConsoleRun> mRunConsole;
    std::unique_ptr<ZadEngine> mRun;
    // ---- the run's controls of the controller, its load, oscillator and model record
    std::unique_ptr<class LinkControls> mKivControls;
    class ExchangeWait* mKivWait = nullptr;
    std::unique_ptr<class ZadLoad> mLoadAdapter;
    std::unique_ptr<class ZadOscillator> mOscAdapter;
    std::unique_ptr<class ZadModelRecord> mModelAdapter;
    std::unique_ptr<ZadMultimeterWindow> mRunMeter; // multimeter, phase and capture steps
    QList<QPointer<QWidget>> mSessionWindows;
    QWidget* mStepsArea = nullptr;
    bool mClosePending = false;
    bool mUnloading = false;
};
