// The main of the test programs of libraries without windows: a
// QCoreApplication, so a library that reached for a widget would fail.
#include "AppInfo.h"
#include "AppSettings.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);

    // Never touch the user's settings or the build folder.
    const QString programFolder = TestEnv::root() + QStringLiteral("/program");
    QDir().mkpath(programFolder);
    AppInfo::setProgramFolder(programFolder);
    AppInfo::setExeName(QStringLiteral("KivManager"));
    AppSettings::setStoreFile(TestEnv::root() + QStringLiteral("/settings.ini"));
    return RUN_ALL_TESTS();
}
