// Writing ".tsq" files.

#include "TestSequenceDocument.h"
#include "TsqInternal.h"

#include "AtomicFile.h"
#include "DialogService.h"
#include "Durations.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "StepProgramTables.h"

#include <QFileInfo>

// SaveTestSequence calls this once the new database is saved and closed, but before the target is
// replaced. An exception thrown here takes the same path as a failed write, so the target has not
// been replaced at that point.
void runBeforeReplaceHook();

namespace {

// The order matters: writeSequence streams the Info values into one list and pairs them with these
// names by position. A column added here needs its value at the same place in that list.
FieldList infoFields()
{
    return {{QStringLiteral("Allow Edit"), FieldType::Integer16},  {QStringLiteral("Allow Edit Password"), FieldType::Text},
            {QStringLiteral("Desc"), FieldType::Memo},              {QStringLiteral("Program List"), FieldType::Text},
            {QStringLiteral("Part Number"), FieldType::Text},       {QStringLiteral("Version"), FieldType::Text},
            {QStringLiteral("Report Template"), FieldType::Text},   {QStringLiteral("Report Flags"), FieldType::Text},
            {QStringLiteral("Graph Width"), FieldType::Long},       {QStringLiteral("Graph Height"), FieldType::Long},
            {QStringLiteral("Freq Lim Min"), FieldType::Text},      {QStringLiteral("Freq Lim Max"), FieldType::Text},
            {QStringLiteral("Volt Lim Min"), FieldType::Text},      {QStringLiteral("Volt Lim Max"), FieldType::Text},
            {QStringLiteral("Steps"), FieldType::Integer16},        {QStringLiteral("Disabled Steps"), FieldType::Integer16},
            {QStringLiteral("Time"), FieldType::Double}};
}

FieldList stepFields()
{
    return {{QStringLiteral("Step"), FieldType::Integer16}, {QStringLiteral("Enable"), FieldType::Boolean},
            {QStringLiteral("Type"), FieldType::Integer16}, {QStringLiteral("Desc"), FieldType::Text},
            {QStringLiteral("Parameter"), FieldType::Memo}, {QStringLiteral("Comments"), FieldType::Memo}};
}

// Gives the column names in field order, so the lists passed to appendRows follow the order of the
// table definition.
QStringList names(const FieldList& fields)
{
    QStringList n;
    for (const FieldDef& f : fields)
        n.append(f.name);
    return n;
}

// The document keeps the handle opened here as mDb after a save. It is read only, because a save
// writes a new file and never changes the open one, and exclusive for as long as it is held.
Database openSequenceFile(const QString& path, bool isProtected)
{
    const auto flags = Database::ReadOnly | Database::Exclusive;
    return isProtected ? Database::openProtected(path, TestSequenceDocument::testFilePassword(), flags)
                       : Database::open(path, flags);
}

} // namespace

// Info, the program tables and the steps go into one transaction that is committed after the last
// step. The version is a parameter because mInfo still holds the old one while the write can fail.
void TestSequenceDocument::writeSequence(Database& db, const TestSequenceInfo& info, const QString& version)
{
    Transaction t(db);
    db.createTable(QStringLiteral("Info"), infoFields());
    QVariantList row;
    // A Preferences box that has a value wins over the stored info; an empty optional falls back
    // to it. With a plan name set, FileReportTemplate is written in place of the sequence's own
    // template.
    row << int(host().allowEditBoxValue().value_or(info.AllowEdit)) << BlankToSpace(info.AllowEditPassword) << info.Desc
        << BlankToSpace(host().programListBoxText().value_or(info.ProgramList)) << BlankToSpace(info.PartNumber)
        << BlankToSpace(version)
        << (mPlanName.isEmpty() ? BlankToSpace(info.ReportTemplate) : FileReportTemplate)
        << QString::number(info.ReportFlags) << info.GraphWidth << info.GraphHeight;
    // The position is shared by the four calls, so each one goes on where the last stopped. The
    // fields land in Freq Lim Min, Freq Lim Max, Volt Lim Min and Volt Lim Max, in that order.
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i)
        row << TsqInternal::nextCommaField(info.Limits, pos);
    // Counts the steps that are off: five steps with two switched off are stored as Steps 5 and
    // Disabled Steps 2.
    int disabled = 0;
    for (const TestStepRecord& s : mSteps)
        disabled += s.Enable ? 0 : 1;
    row << int(mSteps.size()) << disabled << mTotalSeconds;
    db.appendRows(QStringLiteral("Info"), names(infoFields()), {row});

    CreateProgramTables(db);
    db.createTable(QStringLiteral("Step"), stepFields());
    const QStringList stepColumns = names(stepFields());
    // The zero-based index is the only link between a step and its data. It is the Step value, the
    // key of the program records and the suffix given to the waveform and sample writers, so the
    // third step uses 2 in all of them.
    for (int i = 0; i < mSteps.size(); ++i) {
        const TestStepRecord& s = mSteps[i];
        db.appendRows(QStringLiteral("Step"), stepColumns,
                      {{i, s.Enable, s.Type, s.Desc, BlankToSpace(s.Parameter), BlankToSpace(s.Comment)}});
        if (s.isType(TestStepType::SteadyState)) {
            WriteProgramRecords(s, i, db);
            WriteWaveformTables(db, s, QString::number(i));
            WriteSampleTable(db, s, QString::number(i));
        }
    }
    t.commit();
}

