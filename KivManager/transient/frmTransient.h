#pragma once

// The transient view: what a program will do to the output over time. The
// table lists the expanded rows and steps, the graph the simulated voltage
// of each phase over a time window that can be stepped, zoomed and panned,
// and the status panels read out the selected row. Its owner (a session
// window or the output sequence editor) fills it with UpdateGrid and
// answers GetWaveform; the close box only hides it.

#include "ShellInterfaces.h"
#include "TransientModel.h"
#include "TransientPlot.h"

#include <QDoubleSpinBox>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class Database;
class KeyedStatusBar;
class QActionGroup;
class QAction;
class QCheckBox;
class QFrame;
class QMenu;
class QRadioButton;
class QSplitter;
class QTableView;
class QToolBar;
class TransientGraph;
class TransientGridModel;

// A time field whose up/down buttons step the way the view wants: the
// window width along 1-2-5, the start by a quarter of the width.
class TransientTimeField : public QDoubleSpinBox {
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    std::function<void(int direction)> stepper;
    void stepBy(int steps) override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
};

class frmTransient : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit frmTransient(QWidget* parent = nullptr);
    ~frmTransient() override;

    // ---- what the owners use -----------------------------------------------
    // The owner's values (firmware, model, RMS mode, bank) are read through
    // `ownerInfo` at each update; settingsSuffix keeps separate layouts
    // (2 the session window's view, 6 the output sequence editor's).
    void Init(std::function<TransientOwnerInfo()> ownerInfo, int settingsSuffix);
    void ClearWaves();
    // Re-reads program `programNo` of db; `segmentNo` picks that segment's
    // row. resetView starts the time window at 0, fitted to the program;
    // otherwise the window stays and the row under the cursors is selected
    // again. Nothing happens while the view is hidden.
    void UpdateGrid(Database& db, int programNo, std::optional<int> segmentNo, bool resetView);
    void ExportData() override;
    void PrintData() override;
    // Stores the layout; the owner calls it when it lets go of the view.
    void Unload();
    // True while the view waits on a notice of its own (it must not be
    // deleted then, only later).
    bool inNotice() const { return mInNotice; }

    // ---- the main window ---------------------------------------------------
    void Form_Activate() override;
    void Form_Deactivate() override;

    // ---- parts, for the owners and tests -----------------------------------
    const TransientModel& model() const { return mModel; }
    QTableView* grid() const { return mGrid; }
    TransientGraph* graph() const { return mGraph; }
    KeyedStatusBar* staStatus() const { return mStatus; }
    TransientTimeField* numTimeStart() const { return mTimeStart; }
    TransientTimeField* numTimeDiv() const { return mTimeDiv; }
    QCheckBox* ckbPhase(int i) const { return mPhase[size_t(i)]; }
    QRadioButton* optLine(int i) const { return mLine[size_t(i)]; }
    QToolBar* toolBar() const { return mToolBar; }
    QAction* toolButton(const QString& key) const;
    QSplitter* splitter() const { return mSplitter; }
    QMenu* popupMenu() const { return mPopup; }
    const Transient::Plot& plot() const { return mPlot; }

    // The view's actions, as the mouse and keys reach them.
    void PlotSimulation();
    void StepTimeSpan(double value, int direction);
    void ShowGrid(bool visible);
    void ShowPopupMenu(const QPoint& globalPos);

signals:
    void Selected(int segment);
    void GetWaveform(int bank, int wfNum, QList<float>* samples);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void loadLayout();
    void placeSplitter();
    // The table's width while it shows: where the user put the splitter, or
    // at first at least as wide as its names, Elapsed and Duration.
    int tableWidth() const;
    static constexpr double kFirstSplitterTwips = 4445;
    void updatePhaseCaptions(int form);
    void toolBar_ButtonClick(const QString& key);
    void graph_PlotAreaMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x);
    void graph_PlotAreaMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double x);
    void graph_ArrowKey(int key);
    void grid_RowColChange();
    void expandSegmentRows();
    void setCurrentTableRow(int modelRow, bool scrollToTop);
    void updateModeCursor();
    QString settingKey(const char* name) const;

    TransientModel mModel;
    TransientGridModel* mGridModel = nullptr;
    Transient::Plot mPlot;
    std::function<TransientOwnerInfo()> mOwnerInfo;
    int mSettingsSuffix = 0;
    bool mLoaded = false;
    bool mUpdating = false;
    bool mSuppressScroll = false;
    bool mUnloaded = false;
    bool mShift = false;
    bool mInNotice = false;
    double mPanAnchor = 0;
    int mSplitterPx = 0;     // the table's width the user chose; 0 for the first width

    QSplitter* mSplitter = nullptr;
    QTableView* mGrid = nullptr;
    QWidget* mRight = nullptr;
    QFrame* mControls = nullptr;
    TransientGraph* mGraph = nullptr;
    KeyedStatusBar* mStatus = nullptr;
    std::array<QCheckBox*, 3> mPhase{};
    std::array<QRadioButton*, 2> mLine{};
    TransientTimeField* mTimeStart = nullptr;
    TransientTimeField* mTimeDiv = nullptr;
    QToolBar* mToolBar = nullptr;
    QActionGroup* mModes = nullptr;
    QMenu* mPopup = nullptr;
};
