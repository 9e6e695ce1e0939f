// The waveforms of a session without a window: a waveform replaced in the
// settings file and, live, on the controller, with the file put back when
// the controller does not take it; and the samples a view draws.
#include "ControllerEngine.h"
#include "Database.h"
#include "DemoControllers.h"
#include "EngineConnect.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "LinkReader.h"
#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "VisaSession.h"
#include "WaveformExchanges.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <span>

namespace {

// An engine over a copy of the demo KIV-7's settings, and what a window's
// hooks were asked to do, in order.
struct WaveformSession {
    ControllerEngine engine;
    QStringList calls;
    bool sendFails = false;
    WaveformExchanges::Hooks hooks;

    explicit WaveformSession(int mode)
    {
        engine.session().mode = mode;
        engine.database() = Database::open(DemoControllers::file("KIV-7"));
        hooks.outputOff = [this] { calls << "off"; };
        hooks.shown = [this](int n) { calls << QString("shown %1").arg(n); };
        hooks.send = [this](int n, int bank) {
            calls << QString("send %1,%2").arg(n).arg(bank);
            if (sendFails)
                throw KivError(-123, "SendWaveform", "The controller did not take the waveform.");
        };
    }
    std::optional<QList<float>> samples(int n) { return WaveformExchanges(engine).Samples(n, 1); }
    void send(int n, const QList<float>& s) { WaveformExchanges(engine).SendWaveform(n, 1, s, hooks); }
};

QList<float> ramp(float scale, int count = WaveformExchanges::kSamples)
{
    QList<float> s;
    for (int i = 0; i < count; ++i)
        s << scale * float(i) / float(count);
    return s;
}

} // namespace

// The samples of a ramp as the controller holds them: to two decimals.
bool heldAsTwoDecimals(const std::optional<QList<float>>& s, float scale)
{
    const QList<float> given = ramp(scale);
    if (!s || s->size() != given.size())
        return false;
    for (qsizetype i = 0; i < given.size(); ++i)
        if (!(std::fabs((*s)[i] - given[i]) <= 0.0051f) || (*s)[i] != float(std::round((*s)[i] * 100.0) / 100.0))
            return false;
    return true;
}

TEST(EngineWaveforms, AWaveformIsStoredThenSentWithTheOutputOffFirst)
{
    WaveformSession live(2);
    live.send(3, ramp(50));
    EXPECT_EQ(live.calls, QStringList({"off", "shown 3", "send 3,1"}));
    // Kept as the controller will hold it: 0.048828125 % is 0.05 %.
    EXPECT_EQ(live.samples(3).value_or(QList<float>()).value(1), 0.05f);
    EXPECT_TRUE(heldAsTwoDecimals(live.samples(3), 50));

    // A settings file: stored and shown, the output and the controller left alone.
    WaveformSession file(1);
    file.send(3, ramp(20));
    EXPECT_EQ(file.calls, QStringList({"shown 3"}));
    EXPECT_TRUE(heldAsTwoDecimals(file.samples(3), 20));
}

TEST(EngineWaveforms, WaveformOneOtherNumbersAndShortWaveformsAreRefusedBeforeAnythingHappens)
{
    WaveformSession live(2);
    const auto held = live.samples(2);
    ASSERT_TRUE(held.has_value());
    struct Case { int number; int count; };
    for (const Case c : {Case{1, 1024}, Case{0, 1024}, Case{101, 1024}, Case{2, 1023}}) {
        EXPECT_THROW(live.send(c.number, ramp(80, c.count)), KivError) << c.number << " " << c.count;
        EXPECT_TRUE(live.calls.isEmpty()) << c.number;
    }
    EXPECT_EQ(live.samples(2), held);
    EXPECT_FALSE(live.samples(101).has_value());
}

