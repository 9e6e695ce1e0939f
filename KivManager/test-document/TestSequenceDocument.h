#pragma once

// The document side of the test sequence window: the sequence being edited
// and its saved copy, change detection, reading and writing ".tsq" files,
// steps built from output sequence programs, the step output sequence files,
// the sequence limits, and the File commands with their prompts.
//
// Errors of the data layer and of value conversions are KivErrors. The
// commands show their own messages through the dialog service; the plain
// operations (StepFromProgramRecord, ImportStepOutputSequence, the table
// writers) pass errors to their caller.

#include "Database.h"
#include "TestDocument.h"
#include "TestSequenceHost.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// The limits table of the Preferences panel: four limits (frequency min, max,
// voltage min, max), each as its cell shows it, with its error mark.
struct SequenceLimits {
    std::array<QString, 4> Value;
    std::array<bool, 4> Invalid{};
    // The connected controller's range beside each limit ("45.00-1000.00 Hz",
    // "0.00-300.00 Vrms"); "" while no controller says it.
    std::array<QString, 4> Range;
    QString Tag;                           // "INVALID" while a value is marked
    QString joined() const;                // the four values joined with ","
};

class TestSequenceDocument {
public:
    explicit TestSequenceDocument(TestSequenceHost* host = nullptr);
    ~TestSequenceDocument();
    TestSequenceDocument(const TestSequenceDocument&) = delete;
    TestSequenceDocument& operator=(const TestSequenceDocument&) = delete;

    TestSequenceHost& host() const { return *mHost; }
    void setHost(TestSequenceHost* host);

    // ---- the model ----------------------------------------------------------------
    TestSequenceInfo mInfo;
    TestSequenceInfo mSavedInfo;
    QList<TestStepRecord> mSteps;
    QList<TestStepRecord> mSavedSteps;
    // The step transfer buffer: built steps wait here until the editor inserts them.
    QList<TestStepRecord> mStepBuffer;
    QString mFilePath;                     // "" for a sequence never saved
    QString mFileTitle = TestDocument::untitled();
    QString mPlanName;                     // the test plan running the sequence, "" for none
    int mPlanStep = -1;
    QString FileReportTemplate;            // "Report Template" as the file held it when opened
    int mRunState = 0;                     // 2 while a run is in progress
    // The step whose program the output sequence editor holds with unsaved
    // changes (-1: none): its row and the caption show a "*", its
    // description stays as it is.
    int mEditorDirtyStep = -1;
    int mEditStep = -1;
    bool mBypassEvent = false;
    double mTotalSeconds = 0;              // SequenceSeconds: enabled steps, negative when open-ended
    Database mDb;                          // the open sequence file (read-only, exclusive)
    Database mScratchDb;                   // Temp/temp.tsq
    Recordset mScratchProgram;
    Recordset mScratchSegment;
    SequenceLimits mLimits;

    QString filePath() const { return mFilePath; }
    QString TestPlanName() const { return mPlanName; }
    QString TestPlanStep() const { return QString::number(mPlanStep); }

    // ---- saved copy and change detection -----------------------------------------------
    // True when the sequence differs from its saved copy in what a user can
    // change and save; a comparison that cannot be made counts as a change.
    bool IsSequenceChanged() const;
    void StoreSavedCopy();
    void RestoreSavedCopy();
    // The window caption: "Test Sequence - <resource> - [<plan>.tpl - ]<title>.tsq[*]".
    QString formTitle() const;
    void UpdateFormTitle();

    // ---- steps from program records ----------------------------------------------------
    // Fills mStepBuffer with the Steady State step of the program row that
    // programRows stands on and, when it has segments, a Transient step.
    void StepFromProgramRecord(Recordset& programRows, Recordset& segmentRows, const QString& commentPrefix);
    // "AUTORMS" of the row, or "1" when it cannot be read.
    static QString ReadAutoRms(const Recordset& programRows);

    // ---- reading -------------------------------------------------------------------------
    // Loads a ".tsq" file; 0 when loaded (or already open), else the error
    // number after the message box "Error Opening Test Sequence". The file
    // already open is read again only with readAgain (its edits dropped).
    int OpenTestSequence(const QString& path, bool readAgain = false);
    // A fresh scratch database Temp/temp.tsq with empty Program and Segment tables.
    void CreateScratchSequence();
    static QString scratchPath();
    static QString scratchPathFolder();
    // Builds mStepBuffer from an output sequence file (".fm1" .. ".fm3").
    void ImportStepOutputSequence(const QString& path, bool withFileName);

