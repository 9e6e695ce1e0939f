#pragma once

// The meter of one controller session without its window: the volts-and-amps
// reading and its grid, the VI templates, the refresh timer and the data log
// (to a file the user chooses, or line by line through DataLog for another
// window that logs). Every controller exchange goes through the session's
// link; the link's waits keep the program running, and a cancelled or failed
// exchange ends in the Error signal, never in values that were not read.

#include "DataLogFile.h"
#include "Harmonics.h"
#include "VITemplates.h"
#include "VoltsAmps.h"
#include "MeterDataFile.h"
#include "WaveCapture.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class SessionLink;
class clsKiv;

// What a data log's header reads of the session.
struct MeterSetupInfo {
    QString idn;
    QString serialNumber;
    QString frequencySpan;
    int csc = 0;             // 0, 1 or 2, as the check box holds it
    int impedanceState = 0;  // the same
    QString impedanceOhms;
};

// The answer of the data-log set-up dialog; an empty path: no log.
struct DataLogChoice {
    QString path;
    qint64 samples = 0;
    QString interval;  // seconds, "." as decimal sign
};

class MeterEngine : public QObject {
    Q_OBJECT
public:
    // The data log's states.
    enum LogState { Idle = 0, Asking = 1, Starting = 2, ColumnLine = 3, Sampling = 4, Cancelled = 5, Done = 6,
                    Failed = 7 };
    // The DataLog signal's state for a sample that fell behind its schedule.
    static constexpr int LateSample = 8;

    explicit MeterEngine(QObject* parent = nullptr);
    ~MeterEngine() override;

    // ---- the session --------------------------------------------------------
    // The link every exchange goes through (not owned; nullptr: none).
    void setLink(SessionLink* link) { mLink = link; }
    SessionLink* link() const { return mLink; }
    // The session's resource: captions show its display name.
    void setResourceName(const QString& rsrcName);
    // Called around each exchange; the token it returns is held for the
    // exchange's length (the window shows the wait on itself meanwhile).
    std::function<std::shared_ptr<void>()> beginExchange;
    // The session's identity and setup for a log's header (reading the setup
    // first when the session never did).
    std::function<MeterSetupInfo()> setupInfo;
    // Shows the data-log set-up dialog.
    std::function<DataLogChoice()> askDataLog;
    // Where the timer's next period goes; by default the refresh timer. Tests
    // stand in a clock of their own.
    std::function<void(int ms)> armTimer;

    // ---- readings -------------------------------------------------------------
    const VIGrid& grid() const { return mGrid; }
    VI::Selection mVIEnabled = VI::none();
    VI::Selection mVITemplateEnabled = VI::none();
    QString mVIData;
    int mForm = 3;
    QDateTime mDateTime;
    QString mProgDef;
    // The caption of the volts-and-amps view as last set.
    QString viCaption() const { return mViCaption; }
    // "KIV Volts/Amps - " and the resource's display name.
    QString viCaptionBase() const;

    // Reads program 0's output form first when queryForm (and no log runs),
    // then every selected function in one query, and fills the grid.
    void RefreshVoltsAmps(bool queryForm);
    // Lays the grid out for a form (the view's own layout at start).
    void ShowVIGrid(int form);
    bool busy() const { return mBusy; }

    // ---- waveforms ----------------------------------------------------------------
    // Reads a piece of at most count characters of the reply on its way, and
    // the status of that read (the more-data status while more waits).
    std::function<QString(int count)> readChunk;
    std::function<long()> visaStatus;
    // A reply was left part-way: the next exchange first drops its rest.
    std::function<void()> dropReply;
    // Sets the three above to work on the controller session that `session`
    // gives at each use: without one a fetch fails naming `source`; a reply
    // cut short is read to its end from the simulator and marks a real
    // link out of step.
    void readRepliesFrom(std::function<clsKiv*()> session, const QString& source);
    WaveCapture& wave() { return mWave; }
    const WaveCapture& wave() const { return mWave; }
    // "KIV Waveform - " and the resource's display name, then the time of
    // the last capture.
    QString waveCaption() const { return mWaveCaption; }
    // Fetches one cycle of every trace the output form has, derives the
    // line-to-line traces and draws them.
    void RefreshWaveforms();
    // What a meter data file brought: the grid of the VI view or of
    // harmonic view `index`, or the waveforms, with the caption the import
    // gives the view.
    void importVIGrid(const QString& tag, const QVector<QStringList>& rows, const QString& caption);
    void importHarmonicGrid(int index, const QString& tag, const QVector<QStringList>& rows, int columns,
                            const QString& caption);
    void importWaveforms(const MeterData::Graph& graph, const QString& caption);

