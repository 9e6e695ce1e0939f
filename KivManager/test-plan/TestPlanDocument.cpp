/*
 * Keeps a test plan in memory, reads and writes its database file and carries out the commands of
 * the plan window. Beside the working plan it holds a copy as last loaded or saved; comparing the
 * two decides the star in the caption, whether Save is offered and whether the user is asked
 * before a plan is dropped. The plan's file stays open in mdb, is let go around a write and is
 * taken back when the write fails. What the user sees goes through the host, which also answers
 * for the test sequence window.
 */
#include "TestPlanDocument.h"

#include "AtomicFile.h"
#include "ComposedExport.h"
#include "DialogService.h"
#include "Durations.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "PlanSteps.h"
#include "RichAppender.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "StepPictures.h"
#include "SummaryForm.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QScopedValueRollback>
#include <filesystem>

namespace {

const QString kOpenTitle = QStringLiteral("Error Opening Test Plan");
const QString kOpenSource = QStringLiteral("OpenTestPlan");

// One hook serves all documents, and it comes into being on first use. SaveTestPlan runs it after
// the temporary file is closed and before that file takes the target's place.
std::function<void()>& beforeReplaceHook()
{
    static std::function<void()> hook;
    return hook;
}

// The hourglass for the life of the guard.
class Busy {
public:
    explicit Busy(TestPlanHost& host) : mHost(host) { mHost.setBusy(true); }
    ~Busy() { mHost.setBusy(false); }
    // A copy would switch the busy state off a second time, and too early.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TestPlanHost& mHost;
};

void closeQuietly(Database& db)
{
    // Called from the destructor and from error handling, where a failing close must not throw.
    // The fresh Database leaves the variable holding nothing either way.
    try {
        db.close();
    } catch (...) {
    }
    db = Database();
}

// A text field trimmed of blanks; NULL reads as "".
QString trimmedOrEmpty(const Recordset& rs, const QString& field)
{
    return rs.textOr(field, QString()).trimmed();
}

FieldList infoFields()
{
    // writePlan matches its row to these fields by position, so a field added or moved here must
    // be added or moved there too.
    return {{QStringLiteral("Root Folder"), FieldType::Memo},     {QStringLiteral("Allow Edit"), FieldType::Integer16},
            {QStringLiteral("Allow Edit Password"), FieldType::Text}, {QStringLiteral("Desc"), FieldType::Memo},
            {QStringLiteral("Part Number"), FieldType::Text},     {QStringLiteral("Version"), FieldType::Text},
            {QStringLiteral("Report Template"), FieldType::Text}, {QStringLiteral("Report Flags"), FieldType::Text},
            {QStringLiteral("Graph Width"), FieldType::Long},     {QStringLiteral("Graph Height"), FieldType::Long},
            {QStringLiteral("Steps"), FieldType::Integer16},      {QStringLiteral("Disabled Steps"), FieldType::Integer16},
            {QStringLiteral("Time"), FieldType::Double}};
}

FieldList stepFields()
{
    // Desc holds the path of the step's sequence file, not a description.
    return {{QStringLiteral("Step"), FieldType::Integer16},
            {QStringLiteral("Enable"), FieldType::Boolean},
            {QStringLiteral("Desc"), FieldType::Memo}};
}

QStringList names(const FieldList& fields)
{
    QStringList n;
    for (const FieldDef& f : fields)
        n.append(f.name);
    return n;
}

std::filesystem::path fsPath(const QString& p)
{
    return std::filesystem::path(p.toStdString());
}

QString qPath(const std::filesystem::path& p)
{
    // The result has forward slashes, whatever the platform's own separator.
    return QString::fromStdString(p.generic_string());
}

} // namespace

TestSequenceDocument::Info TestPlanHost::sequenceInfo() const
{
    // A host without a sequence window can leave this as it is: ReadStepSummary catches the error
    // and the step stays marked missing.
    throw KivError(DbErr::ObjectClosed, QStringLiteral("GetInfo"), QStringLiteral("No test sequence is open."));
}