    // ---- writing -------------------------------------------------------------------------
    // Writes the sequence to path and makes it the document's file; false
    // after the message box `Error saving "<title>"`, the old file untouched.
    bool SaveTestSequence(const QString& path);
    // Writes the sequence as a rich-text document; false after its message box.
    bool SaveTestSequenceRTF(const QString& path);

    // ---- step output sequence files ---------------------------------------------------------
    static QString stepSequenceFolder();
    // The file of step i: "<folder>/<title> Step <i+1>.fm<form of its base step>".
    QString stepSequenceFile(int i) const;
    int OutputSeqPathToStep(const QString& path) const;
    int GetBrowserInfo(const QString& path, qint16& crc, QString& comment) const;
    int CheckStepSequenceFiles(int step, int previous);
    // While one is alive, CheckStepSequenceFiles reads the step file folder
    // once instead of at every call (a rebuild of the whole step list).
    class StepFileBatch {
    public:
        explicit StepFileBatch(TestSequenceDocument& doc);
        ~StepFileBatch();
        StepFileBatch(const StepFileBatch&) = delete;
        StepFileBatch& operator=(const StepFileBatch&) = delete;

    private:
        TestSequenceDocument& mDoc;
        bool mOwner = false;
    };
    void DeleteStepSequenceFiles();
    // The step grid's refresh as far as the document goes: every step's
    // BaseStep and, for the Steady State and Transient steps, their files.
    void RefreshStepLinks();

    // ---- sequence limits -------------------------------------------------------------------
    QString FreqLimMin() const { return mLimits.Value[0]; }
    QString FreqLimMax() const { return mLimits.Value[1]; }
    QString VoltLimMin() const { return mLimits.Value[2]; }
    QString VoltLimMax() const { return mLimits.Value[3]; }
    void RefreshLimits(bool refreshSteps);
    // Fills the limits table from "fmin,fmax,vmin,vmax", marks values out of
    // the controller's ranges or a maximum below its minimum, and keeps the
    // four formatted values in mInfo.Limits.
    void CheckLimitsTable(const QString& limits, bool refreshSteps);

    // ---- File commands ---------------------------------------------------------------------
    // 0 (Yes, and the save left nothing unsaved), 7 (No), 2 (Cancel, or a
    // Yes whose save failed or was cancelled).
    int PromptSaveSequence();
    void mnuFileNew_Click();
    int OpenFile(const QString& path, bool show, const QString& planName, int planStep, const QString& reportTemplate);
    void mnuFileOpen_Click() { FileOpen(QString()); }
    void FileOpen(const QString& path);
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileRevert_Click();
    // The close request: mode 0 (the user closes the window), -1, -2 (empty
    // the window, for the Studio or a test plan), 1 and above (the program
    // ends: asks before it drops unsaved changes, and may be cancelled too).
    void Form_QueryUnload(int& cancel, int mode);
    struct Info {
        QString desc, partNumber, version;
        double totalSeconds = 0;
        int stepCount = 0, disabledCount = 0;
        bool dirty = false, invalid = false;
        QDateTime lastUpdated;
    };
    Info GetInfo() const;
    // The report may be started again under `name`: false when the report
    // window keeps unsaved changes.
    bool InitReport(const QString& name);
    // The number shown for step i: "3" alone, or "2.3" for the second
    // sequence of a test plan.
    QString stepNumberText(int i) const;

    // For tests: runs just before a written file replaces the old one.
    static void setBeforeReplaceHook(std::function<void()> hook);
    // The password of protected test files (the setting "Test File Password").
    static QString testFilePassword();
    // Opens a test sequence or test plan file read-only and exclusively: a
    // protected one with that password, a plain one as it is.
    static Database openTestFile(const QString& path);

private:
    void readSequence(const QString& path, TestSequenceInfo& info, QList<TestStepRecord>& steps,
                      Database& db, QDateTime& lastUpdated);
    void readStepProgram(Database& db, int n, TestStepRecord& step) const;
    void readStepWaveforms(Database& db, int s, TestStepRecord& step) const;
    void writeSequence(Database& db, const TestSequenceInfo& info, const QString& version);
    void closeDatabases();
    void resetDocument(bool keepHeader);

    // The step file folder's names during a StepFileBatch.
    std::optional<QStringList> mStepFolderNames;
    QStringList stepFolderNames() const;
    TestSequenceHost mDefaultHost;
    TestSequenceHost* mHost = &mDefaultHost;
};
