// The controls of a live session with no window over it: the engine's
// keys, setup fields and lists run their exchanges over the engine's own
// link, and the engine shows what the controller then holds; on the
// simulator and on a loopback controller that goes silent.
#include "LinkControls.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "SetupMap.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The engine of a live session over a demo KIV-7 and its settings file,
// worked through LinkControls.
struct WindowlessSession {
    EngineOnLink e;
    QStringList reported;
    LinkControls controls{e.engine, [this](const QString& text, long) { reported << text; }};
    QSignalSpy announced{&e.engine, &ControllerEngine::SetupChanged};

    explicit WindowlessSession(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        e.engine.session().mode = 2;
        e.engine.session().editable = true;
        e.engine.session().connected = true;
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        e.engine.setControls(&controls);
        controls.ShowSetupRow();
        e.sent.clear();
        announced.clear();
    }
    QString stored(const QString& field)
    {
        Recordset rs = e.engine.database().openTable("Setup");
        return rs.eof() ? QString() : rs.textOr(field);
    }
    std::string sent() const { return e.sent.join(" | ").toStdString(); }
};

} // namespace

TEST(EngineLinkControls, TheKeysRunTheirExchangesAndShowWhatTheControllerHolds)
{
    WindowlessSession s(DemoControllers::file("KIV-7"));
    ControllerEngine& engine = s.e.engine;

    EXPECT_TRUE(engine.SetOutput(true));
    EXPECT_EQ(s.e.ask(":OUTP?"), "1");
    EXPECT_TRUE(s.e.sent.first().startsWith(":OUTP 1")) << s.sent();
    s.e.sent.clear();
    EXPECT_TRUE(engine.SetOutput(false));
    EXPECT_FALSE(engine.frontPanel().output());
    EXPECT_EQ(s.e.ask(":OUTP?"), "0");

    // EXECUTE with the output asked for: one message runs the manual-mode
    // program and switches the output on; the request is used up.
    engine.SetOutputRequest("ON");
    s.e.sent.clear();
    engine.SetExecute(true);
    ASSERT_FALSE(s.e.sent.isEmpty());
    EXPECT_TRUE(s.e.sent.first().contains(":PROG:NAME 0")) << s.sent();
    EXPECT_TRUE(engine.frontPanel().output()) << s.sent();
    EXPECT_EQ(s.e.ask(":OUTP?"), "1");
    EXPECT_TRUE(engine.OutputRequest().isEmpty());

    // LOCK off locks the front panel out, on gives it back.
    engine.frontPanel().setValue(FrontPanelState::Lock, true);
    s.e.sent.clear();
    engine.SetLock(false);
    engine.SetLock(true);
    EXPECT_EQ(s.e.sent.mid(0, 2), QStringList({"*LLO;*STB?", "*GTL;*STB?"})) << s.sent();
    EXPECT_TRUE(engine.frontPanel().locked());

    EXPECT_TRUE(s.reported.isEmpty()) << s.reported.join('|').toStdString();

    // TRANS on triggers; a controller with no transient to run says so,
    // once, and the key goes up again.
    s.e.sent.clear();
    engine.SetTransient(true);
    ASSERT_FALSE(s.e.sent.isEmpty());
    EXPECT_TRUE(s.e.sent.first().startsWith("*OPC;*TRG")) << s.sent();
    ASSERT_EQ(s.reported.size(), 1) << s.reported.join('|').toStdString();
    EXPECT_TRUE(s.reported[0].startsWith("Transient Trigger Failed.")) << s.reported[0].toStdString();
    EXPECT_TRUE(s.reported[0].contains("Can't EXEC TRANS")) << s.reported[0].toStdString();
    EXPECT_FALSE(engine.frontPanel().transient());
}

TEST(EngineLinkControls, ASetupEntryIsWrittenReadBackKeptShownAndAnnouncedOrRefusedUnsent)
{
    WindowlessSession s(DemoControllers::file("KIV-7"));
    ControllerEngine& engine = s.e.engine;
    const SetupControl* limit = FindSetupField("Volt Lim Max");
    ASSERT_NE(limit, nullptr);
    const int field = limit->index;
    // The row the session shows is the settings file's.
    EXPECT_EQ(engine.setup().text(field), SetupDisplayText(s.stored("Volt Lim Max"), limit->format));

    engine.SetSetupText(field, "250");
    EXPECT_EQ(s.e.sent, QStringList({":VOLT:LIM:MAX 250.00;*STB?", ":VOLT:LIM:MAX?"}));
    EXPECT_DOUBLE_EQ(s.e.ask(":VOLT:LIM:MAX?").toDouble(), 250.0);
    EXPECT_EQ(engine.setup().text(field), "250.00");
    EXPECT_DOUBLE_EQ(s.stored("Volt Lim Max").toDouble(), 250.0);
    ASSERT_EQ(s.announced.size(), 1);
    EXPECT_EQ(s.announced[0][0].toString(), "Volt Lim Max");

    // No number, or one outside what the controller takes: one message
    // each, nothing sent, nothing kept.
    struct Case {
        const char* typed;
        const char* says;
    };
    const Case refused[] = {{"abc", "\"abc\" is not a number"}, {"1e9", "\"1e9\" is outside its range"}};
    for (const Case& c : refused) {
        s.e.sent.clear();
        s.reported.clear();
        engine.SetSetupText(field, c.typed);
        EXPECT_TRUE(s.e.sent.isEmpty()) << c.typed << " " << s.sent();
        ASSERT_EQ(s.reported.size(), 1) << c.typed;
        EXPECT_TRUE(s.reported[0].contains(c.says)) << s.reported[0].toStdString();
        EXPECT_EQ(engine.setup().text(field), "250.00");
        EXPECT_DOUBLE_EQ(s.stored("Volt Lim Max").toDouble(), 250.0);
    }

    // A list by item number, and the CSC switch, each read back and kept.
    s.e.sent.clear();
    s.reported.clear();
    ASSERT_FALSE(engine.setup().items(4).value(1).isEmpty()) << "the sense path list has an item 1 to choose";
    engine.ChooseSetupItem(4, 1);
    EXPECT_EQ(s.e.sent.mid(0, 2), QStringList({":SENS:PATH 1;*STB?", ":SENS:PATH?"})) << s.sent();
    EXPECT_EQ(engine.setup().current(4), s.e.ask(":SENS:PATH?").toInt());
    EXPECT_EQ(s.stored("Sense Path"), s.e.ask(":SENS:PATH?"));
    engine.SetCsc(true);
    EXPECT_TRUE(engine.setup().checked(0));
    EXPECT_EQ(s.e.ask(":VOLT:ALC?"), "1");
    EXPECT_TRUE(s.reported.isEmpty()) << s.reported.join('|').toStdString();
}

