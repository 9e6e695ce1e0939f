#pragma once

// The document side of the test plan window: the plan being edited and its
// saved copy, change detection, reading and writing ".tpl" files, the
// summaries of the plan's test sequences, and the File commands with their
// prompts. The window binds its controls to it through TestPlanHost; without
// a window the document still reads, writes and answers every command.

#include "Database.h"
#include "TestDocument.h"
#include "TestSequenceDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class RichAppender;
#include <optional>

// The plan's header.
struct TestPlanInfo {
    qint16 AllowEdit = 1;
    QString AllowEditPassword;
    QString Desc;                          // the objective, RTF
    QString PartNumber;
    QString Version;
    QString ReportTemplate;
    qint32 GraphWidth = 500;
    qint32 GraphHeight = 360;
    bool operator==(const TestPlanInfo&) const = default;
};

// One step of a plan: a test sequence file and what the plan knows of it.
struct TestPlanStepRecord {
    bool Enable = false;
    QString FilePath;                      // absolute path of the ".tsq"
    QDateTime LastUpdated;                 // of the sequence file's Info table
    bool Missing = false;                  // its summary could not be read
    bool Invalid = false;
    bool Dirty = false;                    // unsaved changes in the test sequence window
    bool Opened = false;                   // open there as a step of this plan
    QString SummaryRtf;
    StepResult Result;
    QString Desc;                          // the sequence's objective, RTF
    QString PartNumber;
    QString Version;
    double Time = 0;                       // seconds; negative: open-ended
    qint16 Steps = 0;
    qint16 DisabledSteps = 0;
    bool operator==(const TestPlanStepRecord&) const = default;
};

// What the document needs of its window. Every member has a harmless
// default, so the document works on its own.
class TestPlanHost {
public:
    virtual ~TestPlanHost() = default;

    // ---- the plan's information panel ----
    // Commits the edit in progress in the information fields.
    virtual void commitEdits() {}
    // Shows the objective, the Allow Edit box and the password box (masked
    // while editing is locked; its committed text the same).
    virtual void showInfo(const TestPlanInfo& info) { (void)info; }
    // The rich text the objective box gives back after it was given `rtf`.
    virtual QString objectiveRoundTrip(const QString& rtf) { return rtf; }
    // The Allow Edit box, when the window has one.
    virtual std::optional<int> allowEditBoxValue() const { return std::nullopt; }
    // The four file lines of the panel: part number, version, path, last update.
    virtual void showFileLabels(const QString& partNumber, const QString& version, const QString& path,
                                const QString& updated)
    {
        (void)partNumber, (void)version, (void)path, (void)updated;
    }
    // Shows the report template choice.
    virtual void showTemplate(const QString& name) { (void)name; }
    // Rebuilds the step grid from the steps.
    virtual void refreshSteps() {}
    // Brings the selected step's panel and the time table up to date.
    virtual void showSelectedStep() {}
    virtual void showRunState(int state) { (void)state; }
    virtual void selectObjectiveTab() {}

    // ---- the window ----
    virtual void setCaption(const QString& caption) { (void)caption; }
    virtual void updateFileMenu() {}
    virtual void activate() {}
    virtual void hideWindow() {}
    virtual void setBusy(bool busy) { (void)busy; }
    // The controller's resource name (a simulation file's path for the simulator).
    virtual QString resourceName() const { return QString(); }

    // ---- the test sequence window and its report ----
    virtual QString sequencePlanName() const { return QString(); }
    virtual QString sequenceFilePath() const { return QString(); }
    // What the test sequence window holds; throws KivError when it holds no file.
    virtual TestSequenceDocument::Info sequenceInfo() const;
    // The sequence window's close request; true when it was cancelled.
    virtual bool sequenceQueryUnload(int mode) { (void)mode; return false; }
    // Asks a running sequence to stop.
    virtual void stopSequenceRun() {}
    // The report window's close request (for its owner); true when cancelled.
    virtual bool reportQueryUnload() { return false; }
    // Hides the report window and starts a fresh report from its template.
    virtual void restartReport() {}

    // ---- the rich-text export ----
    // The preferences block as the window shows it, as RTF; empty without a window.
    virtual QString BuildPreferencesRtf() { return QString(); }
    // The test sequence window's composed document, which the export is
    // written into; nullptr when there is none (the export then composes
    // in a document of its own).
    virtual RichAppender* composedText() { return nullptr; }
};

