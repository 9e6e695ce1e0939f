// The error state of a session without a window: a failed exchange is
// recorded as the session kind reports it, lights ERR, reaches the engine's
// one error view and is announced; a ZAD engine keeps the text for its
// caller.
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "LinkControls.h"
#include "ProgramValues.h"
#include "SetupMap.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The view that shows the engine's errors: what it was given, in order.
struct RecordingView : ControllerEngine::ErrorView {
    QStringList shown;
    void showError(const QString& text, bool box) override
    {
        shown << (box ? QStringLiteral("box: ") : QStringLiteral("quiet: ")) + text;
    }
};

} // namespace

// The demo KIV-7 behind a loopback socket falls silent; the OUTPUT switch
// fails with a timeout and its caller reports it to the engine. Each kind
// of session words and keeps the error its own way; the one view shows it
// once, with a box unless the error was reported quietly or the session is
// the ZAD engine's.
TEST(EngineErrors, ASilentControllersFailureIsRecordedLitShownOnceAndAnnounced)
{
    struct Case {
        const char* name;
        int slaveMode;
        bool verbose;
        QString source;          // the Studio's failed operation
        bool box, kept;
    };
    const Case cases[] = {
        {"user's window", 0, true, QString(), true, false},
        {"Studio engine", 6, true, QStringLiteral("Execute failed.\r\n"), true, false},
        {"Studio engine, quietly", 6, false, QStringLiteral("Execute failed.\r\n"), false, false},
        {"ZAD engine", 3, true, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackController ctl;
        EngineOnLink e(ctl.resource(), 1000);
        ControllerEngine& engine = e.engine;
        engine.session().slaveMode = c.slaveMode;
        engine.errors().verbose = c.verbose;
        if (!c.source.isNull())
            engine.setErrSource([&c] { return c.source; });
        RecordingView view;
        engine.setErrorView(&view);
        QStringList lamp;
        QObject::connect(&engine.lamps(), &StatusLamps::LampChanged, &engine, [&](const QString& key) {
            if (key == QLatin1String("ERR"))
                lamp << (engine.lamps().lamp(key).lit ? QStringLiteral("lit") : QStringLiteral("out"));
        });
        QSignalSpy announced(&engine, &ControllerEngine::Error);

        ctl.silent = true;
        QString description;
        long number = 0;
        try {
            e.keys().WriteOutput(true);
        } catch (const KivError& err) {
            description = err.description();
            number = err.number();
        }
        ASSERT_FALSE(description.isEmpty()) << "the silent controller's switch did not fail";
        const QString lastCommand = LastWrittenCommand();
        const QString recorded = engine.LogError(description, number);

        QString expected = description;
        if (c.slaveMode == 6)
            expected = c.source + QStringLiteral("Last command = \"") + lastCommand + QStringLiteral("\"\r\n") + description;
        EXPECT_EQ(recorded, expected);
        EXPECT_EQ(view.shown, QStringList({(c.box ? QStringLiteral("box: ") : QStringLiteral("quiet: ")) + expected}));
        ASSERT_EQ(announced.count(), 1);
        EXPECT_EQ(announced.at(0).at(0).toString(), expected);
        // The next error shows its box again.
        EXPECT_TRUE(engine.errors().verbose);
        if (c.kept) {
            EXPECT_EQ(engine.errors().text, expected);
            EXPECT_EQ(lamp, QStringList({"lit"}));
            engine.ClearError();
        }
        EXPECT_TRUE(engine.errors().text.isEmpty());
        EXPECT_EQ(lamp, QStringList({"lit", "out"}));
    }
}

// Without a view (no window over the engine) a ZAD engine's error is still
// recorded, lit and announced.
TEST(EngineErrors, WithoutAViewAnErrorIsRecordedAndAnnouncedOnly)
{
    ControllerEngine engine;
    engine.session().slaveMode = 3;
    QSignalSpy announced(&engine, &ControllerEngine::Error);
    EXPECT_EQ(engine.LogError(QStringLiteral("Timeout expired"), 30521), QStringLiteral("Timeout expired"));
    EXPECT_EQ(engine.errors().text, QStringLiteral("Timeout expired"));
    EXPECT_TRUE(engine.lamps().lamp(QStringLiteral("ERR")).lit);
    EXPECT_EQ(announced.count(), 1);
}

// A setup entry refused on an engine with no window over it (its controls
// have no one to report to): the engine logs the failure itself, so ERR
// lights and Error is announced once, as for a window's own failure; the
// ZAD engine keeps the text and the lamp for its caller.
TEST(EngineErrors, AFailedSetupEditWithoutAWindowLightsErrAndIsAnnouncedOnce)
{
    for (const int slaveMode : {0, 3}) {
        SCOPED_TRACE(slaveMode);
        EngineOnLink e(DemoControllers::file("KIV-7"));
        ControllerEngine& engine = e.engine;
        e.readIdentity();
        engine.session().mode = 2;
        engine.session().editable = true;
        engine.session().connected = true;
        engine.session().slaveMode = slaveMode;
        engine.database() = Database::open(DemoControllers::file("KIV-7"));
        LinkControls controls(engine);
        engine.setControls(&controls);
        controls.ShowSetupRow();
        e.sent.clear();
        QStringList lamp;
        QObject::connect(&engine.lamps(), &StatusLamps::LampChanged, &engine, [&](const QString& key) {
            if (key == QLatin1String("ERR"))
                lamp << (engine.lamps().lamp(key).lit ? QStringLiteral("lit") : QStringLiteral("out"));
        });
        QSignalSpy announced(&engine, &ControllerEngine::Error);

        const SetupControl* limit = FindSetupField("Freq Lim Min");
        ASSERT_NE(limit, nullptr);
        engine.SetSetupText(limit->index, QStringLiteral("4x8"));

        EXPECT_TRUE(e.sent.isEmpty()) << e.sent.join(" | ").toStdString();
        ASSERT_EQ(announced.count(), 1);
        const QString text = announced.at(0).at(0).toString();
        EXPECT_TRUE(text.startsWith("Command Failed.")) << text.toStdString();
        EXPECT_TRUE(text.contains("\"4x8\" is not a number")) << text.toStdString();
        if (slaveMode == 3) {
            EXPECT_EQ(lamp, QStringList({"lit"}));
            EXPECT_TRUE(engine.lamps().lamp(QStringLiteral("ERR")).lit);
            EXPECT_EQ(engine.errors().text, text);
        } else {
            EXPECT_EQ(lamp, QStringList({"lit", "out"}));
        }
        engine.setControls(nullptr);
    }
}