TestPlanDocument::TestPlanDocument(TestPlanHost* host) : mHost(host ? host : &mDefaultHost)
{
    // The saved copy starts equal to the plan, so an untouched new document does not count as
    // changed.
    mInfo.Desc = BlankRtf();
    mSavedInfo = mInfo;
}

TestPlanDocument::~TestPlanDocument()
{
    closeQuietly(mdb);
}

void TestPlanDocument::setHost(TestPlanHost* host)
{
    // Null puts the built-in host back, so the pointer is not left empty.
    mHost = host ? host : &mDefaultHost;
}

void TestPlanDocument::setBeforeReplaceHook(std::function<void()> hook)
{
    beforeReplaceHook() = std::move(hook);
}

// ---------------------------------------------------------------- saved copy

bool TestPlanDocument::IsPlanChanged() const
{
    // Lists of different length settle the question here, which also lets the loop below use one
    // index for both.
    if (mSteps.size() != mSavedSteps.size())
        return true;
    // The box in the window can be ahead of mInfo; when the host has no box value, the stored one
    // counts.
    const int allowEdit = host().allowEditBoxValue().value_or(mInfo.AllowEdit);
    // Part number, version and graph size are not compared, so a difference in those alone does
    // not make the plan changed.
    if (mInfo.Desc != mSavedInfo.Desc || allowEdit != mSavedInfo.AllowEdit
        || mInfo.AllowEditPassword != mSavedInfo.AllowEditPassword || mInfo.ReportTemplate != mSavedInfo.ReportTemplate)
        return true;
    // A step is Dirty when the sequence window has unsaved edits to it. That counts against the
    // plan only while the window names a plan it works for.
    const bool servesPlan = !host().sequencePlanName().isEmpty();
    for (qsizetype i = 0; i < mSteps.size(); ++i) {
        const TestPlanStepRecord& s = mSteps[i];
        if (s.Enable != mSavedSteps[i].Enable || s.FilePath != mSavedSteps[i].FilePath || (servesPlan && s.Dirty))
            return true;
    }
    return false;
}

void TestPlanDocument::MarkSaved()
{
    // Both copies are taken before the caption is built, because its star comes from comparing
    // against them.
    mSavedInfo = mInfo;
    mSavedSteps = mSteps;
    UpdateCaption();
}

void TestPlanDocument::RevertToSaved()
{
    {
        // Raised while the plan is swapped and the step list rebuilt. The end of the block
        // restores the former value, before showSelectedStep runs.
        const QScopedValueRollback bypass(mBypassSelection, true);
        mSteps = mSavedSteps;
        mInfo = mSavedInfo;
        host().showInfo(mInfo);
        host().refreshSteps();
    }
    UpdateTemplate(mInfo.ReportTemplate);
    host().showSelectedStep();
}

QString TestPlanDocument::caption() const
{
    // A changed plan titled Pump, on a resource displayed as Rig, reads "Test Plan - Rig -
    // Pump.tpl*".
    QString c = QStringLiteral("Test Plan - ") + ResourceDisplayName(host().resourceName()) + QStringLiteral(" - ")
                + mFileTitle + QStringLiteral(".tpl");
    if (IsPlanChanged())
        c += u'*';
    return c;
}

void TestPlanDocument::UpdateCaption()
{
    host().setCaption(caption());
    // The menu depends on the same changed state as the star, so the two are renewed together.
    host().updateFileMenu();
}

void TestPlanDocument::UpdateTemplate(const QString& name)
{
    mInfo.ReportTemplate = name;
    host().showTemplate(name);
    UpdateCaption();
}

TestPlanDocument::FileMenuState TestPlanDocument::fileMenuState() const
{
    FileMenuState s;
    s.idle = !runInProgress();
    // A plan with no file yet is not saveable even when changed; it gets its file through Save As.
    s.saveable = !mFileName.isEmpty() && IsPlanChanged() && s.idle;
    return s;
}

double TestPlanDocument::SumStepTimes(int first, int last) const
{
    // Callers pass the first and last index of the list, which for an empty plan is 0 and -1.
    return PlanSteps::sumTimes(mSteps, first, last);
}

// ---------------------------------------------------------------- paths