    // ---- harmonics ----------------------------------------------------------------
    struct HarmonicView {
        HarmonicGrid grid;
        HarmonicGraph graph;
        // The window caption while the view is on screen.
        QString caption;
        // The largest magnitude drawn.
        float maxAmplitude = 0;
    };
    // The model text of the controller (its family decides the spectrum
    // queries).
    void setModel(const QString& model) { mModel = model; }
    HarmonicView& harmonicView(int index) { return mHarm[size_t(index & 3)]; }
    const HarmonicView& harmonicView(int index) const { return mHarm[size_t(index & 3)]; }
    HarmonicRange& harmonicRange() { return mRange; }
    // Which quantity the harmonic views show: 0 volts, 1 amps.
    int harmonicQuantity = 0;
    // The checks of "Grid", "Bars", "% Fundamental" and "Absolute".
    bool harmGrid = false;
    bool harmBars = false;
    bool harmFund = false;
    bool harmAbs = false;
    // Volts or amps, plus 2 for absolute amplitudes.
    int HarmonicViewIndex() const { return harmonicQuantity + (harmAbs ? 2 : 0); }
    // Whether showing a view that holds no measurement measures it (the
    // window is shown and not driven by another window).
    std::function<bool()> mayMeasureOnShow;

    // Measures every phase of the output form into view `index` and draws it.
    void RefreshHarmonics(int index);
    void LayoutHarmonicGrid(int form, int index);
    void ApplyHarmonicMode();
    void ShowHarmonicView();
    void mnuMeterHarmGrid_Click();
    void mnuMeterHarmBars_Click();
    void mnuMeterHarmFund_Click();
    void mnuMeterHarmAbs_Click();
    // The range handler: the harmonics the bar graphs show.
    void setHarmonicRange(int first, int last);
    // The graph's Default command: both axes of the current view back.
    void harmonicDefaultScale();

    // ---- limits files ----
    QStringList limitsItems() const { return mLimitsItems; }
    int limitsSelected() const { return mLimitsSelected; }
    // Refills the list from the folder and selects `selected` (item 0,
    // "None", when no file has that name). Never evaluates.
    void FillLimitsList(const QString& selected);
    // The user picks item `item` of the list.
    void chooseLimits(int item);
    void EvaluateHarmonicLimits(int index);
    // The verdict of the last evaluation: -1 not judged, 1 pass, 0 fail,
    // and whether the indicator shows it.
    int passState() const { return mPassState; }
    bool passShown() const { return mPassShown; }
    // The indicator's click: the whole spectrum in view.
    void showWholeSpectrum();

    // ---- templates -------------------------------------------------------------
    // Lists the template folder and reads the template of that name.
    void LoadVITemplates(const QString& name);
    const VITemplates::Listing& templates() const { return mTemplates; }
    // The user picks template entry `index`: it is remembered, read, and the
    // grid's values are blanked until the next reading.
    void chooseTemplate(int index);
    void RestoreTemplate() { mVIEnabled = mVITemplateEnabled; }
    void InitVITemplate(const QStringList& texts) { VITemplates::applyTexts(mVIEnabled, texts); }