// Writes the sequence to a temporary file, swaps it in for the target and opens the result. mInfo,
// the path and the title take their new values only after that has worked; on failure a message is
// shown and false is returned.
bool TestSequenceDocument::SaveTestSequence(const QString& path)
{
    // An edited step program in the output sequence editor goes back into its step first.
    if (host().editorMode() == 2 && host().editorDirty())
        host().pressEditorSaveAs();

    const QString oldTitle = mFileTitle;
    const QString target = QFileInfo(path).absoluteFilePath();
    // A part number that is more than blanks makes the file a protected one. The same flag must be
    // used to create the file and to open it again.
    const bool isProtected = !mInfo.PartNumber.trimmed().isEmpty();
    // The version goes up for a changed sequence, and only once the file is written.
    QString version = mInfo.Version;
    // A blank version stays blank even when the sequence has changed.
    if (!version.trimmed().isEmpty() && IsSequenceChanged())
        version = TestDocument::nextVersion(version);

    // The file held open is let go for the write, and taken back when the write fails.
    const QString heldPath = mDb.isOpen() ? mDb.path() : QString();
    const bool heldProtected = mDb.isOpen() && mDb.isProtected();
    // A failing close must not stop the save, and assigning an empty Database afterwards drops the
    // old handle in either case.
    try {
        mDb.close();
    } catch (...) {
    }
    mDb = Database();

    try {
        try {
            ReplacingFile out(target);
            Database db = isProtected ? Database::createProtected(out.tempPath(), testFilePassword(), true)
                                      : out.createDatabase();
            writeSequence(db, mInfo, version);
            db.save();
            // The database has to be closed before commit, since the file under it is about to
            // take the target's place.
            db.close();
            runBeforeReplaceHook();
            out.commit();
        } catch (const KivError&) {
            // A KivError goes on unchanged to the outer handler; other standard exceptions are
            // wrapped, so that one handler reports both.
            throw;
        } catch (const std::exception& e) {
            throw KivError(DbErr::EngineError, QStringLiteral("SaveTestSequence"), QString::fromUtf8(e.what()));
        }
        mDb = openSequenceFile(target, isProtected);
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical | vbOKOnly, QStringLiteral("Error saving \"%1\"").arg(oldTitle));
        // Without a file held before, mDb stays empty. If the old file cannot be opened again, mDb
        // is also left empty and the save still returns false.
        if (!heldPath.isEmpty()) {
            try {
                mDb = openSequenceFile(heldPath, heldProtected);
            } catch (...) {
                mDb = Database();
            }
        }
        return false;
    }

    mInfo.Version = version;
    // What the Preferences boxes held is what the file now holds.
    try {
        // The box value was written in place of the one in mInfo, so it is copied back to keep
        // memory and file equal.
        if (const auto allow = host().allowEditBoxValue())
            mInfo.AllowEdit = qint16(*allow);
        if (const auto list = host().programListBoxText())
            mInfo.ProgramList = *list;
    } catch (...) {
    }
    host().showHeader(mInfo);
    QString updated;
    // The date is only for the label; if it cannot be read, the label is shown without it.
    try {
        updated = FormatTimeStamp(mDb.tableLastUpdated(QStringLiteral("Info")));
    } catch (...) {
    }
    host().showFileLabels(QStringLiteral("File Path: ") + path, QStringLiteral("Last Updated: ") + updated);
    mFilePath = path;
    mFileTitle = QFileInfo(path).completeBaseName();
    DeleteStepSequenceFiles();
    try {
        RefreshStepLinks();
    } catch (...) {
        // The step files are working copies; the sequence itself is saved.
    }
    host().refreshStepRows();
    StoreSavedCopy();
    host().changed(mFilePath, mPlanName, mPlanStep, false, !mLimits.Tag.isEmpty(), true);
    return true;
}