QString TestPlanDocument::ConvertFilePath(const QString& from, const QString& to)
{
    // An empty answer means there is no relative path: an input is empty or not absolute, or the
    // two have different roots. From /plans/a/p.tpl, the file /plans/b/s.x comes out as ../b/s.x
    // and /plans/a/s.x as ./s.x. The work is done on the text of the paths, without looking at the
    // disk.
    if (from.isEmpty() || to.isEmpty())
        return QString();
    const std::filesystem::path f = fsPath(from);
    const std::filesystem::path t = fsPath(to);
    if (!f.is_absolute() || !t.is_absolute() || f.root_name() != t.root_name())
        return QString();
    // The last element of `from` is a file name; "folder/" ends in an empty one.
    const std::filesystem::path folder = f.parent_path().lexically_normal();
    const std::filesystem::path rel = t.lexically_normal().lexically_relative(folder);
    if (rel.empty())
        return QString();
    // When the target is the folder itself, the relative path is a single dot, and the answer is
    // "./".
    const QString text = qPath(rel);
    if (text == QLatin1String("."))
        return QStringLiteral("./");
    return text.startsWith(QLatin1String("..")) ? text : QStringLiteral("./") + text;
}

QString TestPlanDocument::RebaseStepPath(const QString& rootFolder, const QString& stored, const QString& planFolder)
{
    // Without a recorded root there is nothing to measure from, so the stored path is kept.
    if (rootFolder.trimmed().isEmpty())
        return stored;
    // The added slash makes the whole root count as the folder. Without it ConvertFilePath would
    // take the last element for a file name and drop it.
    const QString relative = ConvertFilePath(rootFolder + u'/', stored);
    if (relative.isEmpty() || planFolder.isEmpty())
        return stored;
    // With root /old, stored path /old/seq/a.x and the plan now in /new, the relative path is
    // ./seq/a.x and the result /new/seq/a.x. When neither file exists, the new place is answered.
    const QString moved = qPath((fsPath(planFolder) / fsPath(relative)).lexically_normal());
    // A plan moved without its sequences still finds them where they were.
    if (!QFileInfo::exists(moved) && QFileInfo::exists(stored))
        return stored;
    return moved;
}

// ---------------------------------------------------------------- summaries

void TestPlanDocument::ReadStepSummary(const QString& path, bool enable)
{
    // The result is left in mStepScratch[0] and replaced by the next call, so a caller has to copy
    // it first.
    mStepScratch = {TestPlanStepRecord()};
    TestPlanStepRecord& s = mStepScratch[0];
    s.Enable = enable;
    s.FilePath = path;
    s.Opened = false;
    // The step counts as missing until the whole summary was read. An error on the way leaves this
    // set, with the fields read so far filled in.
    s.Missing = true;
    // A sequence file that is open in the sequence window is not opened a second time here.
    if (host().sequenceFilePath() != path) {
        Database db;
        try {
            db = TestSequenceDocument::openTestFile(path);
            s.LastUpdated = db.tableLastUpdated(QStringLiteral("Info"));
            Recordset rs = db.openTable(QStringLiteral("Info"));
            s.Desc = rs.text(QStringLiteral("Desc"));
            s.PartNumber = trimmedOrEmpty(rs, QStringLiteral("Part Number"));
            s.Version = trimmedOrEmpty(rs, QStringLiteral("Version"));
            s.Time = rs.toDouble(QStringLiteral("Time"));
            s.Steps = rs.toInteger16(QStringLiteral("Steps"));
            // Sequences written before the field existed have none disabled.
            try {
                s.DisabledSteps = rs.toInteger16(QStringLiteral("Disabled Steps"));
            } catch (const KivError&) {
            }
            s.Missing = false;
        } catch (...) {
        }
        // Reached after success and after failure, so reading a long plan does not leave the files
        // of its steps open.
        closeQuietly(db);
        return;
    }
    // The test sequence window holds the file: it says what it holds.
    try {
        const TestSequenceDocument::Info info = host().sequenceInfo();
        s.Desc = info.desc;
        s.PartNumber = info.partNumber;
        s.Version = info.version;
        s.Time = info.totalSeconds;
        s.Steps = qint16(info.stepCount);
        s.DisabledSteps = qint16(info.disabledCount);
        s.Dirty = info.dirty;
        s.Invalid = info.invalid;
        s.LastUpdated = info.lastUpdated;
        s.Opened = host().sequencePlanName() == mFileTitle;
        s.Missing = false;
    } catch (...) {
    }
}

