#include "ZadFakes.h"
#include "ZadLoadStepFakes.h"

#include "ControllerEngine.h"
#include "FakeLink.h"
#include "ScriptedDialogService.h"
#include "ZadClosedShort.h"

#include <gtest/gtest.h>

namespace {

// A console that holds a controller engine over a link that records what
// it is sent.
class LoadStepConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    ControllerEngine kiv;
    ControllerEngine* mFrmKiv() override { return &kiv; }
};

// The engine wired to the console, both documents (bound to no file), the
// load and the model's record; Run > Step runs the current row alone.
struct LoadStepFixture {
    ZadFakeClock clock;
    LoadStepConsole console{clock};
    FakeLink link;
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    FakeLoadPanel load;
    FakeModelRecord model;
    ZadEngine engine{wiring()};

    LoadStepFixture()
    {
        console.engine = &engine;
        console.kiv.setLink(&link);
    }
    ~LoadStepFixture() { console.kiv.setLink(nullptr); }

    ZadWiring wiring()
    {
        ZadWiring w{&console, &data, &report, &clock};
        w.load = &load;
        w.model = &model;
        return w;
    }

    void runStep(int row, ZadEngine::StepProc proc)
    {
        console.states.fill(StepRowState::Unchecked);
        console.states[1] = StepRowState::AlwaysRun;
        engine.setStep(row, std::move(proc));
        console.current = row;
        engine.StepCurrentRow();
    }
};

} // namespace

// The short relays of a short-circuit test: an error while a short is
// closed opens every short relay, then switches the output off, and passes
// on unchanged; a short opened as usual leaves the output alone.
TEST(ZadLoadSteps, AnErrorWhileAShortIsClosedOpensItAndSwitchesTheOutputOff)
{
    struct Case {
        const char* name;
        int phase, other;   // the short (other 0: line to neutral)
        QStringList failOn; // relays the load fails to switch
        bool fail;          // an error after the short was closed
        QStringList log;    // the load's relays and "OFF" for the output, in order
    } cases[] = {
        {"capture fails on C to A", 3, 1, {}, true, {"R23+", "R7+", "R7-", "R15-", "R23-", "OFF"}},
        {"short opened as usual", 2, 0, {}, false, {"R15+", "R7-", "R15-", "R23-"}},
        {"second relay of a pair fails", 1, 2, {"R15+"}, false, {"R7+", "R7-", "R15-", "R23-", "OFF"}},
        {"the load cannot open a relay", 1, 0, {"R7-"}, true, {"R7+", "R15-", "R23-", "OFF"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeLoadPanel load;
        load.failOn = k.failOn;
        QString passed;
        try {
            ZadClosedShort relays(load, [&] { load.log << QStringLiteral("OFF"); });
            relays.close(k.phase, k.other);
            if (k.fail)
                throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("Capture failed."));
            relays.open();
        } catch (const KivError& e) {
            passed = e.source() + QStringLiteral(": ") + e.description();
        }
        EXPECT_EQ(load.log, k.log);
        const QString expected = k.fail ? QStringLiteral("Daq6133: Capture failed.")
            : k.failOn.isEmpty()        ? QString()
                                        : QStringLiteral("Load: Port write failed: ") + k.failOn.front();
        EXPECT_EQ(passed, expected);
        if (!k.failOn.contains(QStringLiteral("R7-"))) {
            for (int p = 1; p <= 3; ++p)
                EXPECT_FALSE(load.resistor(ZadClosedShort::relay(p)));
        }
    }
}

// "Program Current Limit" goes to the controller only as a number: a text
// that is none stops the step with -123 naming the field before anything
// is sent, and the current limit stays as it was.
TEST(ZadLoadSteps, ACurrentLimitFieldThatIsNoNumberIsRefusedBeforeTheControllerHearsOfIt)
{
    for (const QString& text : {QStringLiteral("10;:OUTP 1"), QStringLiteral("abc"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        ScriptedDialogService dialogs;
        LoadStepFixture f;
        f.model.fields[QStringLiteral("Program Current Limit")] = text;
        f.console.kiv.setup().setText(1, QStringLiteral("20.000000"));
        f.runStep(9, [](ZadEngine& e) { e.StepCurrentLimit(); });

        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Test Step 9.0 - Programmed Current Limit Failed"));
        EXPECT_TRUE(dialogs.prompts()[0].text.contains(QStringLiteral("\"Program Current Limit\"")))
            << dialogs.prompts()[0].text.toStdString();
        EXPECT_EQ(f.console.cellText(9, 2), QStringLiteral("      Error - 00:00:00"));
        EXPECT_TRUE(f.link.written.isEmpty()) << f.link.written.join(u'|').toStdString();
        EXPECT_EQ(f.console.kiv.setup().text(1), QStringLiteral("20.000000"));
        EXPECT_TRUE(f.load.log.isEmpty());
    }
}