class TestPlanDocument {
public:
    explicit TestPlanDocument(TestPlanHost* host = nullptr);
    ~TestPlanDocument();
    TestPlanDocument(const TestPlanDocument&) = delete;
    TestPlanDocument& operator=(const TestPlanDocument&) = delete;

    TestPlanHost& host() const { return *mHost; }
    void setHost(TestPlanHost* host);

    // ---- the model ----
    TestPlanInfo mInfo;
    TestPlanInfo mSavedInfo;
    QList<TestPlanStepRecord> mSteps;
    QList<TestPlanStepRecord> mSavedSteps;
    // The summary reader's result, one record; the step commands' buffer too.
    QList<TestPlanStepRecord> mStepScratch;
    QString mFileName;                     // "" for a plan without a file
    QString mFileTitle;                    // "Untitled" after New
    Database mdb;                          // the plan file, held exclusively while loaded
    double mTotalTime = 0;                 // negative: open-ended
    int mRunState = 0;                     // 1 a run requested, 2 a run under way
    // A run is requested or under way: the plan must stay as it is.
    bool runInProgress() const { return mRunState == 1 || mRunState == 2; }
    bool mBypassSelection = false;

    // ---- saved copy, caption and commands' state ----
    bool IsPlanChanged() const;
    void MarkSaved();
    void RevertToSaved();
    // "Test Plan - <resource> - <title>.tpl", with "*" while changed.
    QString caption() const;
    void UpdateCaption();
    // Sets the plan's report template and shows it.
    void UpdateTemplate(const QString& name);

    // The File menu and the main toolbar for the plan as it stands.
    struct FileMenuState {
        bool idle = true;
        bool saveable = false;
    };
    FileMenuState fileMenuState() const;

    // ---- files ----
    // 0 when read, else the error number after "Error Opening Test Plan";
    // the plan held before stays as it was when the read fails.
    int OpenTestPlan(const QString& path);
    // False after "Error saving "<title>"": the old file, the version and the
    // saved copy stay as they were.
    bool SaveTestPlan(const QString& path);
    // The plan as a rich-text document: title, objective, preferences and
    // every step with its enable mark and summary. False after the message
    // "Error saving test plan ..."; the plan is not changed either way.
    bool SaveTestPlanRTF(const QString& path);
    // The relative path from the folder of `from` (a path ending in a
    // separator names the folder itself) to `to`: "./" and the path below,
    // or "../" per level up; "" when the two share no root.
    static QString ConvertFilePath(const QString& from, const QString& to);
    // The path a step stored as `stored` has in a plan saved in `rootFolder`
    // and now opened from `planFolder`. The stored path itself is kept when
    // the moved one does not exist and it does, or when the two share no root.
    static QString RebaseStepPath(const QString& rootFolder, const QString& stored, const QString& planFolder);
    // Reads the summary of a step's sequence into mStepScratch[0]; a
    // summary that cannot be read is marked Missing.
    void ReadStepSummary(const QString& path, bool enable);
    // The time of the enabled steps first..last; -1 when one is open-ended.
    double SumStepTimes(int first, int last) const;

    // ---- File commands ----
    void CommitEdits() { host().commitEdits(); }
    // 0 after Yes with the plan saved, 7 No, 2 Cancel (also after a Yes whose
    // save failed or was cancelled).
    int PromptSaveChanges();
    void mnuFileNew_Click();
    void OpenFile(const QString& path);
    void FileOpen(const QString& path);
    void mnuFileOpen_Click() { FileOpen(QString()); }
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileRevert_Click();
    // The close request: mode 0 the user's close box (the window only hides),
    // -1 the Studio closing, 1 and above the program ending.
    void Form_QueryUnload(int& cancel, int mode);

    // For tests: runs just before a written plan file replaces the old one.
    static void setBeforeReplaceHook(std::function<void()> hook);

private:
    void readPlan(const QString& path, TestPlanInfo& info, QList<TestPlanStepRecord>& steps, Database& db,
                  QDateTime& updated);
    void writePlan(Database& db, const QString& target, const QString& version);
    void releasePlanFile();
    bool sequenceRefusesClose();
    // New, Open and Revert while a run is requested or under way: the
    // window comes forward, the plan stays.
    bool refusedDuringRun();
    TestPlanHost mDefaultHost;
    TestPlanHost* mHost = &mDefaultHost;
};
