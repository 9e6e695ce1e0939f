#pragma once

#include "SeqGrid.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One segment row as the segment clipboard holds it.
struct SegmentClipRecord {
    int SegNumber = 0;
    int SegFlags = 0;
    float SegFrequency = 0;
    float SegStartTime = 0;
    std::array<float, 3> PhaseVolts{};      // volts (also of a phase shown in percent)
    std::array<float, 3> PhasePercent{};    // the percent shown, for phases in percent
    std::array<int, 3> PhaseWaveform{1, 1, 1};
    float SegSeconds = 0;                   // the row's time (GetSegmentTime)
    float SegCycles = 0;                    // the cycles shown, for a duration in cycles
};

// The state of one output sequence editor: the nominal table and the program
// controls, the segment table, and the editor's flags and properties. The
// editor window binds its widgets to it; the program store code (file writer
// and reader, loaders, storing into a controller program) reads and writes
// it. Nothing here talks to a controller or a database.
class OutputSeqModel : public QObject {
    Q_OBJECT
public:
    // A text box of the program controls: its text, its committed text (tag)
    // and whether it is shown.
    struct NumBox {
        QString text;
        QString tag;
        bool visible = true;
        int color = SeqGrid::Black;   // text colour (red: out of the limits)
    };
    // A drop-down list: its items and the selected list index (-1: none).
    struct ComboBox {
        QStringList items;
        int listIndex = -1;
        int count() const { return static_cast<int>(items.size()); }
        void clear() { items.clear(); listIndex = -1; }
        void addItem(const QString& s) { items.push_back(s); }
    };
    // A waveform picker of one phase: its items are keyed "WF1", "WF2", ...
    // in order, so the selected position is the phase's waveform number.
    struct WaveCombo {
        QStringList titles;   // item n - 1 shows waveform n
        QStringList tags;     // optional per-item tag (the waveform's CRC)
        int selected = -1;    // list index of the selected item, -1 none
        bool visible = true;
        int count() const { return static_cast<int>(titles.size()); }
        // The list index of the item keyed key ("WF" + number), or -1.
        int indexOfKey(const QString& key) const;
    };
    struct Label {
        QString caption;
        bool visible = true;
    };
    struct Panel {
        QString text;
        QString tag;
    };

    // Columns of the segment table.
    enum SegCol { colSeg = 0, colFreq = 1, colVoltsA = 2, colWaveA = 5, colDuration = 8 };
    static constexpr int SegmentRowHeight = 285;
    static constexpr int FirstSegmentRow = 2;

    explicit OutputSeqModel(QObject* parent = nullptr);

    // ---- controls -------------------------------------------------------
    SeqGrid tblProgram{4, 4};      // nominal table: row 0 header, rows 1-3 phases A-C
    SeqGrid tblSegments{2, 9};     // segment table: rows 0-1 header, segment s in row s + 1
    std::array<NumBox, 5> num;     // 0 freq, 1 current limit, 2 event count, 3 IProt level, 4 IProt time (s)
    std::array<ComboBox, 2> cbo;   // 0 output forms, 1 couplings "DIRECT", "XFMR"
    std::array<WaveCombo, 3> cboWave;
    ComboBox cboWF;                // segment waveform picker: item w - 1 names waveform w
    QMap<int, Label> lbl;          // 2 ratio, 7/8/10 IProt captions, 12/14 time readouts
    std::array<bool, 3> optEvent{true, false, false};   // Once, Forever, a count
    int ckbAutoRms = 1;
    int ckbCycleBased = 0;
    QString txtComment;
    QString txtCommentTag;
    QMap<QString, Panel> staStatus;   // "CRC", "COMMENT", ...
    QString mIcon;                    // "FILE", "FILE_TEMP", "TEST_STEP"
    QString saveAsCaption = "Save As..";
    QString saveAsToolTip = "Save As..";

    // ---- fields ---------------------------------------------------------
    int mKivForm = 3;
    int mCoupling = 0;
    int mMode = 0;                 // 0 hidden worker, 1 user, 2 test step, 3 hidden test step
    QString mFileName;
    bool mTimeBased = true;
    bool mWaveSubstitute = false;
    bool mTooManySegs = false;
    bool mLimitError = false;      // a value is outside the controller's limits
    bool mWarnTransient = false;   // a trigger is to warn about short segments
    bool mIgnoreEvents = false;    // set while the editor fills its own controls
    int mSegmentRows = 0;
    float mTotalTime = 0;          // time of one event (s), left by the start-time pass
    int mExecutingProgram = 0;
    std::vector<SegmentClipRecord> mSegmentClipboard;

    // ---- properties -----------------------------------------------------
    int NumSegs() const;
    QString ProgComments() const { return txtComment; }
    void setProgComments(const QString& text);
    // The CRC recorded at the last load or save, as signed decimal text ("0" when none).
    QString ProgCRC() const;
    void setProgCRC(const QString& crc);
    int ActiveProgram() const { return mActiveProgram; }
    void setActiveProgram(int program);
    int ExecutingProgram() const { return mExecutingProgram; }
    void setExecutingProgram(int program);
    QString Frequency() const { return num[0].text; }
    bool fileDirty() const { return mDirty || mCrcDirty || mCommentDirty; }
    void setFileDirty(bool dirty);
    bool CrcDirty() const { return mCrcDirty; }
    void setCrcDirty(bool dirty);
    bool CommentDirty() const { return mCommentDirty; }
    // The comment as last loaded or saved.
    const QString& savedComment() const { return mSavedComment; }
    void setCommentDirty(bool dirty);
    bool FileExists() const { return mFileExists; }
    void setFileExists(bool exists);
    bool NormalMode() const { return mMode == 0 || mMode == 1; }
    bool TestStepMode() const { return mMode == 2 || mMode == 3; }
    bool FastMode() const { return mMode == 0 || mMode == 3; }

    // ---- table routines -------------------------------------------------
    // Empties the sequence: nominal table, boxes, flags, segment clipboard,
    // and the segment rows too (a sequence opened next never shows rows of
    // the one before, even when it has no segments itself). Leaves open
    // mode 0, no file, ActiveProgram -1 and no CRC.
    void ClearAll();
    // Shows the phase rows and columns of both tables that mKivForm uses.
    void LayoutTablesForForm();
    // Fills the waveform pickers with waveforms 1..count (titles as given, or empty).
    void InitWaveCombos(int count, const QStringList& titles = {});
    // Seconds of one segment row: its duration, or one period when cycle based.
    float GetSegmentTime(int row) const;
    void UpdateCycleDuration(float previousFrequency, int row, float cycles);
    void RefreshSegmentCells();
    // Start times (Freq values) from fromRow on, and mTotalTime.
    void UpdateStartTimes(int fromRow);
    void UpdateCycleResetRow();
    // The number of the nominal frequency box or of a row's frequency text.
    double rowFrequency(int row) const;
    // Event (option) selected: 0 once, 1 forever, 2 a count; -1 none.
    int eventMode() const;
    void setEventMode(int mode);

signals:
    // The program number or a change flag was set: what the executing
    // program means for this sequence is to be worked out again (before
    // the caption follows).
    void executingStateStale();
    // The caption, the dirty mark or the program number changed.
    void titleChanged();
    // The editor's icon or the Save As button changed.
    void fileStateChanged();

private:
    bool mDirty = false;
    bool mCrcDirty = false;
    bool mCommentDirty = false;
    bool mFileExists = false;
    int mActiveProgram = 0;
    QString mSavedComment;
};