    // ---- data log ----------------------------------------------------------------
    bool DataLogging() const { return mLogState != Idle; }
    int logState() const { return mLogState; }
    // A log that writes no file: each line goes out through DataLog. A log
    // that runs is ended first, as cancelled (its file closed with every line
    // written).
    void StartDataLog(qint64 samples, float interval, const QStringList& templateTexts);
    // Ends a running log with that state at the next tick; nothing otherwise.
    void StopDataLog(int state);
    // Where the lines of a log without a file go instead of the DataLog
    // signal (a running step's judge). It answers with the state the log
    // goes on with: Failed ends it as failed.
    std::function<int(int state, const QString& data, bool slow)> dataLogReceiver;
    // "Start Data Log..." / "Stop Data Log".
    void toggleDataLog();
    // The window closes: a running log ends now, as cancelled.
    void endLogNow();
    QString logPath() const { return mLogFile ? mLogFile->path() : QString(); }

    struct LogFrame {
        bool shown = false;
        qint64 progress = 0;
        qint64 maximum = 0;
        QString elapsedText;
        QString samplesText;
    };
    const LogFrame& logFrame() const { return mFrame; }
    void showLogFrame(bool show);

    // ---- the refresh timer ---------------------------------------------------------
    // Splits a period into firings of at most 60000 ms counted down.
    void SetRefreshInterval(double periodMs);
    int timerInterval() const { return mTimerInterval; }
    int countdown() const { return mCountdown; }
    QTimer* timer() { return &mTimer; }
    // One firing of the timer.
    void tick();
    // Starts the timer again at its last interval (after the VI drop-down).
    void restartTimer();

signals:
    void Error(const QString& description);
    void EnableControls(bool enable);
    void DataLog(int state, const QString& data, bool slow);
    void gridChanged();
    void captionChanged(const QString& caption);
    void logFrameChanged();
    void loggingChanged(bool running);
    void templatesChanged();
    // A tick that did work: the toolbar keeps its VI key pressed.
    void idleTick();
    void busyChanged(bool busy);
    // Anything of the harmonic views changed (cells, plots, axes, limits,
    // range, checks).
    void harmonicsChanged();
    // The caption of the harmonic view on screen.
    void harmonicCaptionChanged(const QString& caption);
    // The waveform view: its graph, traces or selectors changed; its caption.
    void waveChanged();
    // Only the plots or axes of the waveform graph changed (a piece of a
    // trace arrived): a repaint is all it takes.
    void wavePlotsChanged();
    void waveCaptionChanged(const QString& caption);
    void Progress(int percent);
    void StatusMessage(const QString& status);
    void VisaActive(int state);

private:
    void dialogStep();
    void samplingLoop();
    void endStep();
    void backToIdle();
    void setCaption(const QString& caption);
    void writeLogLine(const QString& line);
    // A line of a log without a file to its receiver (or the DataLog
    // signal); the state the log goes on with.
    int sendLogLine(int state, const QString& data, bool slow);
    QString exchange(const QString& query);
    QString columnName(int row, int column) const;

    void PlotHarmonics(int index);
    void FetchWaveform(int index);

    WaveCapture mWave;
    QString mWaveCaption;

    SessionLink* mLink = nullptr;
    QString mModel;
    std::array<HarmonicView, 4> mHarm;
    HarmonicRange mRange;
    int mLastForm = 0;
    QStringList mLimitsItems{QStringLiteral("None")};
    int mLimitsSelected = 0;
    int mPassState = -1;
    bool mPassShown = false;
    QString mRsrcName;
    VIGrid mGrid;
    QString mViCaption;
    VITemplates::Listing mTemplates;
    bool mBusy = false;

    QTimer mTimer;
    int mTimerInterval = 500;
    int mCountdown = 0;
    bool mInTick = false;
    bool mArmed = false;

    int mLogState = Idle;
    qint64 mSamples = 0;
    float mInterval = 0;
    std::unique_ptr<DataLogFile> mLogFile;
    QDateTime mLogStart;
    QString mLogProgDef;
    struct Record {
        double start = 0;
        float elapsed = 0;
        double reference = 0;
        QString text;
        qint64 count = 0;
        qint64 base = 0;
        bool overrun = false;
    } mRecord;
    double mTickStart = 0;
    LogFrame mFrame;
};
