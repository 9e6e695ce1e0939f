// A step's run: its title and plan in both documents, its procedure from the
// dispatch table, its saves and result; the plans' texts from the model's
// record and the controller.
#include "ZadKivBench.h"

#include "AppSettings.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// The model fields the plans read.
QMap<QString, QString> planFields()
{
    // Values are the texts a model record would hold, with a point as the decimal mark. The keys
    // must match the names the plans look up, since a missing one raises an error instead of
    // giving a blank. "Xfmr Test Sense" picks a wording: "0" gives internal sense in plan 12, "2"
    // gives external.
    return {{"Form 1 Volt Set", "115"},     {"Cal Frequency", "60"},      {"Phase Waveform Number", "3"},
            {"AUX Volts", "120"},          {"AUX Load Volts", "100"},    {"AM Volts", "50"},
            {"AM Modulation Volts", "5"},  {"Program Current Limit", "12.5"}, {"Xfmr Test Sense", "0"},
            {"Shutdown Time", "0.5"},      {"ProgZo Max Delta Volts Pct", "5"}};
}

// Makes a variant of a demo controller by editing its source text and building a file from the
// result. If `from` doesn't occur in the text, the replacement changes nothing and the file is the
// plain model, so `from` must match the source's spelling and spaces exactly.
QString demoWith(const QString& model, const QString& from, const QString& to)
{
    QString text = DemoControllers::source(model);
    text.replace(from, to);
    // The file keeps the model's name and goes into a folder made for this purpose, so the variant
    // isn't written over the plain model's file.
    return DemoControllers::fileFromText(text, TestEnv::freshFolder("plan") + "/" + model + ".mdb");
}

} // namespace