TEST(EngineWaveforms, ASendTheControllerDoesNotTakePutsBackWhatTheFileHeld)
{
    WaveformSession live(2);
    live.sendFails = true;
    const auto held = live.samples(2);
    ASSERT_TRUE(held.has_value());
    EXPECT_THROW(live.send(2, ramp(70)), KivError);
    EXPECT_EQ(live.samples(2), held);
    // Shown with the new samples, then with the old ones again.
    EXPECT_EQ(live.calls, QStringList({"off", "shown 2", "send 2,1", "shown 2"}));

    // A waveform the file did not hold is gone again.
    live.engine.database().dropTableIfExists(ProgramTables::waveformTableName(40, 1));
    EXPECT_THROW(live.send(40, ramp(70)), KivError);
    EXPECT_FALSE(live.engine.database().tableExists(ProgramTables::waveformTableName(40, 1)));
}

TEST(EngineWaveforms, AViewGetsTheFirst1024SamplesPaddedWithZerosOrNothing)
{
    WaveformSession file(1);
    // A short table, as an older file may hold one.
    Database& db = file.engine.database();
    db.createTable(ProgramTables::waveformTableName(5, 2), {FieldDef("Value", FieldType::Single)});
    Recordset rs = db.openTable(ProgramTables::waveformTableName(5, 2));
    for (float v : {1.0f, 2.0f, 3.0f}) {
        rs.addNew();
        rs.setValue("Value", v);
        rs.update();
    }
    rs.close();
    const QList<float> s = WaveformExchanges(file.engine).GetWaveform(2, 5);
    ASSERT_EQ(s.size(), WaveformExchanges::kSamples);
    EXPECT_EQ(s.mid(0, 4), QList<float>({1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_TRUE(WaveformExchanges(file.engine).GetWaveform(3, 5).isEmpty());
    file.engine.database().close();
    EXPECT_TRUE(WaveformExchanges(file.engine).GetWaveform(1, 2).isEmpty());
}

namespace {
// A live engine with no window, connected by its own reader and writer:
// what its link sends and what it announces, in order.
struct LiveWaveforms {
    QTemporaryDir dir;
    ControllerEngine engine;
    EngineConnect connection{engine};
    QStringList sent, events;

    explicit LiveWaveforms(const QString& resource)
    {
        auto r = std::make_unique<LinkReader>();
        r->lineSettings = [](VisaSession& visa) { visa.setTimeout(5000); };
        QObject::connect(r.get(), &SessionReader::SentString, &engine, [this](const QString& t) { sent << t.trimmed(); });
        engine.setReader(std::move(r));
        engine.setWriter(std::make_unique<LinkWriter>());
        engine.session().mode = 2;
        connection.Connect({QStringLiteral("Kiv Cache.mdb"), dir.filePath(QStringLiteral("Kiv Cache.mdb")), resource, 0});
        QObject::connect(&engine, &ControllerEngine::WaveformChanged, &engine,
                         [this](int n) { events << QStringLiteral("changed %1").arg(n); });
        QObject::connect(&engine, &ControllerEngine::UpdateWaveform, &engine,
                         [this](int n, const QString& title, const QString& source, const QDateTime&, const QString& comments) {
                             events << QStringLiteral("update %1 %2/%3/%4").arg(n).arg(title, source, comments);
                         });
    }
    ~LiveWaveforms() { connection.Disconnect(); }
    void send(int n, float scale)
    {
        sent.clear();
        events.clear();
        engine.SendWaveform(n, 1, QStringLiteral("Ramp"), QStringLiteral("Bench"), QDateTime::currentDateTime(),
                            QStringLiteral("made here"), ramp(scale));
    }
    // The controller's CRC of waveform n, and the one of the file's samples.
    int controllerCrc(int n)
    {
        engine.link()->Wr(QStringLiteral(":PROG:WFCRC?"));
        return engine.link()->Rd().trimmed().split(QLatin1Char(',')).value(n - 1).toInt();
    }
    int fileCrc(int n)
    {
        const QList<float> s = WaveformExchanges(engine).Samples(n, 1).value_or(QList<float>());
        return s.size() < WaveformExchanges::kSamples ? -1 : int(CalcWaveformCRC(std::span<const float>(s.data(), 1024)));
    }
};
} // namespace

// The engine alone sends a waveform as a window over it would: an output
// that is on goes off first (and the keys show it), the waveform goes out,
// the controller holds what the file holds, and the views and the Studio
// hear of it in that order; an output already off is left alone.
TEST(EngineWaveforms, ALiveEngineSwitchesTheOutputOffSendsTheWaveformAndAnnouncesIt)
{
    LiveWaveforms live(DemoControllers::file("KIV-7"));
    ASSERT_TRUE(live.engine.connected());
    ASSERT_TRUE(FrontPanelExchanges(live.engine).WriteOutput(true));

    live.send(3, 50);
    ASSERT_GE(live.sent.size(), 3);
    EXPECT_TRUE(live.sent[0].startsWith(QLatin1String(":OUTP 0"))) << qPrintable(live.sent.join(" | "));
    EXPECT_TRUE(live.sent[1].startsWith(QLatin1String(":OUTP?"))) << qPrintable(live.sent.join(" | "));
    EXPECT_TRUE(live.sent[2].startsWith(QLatin1String(":PROG:NAME WF3"))) << qPrintable(live.sent.join(" | "));
    EXPECT_FALSE(live.engine.frontPanel().output());
    EXPECT_EQ(live.events, QStringList({"changed 3", "update 3 Ramp/Bench/made here"}));
    EXPECT_EQ(live.controllerCrc(3), live.fileCrc(3));
    EXPECT_TRUE(heldAsTwoDecimals(WaveformExchanges(live.engine).Samples(3, 1), 50));

    live.send(4, 30);
    EXPECT_TRUE(live.sent.filter(QStringLiteral(":OUTP")).isEmpty()) << qPrintable(live.sent.join(" | "));
    EXPECT_EQ(live.events, QStringList({"changed 4", "update 4 Ramp/Bench/made here"}));
    EXPECT_EQ(live.controllerCrc(4), live.fileCrc(4));
}

// A controller that falls silent during the send: one failure, thrown; the
// file holds the waveform the controller still holds, the views are told
// twice (new, then old again) and nothing is announced as sent.
TEST(EngineWaveforms, ASendToASilentControllerFailsOnceAndTheFileKeepsTheOldWaveform)
{
    LoopbackController ctl;
    LiveWaveforms live(ctl.resource());
    ASSERT_TRUE(live.engine.connected());
    // Answered: the file and the controller hold the same waveform.
    live.send(2, 40);
    const int before = live.fileCrc(2);
    ASSERT_NE(before, -1);
    ASSERT_EQ(live.controllerCrc(2), before);
    ctl.silent = true;
    EXPECT_THROW(live.send(2, 70), KivError);
    EXPECT_EQ(live.fileCrc(2), before);
    EXPECT_EQ(live.events, QStringList({"changed 2", "changed 2"}));
    EXPECT_EQ(live.sent.filter(QStringLiteral(":PROG:NAME WF2")).size(), 1) << qPrintable(live.sent.join(" | "));
}

// A waveform read by the engine alone, from a controller of one bank: no
// bank is asked for or switched, and the file then holds what the
// controller holds. (A controller of several banks is asked for its bank
// first: the session window's waveform read shows it.)
TEST(EngineWaveforms, AReadFromAControllerOfOneBankLeavesInTheFileWhatTheControllerHolds)
{
    LiveWaveforms live(DemoControllers::file("KIV-7"));
    ASSERT_TRUE(live.engine.connected());
    ASSERT_EQ(live.engine.identity().mMaxBanks, 1);
    live.engine.database().dropTableIfExists(ProgramTables::waveformTableName(3, 1));
    int switched = 0;
    live.sent.clear();
    EXPECT_TRUE(WaveformExchanges(live.engine).ReadWaveform(1, 3, "1", [&] { ++switched; }));
    EXPECT_EQ(switched, 0);
    EXPECT_TRUE(live.sent.filter(QStringLiteral("WFBANK")).isEmpty()) << qPrintable(live.sent.join(" | "));
    EXPECT_NE(live.fileCrc(3), -1);
    EXPECT_EQ(live.controllerCrc(3), live.fileCrc(3));
}
