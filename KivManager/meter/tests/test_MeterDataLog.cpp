// The meter's data log without its window: a log to a file chosen in the
// set-up dialog and a log that hands its lines to another window, on the
// simulated KIV-74, paced by a stand-in clock (the timer's periods are read
// off, the clock is moved on by them, and the timer fires).
#include "MeterEngine.h"

#include "AppInfo.h"
#include "AsPlainUser.h"
#include "DemoControllers.h"
#include "FakeLink.h"
#include "KivSessionLink.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "Timing.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
}

class MeterLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = AppInfo::programFolder();
        folder = TestEnv::freshFolder("meter-log");
        AppInfo::setProgramFolder(folder);
        SetTickSource([this] { return ms; });
        kiv.Init(&visa);
        kiv.rsrcName(DemoControllers::file("KIV-74"));
        kiv.OpenRsrc();
        SimLink::of(kiv)->beep = [] {};
        kiv.Wr(":OUTP 1");
        meter.setLink(&link);
        meter.setResourceName(kiv.ResourceName());
        meter.LoadVITemplates("Default");
        meter.armTimer = [this](int period) { armed = period; };
        meter.setupInfo = [] {
            return MeterSetupInfo{"HLXC KIV-74 v4.40", "74001", "45-500", 1, 0, "0.000"};
        };
        // The session's answer to a failed reading.
        QObject::connect(&meter, &MeterEngine::Error, [this](const QString& e) {
            errors << e;
            meter.StopDataLog(7);
        });
        QObject::connect(&meter, &MeterEngine::DataLog, [this](int state, const QString& data, bool slow) {
            events << QString::number(state) + (slow ? "!" : "") + (data.isEmpty() ? "" : " " + data);
        });
        QObject::connect(&kiv, &clsKiv::SentString, [this](const QString& s) {
            if (s.startsWith(":MEAS"))
                ms += readingMs;
        });
    }
    void TearDown() override
    {
        SetTickSource({});
        AppInfo::setProgramFolder(old);
    }
    // Fires the timer until the log is back to idle (or `ticks` firings).
    void run(int ticks = 100000)
    {
        for (int i = 0; i < ticks && armed > 0; ++i) {
            const int period = armed;
            armed = 0;
            ms += std::uint32_t(period) + lateMs;
            lateMs = 0;
            meter.tick();
            if (meter.logState() == MeterEngine::Idle && !meter.DataLogging() && i > 0 && armed == 500)
                break;
        }
    }
    void startFileLog(const QString& path, qint64 samples, const QString& interval)
    {
        meter.askDataLog = [=] { return DataLogChoice{path, samples, interval}; };
        meter.toggleDataLog();
        ASSERT_EQ(meter.logState(), MeterEngine::Asking);
    }

    QString old, folder;
    std::uint32_t ms = 1000000;
    int armed = 0;
    int lateMs = 0;
    int readingMs = 0;
    VisaSession visa;
    clsKiv kiv;
    KivSessionLink link{kiv};
    MeterEngine meter;
    QStringList errors, events;
};

} // namespace

TEST(MeterTimer, LongPeriodsAreCountedDownInFiringsOfAtMostAMinute)
{
    struct Case {
        double period;
        int interval, countdown;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {500, 500, 1}, {60000, 60000, 1}, {150000, 37500, 4}, {1000, 1000, 1},
                 {240000, 60000, 4}, {2.5, 2, 1}};
    MeterEngine m;
    m.armTimer = [](int) {};
    for (const Case& c : cases) {
        m.SetRefreshInterval(c.period);
        EXPECT_EQ(m.timerInterval(), c.interval) << c.period;
        EXPECT_EQ(m.countdown(), c.countdown) << c.period;
    }
}

