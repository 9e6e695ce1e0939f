// Steps 14 (ProgZo) and 15 (Factory Reset) through Run > Step on their
// rows, on the controller simulator (or a loopback controller that falls
// silent) with the fake load panel and a digitizer meter that sees the
// output's impedance.
#include "ZadFakes.h"
#include "ZadSimBench.h"

#include "../../session/engine/tests/EngineOnLink.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "Cp1252.h"
#include "ScriptedDialogService.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// The shared bench with the digitizer's meter that sees the output's
// impedance, and the model fields of these two steps.
struct ResetStepBench : ZadSimBench {
    explicit ResetStepBench(const QString& resource) : ZadSimBench(resource, ZadBenchInstruments::AllWithImpedance)
    {
        model.fields = {{"Form 1 Volt Set", "120"},         {"Form 2 Volt Set", "240"},
                        {"Form 3 Volt Set", "120"},         {"Nominal Current", "10"},
                        {"ProgZo Direct Tol", "5"},         {"ProgZo Xfmr Tol", "10"},
                        {"ProgZo Max Delta Volts Pct", "5"}};
    }
};

QString dataText(ResetStepBench& b) { return b.data.content().plainText(); }

// Every ":SOUR:IMPED:CAL" the controller was sent, its values.
QList<QStringList> calibrationsSent(const ResetStepBench& b)
{
    QList<QStringList> out;
    for (const QString& s : b.sent)
        if (s.startsWith(QLatin1String(":SOUR:IMPED:CAL ")))
            out << s.mid(16).section(u';', 0, 0).split(u',');
    return out;
}

// A demo controller's file with text replaced (a field of its settings).
QString demoWith(const QString& model, const QList<QPair<QString, QString>>& replacements)
{
    QString text = DemoControllers::source(model);
    for (const auto& [from, to] : replacements) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
    }
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("demo")) + u'/' + model +
                                                   QStringLiteral(".mdb"));
}

void resultsFolder() { SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("reset steps")); }

// The documents as a Start binds them to their files.
void bindDocuments(ResetStepBench& b)
{
    const QString folder = ZadEngine::resultsFolder();
    b.data.SetFile(folder, QStringLiteral("M_SN1_WO2"));
    b.report.SetFile(folder, QStringLiteral("M_SN1_WO2"));
}

} // namespace