// ---------------------------------------------------------------- reading

void TestPlanDocument::readPlan(const QString& path, TestPlanInfo& info, QList<TestPlanStepRecord>& steps,
                                Database& db, QDateTime& updated)
{
    // The database is handed back open; OpenTestPlan keeps it as its hold on the file.
    db = TestSequenceDocument::openTestFile(path);
    Recordset rs = db.openTable(QStringLiteral("Info"));
    if (rs.eof())
        throw KivError(DbErr::NoCurrentRecord, kOpenSource, QStringLiteral("Table \"Info\" holds no row."));
    info.Desc = rs.text(QStringLiteral("Desc")).trimmed();
    info.AllowEdit = rs.toInteger16(QStringLiteral("Allow Edit"));
    info.AllowEditPassword = trimmedOrEmpty(rs, QStringLiteral("Allow Edit Password"));
    info.GraphWidth = rs.toLong(QStringLiteral("Graph Width"));
    info.GraphHeight = rs.toLong(QStringLiteral("Graph Height"));
    info.PartNumber = trimmedOrEmpty(rs, QStringLiteral("Part Number"));
    info.Version = trimmedOrEmpty(rs, QStringLiteral("Version"));
    updated = db.tableLastUpdated(QStringLiteral("Info"));
    info.ReportTemplate = trimmedOrEmpty(rs, QStringLiteral("Report Template"));
    // This count rules, not the number of rows: with 3 here, 2 rows are an error, and of 5 rows
    // the first 3 are read.
    const qint16 n = rs.toInteger16(QStringLiteral("Steps"));
    steps.clear();
    if (n <= 0)
        return;
    const QString root = rs.text(QStringLiteral("Root Folder"));
    // Sorted by the number writePlan gave each step, since a table promises no order of its own.
    Recordset rows = db.openRecordset(Query(QStringLiteral("Step")).orderBy(QStringLiteral("Step")));
    if (rows.recordCount() < n)
        throw KivError(DbErr::NoCurrentRecord, kOpenSource,
                       QStringLiteral("The plan has %1 steps, but the file holds %2.").arg(n).arg(rows.recordCount()));
    // The folder the plan is in now, which differs from the stored root once the plan was moved.
    const QString planFolder = QFileInfo(path).absolutePath();
    steps.reserve(n);
    for (int i = 0; i < n; ++i, rows.moveNext()) {
        const QString stored = rows.text(QStringLiteral("Desc")).trimmed();
        const bool enable = rows.toBool(QStringLiteral("Enable"));
        ReadStepSummary(RebaseStepPath(root, stored, planFolder), enable);
        steps.append(mStepScratch[0]);
    }
}

