#pragma once

// The waveform library window: one table row per user waveform of the
// connected controller (number with thumbnail, title, CRC, Max Vrms, DC
// offset, comments), the current row loaded as the waveform being edited,
// and the exchange of waveforms with files (".wfd", ".wfl" and the types of
// the installed plug-ins). Its owner (the Studio or a sequence editor)
// binds it with InitWaves, fills rows from its database or from values,
// and stores what the window reports through its three signals.

#include "ShellInterfaces.h"
#include "WaveEdit.h"
#include "WaveHarmonics.h"
#include "WaveformDb.h"
#include "WaveformTable.h"
#include "WaveLibraryRows.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class KeyedStatusBar;
class QProgressBar;
class StatusPanel;
class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class WaveformGraph;
class WaveCommands;
class WindowListMenu;
class QToolBar;

// What the library reads of its owner.
class WaveformOwner {
public:
    virtual ~WaveformOwner() = default;
    // Form, coupling, transformer ratio and voltage range the Max Vrms of
    // every row is worked out for.
    virtual WaveformSituation waveformSituation() const = 0;
    // SAVE asks first; true keeps the waveform unsaved (the owner has said why).
    virtual bool CheckWaveRms(int n, const std::vector<float>& samples, const QString& action)
    {
        (void)n, (void)samples, (void)action;
        return false;
    }
    // A row got a new waveform (full fill): its picture with the number
    // label, its title and CRC, for the owner's waveform lists.
    virtual void waveformListItem(int n, const QString& title, qint16 crc, const QImage& picture)
    {
        (void)n, (void)title, (void)crc, (void)picture;
    }
    // The same for an owner that can take the picture as it stands and
    // draw it later; by default it is drawn now.
    virtual void waveformListPicture(int n, const QString& title, qint16 crc, const LabelledWavePicture& picture)
    {
        waveformListItem(n, title, crc, picture.image());
    }
    // The title of waveform n changed (the owner's lists show it).
    virtual void waveformTitle(int n, const QString& title) { (void)n, (void)title; }
    // A sequence owner of form 1 or 2: the text "n - title" of waveform n
    // for its waveform list and its segments.
    virtual void sequenceWaveformText(int n, const QString& text) { (void)n, (void)text; }
    // A click on the library's status panel of that key, for the owner's
    // session window (ERR, PON, SHUTDOWN, URQ, PROT, REM as a click on its
    // own panel; CAPTURE shows its "Probe" tab).
    virtual void sessionPanelClick(const QString& key) { (void)key; }
};