// A whole ProgZo step on a three-form controller with a transformer: the
// calibration is reset, each form's impedance measured and written back,
// the transformer's into the row of the unit's ratio times the number of
// amplifiers; the tests of zero, least and greatest impedance pass; every
// calibration goes out with "." whatever the user's locale.
TEST(ZadResetSteps, ProgZoCalibratesEachFormAndTheTransformerAndTestsTheRange)
{
    for (const char* locale : {"C", "de_DE"}) {
        SCOPED_TRACE(locale);
        const ScopedLocale scope(QString::fromLatin1(locale));
        ScriptedDialogService dialogs;
        resultsFolder();
        ResetStepBench b(DemoControllers::file(QStringLiteral("KIV-74")));
        ASSERT_TRUE(b.kiv.connected());
        b.runStep(14, [](ZadEngine& e) { e.StepProgZo(); });

        EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        EXPECT_EQ(b.engine.mStepResults[14], ZadStepResult::Passed) << b.console.cellText(14, 2).toStdString();
        // The step begins with the calibration's reset; before it only the
        // run's start went out (its shutdown check: one status request).
        const qsizetype reset = b.sentAt(QStringLiteral(":SOUR:IMPED:RES"));
        ASSERT_GE(reset, 0) << b.sentText();
        EXPECT_TRUE(b.sent[reset].startsWith(QLatin1String(":SOUR:IMPED:RES"))) << b.sentText();
        EXPECT_EQ(b.sent.mid(0, reset), QStringList{QStringLiteral("*STB?")}) << b.sentText();

        // Forms 1 to 3 direct, then form 1 through the transformer: four
        // write-backs, each the whole calibration with "." as decimal sign.
        const QList<QStringList> sent = calibrationsSent(b);
        ASSERT_EQ(sent.size(), 5) << b.sentText(); // the transformer row: its ratio, then its value
        for (const QStringList& values : sent) {
            EXPECT_EQ(values.size(), 9) << values.join(u'|').toStdString();
            for (const QString& v : values)
                EXPECT_TRUE(KivText::parseInvariant(v).has_value()) << v.toStdString();
        }
        // The unit's own 0.05 ohms per form; its ratio 1 is below row 1's
        // 1.5, so row 1 takes ratio 1 and 0.05 x 3 amplifiers.
        EXPECT_EQ(b.ask(QStringLiteral(":IMPED:CAL?")),
                  QStringLiteral("0.0500,0.0500,0.0500,1.0000,0.1500,2.0000,0.0000,2.5000,0.0000"));

        const QString data = dataText(b);
        const QString sign = QLocale().decimalPoint();
        EXPECT_TRUE(data.contains(QStringLiteral("ProgZo Cal\t0") + sign + QStringLiteral("0500\t\r\n"))) << data.toStdString();
        EXPECT_TRUE(data.contains(QStringLiteral("ProgZo Cal\t0") + sign + QStringLiteral("0500\t0") + sign +
                                  QStringLiteral("0500\t0") + sign + QStringLiteral("0500\t\r\n")));
        EXPECT_TRUE(data.contains(QStringLiteral("Form 1 Direct, Min = "))) << data.toStdString();
        EXPECT_TRUE(data.contains(QStringLiteral("Form 1 Xfmr (1.00), Min = "))) << data.toStdString();
        const QString report = b.report.content().plainText();
        for (const QString& doc : {data, report}) {
            EXPECT_TRUE(doc.contains(QStringLiteral("ProgZo Direct Cal:\r\nForm\tImpedance\r\n1\t0.0500\r\n"))) << doc.toStdString();
            EXPECT_TRUE(doc.contains(QStringLiteral("ProgZo Xfmr Cal:\r\nXfmr Ratio\tImpedance\r\n1.0000\t0.1500\r\n")));
        }
        // Every form's and coupling's tests were judged: zero, least, greatest.
        EXPECT_TRUE(report.contains(QStringLiteral("Test Zero Impedance, ")));
        EXPECT_TRUE(report.contains(QStringLiteral("Test Min Impedance (")));
        EXPECT_TRUE(report.contains(QStringLiteral("Test Max Impedance (")));
        EXPECT_TRUE(report.contains(QStringLiteral("Phase C % Error")));
        EXPECT_TRUE(report.contains(QStringLiteral("Phase AB Impedance")));
        // ProgZo and the output are off at the end.
        EXPECT_EQ(b.sim()->outputState(), 0);
        EXPECT_FALSE(b.kiv.setup().checked(1));
    }
}

