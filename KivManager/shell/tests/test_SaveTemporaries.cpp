// A save cut short by a kill leaves its temporary beside its target; the
// next start removes it, wherever the save wrote, and nothing else.

#include "AtomicFile.h"
#include "Database.h"
#include "RichText.h"
#include "Startup.h"
#include "TemporaryFiles.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList temporariesIn(const QString& folder)
{
    QStringList out;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (TemporaryFiles::isTemporaryName(n))
            out << n;
    return out;
}

// A disk that never finishes putting the content down: the save hangs in
// the middle, with its temporary written and the target untouched.
int hangingSync(int)
{
    for (;;)
        ::pause();
}

enum class Writer { File, Database, Rtf };

// Runs one save of `target` in a child process and kills it: at the moment
// it puts its content on disk (hang true), else after `delayMs`.
void killedSave(Writer w, const QString& target, bool hang, int delayMs)
{
    const qsizetype before = temporariesIn(QFileInfo(target).absolutePath()).size();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (hang)
            AtomicFile::setSyncFunction(hangingSync);
        const QByteArray big(4 << 20, 'n');
        for (;;) {
            switch (w) {
            case Writer::File:
                AtomicFile::write(target, big);
                break;
            case Writer::Database: {
                ReplacingFile out(target);
                Database db = Database::create(out.tempPath());
                db.createTable(QStringLiteral("T"), {FieldDef(QStringLiteral("V"))});
                if (hang)
                    for (;;)
                        ::pause();
                db.close();
                out.commit(false);
                break;
            }
            case Writer::Rtf: {
                QTextDocument doc;
                doc.setPlainText(QString(200000, QLatin1Char('n')));
                SaveRtfFile(doc, target);
                break;
            }
            }
        }
    }
    if (hang) {
        // Killed once its temporary is there (beside those of earlier kills).
        QElapsedTimer t;
        t.start();
        while (temporariesIn(QFileInfo(target).absolutePath()).size() <= before && t.elapsed() < 20000)
            QThread::msleep(5);
    } else {
        QThread::msleep(delayMs);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void age(const QString& folder)
{
    for (const QString& n : temporariesIn(folder)) {
        QFile f(QDir(folder).filePath(n));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
    }
}

} // namespace

TEST(SaveTemporaries, AKilledSaveLeavesItsTemporaryAndTheNextStartRemovesIt)
{
    const QString program = TestEnv::freshFolder(QStringLiteral("kill-program"));
    PrepareProgramFolder(program);
    const QString exports = TestEnv::freshFolder(QStringLiteral("kill-exports"));
    const QString unrelated = TestEnv::freshFolder(QStringLiteral("kill-unrelated"));
    // Every kind of folder a save writes to: beside the program, a data
    // folder, a sub-folder of one, and folders elsewhere that exports are
    // pointed at.
    const QStringList folders = {program, program + QStringLiteral("/Settings"),
                                 program + QStringLiteral("/Output Sequences/Line 2"),
                                 exports + QStringLiteral("/Output Sequence Path"),
                                 exports + QStringLiteral("/Waveform Path/deeper")};
    struct Kind {
        Writer writer;
        const char* name;
    } kinds[] = {{Writer::File, "saved.prg"}, {Writer::Database, "saved.mdb"}, {Writer::Rtf, "saved.rtf"}};
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const Kind& k : kinds) {
            SCOPED_TRACE((folder + u'/' + QLatin1String(k.name)).toStdString());
            const QString target = QDir(folder).filePath(QLatin1String(k.name));
            AtomicFile::write(target, "old");
            const int before = int(temporariesIn(folder).size());
            killedSave(k.writer, target, true, 0);
            EXPECT_GT(temporariesIn(folder).size(), before);   // left behind
            EXPECT_EQ(readAll(target), "old");                 // the target as it was
        }
        age(folder);
    }
    // Files that are not this program's temporaries, and a temporary name in
    // a folder no save of this program wrote to, stay.
    const QStringList kept = {program + QStringLiteral("/Settings/.notes.txt"),
                              program + QStringLiteral("/Settings/saved.rtf.AbC123"),
                              exports + QStringLiteral("/Output Sequence Path/.saved.prg.~zzzzzzzz"),
                              unrelated + QStringLiteral("/.saved.prg.~0123abcd")};
    for (const QString& p : kept) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    age(unrelated);

    PrepareProgramFolder(program);   // the next start

    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(temporariesIn(folder), QStringList());
        for (const Kind& k : kinds)
            EXPECT_EQ(readAll(QDir(folder).filePath(QLatin1String(k.name))), "old");
    }
    for (const QString& p : kept)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
}

TEST(SaveTemporaries, AKillAtAnyMomentLeavesTheOldOrTheNewFileWhole)
{
    const QString program = TestEnv::freshFolder(QStringLiteral("kill-random"));
    PrepareProgramFolder(program);
    const QString folder = program + QStringLiteral("/Output Sequences/Random");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("saved.prg"));
    for (int i = 0; i < 12; ++i) {
        AtomicFile::write(target, "old");
        killedSave(Writer::File, target, false, int(QRandomGenerator::global()->bounded(60)));
        const QByteArray now = readAll(target);
        EXPECT_TRUE(now == "old" || now == QByteArray(4 << 20, 'n')) << "a torn file of " << now.size() << " bytes";
    }
    age(folder);
    PrepareProgramFolder(program);
    EXPECT_EQ(temporariesIn(folder), QStringList());
}
