#pragma once

#include "AppInfo.h"
#include "AppSettings.h"
#include "AppWindows.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "TransferWindows.h"
#include "WindowRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// The program the build makes (its path comes from the build).
const char* kivAppPath();

// The program's real windows in a fresh program folder with no stored
// settings; every window left open is closed at the end.
class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder(QStringLiteral("appwindows"));
        AppInfo::setProgramFolder(folder);
        SetSettingsSection(QString());
        WindowFactories f = AppWindows::factories();
        RegisterTransferWindows(f);
        SetWindowFactories(f);
    }
    void TearDown() override
    {
        // One at a time: a window may end others it owns.
        for (QList<QWidget*> open = WindowRegistry::windows(); !open.isEmpty(); open = WindowRegistry::windows())
            delete WindowRegistry::frameOf(open.first());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWindowFactories({});
        DeleteSetting(SettingsSection());
        SetSettingsSection(QString());
        AppInfo::setProgramFolder(oldFolder);
    }
    // A copy of a demo simulation file the build placed beside the program,
    // in the Simulate folder under the name `as` (default: its own).
    QString demoFile(const QString& name, const QString& as = QString())
    {
        const QString bak = QFileInfo(QString::fromUtf8(kivAppPath())).path() + QStringLiteral("/Simulate/") + name
                            + QStringLiteral(".mdb.bak");
        QDir().mkpath(folder + QStringLiteral("/Simulate"));
        const QString path =
            folder + QStringLiteral("/Simulate/") + (as.isEmpty() ? name : as) + QStringLiteral(".mdb");
        EXPECT_TRUE(QFile::copy(bak, path)) << bak.toStdString();
        return path;
    }

    ScriptedDialogService dialogs;
    QString oldFolder, folder;
};