// A cancel before form 1's calibration pass is loaded leaves the reset
// calibration as it is (no value was measured); a cancel during the loaded
// pass lets it finish and its value is written back. Either way the run
// stops there and the tables are still written.
TEST(ZadResetSteps, ProgZoWritesBackOnlyAMeasuredCalibration)
{
    struct Case {
        const char* name;
        int cancelAtRefresh; // the digitizer reading during which Cancel is pressed
        const char* calibration;
    } cases[] = {
        {"cancel in the no-load pass", 1, "0.0000,0.0000,0.0000,1.5000,0.0000,2.0000,0.0000,2.5000,0.0000"},
        {"cancel in the loaded pass", 2, "0.0500,0.0000,0.0000,1.5000,0.0000,2.0000,0.0000,2.5000,0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogService dialogs;
        resultsFolder();
        ResetStepBench b(DemoControllers::file(QStringLiteral("KIV-74")));
        b.zoMeter.onRefresh = [&] {
            if (b.zoMeter.refreshes == c.cancelAtRefresh)
                b.engine.cmdCancel_Click();
        };
        b.runStep(14, [](ZadEngine& e) { e.StepProgZo(); });

        EXPECT_EQ(b.engine.mStepResults[14], ZadStepResult::Cancelled) << b.console.cellText(14, 2).toStdString();
        // The loaded pass runs only when Cancel came after it began.
        EXPECT_EQ(b.zoMeter.refreshes, c.cancelAtRefresh);
        EXPECT_EQ(calibrationsSent(b).size(), c.cancelAtRefresh == 1 ? 0 : 1) << b.sentText();
        EXPECT_EQ(b.ask(QStringLiteral(":IMPED:CAL?")), QLatin1String(c.calibration));
        EXPECT_TRUE(dataText(b).contains(QStringLiteral("ProgZo Xfmr Cal:"))) << dataText(b).toStdString();
        EXPECT_EQ(b.sim()->outputState(), 0);
    }
}

// Run > Step forces the row of a unit without ProgZo to run: the step ends
// with a result and the run goes on; nothing crashes.
TEST(ZadResetSteps, ProgZoOnAUnitWithoutProgZoEndsWithAResult)
{
    ScriptedDialogService dialogs;
    resultsFolder();
    ResetStepBench b(demoWith(QStringLiteral("KIV-7"), {{"5141-6", "5141-1"}}));
    ASSERT_FALSE(b.kiv.identity().mHasProgZo);
    b.runStep(14, [](ZadEngine& e) { e.StepProgZo(); });
    EXPECT_NE(b.engine.mStepResults[14], ZadStepResult::None);
    EXPECT_FALSE(b.console.cellText(14, 2).trimmed().isEmpty());
    EXPECT_TRUE(b.console.startEnabled);
}

namespace {

// Where the factory reset looks for its list file: beside the models file.
QString listBesideModels(const QByteArray& lines)
{
    const QDir folder(TestEnv::freshFolder(QStringLiteral("models")));
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"), folder.filePath("Models.mdb"));
    if (!lines.isNull()) {
        QFile f(folder.filePath(QStringLiteral("MasterSlave Mods.txt")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    return folder.absolutePath();
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

// The factory reset on a large-family controller: the calibration is in the
// saved data document before "PROG:DEL:ALL"; the controller is reset, the
// listed unit switched to master mode; each form's kFactors and the
// impedance calibration written back as they were before the reset;
// program 1 executed; the session connected afresh. A Cancel during the
// restart or master-mode wait cuts neither.
TEST(ZadResetSteps, FactoryResetRestoresTheUnitsCalibrationAfterTheReset)
{
    struct Case {
        const char* name;
        bool listed;   // the list file holds the unit's code
        int cancelIn;  // 0 none, 1 the restart wait, 2 the master-mode wait
    } cases[] = {
        {"listed, no cancel", true, 0},
        {"listed, cancel in the restart wait", true, 1},
        {"listed, cancel in the master-mode wait", true, 2},
        {"not listed", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogService dialogs;
        resultsFolder();
        ResetStepBench b(DemoControllers::file(QStringLiteral("KIV-74")));
        const QString code = b.kiv.identity().mMOD;
        ASSERT_FALSE(code.isEmpty());
        listBesideModels("#" + code.toLatin1() + "\n\n" + code.toLatin1() + " \n" + (c.listed ? code.toLatin1() : "X9") + "\n");
        bindDocuments(b);
        const QString kFactorsBefore = b.ask(QStringLiteral(":CAL:KFACTORS:ALL?"));
        const QString progZoBefore = b.ask(QStringLiteral(":IMPED:CAL?"));
        b.sent.clear();

        // What the data document on disk holds as the reset goes out, and
        // when each wait starts and ends.
        QString onDisk;
        double resetAt = -1, clearAt = -1, masterAt = -1, statusAt = -1;
        QObject::connect(b.kiv.reader()->mKiv(), &clsKiv::SentString, &b.kiv, [&](const QString& t) {
            if (t == QLatin1String("PROG:DEL:ALL")) {
                resetAt = b.clock.now;
                onDisk = fileText(b.data.mFileName());
            } else if (t == QLatin1String("*CLS") && clearAt < 0) {
                clearAt = b.clock.now;
            } else if (t.startsWith(QLatin1String(":SYST:STAT 1"))) {
                masterAt = b.clock.now;
            } else if (masterAt >= 0 && statusAt < 0) {
                statusAt = b.clock.now;
            }
        });
        b.console.onPump = [&] {
            if ((c.cancelIn == 1 && resetAt >= 0 && clearAt < 0 && b.clock.now - resetAt > 5) ||
                (c.cancelIn == 2 && masterAt >= 0 && statusAt < 0 && b.clock.now - masterAt > 5))
                b.engine.cmdCancel_Click();
        };
        b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); });

        EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        EXPECT_EQ(b.engine.mStepResults[15], c.cancelIn ? ZadStepResult::Cancelled : ZadStepResult::Passed)
            << b.console.cellText(15, 2).toStdString();
        // Saved before the reset: both tables.
        EXPECT_TRUE(onDisk.contains(QStringLiteral("kFactors:"))) << onDisk.left(2000).toStdString();
        EXPECT_TRUE(onDisk.contains(QStringLiteral("ProgZo Direct Cal:")));
        EXPECT_TRUE(onDisk.contains(QStringLiteral("ProgZo Xfmr Cal:")));
        // The restart and master-mode waits ran their whole time.
        EXPECT_GE(clearAt - resetAt, 29.99);
        if (c.listed)
            EXPECT_GE(statusAt - masterAt, 19.99);
        else
            EXPECT_LT(masterAt, 0) << b.sentText();

        // In order: the raw reset, the raw and the checked clear, master
        // mode, each form's factors, the impedance calibration, program 1.
        QStringList heads{QStringLiteral("PROG:DEL:ALL"), QStringLiteral("*CLS"), QStringLiteral("*CLS;*STB?")};
        if (c.listed)
            heads << QStringLiteral(":SYST:STAT 1");
        heads << QStringLiteral(":CAL:KFACTORS ") << QStringLiteral(":CAL:KFACTORS ") << QStringLiteral(":CAL:KFACTORS ")
              << QStringLiteral(":SOUR:IMPED:CAL ") << QStringLiteral(":PROG:NAME 1;:PROG EXEC");
        qsizetype at = 0;
        for (const QString& h : heads) {
            const qsizetype i = b.sentAt(h, at);
            ASSERT_GE(i, 0) << h.toStdString() << " after " << at << ": " << b.sentText();
            EXPECT_TRUE(h != QLatin1String("*CLS") || b.sent[i] == h) << "the first clear goes out raw";
            at = i + 1;
        }
        EXPECT_EQ(b.sent.at(b.sentAt(QStringLiteral("PROG:DEL:ALL"))), QStringLiteral("PROG:DEL:ALL"));
        // The unit has its calibration again, and the session reads it
        // afresh after its reconnect.
        EXPECT_EQ(b.station.connects, (QStringList{"1 off", "1 on"}));
        ASSERT_TRUE(b.kiv.connected());
        // Each command after the reconnect is recorded once.
        b.sent.clear();
        EXPECT_EQ(b.ask(QStringLiteral(":CAL:KFACTORS:ALL?")), kFactorsBefore);
        EXPECT_EQ(b.sent, QStringList{QStringLiteral(":CAL:KFACTORS:ALL?")});
        EXPECT_EQ(b.ask(QStringLiteral(":IMPED:CAL?")), progZoBefore);
        for (const QString& doc : {dataText(b), b.report.content().plainText()}) {
            EXPECT_TRUE(doc.contains(QStringLiteral("kFactors:"))) << doc.toStdString();
            EXPECT_TRUE(doc.contains(QStringLiteral("ProgZo Direct Cal:")));
        }
    }
}

// With the models path saved empty the models file is the program folder's
// "Models.mdb", as the window opens it: the list beside it (a
// Windows-1252 file) switches the listed unit to master mode.
TEST(ZadResetSteps, FactoryResetWithTheModelsPathSavedEmptyReadsTheListInTheProgramFolder)
{
    ScriptedDialogService dialogs;
    resultsFolder();
    const QString programBefore = AppInfo::programFolder();
    const auto restore = qScopeGuard([&] { AppInfo::setProgramFolder(programBefore); });
    const QDir program(TestEnv::freshFolder(QStringLiteral("program")));
    AppInfo::setProgramFolder(program.absolutePath());
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"), QString());

    ResetStepBench b(DemoControllers::file(QStringLiteral("KIV-74")));
    const QString code = b.kiv.identity().mMOD;
    ASSERT_FALSE(code.isEmpty());
    {
        QFile f(program.filePath(QStringLiteral("MasterSlave Mods.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Ger\xE4te im Master-Betrieb\r\n" + KivText::toCp1252(code) + "\r\n");
    }
    bindDocuments(b);
    b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); });

    EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
    EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Passed) << b.console.cellText(15, 2).toStdString();
    const qsizetype reset = b.sentAt(QStringLiteral("PROG:DEL:ALL"));
    const qsizetype master = b.sentAt(QStringLiteral(":SYST:STAT 1"));
    ASSERT_GE(reset, 0) << b.sentText();
    EXPECT_GT(master, reset) << b.sentText();
    EXPECT_LT(master, b.sentAt(QStringLiteral(":CAL:KFACTORS "))) << b.sentText();
}

// A small-family controller gets its hardware values and program 1 back,
// each number with "." as decimal sign; an entry that is no number stops
// the step, naming it, before its own command goes out. (A controller
// that reports such an entry itself is refused when the session connects;
// the entries below are what the session shows when the step runs.)
TEST(ZadResetSteps, FactoryResetOfTheSmallFamilyWritesItsHardwareValuesOrNamesTheOneThatIsNoNumber)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> demo; // the controller's settings
        int entry;                           // num(entry) shows `shown` (-1 none)
        const char* shown;
        const char* field; // "" the step passes
        QStringList sent;  // the ":CAL:VAL:" settings, in order
    } cases[] = {
        {"good", {{"Xfmr Ratio = 1\n", "Xfmr Ratio = 1.5\n"}}, -1, "", "",
         {":CAL:VAL:AVR 2", ":CAL:VAL:AMPLIFIERS 3", ":CAL:VAL:CTLOC 0", ":CAL:VAL:XFMRRATIO 1.5"}},
        {"ratio abc", {{"Xfmr Ratio = 1\n", "Xfmr Ratio = abc\n"}}, -1, "", "Xfmr Ratio",
         {":CAL:VAL:AVR 2", ":CAL:VAL:AMPLIFIERS 3", ":CAL:VAL:CTLOC 0"}},
        {"amplifiers two", {}, 13, "two", "Amplifiers", {":CAL:VAL:AVR 2"}},
        {"avr with a command", {}, 12, "1;:OUTP 1", "Amps Volts Ratio", {}},
    };
    for (const char* locale : {"C", "de_DE"}) {
        const ScopedLocale scope(QString::fromLatin1(locale));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.name);
            ScriptedDialogService dialogs;
            resultsFolder();
            listBesideModels(QByteArray());
            // The demo's factors that form 1 and 2 do not use are numbers here.
            QList<QPair<QString, QString>> demo = c.demo;
            demo << QPair<QString, QString>{"NaN     ", "1.0000  "};
            ResetStepBench b(demoWith(QStringLiteral("KIV-7"), demo));
            ASSERT_TRUE(b.kiv.connected());
            if (c.entry >= 0)
                b.kiv.setup().setText(c.entry, QLatin1String(c.shown));
            bindDocuments(b);
            b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); });

            QStringList calVal = b.sent.filter(QRegularExpression(QStringLiteral("^:CAL:VAL:[A-Z]+ ")));
            for (QString& s : calVal)
                s = s.section(u';', 0, 0);
            EXPECT_EQ(calVal, c.sent) << b.sentText();
            EXPECT_LT(b.sentAt(QStringLiteral(":OUTP 1")), 0);
            if (*c.field) {
                EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Error);
                ASSERT_EQ(dialogs.prompts().size(), 1u);
                EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Test Step 15.0 - Factory Reset Failed"));
                EXPECT_TRUE(dialogs.prompts()[0].text.contains(QLatin1String(c.field))) << dialogs.prompts()[0].text.toStdString();
                EXPECT_LT(b.sentAt(QStringLiteral(":PROG:NAME 1")), 0);
                EXPECT_TRUE(b.station.connects.isEmpty());
            } else {
                EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Passed) << b.console.cellText(15, 2).toStdString();
                EXPECT_GE(b.sentAt(QStringLiteral(":PROG:NAME 1;:PROG:DEF XFMRRATIO,1.5;:PROG EXEC")), 0) << b.sentText();
                EXPECT_LT(b.sentAt(QStringLiteral(":SYST:STAT")), 0);
                EXPECT_EQ(b.station.connects, (QStringList{"1 off", "1 on"}));
            }
        }
    }
}