int TestPlanDocument::OpenTestPlan(const QString& path)
{
    // Stored before the read, so the path is remembered even when the open fails.
    SaveTestSequencePath(path);
    // The plan is read into records of its own; the document takes it only
    // when all of it was read, so a failed read leaves the plan held before.
    TestPlanInfo info = mInfo;
    QList<TestPlanStepRecord> steps;
    Database db;
    QDateTime updated;
    // Reading the held file again needs it let go first.
    const bool rereading = mdb.isOpen() && SamePath(mdb.path(), path);
    if (rereading)
        closeQuietly(mdb);
    try {
        // The inner try turns other standard exceptions into KivError, so the outer handler has
        // one kind to report.
        try {
            readPlan(path, info, steps, db, updated);
        } catch (const KivError&) {
            throw;
        } catch (const std::exception& e) {
            throw KivError(DbErr::EngineError, kOpenSource, QString::fromUtf8(e.what()));
        }
    } catch (const KivError& e) {
        closeQuietly(db);
        MsgBox(e.description(), vbCritical | vbOKOnly, kOpenTitle);
        // The plan in memory was kept, so its file is opened and held again. If that fails too,
        // the plan stays without a held file.
        if (rereading) {
            try {
                mdb = TestSequenceDocument::openTestFile(mFileName);
            } catch (...) {
                mdb = Database();
            }
        }
        // 0 means success to the caller, so an error numbered 0 must not be passed on. Error 9 is
        // returned as 9, while 0 or 70000 becomes EngineError.
        const long number = e.number();
        return number >= -32768 && number <= 32767 && number != 0 ? int(number) : int(DbErr::EngineError);
    }

    // The former file is let go here, once the new plan has been read completely.
    closeQuietly(mdb);
    mdb = db;
    {
        const QScopedValueRollback bypass(mBypassSelection, true);
        mInfo = info;
        // The text as the host returns it goes into the plan and, through MarkSaved, into the
        // saved copy, so a mere change of form does not count as an edit.
        mInfo.Desc = host().objectiveRoundTrip(info.Desc);
        mSteps = steps;
        host().showInfo(mInfo);
        host().showFileLabels(mInfo.PartNumber, mInfo.Version, path, FormatTimeStamp(updated));
        // Set again after the host calls above, so that the template named in the file stands
        // whatever they did to it.
        mInfo.ReportTemplate = info.ReportTemplate;
        host().showTemplate(mInfo.ReportTemplate);
        mTotalTime = SumStepTimes(0, int(mSteps.size()) - 1);
        host().refreshSteps();
    }
    // Name and title are set before MarkSaved, which builds the caption from the title.
    mFileName = path;
    mFileTitle = QFileInfo(path).completeBaseName();
    MarkSaved();
    host().showRunState(0);
    host().showSelectedStep();
    return 0;
}

// ---------------------------------------------------------------- writing

void TestPlanDocument::writePlan(Database& db, const QString& target, const QString& version)
{
    // Both tables are written under one transaction, which is committed after the last row.
    Transaction t(db);
    db.createTable(QStringLiteral("Info"), infoFields());
    int disabled = 0;
    for (const TestPlanStepRecord& s : mSteps)
        disabled += s.Enable ? 0 : 1;
    QVariantList row;
    // The values follow the order of infoFields. The folder written first is the root that
    // RebaseStepPath measures from when the plan is opened. mTotalTime is written as it stands, so
    // the caller has to renew it beforehand.
    row << QFileInfo(target).absolutePath() << int(host().allowEditBoxValue().value_or(mInfo.AllowEdit))
        << BlankToSpace(mInfo.AllowEditPassword) << mInfo.Desc << BlankToSpace(mInfo.PartNumber)
        << BlankToSpace(version) << BlankToSpace(mInfo.ReportTemplate) << QStringLiteral(" ") << mInfo.GraphWidth
        << mInfo.GraphHeight << int(mSteps.size()) << disabled << mTotalTime;
    db.appendRows(QStringLiteral("Info"), names(infoFields()), {row});
    db.createTable(QStringLiteral("Step"), stepFields());
    QList<QVariantList> rows;
    rows.reserve(mSteps.size());
    // Steps are numbered from 0 in list order, and readPlan sorts by that number.
    for (int i = 0; i < mSteps.size(); ++i)
        rows.append({i, mSteps[i].Enable, mSteps[i].FilePath});
    if (!rows.isEmpty())
        db.appendRows(QStringLiteral("Step"), names(stepFields()), rows);
    t.commit();
}

void TestPlanDocument::releasePlanFile()
{
    // Just the hold on the file ends; mFileName stays, so a later save still knows its target.
    closeQuietly(mdb);
}

