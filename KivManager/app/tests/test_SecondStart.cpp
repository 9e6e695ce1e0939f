// Starts the built program as separate processes: one instance per program
// folder, a copy in another folder beside it, separate settings, and a start
// after a crash.
#include "AppSettings.h"
#include "Database.h"
#include "DemoFiles.h"
#include "ProgramValues.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

// The program the build makes (its path comes from the build).
const char* kivAppPath();

namespace {

// A copy of the program in its own folder (a hard link where possible).
QString installCopy(const QString& name)
{
    const QString folder = TestEnv::freshFolder(name);
    const QString exe = folder + QStringLiteral("/KivManager");
    if (::link(kivAppPath(), QFile::encodeName(exe).constData()) != 0) {
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(kivAppPath()), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    }
    return folder;
}

class Program {
public:
    Program(const QString& folder, const QString& configHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        mProcess.setProcessEnvironment(env);
        mProcess.setProgram(folder + QStringLiteral("/KivManager"));
        mProcess.start();
        EXPECT_TRUE(mProcess.waitForStarted(60000));
    }
    ~Program()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(60000);
        }
    }
    QProcess& process() { return mProcess; }

private:
    QProcess mProcess;
};

// Waits until the program has made its data folders (its start-up ran).
bool waitForStartUp(const QString& folder, QProcess& p)
{
    QDeadlineTimer deadline(240000);
    while (!deadline.hasExpired()) {
        if (QFileInfo(folder + QStringLiteral("/Test Reports/Templates")).isDir()) {
            QTest::qWait(300);
            return p.state() == QProcess::Running;
        }
        if (p.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

TEST(SecondStart, OneInstancePerFolderAndSeparateSettings)
{
    const QString configHome = TestEnv::freshFolder(QStringLiteral("config"));
    const QString a = installCopy(QStringLiteral("copyA"));
    const QString b = installCopy(QStringLiteral("copyB"));

    Program first(a, configHome);
    ASSERT_TRUE(waitForStartUp(a, first.process()));
    // The program alone, copied into an empty folder, brings its demo
    // controllers along.
    for (const QString& name : DemoFiles::names()) {
        const QString sim = a + QStringLiteral("/Simulate/") + name + QStringLiteral(".mdb");
        ASSERT_TRUE(QFileInfo::exists(sim)) << sim.toStdString();
        EXPECT_TRUE(Database::open(sim, Database::ReadOnly).tableExists(QStringLiteral("Program")));
    }

    // A second start from the same folder says so and ends.
    {
        Program second(a, configHome);
        // Generous: an instrumented build started on a machine under full
        // load; the wait ends as soon as the copy does.
        ASSERT_TRUE(second.process().waitForFinished(180000))
            << "still running; its output so far: "
            << QString::fromLocal8Bit(second.process().readAllStandardError()).toStdString();
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0);
        const QString err = QString::fromLocal8Bit(second.process().readAllStandardError());
        EXPECT_TRUE(err.contains(AlreadyRunningMessage(QStringLiteral("KivManager"), a))) << err.toStdString();
    }

    // A copy in another folder runs beside it.
    Program other(b, configHome);
    ASSERT_TRUE(waitForStartUp(b, other.process()));
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // Both close on SIGTERM like a closed window: each stores its placement
    // in its own section.
    first.process().terminate();
    other.process().terminate();
    ASSERT_TRUE(first.process().waitForFinished(180000));
    ASSERT_TRUE(other.process().waitForFinished(180000));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_EQ(other.process().exitCode(), 0);

    const QString store = AppSettings::storeFile();
    AppSettings::setStoreFile(configHome + QStringLiteral("/Kiv Manager/Kiv Manager.ini"));
    const QString sa = MakeSettingsSection(a, QStringLiteral("KivManager"));
    const QString sb = MakeSettingsSection(b, QStringLiteral("KivManager"));
    EXPECT_EQ(GetSetting(sa, QStringLiteral("MDI State")), QStringLiteral("0"));
    EXPECT_EQ(GetSetting(sb, QStringLiteral("MDI State")), QStringLiteral("0"));
    EXPECT_FALSE(GetSetting(sa, QStringLiteral("MDI Width")).isEmpty());
    SaveSetting(sa, QStringLiteral("Marker"), QStringLiteral("a"));
    EXPECT_FALSE(AppSettings::exists(sb, QStringLiteral("Marker")));
    AppSettings::setStoreFile(store);
}

TEST(SecondStart, StartsAfterACrash)
{
    const QString configHome = TestEnv::freshFolder(QStringLiteral("config"));
    const QString a = installCopy(QStringLiteral("crash"));
    {
        Program crashed(a, configHome);
        ASSERT_TRUE(waitForStartUp(a, crashed.process()));
        crashed.process().kill();  // no clean-up: the lock file stays
        crashed.process().waitForFinished(60000);
    }
    EXPECT_TRUE(QFileInfo::exists(a + u'/' + SingleInstanceLock::lockFileName()));
    QDir(a + QStringLiteral("/Test Reports/Templates")).removeRecursively();

    Program next(a, configHome);
    ASSERT_TRUE(waitForStartUp(a, next.process()));
    next.process().terminate();
    ASSERT_TRUE(next.process().waitForFinished(180000));
    EXPECT_EQ(next.process().exitCode(), 0);
    EXPECT_FALSE(QString::fromLocal8Bit(next.process().readAllStandardError()).contains(QStringLiteral("already running")));
}

TEST(DemoFilesTest, MissingDemoControllersAreBuiltFromTheProgramAndOthersLeftAlone)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("demo-restore"));
    QDir().mkpath(folder + QStringLiteral("/Simulate"));
    // A backup of KIV-74 is the start-up's to restore: it is left to it.
    QFile backup(folder + QStringLiteral("/Simulate/KIV-74.mdb.bak"));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();
    EXPECT_EQ(DemoFiles::restoreMissing(folder), QStringList{folder + QStringLiteral("/Simulate/KIV-7.mdb")});
    {
        Database db = Database::open(folder + QStringLiteral("/Simulate/KIV-7.mdb"), Database::ReadOnly);
        Recordset info = db.openTable(QStringLiteral("Info"));
        EXPECT_EQ(info.text(QStringLiteral("Model")), QStringLiteral("KIV-7"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Simulate/KIV-74.mdb")));
    EXPECT_TRUE(DemoFiles::restoreMissing(folder).isEmpty());   // present: not built again
    EXPECT_EQ(QDir(folder + QStringLiteral("/Simulate")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