class frmWaves : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit frmWaves(QWidget* parent = nullptr);
    // The window over rows its owner keeps, filled before it was made: it
    // shows them as they stand.
    explicit frmWaves(std::shared_ptr<WaveLibraryRows> rows, QWidget* parent = nullptr);
    ~frmWaves() override;

    // Binds the window to its owner with one row per waveform; mode is the
    // owner's open mode (0: a hidden worker, whose rows get texts, samples
    // and preview only).
    void InitWaves(WaveformOwner* owner, int maxWaveforms, int mode);
    WaveformOwner* owner() const { return mRows->owner(); }
    int ownerMode() const { return mTable.ownerMode(); }

    // Fills row n from the WaveformInfo record rs stands on (its samples
    // from db unless the row already holds that CRC) and reports it with
    // WaveformUpdated.
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n);
    // The same with the record's samples, which the caller has read.
    void ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples);
    // Fills row n from values.
    void ReadWaveInfo(int n, const WaveformValues& values);
    // Adds or edits the record of the waveform's CRC in db, then reads it
    // into row n.
    void UpdateWaveformDB(Database& db, int n, const WaveformDb::Description& d, const std::vector<float>& samples);
    // The preview bitmap bytes of samples.
    static QByteArray CreatePreview(const std::vector<float>& samples);

    bool WaveDirty() const { return mWaveDirty; }
    void setWaveDirty(bool dirty);

    // Max Vrms of every row again for the owner's situation now.
    void CalcMaxVrmsAll();
    // Forgets row n's CRC, so that its next read fills it anew.
    void clearRowCrc(int n);
    // Shows the window as a document window of the main window.
    void Activate();
    // Hides the window and returns it to the light fill of a hidden owner.
    void HideWaves();
    // The close request: asks about an unsaved waveform.
    void Form_QueryUnload(bool* cancel, int unloadMode);

    // The rows as the table holds them.
    const WaveformTable& table() const { return mTable; }
    // The row loaded into the editor (1..N), 0 when none.
    int currentWaveform() const;
    void selectWaveform(int n);
    // The samples being edited (the current row's, with unsaved changes).
    const std::vector<float>& samples() const { return mSamples; }

    // File exchange, also the main toolbar's Open and Save.
    void ImportWaveform() override;
    void ExportWaveform() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    QList<QMenu*> childMenus() const override;

    // The table's share of the height above the status bar (0.1 to 0.9),
    // which owners may set before the window shows.
    double tableShare() const { return mTableShare; }
    void setTableShare(double share);

    // The graph's mouse tools (at most one pressed) and the mirror mode.
    enum class Tool { None, Draw, Pan, Zoom, Select };
    Tool tool() const;
    bool mirrorMode() const;
    // Undo state: 0 nothing to undo, 1 Undo, 2 Redo.
    int GetUndoState() const { return mUndoState; }

    // Harmonic synthesis and analysis behind the Synthesis and Analysis
    // tabs. The preset fills the synthesis grid with a sine's (0),
    // triangle's (1) or square's (2) harmonics; synthesis rebuilds the
    // waveform from the grid's shown harmonics; analysis fills the analysis
    // grid while its tab shows (or when forced), unless it was made for the
    // waveform already.
    void SetHarmonicPreset(int shape);
    void SynthesizeWaveform();
    void AnalyzeWaveform(bool force);
    // Shows data rows 1..count of a harmonic grid and hides the rest.
    void ShowHarmonicRows(int gridIndex, int count);
    // The harmonic count of a synthesis menu command (51 .. 511), else 0.
    static int HarmonicCountOfMenuItem(int command);
    int harmonicCount() const;
    // The synthesis grid from a harmonic file; the synthesis or analysis
    // grid (the selected tab's) to one.
    void LoadHarmonics();
    void SaveHarmonics();
    // The menu of grid 1 or 2.
    QMenu* harmonicPopup(int gridIndex) const { return gridIndex == 1 ? SynthesisPopup : AnalysisPopup; }
    // The page of the current waveform on the printer (File menu, the
    // table's menu, the main window's Print button).
    void PrintWaveform() override;

    // The owner's relays of its session's status: a text switches the
    // status bar to its busy layout (text and progress bar), an empty one
    // back; progress sets the bar; EnableControls the table, grids, tabs,
    // graph and toolbar; StatusEvent copies a session panel's state into the
    // panel of the same key.
    void StatusMessage(const QString& text);
    void progress(int value);
    void EnableControls(bool enabled);
    void StatusEvent(const StatusPanel& panel);
    void ArrangeStatusPanels(bool busy);

    // The ring dialog on the current waveform (not waveform #1); every
    // result it sends replaces the samples.
    void openRing();
    void mFrmRing_WaveformUpdated(const std::vector<float>& samples);

    // F5: synthesis on the synthesis tab (waveforms 2 and on), analysis on
    // the others.
    void refreshKey();

    // The texts of the table's tip for row m ("Waveform #m" and its lines).
    QString rowTipTitle(int m) const;
    QString rowTipText(int m) const;

    QTableWidget* tblWave = nullptr;
    QSplitter* lblSplitterH = nullptr;
    QSplitter* lblSplitterV = nullptr;
    QToolBar* toolBar = nullptr;
    QTabWidget* tabMode = nullptr;
    QTableWidget* grid[3] = {nullptr, nullptr, nullptr};
    WaveformGraph* graph = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    QTimer* tmrRefresh = nullptr;
    QAction* actImport = nullptr;
    QAction* actExport = nullptr;
    QAction* actRevert = nullptr;
    QAction* actSave = nullptr;
    QAction* actDraw = nullptr;
    QAction* actPan = nullptr;
    QAction* actZoom = nullptr;
    QAction* actSelect = nullptr;
    QAction* actMirror = nullptr;
    QMenu* FilePopup = nullptr;
    QMenu* GraphPopup = nullptr;
    QMenu* SynthesisPopup = nullptr;
    QMenu* AnalysisPopup = nullptr;
    // The window's menus, shown in the main window's bar while it is active.
    QMenu* mnuFile = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    WindowListMenu* mnuWindowView = nullptr;

    // Shown for the first time under the main window, the window becomes
    // one of its document windows.
    void setVisible(bool visible) override;

