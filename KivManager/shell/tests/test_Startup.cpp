/*
 * Tests the work done at program start: preparing the program folder on disk, keeping settings
 * apart for each copy of the program, and letting one instance run per folder. The folder tests
 * lay out files by hand, call PrepareProgramFolder or EnsureFolder, and then look at what is on
 * disk. The settings tests write to a store that is not tied to those folders, so they remove
 * their entries afterwards. In the lock tests the lifetime of the SingleInstanceLock objects
 * decides who holds a folder, so the scopes matter.
 */
#include "AppSettings.h"
#include "ProgramValues.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
// calling test. The file is closed when f goes out of scope, so the bytes are written out before
// the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The result of open is not checked: a missing file reads as an empty array, which then fails the
// caller's comparison with the expected text.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(Startup, FirstStartCreatesTheDataFolders)
{
    const QString root = TestEnv::freshFolder(QStringLiteral("prog"));
    PrepareProgramFolder(root);
    // Checked before the loop, since an empty list would let the loop pass without testing
    // anything. A change to the number of data folders has to be made here too.
    ASSERT_EQ(DataFolders().size(), 15);
    for (const QString& f : DataFolders())
        EXPECT_TRUE(QFileInfo(root + u'/' + f).isDir()) << f.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Output Sequences/Test Steps")).isDir());
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 0);  // nothing restored
    // The list holds the names of the files to restore, not of their backups, and WaveformRef.mdb
    // is in it even though no backup exists here.
    EXPECT_EQ(BackupRestoreList(root), QStringList{root + QStringLiteral("/WaveformRef.mdb")});
}

TEST(Startup, TempIsEmptiedButKeepsFolders)
{
    const QString root = TestEnv::freshFolder(QStringLiteral("prog"));
    QDir().mkpath(root + QStringLiteral("/Temp/keep"));
    writeFile(root + QStringLiteral("/Temp/tempSeq.mdb"), "x");
    writeFile(root + QStringLiteral("/Temp/.hidden"), "x");
    writeFile(root + QStringLiteral("/Temp/keep/inner.txt"), "x");
    PrepareProgramFolder(root);
    // Without QDir::Hidden a leftover .hidden would not be counted and the check would pass
    // wrongly.
    EXPECT_EQ(QDir(root + QStringLiteral("/Temp")).entryList(QDir::Files | QDir::Hidden).size(), 0);
    // Only files directly in Temp go; those in its subfolders stay.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Temp/keep/inner.txt")));
}

TEST(Startup, StaleTemporariesOfReplacedFilesAreRemoved)
{
    const QString root = TestEnv::freshFolder(QStringLiteral("prog"));
    const QString settings = TestEnv::freshFolder(QStringLiteral("user-settings"));
    // Points the start-up at a settings folder outside the program folder, so the clean-up has to
    // cover both places. It must be set before PrepareProgramFolder runs.
    SaveSetting(SettingsSection(), QStringLiteral("Settings File Path"), settings);
    // With old set, the modification time is moved 600 seconds back, so the file no longer looks
    // as if it were being written. QFile can set a time only on an open file, hence the second
    // open.
    auto make = [](const QString& path, bool old) {
        writeFile(path, "x");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        if (old)
            f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
    };
    // writeFile makes no folders, and PrepareProgramFolder has not run yet, so this one is made by
    // hand.
    QDir().mkpath(root + QStringLiteral("/Output Sequences"));
    // The names have the form dot, file name, ".~" and eight hex digits; a "-journal" file beside
    // such a temporary goes as well.
    const QStringList stale = {settings + QStringLiteral("/.Kiv Settings.mdb.~0123abcd"),
                               settings + QStringLiteral("/.Kiv Settings.mdb.~0123abcd-journal"),
                               root + QStringLiteral("/Output Sequences/.Target.fm3.~deadbeef")};
    // Each of these misses a different condition for removal: the first has a matching name but is
    // new, the second is old but has no eight hex digits, the third is the real file, and the
    // fourth matches and is old but is locked.
    const QStringList kept = {settings + QStringLiteral("/.Kiv Settings.mdb.~fedcba98"),   // being written
                              settings + QStringLiteral("/.notes.~x"),                       // not ours
                              settings + QStringLiteral("/Kiv Settings.mdb"),
                              root + QStringLiteral("/Output Sequences/.held.fm3.~00000001")};  // held
    for (const QString& p : stale)
        make(p, true);
    make(kept[0], false);
    make(kept[1], true);
    make(kept[2], true);
    make(kept[3], true);
    QFile held(kept[3]);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // A flock belongs to the open file, not to the process, so this shared lock also blocks an
    // exclusive one tried through another descriptor in this same process. held has to stay open
    // until PrepareProgramFolder returns.
    ASSERT_EQ(::flock(held.handle(), LOCK_SH), 0);
    PrepareProgramFolder(root);
    for (const QString& p : stale)
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    for (const QString& p : kept)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    DeleteSetting(SettingsSection(), QStringLiteral("Settings File Path"));
}