bool TestPlanDocument::SaveTestPlan(const QString& path)
{
    Busy busy(host());
    const QString oldTitle = mFileTitle;
    const QString target = QFileInfo(path).absoluteFilePath();
    // The part number decides how the file is created: with one it is made under the test file
    // password.
    const bool isProtected = !mInfo.PartNumber.trimmed().isEmpty();
    // A changed plan is saved under the next version, which it takes only
    // once the file is written.
    QString version = mInfo.Version;
    // An unchanged plan keeps its version, and a plan without a version stays without one.
    if (!version.trimmed().isEmpty() && IsPlanChanged())
        version = TestDocument::nextVersion(version.trimmed());
    mTotalTime = SumStepTimes(0, int(mSteps.size()) - 1);

    // The held file is let go for the write, and taken back when the write fails.
    const QString heldPath = mdb.isOpen() ? mdb.path() : QString();
    releasePlanFile();
    QDateTime updated;
    try {
        try {
            // The plan is built in a temporary file that replaces the target at commit(), so an
            // error before that point leaves the old file as it was.
            ReplacingFile out(target);
            Database db = isProtected
                              ? Database::createProtected(out.tempPath(), TestSequenceDocument::testFilePassword(), true)
                              : out.createDatabase();
            writePlan(db, target, version);
            db.save();
            // Closed before commit(), since a file that is still open may resist being moved into
            // place.
            db.close();
            if (beforeReplaceHook())
                beforeReplaceHook()();
            out.commit();
        } catch (const KivError&) {
            throw;
        } catch (const std::exception& e) {
            throw KivError(DbErr::EngineError, QStringLiteral("SaveTestPlan"), QString::fromUtf8(e.what()));
        }
        mdb = TestSequenceDocument::openTestFile(target);
        try {
            // The time stamp just feeds a label, so failing to read it does not fail the save.
            updated = mdb.tableLastUpdated(QStringLiteral("Info"));
        } catch (...) {
        }
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical | vbOKOnly, QStringLiteral("Error saving \"%1\"").arg(oldTitle));
        // The file to take back is the one held before, which after Save As can be another than
        // the target.
        if (!heldPath.isEmpty()) {
            try {
                mdb = TestSequenceDocument::openTestFile(heldPath);
            } catch (...) {
                mdb = Database();
            }
        }
        return false;
    }
    mInfo.Version = version;
    // Brings the plan in line with the box value that writePlan stored, before MarkSaved takes its
    // copy.
    if (const auto allow = host().allowEditBoxValue())
        mInfo.AllowEdit = qint16(*allow);
    host().showFileLabels(mInfo.PartNumber, mInfo.Version, path, FormatTimeStamp(updated));
    mFileName = path;
    mFileTitle = QFileInfo(path).completeBaseName();
    MarkSaved();
    return true;
}