signals:
    void WaveformImported(int num, const QString& title, const QString& source, const QDateTime& dateTime,
                          const QString& comments, const std::vector<float>& data);
    void WaveformUpdated(int num, const QString& title, const QString& source, const QDateTime& dateTime,
                         const QString& comments, qint16 crc, const QByteArray& preview,
                         const std::vector<float>& data);
    void WaveformSaved(int num);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    void buildMenus();
    void buildToolBar();
    void buildLowerPanes();
    // The editor under the table (the tab strip with its grids, the graph,
    // their menus and commands), built once: when the window first shows
    // or a row goes into it. A hidden window fills its rows only.
    void buildEditor();
    void buildGraphPopup();
    void buildHarmonicPopups();
    void tabMode_Click();
    void placeProgressBar();
    void staStatus_PanelClick(StatusPanel* panel);
    void showTabPopup(const QPoint& globalPos);
    void applyTableShare();
    void toolClicked(QAction* button);
    void UpdateEditAvailability();
    void PlotWaveform();
    void CommitWaveChange();
    void MarkWaveformEdited();
    void SetUndoState(int state);
    void UndoWaveEdit();
    void RefreshSampleGrid();
    void RefreshCursorReadout();
    int CursorSampleIndex(bool clamp) const;
    void PlotAreaMouseDown(int button, Qt::KeyboardModifiers modifiers, double x, double y);
    void PlotAreaMouseMove(int buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void PlotAreaMouseUp();
    void showGraphPopup(const QPoint& globalPos);
    void graphSelectionChanged();
    void tmrRefresh_Timer();
    void showRowTip(const QPoint& viewportPos, const QPoint& globalPos);
    void showRow(int n);
    void SetRowPreview(int n);
    void ShowRowPicture(int n, bool isCurrent);
    void LoadWaveformIntoEditor(int n);
    void UpdateGraphTitle();
    void fillFromRecord(int n, const WaveformValues& v);
    bool askToLeaveRow(int row, const QString& title);
    void saveCurrent();
    void revertCurrent();
    void importFile(const QString& path, int code, int fileIndex, class WaveformPlugin* plugin);
    void exportFile(const QString& path, int code, int fileIndex, class WaveformPlugin* plugin);
    QString waveformFolder() const;

    // The edit commands of the sample and graph menus and the sample
    // grid's cell editor work on the window's state.
    friend class WaveCommands;
    WaveCommands* mCommands = nullptr;
    bool mEditorBuilt = false;
    bool mControlsEnabled = true;
    QVBoxLayout* mLowerLayout = nullptr;

    std::shared_ptr<WaveLibraryRows> mRows;
    WaveformTable& mTable;
    bool mWaveDirty = false;
    bool mActive = false;
    int mPrevRow = 0;
    int mLoadedRow = 0;
    bool mRowGuard = false;
    bool mAdopting = false;

    // The current waveform as loaded from its row.
    QString mTitle, mSource, mComments;
    QDateTime mDateTime;
    qint16 mCrc = 0;
    QByteArray mPreview;
    std::vector<float> mSamples;
    std::vector<float> mAppliedSamples;
    std::vector<float> mUndoSamples;
    // The row as it was when its waveform was loaded, for REVERT.
    WaveformRow mLoaded;
    int mUndoState = 0;
    bool mDirtyBeforeChange = false;

    // Layout and graph.
    double mTableShare = 0;
    bool mShareApplied = false;
    WaveEdit::Stroke mStroke;
    double mAnchorX = 0, mAnchorY = 0;
    bool mGraphActive = false;
    QAction* mnuGraphDefault = nullptr;
    QAction* mnuGraphCursor = nullptr;
    QAction* mnuGraphTool[4] = {nullptr, nullptr, nullptr, nullptr};   // Draw, Pan, Zoom, Select
    QAction* mnuGraphMirror = nullptr;
    QString mSynthesisCrc, mAnalysisCrc;   // what the two harmonic tabs were made for
    QAction* mnuHarmCount[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<WaveHarmonics::Analyzer> mAnalyzer;

};