// The controller falls silent once it is reset and never answers again: one
// timeout ends the step as Error, with both calibration tables on disk; a
// Cancel during the restart wait changes neither.
TEST(ZadResetSteps, AControllerSilentAfterTheResetCostsOneTimeoutAndTheCalibrationIsOnDisk)
{
    ScriptedDialogService dialogs;
    resultsFolder();
    listBesideModels(QByteArray());
    LoopbackController ctl;
    ResetStepBench b(ctl.resource());
    ASSERT_TRUE(b.kiv.connected());
    bindDocuments(b);
    silentAfterTheReset(b, ctl);
    b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); });

    EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Error) << b.console.cellText(15, 2).toStdString();
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].text.count(QStringLiteral("Timeout")), 1) << dialogs.prompts()[0].text.toStdString();
    EXPECT_TRUE(dialogs.prompts()[0].text.contains(QStringLiteral("*CLS")));
    // Nothing after the checked clear was tried (the link only asks for
    // the status byte once more).
    const qsizetype clear = b.sentAt(QStringLiteral("*CLS;*STB?"));
    ASSERT_GE(clear, 0) << b.sentText();
    for (qsizetype i = clear + 1; i < b.sent.size(); ++i)
        EXPECT_EQ(b.sent[i], QStringLiteral("*STB?")) << b.sentText();
    const QString onDisk = fileText(b.data.mFileName());
    EXPECT_TRUE(onDisk.contains(QStringLiteral("kFactors:")));
    EXPECT_TRUE(onDisk.contains(QStringLiteral("ProgZo Direct Cal:")));
    EXPECT_TRUE(onDisk.contains(QStringLiteral("ProgZo Xfmr Cal:")));
    EXPECT_TRUE(b.console.startEnabled);
}