TEST(Startup, MissingDataFilesComeFromTheirBackups)
{
    const QString root = TestEnv::freshFolder(QStringLiteral("prog"));
    QDir().mkpath(root + QStringLiteral("/Simulate"));
    QDir().mkpath(root + QStringLiteral("/Output Sequences"));
    // x has only a backup and is restored; y has both, and the current file wins. With the two
    // backups kept, Simulate ends up with four files.
    writeFile(root + QStringLiteral("/Simulate/x.mdb.bak"), "backup-x");
    writeFile(root + QStringLiteral("/Simulate/y.mdb.bak"), "backup-y");
    writeFile(root + QStringLiteral("/Simulate/y.mdb"), "current-y");
    writeFile(root + QStringLiteral("/Output Sequences/Demo.fm3.bak"), "seq");
    writeFile(root + QStringLiteral("/WaveformRef.mdb.bak"), "ref");
    // Restoring this one would put a plain file named Settings where the data folder of that name
    // belongs.
    writeFile(root + QStringLiteral("/Settings.bak"), "not looked at");

    PrepareProgramFolder(root);
    EXPECT_EQ(readFile(root + QStringLiteral("/Simulate/x.mdb")), QByteArray("backup-x"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Simulate/y.mdb")), QByteArray("current-y"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Output Sequences/Demo.fm3")), QByteArray("seq"));
    EXPECT_EQ(readFile(root + QStringLiteral("/WaveformRef.mdb")), QByteArray("ref"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Simulate/x.mdb.bak")));  // the backup stays
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Settings")).isDir());  // only the data folders' backups count
    // Nothing but the restored files was left behind.
    EXPECT_EQ(QDir(root + QStringLiteral("/Simulate")).entryList(QDir::Files).size(), 4);
}

TEST(Startup, EnsureFolderLeavesAFileOfThatName)
{
    const QString root = TestEnv::freshFolder(QStringLiteral("prog"));
    writeFile(root + QStringLiteral("/Settings"), "a file");
    // The name is already taken by a file, so no folder can be made; the call must neither replace
    // the file nor stop the start.
    EnsureFolder(root + QStringLiteral("/Settings"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Settings")).isFile());
}

TEST(Startup, ClearingOneCopyLeavesTheOthers)
{
    const QString mine = MakeSettingsSection(QStringLiteral("/opt/a"), QStringLiteral("KivManager"));
    // The sibling's name begins with the whole of the first name, so clearing by a plain text
    // prefix would wrongly take KivManager2 along with KivManager.
    const QString sibling = MakeSettingsSection(QStringLiteral("/opt/a"), QStringLiteral("KivManager2"));
    const QString other = MakeSettingsSection(QStringLiteral("/opt/b"), QStringLiteral("KivManager"));
    SaveSetting(mine, QStringLiteral("MDI Top"), QStringLiteral("1"));
    // A backslash separates nested sections; clearing a section has to take those below it too.
    SaveSetting(mine + QStringLiteral("\\Sub"), QStringLiteral("k"), QStringLiteral("v"));
    SaveSetting(sibling, QStringLiteral("MDI Top"), QStringLiteral("2"));
    SaveSetting(other, QStringLiteral("MDI Top"), QStringLiteral("3"));

    ClearSettingsSection(mine);
    EXPECT_FALSE(AppSettings::exists(mine, QStringLiteral("MDI Top")));
    EXPECT_TRUE(AppSettings::keys(mine + QStringLiteral("\\Sub")).isEmpty());
    EXPECT_EQ(GetSetting(sibling, QStringLiteral("MDI Top")), QStringLiteral("2"));  // enclosing section stays
    EXPECT_EQ(GetSetting(other, QStringLiteral("MDI Top")), QStringLiteral("3"));

    // With both sections under /opt/a gone, the enclosing level must list no children, while
    // /opt/b still lists its own.
    ClearSettingsSection(sibling);
    EXPECT_TRUE(AppSettings::childSections(QStringLiteral("/opt/a")).isEmpty());
    EXPECT_EQ(AppSettings::childSections(QStringLiteral("/opt/b")), QStringList{QStringLiteral("KivManager")});
    ClearSettingsSection(other);
}

TEST(Startup, AlreadyRunningMessage)
{
    EXPECT_EQ(AlreadyRunningMessage(QStringLiteral("KivManager"), QStringLiteral("/opt/kiv")),
              QStringLiteral("\"KivManager\" is already running. To control multiple power sources, copy the "
                             "contents of \"/opt/kiv\" to a new folder and run it from there."));
}

TEST(Startup, OneInstancePerFolder)
{
    const QString a = TestEnv::freshFolder(QStringLiteral("copyA"));
    const QString b = TestEnv::freshFolder(QStringLiteral("copyB"));
    {
        SingleInstanceLock first(a);
        ASSERT_TRUE(first.acquire());
        EXPECT_EQ(first.lockFilePath(), a + u'/' + SingleInstanceLock::lockFileName());
        // Refused although it is the same process asking: the lock is held by the first object,
        // not by the process as a whole.
        SingleInstanceLock second(a);
        EXPECT_FALSE(second.acquire());
        SingleInstanceLock elsewhere(b);
        EXPECT_TRUE(elsewhere.acquire());
    }
    // Released with its holder.
    SingleInstanceLock again(a);
    EXPECT_TRUE(again.acquire());
}

TEST(Startup, StaleLockIsRecovered)
{
    const QString a = TestEnv::freshFolder(QStringLiteral("stale"));
    // Built before the fork, so that the child can pass it straight to open.
    const QByteArray lockPath = QFile::encodeName(a + u'/' + SingleInstanceLock::lockFileName());
    // Another copy holds the folder: a child process takes the lock and
    // waits; then it dies without cleaning up (a crash), leaving the file
    // behind with its process number in it.
    int ready[2];
    // The child reports over this pipe once it has tried for the lock; without that the parent
    // could test the folder before the child holds it.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        [[maybe_unused]] auto w = ::write(fd, pid.constData(), size_t(pid.size()));
        const char c = locked ? '1' : '0';
        [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
        // The child must never return from here, or it would run the rest of the test as a second
        // process. Only the signal below ends it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own write end, so a child that died before reporting makes read
    // return 0 instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, '1');
    {
        SingleInstanceLock whileAlive(a);
        EXPECT_FALSE(whileAlive.acquire()); // the other copy still runs
    }
    ::kill(child, SIGKILL);
    // Waiting matters: the kernel drops the child's flock as it exits, and only after waitpid is
    // that sure to have happened.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(QFile::exists(a + u'/' + SingleInstanceLock::lockFileName())); // the stale file stays

    SingleInstanceLock lock(a);
    EXPECT_TRUE(lock.acquire());
    // The recovered file names this process now.
    QFile f(a + u'/' + SingleInstanceLock::lockFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole content is compared, so nothing of the old number may remain: 999 written over
    // 12345 without truncating would read 99945.
    EXPECT_EQ(f.readAll().trimmed(), QByteArray::number(qint64(::getpid())));
}

TEST(Startup, ACopyOfARunningFolderStarts)
{
    // The user copies the program folder while this copy runs, as the
    // "already running" message tells them to: the lock file comes along,
    // naming this live process, and must not keep the copy from starting.
    const QString a = TestEnv::freshFolder(QStringLiteral("running"));
    const QString b = TestEnv::freshFolder(QStringLiteral("copied"));
    SingleInstanceLock running(a);
    ASSERT_TRUE(running.acquire());
    // Copied after acquire, so the file exists and has its content. The copy is a separate file
    // and does not inherit the lock, so acquire on the second folder must go by the lock and not
    // by the process number inside.
    ASSERT_TRUE(QFile::copy(a + u'/' + SingleInstanceLock::lockFileName(), b + u'/' + SingleInstanceLock::lockFileName()));
    SingleInstanceLock copy(b);
    EXPECT_TRUE(copy.acquire());
    SingleInstanceLock second(a);
    EXPECT_FALSE(second.acquire());
}