// A minute's log at one second: the header, the column line and sixty rows
// one second apart, which a spreadsheet reads.
TEST_F(MeterLog, AMinuteAtOneSecondHoldsSixtyRows)
{
    const QString path = folder + "/minute.csv";
    readingMs = 300;
    startFileLog(path, 60, "1.0");
    run();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_FALSE(meter.DataLogging());
    EXPECT_EQ(meter.viCaption(), "KIV Volts/Amps - SIM::KIV-74 - Data Log Done");
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 65);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "IDN,Serial Number,Freq Span,Form,Coupling,CSC,ProgZo State,ProgZo Ohms,Interval");
    EXPECT_EQ(lines[2], "HLXC KIV-74 v4.40,74001,45-500,3,DIRECT,1,0,0.000,1");
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(lines[4].startsWith("Date/Time,Elapsed,Vrms(L-N) A,Vrms(L-N) B,Vrms(L-N) C,Vrms(L-L) A,"))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[4].endsWith(",Frequency A,Frequency B,Frequency C,Degrees A,Degrees B,Degrees C"));
    const int columns = int(lines[4].count(',')) + 1;
    EXPECT_EQ(columns, 2 + 30);
    for (int k = 0; k < 60; ++k) {
        const QStringList f = lines[5 + k].split(',');
        ASSERT_EQ(f.size(), columns) << k;
        EXPECT_EQ(f[1], k == 0 ? QString("0") : QString::number(k) + ".000") << k;
        EXPECT_EQ(f[2], "120.000") << k;
        EXPECT_EQ(f[8], "20.000") << "Irms A, 120 V into 6 ohms";
    }
    // The samples are one interval apart by the schedule, not one interval
    // after the previous one (the readings take 300 ms here).
    // The same file through Python's csv reader, as a spreadsheet reads it.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    QProcess p;
    p.start(python, {"-c",
                     "import csv,sys\n"
                     "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                     "data=[r for r in rows[5:] if r]\n"
                     "print(len(data), len(set(len(r) for r in data)), len(rows[4]))",
                     path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), "60 1 32");
}

TEST_F(MeterLog, ReadingsSlowerThanTheIntervalAndLateTicks)
{
    QStringList texts;
    for (int k = 0; k < 30; ++k)
        texts << (k < 3 || k == 26 ? "1" : "0");  // Vrms(L-N) A-C and the frequency of phase C
    readingMs = 300;
    meter.StartDataLog(6, 1.0f, texts);
    // The first tick: the column line and the first sample.
    run(1);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], "3 Date/Time,Elapsed,Vrms(L-N) A,Vrms(L-N) B,Vrms(L-N) C,Frequency");
    EXPECT_TRUE(events[1].startsWith("4 ")) << events[1].toStdString();
    EXPECT_TRUE(events[1].endsWith(",0,120.000,120.000,120.000,60.000")) << events[1].toStdString();
    // The second sample is due one second after the first: 700 ms after the
    // reading ended.
    EXPECT_EQ(armed, 700);
    // A reading that takes longer than the interval: the next sample comes
    // at once and says it is slow.
    readingMs = 1500;
    run(1);
    EXPECT_EQ(armed, 1);
    readingMs = 300;
    run(1);
    EXPECT_TRUE(events.last().startsWith("4! ")) << events.last().toStdString();
    // A tick that comes late although the tick itself is short: the late
    // sample is reported and the schedule starts again from that tick.
    lateMs = 2000;
    run(1);
    EXPECT_EQ(events.last(), "8!");
    EXPECT_EQ(armed, 700);
    run();
    EXPECT_EQ(events.last(), "6");
    EXPECT_EQ(events.filter(QRegularExpression("^4")).size(), 6);
    // The template's selection is back.
    EXPECT_EQ(meter.mVIEnabled, VI::all());
}

TEST_F(MeterLog, NoSamplesEndsAtOnceAndOneSampleIsOneRow)
{
    meter.StartDataLog(0, 1.0f, QStringList(30, "1"));
    run();
    EXPECT_EQ(events, QStringList{"6"});

    const QString path = folder + "/one.txt";
    startFileLog(path, 1, "5");
    run();
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[2].section(',', -1), "5");
    EXPECT_EQ(lines[5].section(',', 1, 1), "0");
}