// A unit without ProgZo: the factory reset neither reads nor writes an
// impedance calibration, and the documents get the kFactors alone.
TEST(ZadResetSteps, FactoryResetOfAUnitWithoutProgZoLeavesTheImpedanceAlone)
{
    ScriptedDialogService dialogs;
    resultsFolder();
    listBesideModels(QByteArray());
    ResetStepBench b(demoWith(QStringLiteral("KIV-7"), {{"5141-6", "5141-1"}}));
    ASSERT_FALSE(b.kiv.identity().mHasProgZo);
    bindDocuments(b);
    b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); });

    EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Passed)
        << b.console.cellText(15, 2).toStdString() << " "
        << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
    EXPECT_LT(b.sentAt(QStringLiteral(":IMPED:CAL")), 0) << b.sentText();
    EXPECT_LT(b.sentAt(QStringLiteral(":SOUR:IMPED:CAL")), 0);
    EXPECT_GE(b.sentAt(QStringLiteral(":CAL:KFACTORS ")), 0);
    for (const QString& doc : {dataText(b), b.report.content().plainText()}) {
        EXPECT_TRUE(doc.contains(QStringLiteral("kFactors:"))) << doc.toStdString();
        EXPECT_FALSE(doc.contains(QStringLiteral("ProgZo")));
    }
}