bool TestPlanDocument::SaveTestPlanRTF(const QString& path)
{
    // An export leaves the file name and the saved copy alone, so a changed plan still counts as
    // changed afterwards.
    Busy busy(host());
    try {
        ComposedExport composed(host().composedText());
        RichAppender* out = &composed.out();
        auto icon = [&composed](const QString& key) { composed.icon(key); };
        icon(QStringLiteral("TEST_PLAN"));
        out->AppendText(QStringLiteral(" Test Plan [%1]\r\n").arg(mFileTitle), 10, true);
        SummaryForm heading;
        heading.size(10);
        heading.bold(true);
        heading.append(u"Objective:");
        out->AppendRTF(heading.result(), 300);
        out->AppendRTF(mInfo.Desc, 600);
        out->AppendRTF(host().BuildPreferencesRtf(), 300);
        for (int i = 0; i < mSteps.size(); ++i) {
            const TestPlanStepRecord& s = mSteps[i];
            out->AppendText(QStringLiteral("\r\n"), 8, false);
            icon(s.Enable ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
            out->AppendText(QStringLiteral("Step %1 - ").arg(i + 1), 10, true);
            icon(s.Missing ? QStringLiteral("MISSING") : QStringLiteral("TEST_SEQ"));
            out->AppendText(u' ' + PlanSteps::stepName(s) + (s.Enable ? QString() : QStringLiteral(" (Disabled)"))
                                + QStringLiteral("\r\n"),
                            10, true);
            // A summary the step already carries is used; otherwise one is built from the step's
            // fields.
            out->AppendRTF(s.SummaryRtf.isEmpty() ? PlanSteps::stepInfoRtf(s) : s.SummaryRtf, 300);
        }
        // Thrown so that a file that cannot be written ends in the same message as the other
        // errors.
        if (!composed.save(path))
            throw KivError(KivErr::BadData, QStringLiteral("SaveTestPlanRTF"), QStringLiteral("File busy or in use."));
        return true;
    } catch (const KivError& e) {
        QString folder, name;
        SplitPath(path, folder, name);
        MsgBox(QStringLiteral("Error saving test plan \"%1\".\r\n%2").arg(name, e.description()), vbCritical | vbOKOnly,
               QStringLiteral("Error"));
        return false;
    }
}

// ---------------------------------------------------------------- commands

int TestPlanDocument::PromptSaveChanges()
{
    // Brings the plan's window forward before the question. Callers stop on vbCancel and go on
    // with any other answer.
    host().activate();
    // A save that failed or was cancelled keeps the plan: the command that
    // asked stops as after Cancel.
    return TestDocument::promptSave(
        mFileTitle + QStringLiteral(".tpl"), QStringLiteral("Save Test Plan"),
        [this] {
            if (!mFileName.isEmpty())
                mnuFileSave_Click();
            else
                mnuFileSaveAs_Click();
        },
        [this] { return IsPlanChanged(); });
}

bool TestPlanDocument::sequenceRefusesClose()
{
    // The sequence window is asked only while it names a plan; a true answer means that it refused
    // to close.
    return !host().sequencePlanName().isEmpty() && host().sequenceQueryUnload(-1);
}

bool TestPlanDocument::refusedDuringRun()
{
    if (!runInProgress())
        return false;
    // The plan being run stays: the window shows its run.
    host().activate();
    return true;
}

void TestPlanDocument::mnuFileNew_Click()
{
    if (refusedDuringRun())
        return;
    // Pending edits have to reach the plan before IsPlanChanged is asked, or they would be dropped
    // without a question. The sequence window comes next, because its unsaved edits can make the
    // plan count as changed.
    CommitEdits();
    if (sequenceRefusesClose())
        return;
    if (IsPlanChanged() && PromptSaveChanges() == vbCancel)
        return;
    {
        const QScopedValueRollback bypass(mBypassSelection, true);
        Busy busy(host());
        releasePlanFile();
        mSteps.clear();
        // With both step lists emptied and mSavedInfo copied further down, the new plan starts out
        // unchanged. The report template is not reset and carries over from the former plan.
        mSavedSteps.clear();
        mInfo.Desc = host().objectiveRoundTrip(BlankRtf());
        mInfo.AllowEditPassword.clear();
        mInfo.AllowEdit = 1;
        mInfo.PartNumber.clear();
        mInfo.Version.clear();
        mInfo.GraphWidth = 500;
        mInfo.GraphHeight = 360;
        mSavedInfo = mInfo;
        host().showInfo(mInfo);
        host().showFileLabels(QString(), QString(), QString(), QString());
        host().selectObjectiveTab();
        mFileTitle = TestDocument::untitled();
        mFileName.clear();
        mTotalTime = 0;
        host().refreshSteps();
    }
    UpdateCaption();
    host().showSelectedStep();
    host().activate();
}

void TestPlanDocument::OpenFile(const QString& path)
{
    if (refusedDuringRun())
        return;
    CommitEdits();
    if (sequenceRefusesClose())
        return;
    if (IsPlanChanged() && PromptSaveChanges() == vbCancel)
        return;
    Busy busy(host());
    if (OpenTestPlan(path) != 0) {
        // OpenTestPlan has already shown the error. FileOpen, by contrast, leaves the window as it
        // is after a failed read.
        host().hideWindow();
        return;
    }
    host().selectObjectiveTab();
    host().activate();
}

void TestPlanDocument::FileOpen(const QString& path)
{
    if (refusedDuringRun())
        return;
    CommitEdits();
    if (IsPlanChanged() && PromptSaveChanges() == vbCancel)
        return;
    QString name = path;
    // An empty path asks the user to choose; a cancelled dialog leaves the present plan in place.
    if (name.isEmpty()) {
        FileDialogRequest req;
        req.title = QStringLiteral("Open Test Plan:");
        req.initialDir = GetTestSequencePath();
        req.filter = QStringLiteral("Test Plan (*.tpl)|*.tpl");
        const auto chosen = DialogService::instance().openFile(req);
        if (!chosen || chosen->fileName.isEmpty())
            return;
        name = chosen->fileName;
    }
    // Set after the question and the dialog, so the hourglass shows during the reading and not
    // while the user decides.
    Busy busy(host());
    if (OpenTestPlan(name) == 0) {
        host().selectObjectiveTab();
        host().activate();
    }
}

void TestPlanDocument::mnuFileSave_Click()
{
    CommitEdits();
    if (mFileName.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    SaveTestPlan(mFileName);
}

void TestPlanDocument::mnuFileSaveAs_Click()
{
    CommitEdits();
    FileDialogRequest req;
    req.title = QStringLiteral("Save Test Plan:");
    req.initialDir = GetTestSequencePath();
    req.filter = QStringLiteral("Test Plan (*.tpl)|*.tpl|Rich Text (*.rtf)|*.rtf");
    req.filterIndex = 1;
    req.fileName = mFileTitle;
    // Asked below, for the name the file really gets.
    req.overwritePrompt = false;
    const auto chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    // The filters count from 1, so 2 is the Rich Text entry.
    const bool rtf = chosen->filterIndex == 2;
    // The chosen filter decides the extension: plan.rtf picked under the Test Plan filter is
    // written as plan.tpl.
    const QString written = StripExtension(chosen->fileName) + (rtf ? QStringLiteral(".rtf") : QStringLiteral(".tpl"));
    // Saving over the file the plan already holds needs no question. Another existing file does,
    // with No as the default answer.
    const bool held = mdb.isOpen() && SamePath(mdb.path(), written);
    if (!held && QFileInfo::exists(written)
        && MsgBox(QStringLiteral("\"%1\" already exists.\r\nDo you want to replace it?").arg(FileTitleOfPath(written)),
                  vbYesNo | vbExclamation | vbDefaultButton2, req.title)
               != vbYes)
        return;
    if (rtf)
        SaveTestPlanRTF(written);
    else
        SaveTestPlan(written);
    SaveTestSequencePath(written);
}

void TestPlanDocument::mnuFileRevert_Click()
{
    if (refusedDuringRun())
        return;
    CommitEdits();
    if (sequenceRefusesClose())
        return;
    // Asked after the edits are committed and the sequence window has answered, since both can
    // change the outcome.
    if (!IsPlanChanged())
        return;
    if (MsgBox(QStringLiteral("Discard changes to \"%1.tpl\"?").arg(mFileTitle), vbYesNo | vbInformation,
               QStringLiteral("Revert Test Plan"))
        != vbYes)
        return;
    Busy busy(host());
    // The plan comes back from the copy in memory; the plan file is not read again.
    RevertToSaved();
}

void TestPlanDocument::Form_QueryUnload(int& cancel, int mode)
{
    // During a run the close is refused and the run is told to stop, so the user has to close
    // again afterwards.
    if (runInProgress()) {
        cancel = 1;
        host().stopSequenceRun();
        return;
    }
    // Mode 0 and negative modes ask questions that can refuse the close; from mode 1 up they are
    // skipped.
    if (mode < 1) {
        CommitEdits();
        // While the sequence window works for a plan, it is the one to ask. Otherwise the report
        // is asked and, if it agrees, started afresh.
        if (!host().sequencePlanName().isEmpty()) {
            if (host().sequenceQueryUnload(-1)) {
                cancel = 1;
                return;
            }
        } else {
            if (host().reportQueryUnload()) {
                cancel = 1;
                return;
            }
            host().restartReport();
        }
    }
    if (mode < 1 && IsPlanChanged()) {
        host().activate();
        if (PromptSaveChanges() == vbCancel) {
            cancel = 1;
            return;
        }
    }
    host().hideWindow();
    // The close box just hides the window, so the close itself is cancelled although the plan is
    // given up below.
    if (mode == 0)
        cancel = 1;
    // The window keeps no plan once closed.
    releasePlanFile();
    mFileName.clear();
    // The saved steps and objective are emptied first; RevertToSaved then carries that state into
    // the plan and the window.
    mSavedSteps.clear();
    mSavedInfo.Desc = host().objectiveRoundTrip(BlankRtf());
    RevertToSaved();
}
