// The event lamps of a session without a window: a click on a lit lamp runs
// its exchange over the engine's link and the lamp goes out; a controller
// that goes silent leaves the lamp lit and the output shown on.
#include "EngineOnLink.h"
#include "StatusLamps.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The lamps of an engine over a link, with what they reported and showed.
struct Lamps {
    EngineOnLink e;
    StatusLamps& lamps = e.engine.lamps();
    QStringList reported, shown;
    QSignalSpy cleared{&lamps, &StatusLamps::Cleared};
    QSignalSpy errorCleared{&lamps, &StatusLamps::ErrorCleared};

    explicit Lamps(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        lamps.report = [this](const QString& text, long) { reported << text; };
        lamps.showError = [this](const QString& text) { shown << text; };
    }
    // Switches the output on at the controller, as the OUTPUT key does.
    void outputOn()
    {
        ASSERT_TRUE(e.keys().WriteOutput(true));
        ASSERT_TRUE(e.engine.frontPanel().output());
        e.sent.clear();
        cleared.clear();
        errorCleared.clear();
    }
    bool sentCommand(const QString& command) const
    {
        for (const QString& line : e.sent)
            if (line.split(u';').contains(command))
                return true;
        return false;
    }
    QStringList clearedKeys() const
    {
        QStringList keys;
        for (const QList<QVariant>& args : cleared)
            keys << args.at(0).toString();
        return keys;
    }
    std::string sent() const { return e.sent.join(" | ").toStdString(); }
};

} // namespace