TEST(EngineLinkControlsOnLoopback, ASilentControllerIsReportedAndTheOutputShownAsMaybeOn)
{
    LoopbackController controller;
    WindowlessSession s(controller.resource(), 1500);
    ControllerEngine& engine = s.e.engine;
    controller.silent = true;
    engine.SetOutput(true);
    // One failed action, one message; the output may be on, so it shows on.
    ASSERT_EQ(s.reported.size(), 1) << s.reported.join('|').toStdString();
    EXPECT_TRUE(s.reported[0].startsWith("Output On/Off Failed.")) << s.reported[0].toStdString();
    EXPECT_TRUE(engine.frontPanel().output());
    // A setup entry meets the silence and keeps nothing.
    const SetupControl* limit = FindSetupField("Freq Lim Min");
    ASSERT_NE(limit, nullptr);
    const QString before = s.stored("Freq Lim Min");
    const QString shownBefore = engine.setup().text(limit->index);
    s.reported.clear();
    engine.SetSetupText(limit->index, "48");
    EXPECT_FALSE(s.reported.isEmpty());
    EXPECT_EQ(s.stored("Freq Lim Min"), before);
    EXPECT_EQ(engine.setup().text(limit->index), shownBefore);
    // It answers again: the next press goes through.
    controller.silent = false;
    s.reported.clear();
    EXPECT_TRUE(engine.SetOutput(false)) << s.reported.join('|').toStdString();
}

namespace {
// A window's controls over the engine: each press is only noted.
struct WindowControls : SessionControls {
    QStringList pressed;
    void pressOutput(bool on) override { pressed << QStringLiteral("OUTPUT %1").arg(on); }
    void pressExecute(bool) override {}
    void pressLock(bool) override {}
    void pressTransient(bool) override {}
    void pressCsc(bool) override {}
    void enterSetupText(int field, const QString& text) override
    {
        pressed << QStringLiteral("num %1 %2").arg(field).arg(text);
    }
    void chooseSetupItem(int, int) override {}
    QString outputRequest() const override { return {}; }
    void setOutputRequest(const QString&) override {}
    void refreshSetup() override {}
    void refreshShownPage() override {}
    void refreshStatus() override {}
};
} // namespace

// Windows bind their controls over the session's own and hand them back as
// they go, in any order: the engine's requests then reach the controller
// through the session's controls again, and their failures are reported
// to the session's owner, never to a window that is gone.
TEST(EngineLinkControls, WindowsHandTheControlsBackAsTheyGoInAnyOrder)
{
    WindowlessSession s(DemoControllers::file("KIV-7"));
    ControllerEngine& engine = s.e.engine;
    auto first = std::make_unique<WindowControls>();
    auto second = std::make_unique<WindowControls>();
    engine.bindControls(first.get());
    engine.bindControls(second.get());
    EXPECT_TRUE(engine.SetOutput(false));   // off already: nothing pressed
    engine.SetOutput(true);
    EXPECT_EQ(second->pressed, QStringList{"OUTPUT 1"});
    EXPECT_TRUE(first->pressed.isEmpty());
    EXPECT_TRUE(s.e.sent.isEmpty()) << s.sent();

    // The first window goes while the second is still open: the second
    // keeps the controls.
    engine.unbindControls(first.get());
    first.reset();
    engine.SetSetupText(0, "60");
    EXPECT_EQ(second->pressed.last(), "num 0 60");

    // The session's own controls are bound again (they come to the top),
    // and then the second window goes too.
    engine.bindControls(&s.controls);
    engine.SetOutput(true);
    EXPECT_EQ(second->pressed.size(), 2);
    EXPECT_EQ(s.e.ask(":OUTP?"), "1");
    engine.unbindControls(second.get());
    engine.unbindControls(second.get());   // twice: no harm
    second.reset();
    EXPECT_EQ(engine.controls(), &s.controls);
    EXPECT_TRUE(engine.SetOutput(false));
    EXPECT_EQ(s.e.ask(":OUTP?"), "0");
    // A refused entry is the owner's report.
    const SetupControl* limit = FindSetupField("Freq Lim Min");
    ASSERT_NE(limit, nullptr);
    engine.SetSetupText(limit->index, "abc");
    EXPECT_EQ(s.reported.size(), 1) << s.reported.join('|').toStdString();

    // The last controls go: the engine's requests do nothing.
    engine.unbindControls(&s.controls);
    EXPECT_EQ(engine.controls(), nullptr);
    s.e.sent.clear();
    EXPECT_FALSE(engine.SetOutput(true));
    EXPECT_TRUE(s.e.sent.isEmpty()) << s.sent();
}
