/*
 * Starts a document as an empty sequence equal to its saved copy, releases its database handles
 * and sums it up for callers. The summary is computed on each request from the current header,
 * steps, limits table and open file, so it includes unsaved edits. Closing replaces both handles
 * with fresh ones, so the document can open another file afterwards.
 */
#include "TestSequenceDocument.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"

#include <QDir>

namespace {
// A function-local static is built on first use, so the hook never depends on the initialization
// order of other units.
std::function<void()>& beforeReplaceHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

TestSequenceDocument::TestSequenceDocument(TestSequenceHost* host)
{
    setHost(host);
    mInfo = TestDocument::newSequenceInfo();
    // The limits in the form the limits table keeps them.
    CheckLimitsTable(mInfo.Limits, false);
    mSavedInfo = mInfo;
}

TestSequenceDocument::~TestSequenceDocument()
{
    closeDatabases();
}

void TestSequenceDocument::setHost(TestSequenceHost* host)
{
    mHost = host ? host : &mDefaultHost;
}

void TestSequenceDocument::closeDatabases()
{
    mScratchProgram.close();
    mScratchSegment.close();
    // The destructor also comes here, so a throwing close is swallowed and the second database
    // still gets its turn.
    try {
        mDb.close();
    } catch (...) {
    }
    try {
        mScratchDb.close();
    } catch (...) {
    }
    mDb = Database();
    mScratchDb = Database();
}

QString TestSequenceDocument::scratchPath()
{
    return QDir(AppInfo::programFolder()).filePath(QStringLiteral("Temp/temp.tsq"));
}

QString TestSequenceDocument::testFilePassword()
{
    return GetSetting(SettingsSection(), QStringLiteral("Test File Password"), QStringLiteral("quirt73"));
}

void TestSequenceDocument::setBeforeReplaceHook(std::function<void()> hook)
{
    beforeReplaceHook() = std::move(hook);
}

// Used by the writer.
void runBeforeReplaceHook();
void runBeforeReplaceHook()
{
    if (beforeReplaceHook())
        beforeReplaceHook()();
}

TestSequenceDocument::Info TestSequenceDocument::GetInfo() const
{
    Info info;
    info.desc = mInfo.Desc;
    info.partNumber = mInfo.PartNumber;
    info.version = mInfo.Version;
    info.totalSeconds = mTotalSeconds;
    info.stepCount = int(mSteps.size());
    for (const TestStepRecord& s : mSteps) {
        if (!s.Enable)
            ++info.disabledCount;
        // A marked user input step does not make the sequence invalid.
        if (s.Invalid && !s.isType(TestStepType::UserInput))
            info.invalid = true;
    }
    if (!mLimits.Tag.isEmpty())
        info.invalid = true;
    info.lastUpdated = mDb.tableLastUpdated(QStringLiteral("Info"));
    info.dirty = IsSequenceChanged();
    return info;
}
