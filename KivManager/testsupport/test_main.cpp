// The shared main of every test program.
#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);

    // Never touch the user's settings or the build folder.
    const QString programFolder = TestEnv::root() + QStringLiteral("/program");
    QDir().mkpath(programFolder);
    AppInfo::setProgramFolder(programFolder);
    AppInfo::setExeName(QStringLiteral("KivManager"));
    AppSettings::setStoreFile(TestEnv::root() + QStringLiteral("/settings.ini"));

    ScriptedDialogService fallbackDialogs;
    return RUN_ALL_TESTS();
}
