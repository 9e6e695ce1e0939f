// A Studio test whose program folder is a fresh one with the folders the
// test sequence window uses, and whose New menu makes real test sequence
// windows.
#pragma once

#include "../../studio/tests/StudioTestSupport.h"

#include "StudioStandIns.h"
#include "frmTestSequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

class TestSequenceStudioTest : public StudioTest {
protected:
    explicit TestSequenceStudioTest(const char* folderName) : mFolderName(QString::fromLatin1(folderName)) {}

    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder(mFolderName);
        AppInfo::setProgramFolder(folder);
        QDir(folder).mkpath(QStringLiteral("Temp"));
        QDir(folder).mkpath(QStringLiteral("Output Sequences/Test Steps"));
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        StudioTest::SetUp();
        saved = StudioWindows();
        RegisterTestSequenceWindow();
        Database::setPasswordHashCost(1, 8192);
    }
    void TearDown() override
    {
        StudioTest::TearDown();
        SetStudioWindowFactories(saved);
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(10);
        QCoreApplication::processEvents();
    }

    StudioWindowFactories saved;
    QString oldFolder, folder;

private:
    QString mFolderName;
};