// A receiver takes the lines instead of the signal; its answer 7 ends the
// log as failed at once, and it hears that end too.
TEST_F(MeterLog, AReceiverThatAnswersFailedEndsTheLog)
{
    QStringList heard;
    meter.dataLogReceiver = [&](int state, const QString& data, bool) {
        heard << QString::number(state) + (data.isEmpty() ? "" : " " + data.section(',', 0, 0));
        return heard.size() == 2 ? int(MeterEngine::Failed) : state;
    };
    meter.StartDataLog(5, 1.0f, QStringList(30, "1"));
    run();
    EXPECT_TRUE(events.isEmpty()) << events.join('|').toStdString();
    ASSERT_EQ(heard.size(), 3) << heard.join('|').toStdString();
    EXPECT_EQ(heard[0], "3 Date/Time");
    EXPECT_TRUE(heard[1].startsWith("4 "));
    EXPECT_EQ(heard[2], "7");
    EXPECT_FALSE(meter.DataLogging());
    EXPECT_TRUE(meter.viCaption().endsWith("Data Log Failed")) << meter.viCaption().toStdString();
}

// Cancelling during a long wait ends the log at the next firing; the file
// holds what was written.
TEST_F(MeterLog, CancelDuringAWaitOfTwoAndAHalfMinutes)
{
    const QString path = folder + "/long.csv";
    startFileLog(path, 10, "150");
    run(2);  // the dialog, the start with its first sample
    EXPECT_EQ(meter.timerInterval(), 37500);
    EXPECT_EQ(meter.countdown(), 4);
    run(2);  // half of the wait
    EXPECT_TRUE(meter.DataLogging());
    meter.toggleDataLog();
    EXPECT_EQ(meter.timerInterval(), 1);
    run();
    EXPECT_FALSE(meter.DataLogging());
    EXPECT_EQ(meter.viCaption(), "KIV Volts/Amps - SIM::KIV-74 - Data Log Cancelled");
    EXPECT_EQ(fileLines(path).size(), 6);
}

// Another window starting a log while the user's file log runs: the file
// log ends cleanly with every line it wrote, then the new log runs.
TEST_F(MeterLog, StartingALogClosesARunningFileLogFirst)
{
    const QString path = folder + "/first.csv";
    startFileLog(path, 100, "0");
    run(4);
    ASSERT_TRUE(meter.DataLogging());
    const int written = fileLines(path).size();
    ASSERT_GE(written, 7);
    meter.StartDataLog(2, 0, QStringList(30, "1"));
    EXPECT_TRUE(meter.logPath().isEmpty());
    // The file is closed and complete: what it held is still there, and
    // nothing is added to it.
    EXPECT_EQ(fileLines(path).size(), written);
    run();
    EXPECT_EQ(fileLines(path).size(), written);
    EXPECT_EQ(events.filter(QRegularExpression("^4")).size(), 2);
    EXPECT_EQ(events.last(), "6");
}

// A reading that fails during the log ends it as failed; the file keeps
// what it had.
TEST_F(MeterLog, AFailedReadingEndsTheLogAsFailed)
{
    const QString path = folder + "/failing.csv";
    startFileLog(path, 10, "1");
    run(3);
    ASSERT_TRUE(meter.DataLogging());
    const int written = fileLines(path).size();
    kiv.simulator()->close();
    run();
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(meter.DataLogging());
    EXPECT_EQ(meter.viCaption(), "KIV Volts/Amps - SIM::KIV-74 - Data Log Failed");
    EXPECT_EQ(fileLines(path).size(), written);
}

// An old log of the same name goes only when the new one exists: when the
// new one cannot be made, the old one is left as it was.
TEST_F(MeterLog, TheOldFileStaysWhenTheNewOneCannotBeMade)
{
    const QString dir = folder + "/locked";
    QDir().mkpath(dir);
    const QString path = dir + "/old.csv";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("yesterday\r\n");
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
    {
        AsPlainUser user({dir, path});
        startFileLog(path, 3, "1");
        run(1);
    }
    EXPECT_EQ(errors.size(), 1);
    run();
    EXPECT_FALSE(meter.DataLogging());
    EXPECT_EQ(meter.viCaption(), "KIV Volts/Amps - SIM::KIV-74 - Data Log Failed");
    EXPECT_EQ(fileLines(path), QStringList{"yesterday"});
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