// Compares whole plan texts, so a changed word, space or line end fails. The cases come in pairs
// that differ in one respect: controller family for steps 2 and 9, number of forms for step 7,
// sense setting for step 12. A wrong branch in the engine thus shows up as the neighbouring case's
// text.
TEST(ZadStepPlans, PlansFollowTheModelsFieldsAndTheControllersFormsAndFamily)
{
    struct Case {
        const char* name;
        QString resource;
        short step;
        // Laid over the defaults, so a case names just the fields it changes; an empty map means
        // the defaults as they stand.
        QMap<QString, QString> fields;  // changed from planFields()
        QStringList lines;              // expected, each ending CR LF
        // Whether a further CR LF follows the last line's own, which leaves an empty line after
        // the plan. It is false for step 15 alone.
        bool emptyLine;
    };
    const QString kiv7 = DemoControllers::file("KIV-7");
    // KIV-74 stands for the large family. Its plans add the kFactors note to step 2 and the Torva
    // board line to step 9. KIV-7 has three forms as well but gets neither, so having form 3 isn't
    // enough to bring in the note.
    const QString kiv74 = DemoControllers::file("KIV-74");
    // With forms 1 and 2 the output voltages in plan 7 are doubled: "AUX Volts" 120 gives 240.00,
    // "AUX Load Volts" 100 gives 200.00 and "AM Volts" 50 gives 100. With three forms they stay
    // 120.00 and 100.00. The external signals, 4.800 and 4.000, are the same for both, so the
    // doubling must not reach them.
    const QString twoForms = demoWith("KIV-7", "Amplifiers = 3", "Amplifiers = 2");
    const Case cases[] = {
        {"calibration, large family with form 3", kiv74, 2, {},
         {"Reset kFactors to factory default values. Set power source to 60 Hz, no load",
          "Set sense to Internal and calibrate osc output voltage then calibrate and check internal voltage sense",
          "Set sense to External then calibrate and check external voltage sense",
          "Set load to nominal then calibrate and check current sense",
          "With no load, check oscillator output voltage",
          "Note: Form 3 Phase A Vint/Vext kFactors overwrite Form 1 values"},
         true},
        {"calibration, small family: no note", kiv7, 2, {},
         {"Reset kFactors to factory default values. Set power source to 60 Hz, no load",
          "Set sense to Internal and calibrate osc output voltage then calibrate and check internal voltage sense",
          "Set sense to External then calibrate and check external voltage sense",
          "Set load to nominal then calibrate and check current sense",
          "With no load, check oscillator output voltage"},
         true},
        {"AUX and AM with forms 1 and 2", twoForms, 7, {},
         {"For AUX test, set power source output voltage to 0",
          "With no load, apply 4.800 VRMS external AUX signal and check power source output voltage (240.00 volts)",
          "With nominal load, apply 4.000 VRMS external AUX signal and check power source output voltage (200.00 "
          "volts) and distortion",
          "For AM test, set power source output to 100 volts, no load, 150Hz",
          "Apply 0.200 volt 20Hz square wave external AM signal and check voltage modulation amplitude"},
         true},
        {"AUX and AM with three forms", kiv7, 7, {{"AM Volts", "0.5"}},
         {"For AUX test, set power source output voltage to 0",
          "With no load, apply 4.800 VRMS external AUX signal and check power source output voltage (120.00 volts)",
          "With nominal load, apply 4.000 VRMS external AUX signal and check power source output voltage (100.00 "
          "volts) and distortion",
          "For AM test, set power source output to 0.5 volts, no load, 150Hz",
          "Apply 0.200 volt 20Hz square wave external AM signal and check voltage modulation amplitude"},
         true},
        {"current limit, large family", kiv74, 9, {},
         {"Set power source output voltage to nominal and apply nominal load",
          "Program power source current limit to 12.5 amps", "Calibrate current limit POT on Torva board.",
          "Check output current of each phase"},
         true},
        {"current limit, small family", kiv7, 9, {},
         {"Set power source output voltage to nominal and apply nominal load",
          "Program power source current limit to 12.5 amps", "Check output current of each phase"},
         true},
        {"transformer, internal sense", kiv7, 12, {},
         {"Set power source output voltage to nominal based on XFMR ratio programmed in power source (max 312.5 "
          "volts)",
          "Set power source voltage sense to internal and turn CSC ON",
          "Check output voltage regulation and distortion",
          "Note: KIV metered voltages and programmed voltage used for regulation calculation.",
          "Repeat for no load and nominal load", "Repeat test at various frequencies"},
         true},
        {"transformer, external sense", kiv7, 12, {{"Xfmr Test Sense", "2"}},
         {"Set power source output voltage to nominal based on XFMR ratio programmed in power source (max 312.5 "
          "volts)",
          "Set power source voltage sense to external and turn CSC ON",
          "Check output voltage regulation and distortion",
          "Note: KIV metered voltages and programmed voltage used for regulation calculation.",
          "Repeat for no load and nominal load", "Repeat test at various frequencies"},
         true},
        {"factory reset: no empty line", kiv7, 15, {},
         {"Save kFactors (and ProgZo Cal if supported)", "Reset all settings to factory defaults",
          "Restore kFactors (and ProgZo Cal if supported)", "Execute Program 1"},
         false},
        {"DC offset", kiv7, 3, {},
         {"Set power source output voltage to 0, no load",
          "Use low pass filter to measure DC output voltage of each phase ",
          "Take average of 4 measurements and check result"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so changed fields and the controller's state don't carry over
        // into the next one.
        ZadKivBench b(c.resource);
        b.model.fields = planFields();
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            b.model.fields[it.key()] = it.value();
        const QString plan = b.engine.StepPlan(c.step);
        // join() puts CR LF between the lines but not after the last, so one is added here, then a
        // second where an empty line is expected. Step 15 therefore ends in one CR LF and the
        // other cases in two.
        EXPECT_EQ(plan, c.lines.join("\r\n") + "\r\n" + (c.emptyLine ? "\r\n" : ""))
            << plan.toStdString();
    }
    // Numbers of a plan follow the locale.
    ScopedLocale de{QStringLiteral("de_DE")};
    // The German locale stays in force to the end of the test. The two-form controller is used
    // again so that "AM Volts" 0.25 doubles to 0.5: the field is still written with a point, while
    // the plan shows 0,5.
    ZadKivBench b(twoForms);
    b.model.fields = planFields();
    b.model.fields["AM Volts"] = "0.25";
    const QString plan = b.engine.StepPlan(7);
    EXPECT_TRUE(plan.contains("apply 4,800 VRMS")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("(240,00 volts)")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("output to 0,5 volts")) << plan.toStdString();
    EXPECT_TRUE(b.engine.StepPlan(12).contains("(max 312,5 volts)"));
    // A field the record lacks is the record's error.
    b.model.fields.remove("Cal Frequency");
    // ADD_FAILURE records a failure without throwing a KivError, so a plan that comes back without
    // an error is reported here and not taken for the expected one.
    try {
        b.engine.StepPlan(16);
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
}

// Runs the sequence from the Start button with recording procedures in the table. Step 4 is left
// as it is, so its title, plan and failure come from the engine's own row, while the steps around
// it show where the run stops.
TEST(ZadStepDispatch, EveryRowRunsItsProcedureWithItsPlanInBothDocumentsAndAStepWithoutOneFailsNamingIt)
{
    const QString folder = TestEnv::freshFolder("dispatch");
    // Set before the bench is built and the run started, so whichever of them reads the results
    // path gets this test's folder.
    SaveSetting("Preferences", "ZAD Results Path", folder);
    ScriptedDialogService dialogs;
    ZadKivBench b(DemoControllers::file("KIV-7"));
    b.model.fields = planFields();
    // Steps 1 to 3 and 5 to 16 have procedures of the test (which write no
    // plan); step 4 keeps the table's plan and procedure.
    std::vector<int> ran;
    // The procedures run later, inside cmdStart_Click, when this loop is over. `s` is therefore
    // captured by value; `ran` is captured by reference so that they fill the one list checked
    // below.
    for (int s = 2; s <= 16; ++s)
        if (s != 4)
            b.engine.setStep(s, [&ran, s](ZadEngine& e) {
                ran.push_back(s);
                e.ShowStepStatus(QStringLiteral("Step %1").arg(s));
            });
    // Step 1 also calls the engine's KivInit, so steps 2 and 3 run after that call, as they would
    // in a full run.
    b.engine.setStep(1, [&ran](ZadEngine& e) {
        ran.push_back(1);
        e.KivInit();
    });
    b.engine.cmdStart_Click();
    // Rows 1 to 3 ran; row 4's procedure is not in this version: the run
    // ends there with its error box, and nothing after it runs.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // An ASSERT, because the lines below index the first prompt and would read past an empty list.
    // A count of one also shows that steps 1 to 3 raised no box.
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 4.0 - Output Isolation Failed");
    EXPECT_TRUE(dialogs.prompts()[0].text.contains("This step cannot run in this version of the program."));
    // The first index is the step number. Step 3's procedure sets no result of its own and is
    // still marked PASS, so returning without an error is what passes a step.
    EXPECT_EQ(b.console.pictures[4][2], "FAIL");
    EXPECT_EQ(b.console.pictures[3][2], "PASS");
    for (ZadResultFile* doc : {&b.data, &b.report}) {
        const QString text = doc->content().plainText();
        // Each step's title; the table's step then its plan.
        EXPECT_TRUE(text.contains("1.0 - Configure ZAD\r\n")) << text.toStdString();
        // This is the start of step 2's plan in the table. setStep gave that row a procedure
        // without a plan, so the old text must not be written.
        EXPECT_FALSE(text.contains("Reset kFactors")) << text.toStdString();
        // Title and plan are matched as one string, which checks their order and that nothing
        // stands between them. The plan is there although the step failed, so it is written before
        // the procedure's error ends the step.
        EXPECT_TRUE(text.contains("4.0 - Output Isolation Test\r\nSet power source output voltage to nominal, no "
                                  "load\r\nCheck current flow from each output phase to chassis neutral\r\n\r\n"))
            << text.toStdString();
        // Titles are written as the steps are reached, not as a list up front, so a step after the
        // failure leaves no title.
        EXPECT_FALSE(text.contains("5.0 - Phase and Frequency Test"));
    }
    // The steps ran with the controller's start state, and the multimeter's
    // messages are let through for each step.
    EXPECT_EQ(b.ask(":OUTP?"), "0");
    EXPECT_TRUE(b.engine.mShowHpStatus);
}