TEST(EngineStatusLamps, AClickDoesTheLampsJobOnTheControllerAndPutsItOut)
{
    Lamps l(DemoControllers::file("KIV-7"));
    ControllerEngine& engine = l.e.engine;

    // SHUTDOWN switches the output off and clears the pending error.
    l.outputOn();
    engine.errors().text = QStringLiteral("Output shut down");
    EXPECT_TRUE(l.lamps.Click(QStringLiteral("SHUTDOWN")));
    EXPECT_TRUE(l.sentCommand(":OUTP 0")) << l.sent();
    EXPECT_EQ(l.e.ask(":OUTP?"), "0");
    EXPECT_FALSE(engine.frontPanel().output());
    EXPECT_TRUE(engine.errors().text.isEmpty());
    EXPECT_EQ(l.clearedKeys(), QStringList{"SHUTDOWN"});
    EXPECT_EQ(l.errorCleared.count(), 1);

    // PROT clears the protection that tripped.
    const struct {
        bool current;
        const char* command;
    } protections[] = {{true, ":SOUR:IPROT:CLE"}, {false, ":SOUR:VPROT:CLE"}};
    for (const auto& p : protections) {
        SCOPED_TRACE(p.command);
        l.e.sent.clear();
        l.lamps.ProtectTripped(p.current);
        EXPECT_TRUE(l.lamps.Click(QStringLiteral("PROT")));
        EXPECT_TRUE(l.sentCommand(QString::fromLatin1(p.command))) << l.sent();
        EXPECT_EQ(l.clearedKeys().last(), "PROT");
    }

    // PON, URQ and REM go out without a word to the controller; REM
    // forgets the remote status, so the same status lights it again.
    EXPECT_TRUE(l.lamps.RemoteStatus(2));
    EXPECT_FALSE(l.lamps.RemoteStatus(2));
    l.e.sent.clear();
    l.cleared.clear();
    for (const char* key : {"PON", "URQ", "REM"})
        EXPECT_TRUE(l.lamps.Click(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(l.e.sent.isEmpty()) << l.sent();
    EXPECT_EQ(l.clearedKeys(), QStringList({"PON", "URQ", "REM"}));
    EXPECT_TRUE(l.lamps.RemoteStatus(2));

    // ERR shows the pending error once and clears it.
    engine.errors().text = QStringLiteral("Status Update Failed.");
    EXPECT_TRUE(l.lamps.Click(QStringLiteral("ERR")));
    EXPECT_EQ(l.shown, QStringList{"Status Update Failed."});
    EXPECT_TRUE(engine.errors().text.isEmpty());

    // A lamp that is no event lamp does nothing.
    l.cleared.clear();
    EXPECT_FALSE(l.lamps.Click(QStringLiteral("CAPTURE")));
    EXPECT_TRUE(l.cleared.isEmpty());
    EXPECT_TRUE(l.reported.isEmpty()) << l.reported.join('|').toStdString();
}

TEST(EngineStatusLampsOnLoopback, ASilentControllerLeavesTheLampLitAndALateOneIsWaitedFor)
{
    LoopbackController ctl;
    Lamps l(ctl.resource(), 500);
    ControllerEngine& engine = l.e.engine;
    // An answering controller is given all the time a loaded machine may
    // take; only the silent one runs into the short time-out.
    l.e.visa.setTimeout(30000);
    l.outputOn();
    engine.errors().text = QStringLiteral("Output shut down");

    // Silent: the output cannot be known off, so it shows on; the lamps
    // stay lit and each failure is reported with the command it sent.
    l.e.visa.setTimeout(500);
    ctl.silent = true;
    EXPECT_FALSE(l.lamps.Click(QStringLiteral("SHUTDOWN")));
    EXPECT_TRUE(engine.frontPanel().output());
    ASSERT_FALSE(l.reported.isEmpty());
    EXPECT_TRUE(l.reported.first().startsWith("Clear event failed\r\n")) << l.reported.first().toStdString();
    l.reported.clear();
    l.lamps.ProtectTripped(false);
    l.lamps.Light("PROT", "PROTECT", "VPROT", "Voltage Protect");
    EXPECT_FALSE(l.lamps.Click(QStringLiteral("PROT")));
    EXPECT_TRUE(l.lamps.lamp("PROT").lit);
    EXPECT_EQ(l.lamps.lamp("PROT").tag, "VPROT");
    ASSERT_EQ(l.reported.size(), 1);
    EXPECT_TRUE(l.reported.first().contains(":SOUR:VPROT:CLE")) << l.reported.first().toStdString();
    EXPECT_TRUE(l.cleared.isEmpty());
    EXPECT_EQ(l.errorCleared.count(), 0);
    EXPECT_EQ(engine.errors().text, "Output shut down");

    // Late but within the timeout: the click goes through.
    l.e.visa.setTimeout(30000);
    ctl.delayMs = 300;
    ctl.silent = false;
    l.reported.clear();
    EXPECT_TRUE(l.lamps.Click(QStringLiteral("SHUTDOWN"))) << l.reported.join('|').toStdString();
    EXPECT_FALSE(engine.frontPanel().output());
    EXPECT_EQ(l.clearedKeys(), QStringList{"SHUTDOWN"});
}

TEST(EngineStatusLamps, WithoutAWindowAFailureIsTheEnginesError)
{
    ControllerEngine engine;
    QSignalSpy announced(&engine, &ControllerEngine::Error);
    // No link is open: the click fails and the engine's error says so.
    EXPECT_FALSE(engine.lamps().Click(QStringLiteral("PROT")));
    ASSERT_EQ(announced.count(), 1);
    const QString text = announced.at(0).at(0).toString();
    EXPECT_TRUE(text.startsWith("Clear event failed\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("No controller session is open."));
}

TEST(EngineStatusLamps, ALitLampShowsWhatItStandsForUntilAClickPutsItAndTheErrorLampOut)
{
    Lamps l(DemoControllers::file("KIV-7"));
    StatusLamps& lamps = l.lamps;
    QSignalSpy changed(&lamps, &StatusLamps::LampChanged);
    EXPECT_FALSE(lamps.lamp("PROT").lit);
    lamps.Light("ERR", "ERROR", "ERR");
    lamps.ProtectTripped(true);
    lamps.Light("PROT", "PROTECT", "IPROT", "Current Protect");
    const StatusLamps::Lamp lit = lamps.lamp("PROT");
    EXPECT_TRUE(lit.lit);
    EXPECT_EQ(lit.picture, "PROTECT");
    EXPECT_EQ(lit.tag, "IPROT");
    EXPECT_EQ(lit.toolTip, "Current Protect");
    changed.clear();

    // The click clears the protection: both lamps go out, the protect lamp
    // with its own tool tip back and the tag of what it stood for.
    EXPECT_TRUE(lamps.Click("PROT"));
    EXPECT_TRUE(l.sentCommand(":SOUR:IPROT:CLE")) << l.sent();
    const StatusLamps::Lamp out = lamps.lamp("PROT");
    EXPECT_FALSE(out.lit);
    EXPECT_TRUE(out.picture.isEmpty());
    EXPECT_EQ(out.tag, "IPROT");
    EXPECT_EQ(out.toolTip, "Current/Voltage Protect");
    EXPECT_FALSE(lamps.lamp("ERR").lit);
    QStringList keys;
    for (const QList<QVariant>& args : changed)
        keys << args.at(0).toString();
    EXPECT_EQ(keys, QStringList({"ERR", "PROT"}));
}

// The reader's reports light PROT and REM with what they stand for; a
// remote status already shown lights nothing again.
TEST(EngineStatusLamps, TheReadersReportsLightProtectAndRemoteLampsWithWhatTheyStandFor)
{
    ControllerEngine engine;
    StatusLamps& lamps = engine.lamps();
    QSignalSpy changed(&lamps, &StatusLamps::LampChanged);
    const struct {
        bool current;
        const char* tag;
        const char* toolTip;
    } trips[] = {{true, "IPROT", "Current Protect"}, {false, "VPROT", "Voltage Protect"}};
    for (const auto& t : trips) {
        SCOPED_TRACE(t.tag);
        lamps.ShowProtectTrip(t.current);
        EXPECT_EQ(lamps.currentProtect(), t.current);
        const StatusLamps::Lamp prot = lamps.lamp("PROT");
        EXPECT_TRUE(prot.lit);
        EXPECT_EQ(prot.picture, "PROTECT");
        EXPECT_EQ(prot.tag, t.tag);
        EXPECT_EQ(prot.toolTip, t.toolTip);
    }
    const struct {
        int status;
        bool lights;
        const char* picture;
        const char* tag;
        const char* toolTip;
    } reports[] = {
        {2, true, "REM_ERR", "NR", "Remote Interface Not Responding"},
        {2, false, "REM_ERR", "NR", "Remote Interface Not Responding"},
        {3, true, "KIV", "BSY", "Remote Interface Unavilable - KIV not in V/I mode"},
        {7, true, "ERR", "REM", "Remote Interface Unknown - 7"},
        {2, true, "REM_ERR", "NR", "Remote Interface Not Responding"},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.status);
        changed.clear();
        lamps.ShowRemoteStatus(r.status);
        EXPECT_EQ(changed.count(), r.lights ? 1 : 0);
        EXPECT_EQ(lamps.remoteStatus(), r.status);
        const StatusLamps::Lamp rem = lamps.lamp("REM");
        EXPECT_TRUE(rem.lit);
        EXPECT_EQ(rem.picture, r.picture);
        EXPECT_EQ(rem.tag, r.tag);
        EXPECT_EQ(rem.toolTip, r.toolTip);
    }
}
