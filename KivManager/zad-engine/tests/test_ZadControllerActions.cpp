// The controller actions of the steps on the simulator through the real
// controller engine: what reaches the controller, what the engine then
// holds, and the errors a step ends with.
#include "ZadKivBench.h"

#include "DialogService.h"
#include "KivError.h"
#include "FrontPanelExchanges.h"
#include "ScriptedDialogService.h"
#include "SettingsDatabase.h"
#include "SetupMap.h"
#include "SimController.h"
#include "ValueLimitsCache.h"
#include "ZadKivProgram.h"

#include <gtest/gtest.h>

namespace {

// Runs an action and returns the error it raised (number 0: none).
KivError raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KivError& e) {
        return e;
    }
    return KivError(0, QString(), QString());
}

// What the engine shows of the selected program: the selection, the
// program fields and lists, both phase grids (texts, gray cells, hidden
// rows, link states), the grids' texts, the printed description and the
// shown row's frequency.
QStringList engineShows(ControllerEngine& kiv)
{
    QStringList out{QString::number(kiv.programs().selected), kiv.programs().hasSegments ? "segments" : "no segments"};
    for (int list = 0; list < 2; ++list)
        out << kiv.setup().items(list).join('|') + ' ' + QString::number(kiv.setup().current(list));
    for (int field : {0, 1, 2, 3, 4, 14})
        out << kiv.setup().text(field);
    for (const PhaseGrid* grid : {&kiv.cells().program(), &kiv.cells().segment()})
        for (int row = 0; row <= grid->lastRow(); ++row) {
            QString line = grid->rowHidden(row) ? "hidden" : "row";
            for (int col = 0; col < grid->columns(); ++col)
                line += QStringLiteral(" |%1 %2 %3").arg(grid->text(row, col)).arg(grid->gray(row, col)).arg(grid->checkBoxState(row, col));
            out << line;
        }
    const Recordset& row = kiv.shown().program;
    out << kiv.cells().texts().program << kiv.cells().texts().segment << ZadKivProgram::Description(kiv)
        << (row.isOpen() && !row.eof() ? row.textOr("FREQ") : QStringLiteral("no row"));
    return out;
}

} // namespace

TEST(ZadKivActions, KivInitFromTheOppositeStateSendsEachSettingAndEndsInTheStartingState)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    ControllerEngine& kiv = b.kiv;
    // The controller starts in the opposite state of every setting.
    for (const char* c : {":OUTP 1", ":VOLT:ALC 1", ":IMPED:STAT 1", ":IMPED 5", ":SENS:PATH 1", ":RANGE 2",
                          ":PROG:NAME 0;:PROG:DEF COUPL,XFMR,FREQ,60,CURR:LIM,50;:PROG:EXEC"})
        b.kiv.link()->Wr(QLatin1String(c));
    b.kiv.RefreshSetup();
    FrontPanelExchanges(kiv).UpdateStatus();
    ASSERT_TRUE(kiv.frontPanel().output());
    ASSERT_TRUE(kiv.setup().checked(0));
    b.sent.clear();

    b.console.current = 5;
    b.engine.mTestStep = 5;
    b.engine.KivInit();
    EXPECT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
    EXPECT_TRUE(b.engine.mErrSource.isEmpty());

    // Each setting went out, in the order of the start.
    const char* order[] = {":OUTP 0", ":VOLT:ALC 0", ":IMPED:STAT 0", ":IMPED 0", ":SENS:PATH 0"};
    qsizetype last = -1;
    for (const char* head : order) {
        const qsizetype at = b.sentAt(QLatin1String(head));
        EXPECT_GT(at, last) << head << ": " << b.sentText();
        last = std::max(last, at);
    }
    for (const char* head : {"VOLT", "WAVEFORM", "FREQ", "CURR:LIM", "COUPL"})
        EXPECT_TRUE(b.sent.join('|').contains(QLatin1String(head))) << head << ": " << b.sentText();
    EXPECT_GT(b.sentAt(QStringLiteral(":RANGE 0")), last) << b.sentText();

    // The controller holds the starting state, and so does the engine.
    EXPECT_EQ(b.ask(":OUTP?"), "0");
    EXPECT_EQ(b.ask(":VOLT:ALC?"), "0");
    EXPECT_EQ(b.ask(":IMPED:STAT?"), "0");
    EXPECT_EQ(b.ask(":SENS:PATH?"), "0");
    EXPECT_EQ(b.ask(":RANGE?"), "0");
    const QString p0 = b.ask(":PROG:NAME 0;:PROG:DEF?");
    for (const char* pair : {"COUPL,DIRECT", "WAVEFORM1,1"})
        EXPECT_TRUE(p0.contains(QLatin1String(pair))) << pair << ": " << p0.toStdString();
    for (const char* key : {"FREQ", "CURR:LIM", "VOLT1"})
        EXPECT_TRUE(p0.contains(QLatin1String(key))) << key;
    EXPECT_EQ(KivText::parseInvariant(PageListValue(p0, QStringLiteral("FREQ"))).value_or(0), 50);
    EXPECT_EQ(KivText::parseInvariant(PageListValue(p0, QStringLiteral("CURR:LIM"))).value_or(0), 100);
    EXPECT_EQ(KivText::parseInvariant(PageListValue(p0, QStringLiteral("VOLT1"))).value_or(0), 115);
    EXPECT_FALSE(kiv.frontPanel().output());
    EXPECT_EQ(kiv.setup().current(4), 0);
    EXPECT_EQ(kiv.setup().current(1), 0);
    // Each action showed its status in the running step's row.
    EXPECT_EQ(b.console.cells[5][2], "KIV Range 0...");

    // Again from the starting state: the end state holds as well.
    b.engine.KivInit();
    EXPECT_EQ(b.ask(":OUTP?"), "0");
    EXPECT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
}

TEST(ZadKivActions, KivInitWithoutAControllerRaisesAndChangesNothing)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.connect.Disconnect();
    b.sent.clear();
    const KivError e = raised([&] { b.engine.KivInit(); });
    EXPECT_EQ(e.number(), KivErr::BadData);
    EXPECT_EQ(e.source(), "KivInit");
    EXPECT_EQ(e.description(), "KIV Not Connected");
    EXPECT_EQ(b.engine.mErrSource, "Init KIV");
    EXPECT_TRUE(b.sent.isEmpty());
}


TEST(ZadKivActions, TheFrequencyPicksTheFirstSpanThatHoldsItOnTheSmallFamilyOnly)
{
    struct Case {
        const char* model;
        const char* span;     // selected before
        float programmed;     // Hz before
        bool outputOn;
        float hertz;
        bool outputOff;       // ":OUTP 0" sent
        const char* newSpan;  // ":FREQ:SPAN n" sent, "" none
        bool freqBeforeSpan;  // the frequency fits the smaller span first
    };
    const Case cases[] = {
        // A smaller span: the output goes off, the frequency comes down
        // first, then the span.
        {"KIV-7", "600", 400, true, 60, true, "150", true},
        // The same with the output off: nothing to switch.
        {"KIV-7", "600", 400, false, 60, false, "150", true},
        // The span already holds it: the frequency only.
        {"KIV-7", "600", 400, true, 400, false, "", false},
        // A larger span: the span first, then the frequency.
        {"KIV-7", "150", 50, true, 400, true, "600", false},
        // The large family has no span: the frequency only.
        {"KIV-74", "", 400, true, 60, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.span + " -> " + std::to_string(c.hertz));
        ZadKivBench b(DemoControllers::file(QLatin1String(c.model)));
        b.engine.mTestStep = 5;
        b.engine.KivInit();
        if (*c.span) {
            ASSERT_TRUE(b.kiv.setup().items(2).contains(QLatin1String(c.span)))
                << b.kiv.setup().items(2).join(',').toStdString();
            const int i = int(b.kiv.setup().items(2).indexOf(QLatin1String(c.span)));
            if (b.kiv.setup().current(2) != i)
                b.kiv.ChooseSetupItem(2, i);
        }
        b.kiv.SetSetupText(0, KivText::singleText(c.programmed));
        b.kiv.SetOutput(c.outputOn);
        ASSERT_EQ(b.kiv.frontPanel().output(), c.outputOn);
        ASSERT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
        b.sent.clear();

        b.engine.SetKivFreq(c.hertz);
        EXPECT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
        EXPECT_EQ(b.sentAt(QStringLiteral(":OUTP 0")) >= 0, c.outputOff) << b.sentText();
        const qsizetype span = b.sentAt(QStringLiteral(":FREQ:SPAN "));
        if (*c.newSpan) {
            ASSERT_GE(span, 0) << b.sentText();
            EXPECT_TRUE(b.sent[span].startsWith(QStringLiteral(":FREQ:SPAN ") + QLatin1String(c.newSpan)))
                << b.sentText();
            EXPECT_EQ(b.sentAt(QStringLiteral(":SOUR:FREQ ")) < span, c.freqBeforeSpan) << b.sentText();
        } else {
            EXPECT_EQ(span, -1) << b.sentText();
        }
        EXPECT_EQ(b.kiv.frontPanel().output(), c.outputOn && !c.outputOff);
        const QString p0 = b.ask(":PROG:NAME 0;:PROG:DEF?");
        EXPECT_EQ(KivText::parseInvariant(PageListValue(p0, QStringLiteral("FREQ"))).value_or(0), c.hertz)
            << p0.toStdString();
        // The last status: the frequency's, or the output's when the span
        // changed.
        EXPECT_EQ(b.console.cells[5][2], *c.newSpan ? QStringLiteral("KIV Output Off...")
                                                     : QStringLiteral("KIV Freq = ") + QString::number(c.hertz) + "Hz...");
    }
}

TEST(ZadKivActions, AFrequencyAboveEverySpanSwitchesTheOutputOffAndFailsNamingIt)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.engine.mTestStep = 5;
    b.engine.KivInit();
    b.kiv.SetOutput(true);
    b.sent.clear();
    const KivError e = raised([&] { b.engine.SetKivFreq(50000); });
    EXPECT_EQ(e.number(), KivErr::BadData);
    EXPECT_EQ(e.source(), "KIV");
    EXPECT_TRUE(e.description().contains("50000 Hz")) << e.description().toStdString();
    EXPECT_EQ(b.ask(":OUTP?"), "0");
    EXPECT_EQ(b.sentAt(QStringLiteral(":FREQ:SPAN ")), -1) << b.sentText();
    EXPECT_EQ(b.sentAt(QStringLiteral(":SOUR:FREQ ")), -1) << b.sentText();
}

TEST(ZadKivActions, ANewFormIsSetWithTheOutputOffAtZeroVoltsAndDirectCoupling)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.engine.mTestStep = 8;
    b.engine.KivInit();
    b.engine.SetKivFormVolts(3, 120);
    // Transformer-coupled with the output on.
    b.engine.SetKivCoupling(false);
    b.kiv.SetOutput(true);
    ASSERT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
    b.sent.clear();

    b.engine.SetKivFormVolts(1, 110);
    const QStringList heads = {":OUTP 0", ":SOUR:VOLT 0", ":SOUR:COUPL DIRECT", ":SOUR:FORM 1", ":SOUR:COUPL XFMR",
                               ":SOUR:VOLT 110"};
    qsizetype last = -1;
    for (const QString& h : heads) {
        qsizetype at = -1;
        for (qsizetype i = last + 1; i < b.sent.size() && at < 0; ++i)
            if (b.sent[i].startsWith(h))
                at = i;
        EXPECT_GT(at, last) << h.toStdString() << ": " << b.sentText();
        last = std::max(last, at);
    }
    EXPECT_TRUE(b.engine.mErrSource.isEmpty());
    const QString p0 = b.ask(":PROG:NAME 0;:PROG:DEF?");
    EXPECT_TRUE(p0.contains("FORM,1")) << p0.toStdString();
    EXPECT_TRUE(p0.contains("COUPL,XFMR")) << p0.toStdString();
    EXPECT_EQ(KivText::parseInvariant(PageListValue(p0, QStringLiteral("VOLT1"))).value_or(0), 110);

    // The same form: the voltage only, no status of a form.
    b.sent.clear();
    b.engine.SetKivFormVolts(1, 100);
    EXPECT_EQ(b.sentAt(QStringLiteral(":OUTP")), -1) << b.sentText();
    EXPECT_EQ(b.sentAt(QStringLiteral(":SOUR:COUPL")), -1) << b.sentText();
    EXPECT_EQ(b.sentAt(QStringLiteral(":SOUR:FORM")), -1) << b.sentText();
    EXPECT_GE(b.sentAt(QStringLiteral(":SOUR:VOLT 100")), 0) << b.sentText();
    EXPECT_EQ(b.console.cells[8][2], "KIV Output = 100V...");
}

TEST(ZadKivActions, AFailedDirectWriteKeepsItsErrorAndNamesTheCommandFirst)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    // The direct write of a command the controller refuses.
    KivError plain(0, QString(), QString());
    try {
        b.kiv.link()->Wr(QStringLiteral(":SYST:BOGUS 1"));
    } catch (const KivError& e) {
        plain = e;
    }
    ASSERT_NE(plain.number(), 0) << "the controller took \":SYST:BOGUS 1\"";
    const KivError e = raised([&] { b.engine.KivWrite(QStringLiteral(":SYST:BOGUS 1")); });
    EXPECT_EQ(e.number(), plain.number());
    EXPECT_EQ(e.source(), plain.source());
    EXPECT_EQ(e.description(), "Last command = \":SYST:BOGUS 1\"\r\n" + plain.description());
    // A command the controller takes raises nothing.
    EXPECT_EQ(raised([&] { b.engine.KivWrite(QStringLiteral(":SYST:STAT 1")); }).number(), 0);
}

TEST(ZadKivActions, TheTransformerRatioGoesOutAsANumberOrNotAtAll)
{
    struct Case {
        const char* stored;  // the setup's "Xfmr Ratio" in the settings file
        const char* sent;    // "" nothing goes out
    };
    const Case cases[] = {
        {"2.5", ":PROG:NAME 1;:PROG:DEF XFMRRATIO,2.5"},
        {"3", ":PROG:NAME 1;:PROG:DEF XFMRRATIO,3"},
        {"2;:OUTP 1", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const char* locale : {"C", "de_DE"}) {
        ScopedLocale l{QLatin1String(locale)};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " \"" + c.stored + "\"");
            ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
            Recordset setup = b.kiv.database().openTable(QStringLiteral("Setup"));
            setup.edit();
            setup.setValue(QStringLiteral("Xfmr Ratio"), QLatin1String(c.stored));
            setup.update();
            b.controls.ShowSetupRow();
            b.engine.mTestStep = 12;
            const KivError e = raised([&] { b.engine.SetProgramXfmrRatio(1); });
            if (*c.sent) {
                EXPECT_EQ(e.number(), 0) << e.description().toStdString();
                ASSERT_FALSE(b.sent.isEmpty());
                EXPECT_TRUE(b.sent[0].startsWith(QLatin1String(c.sent))) << b.sentText();
                EXPECT_TRUE(b.console.cells[12][2].startsWith("Set Program #1 XFMR Ratio = "));
            } else {
                EXPECT_EQ(e.number(), KivErr::BadData);
                EXPECT_EQ(e.source(), "Xfmr Ratio");
                EXPECT_TRUE(b.sent.isEmpty()) << b.sentText();
            }
        }
    }
}

TEST(ZadKivActions, WithoutProgZoItsActionsShowNothingAndSendNothing)
{
    // An assembly of the first revision has no programmable impedance.
    QString text = DemoControllers::source(QStringLiteral("KIV-74"));
    text.replace(QStringLiteral("7403-5"), QStringLiteral("7403-1"));
    ZadKivBench b(DemoControllers::fileFromText(text, TestEnv::freshFolder("noprogzo") + "/KIV-74.mdb"));
    ASSERT_FALSE(b.kiv.identity().mHasProgZo);
    b.engine.mTestStep = 14;
    b.console.cells[14][2] = "before";
    b.engine.SetKivProgZo(true);
    b.engine.SetKivProgZoOhms(2);
    EXPECT_TRUE(b.sent.isEmpty()) << b.sentText();
    EXPECT_EQ(b.console.cells[14][2], "before");
}

TEST(ZadKivActions, TheCurrentOfFormOneScalesWithTheFormsTheControllerSupports)
{
    // The forms a controller supports follow its amplifiers.
    struct Case {
        const char* amplifiers;
        const char* forms;
        short form;
        float expected;
    };
    const Case cases[] = {{"3", "1,2,3", 1, 30}, {"2", "1,2", 1, 20}, {"1", "1", 1, 10}, {"3", "1,2,3", 3, 10},
                          {"3", "1,2,3", 2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forms) + " form " + std::to_string(c.form));
        QString text = DemoControllers::source(QStringLiteral("KIV-7"));
        text.replace(QStringLiteral("Amplifiers = 3"), QStringLiteral("Amplifiers = ") + c.amplifiers);
        ZadKivBench b(DemoControllers::fileFromText(text, TestEnv::freshFolder("forms") + "/KIV-7.mdb"));
        ASSERT_EQ(b.kiv.identity().mSupportedForms, QLatin1String(c.forms));
        float current = 10;
        EXPECT_EQ(b.engine.ScaleFormCurrent(c.form, current), c.expected);
        EXPECT_EQ(current, c.expected);
    }
}

TEST(ZadKivActions, TheControllerBlockHoldsItsSettingsLineAndTheProgramInTheDataDocumentOnly)
{
    struct Case {
        const char* model;
        bool progZo;
        const char* line;
    };
    const Case cases[] = {
        {"KIV-7", true, "CSC: On\tSense: Internal\tProg Zo: On, 0.500 Ohms\tFreq Span: 600 Hz\t\r\n"},
        {"KIV-74", false, "CSC: Off\tSense: External\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        QString text = DemoControllers::source(QLatin1String(c.model));
        if (!c.progZo)
            text.replace(QStringLiteral("7403-5"), QStringLiteral("7403-1"));
        ZadKivBench b(DemoControllers::fileFromText(text, TestEnv::freshFolder("report") + "/demo.mdb"));
        if (c.progZo) {
            for (const char* cmd : {":VOLT:ALC 1", ":IMPED:STAT 1", ":IMPED 0.5", ":FREQ:SPAN 600", ":SENS:PATH 0"})
                b.kiv.link()->Wr(QLatin1String(cmd));
        } else {
            for (const char* cmd : {":VOLT:ALC 0", ":SENS:PATH 1"})
                b.kiv.link()->Wr(QLatin1String(cmd));
        }
        b.kiv.RefreshSetup();
        b.engine.mTestStep = 10;
        b.engine.ReportKivConfig();
        EXPECT_TRUE(b.engine.mErrSource.isEmpty());
        const QString data = b.data.content().plainText();
        const QString heading = "KIV Configuration:\r\n";
        ASSERT_TRUE(data.contains(heading + QLatin1String(c.line))) << data.toStdString();
        // The program follows: its phase lines, form and coupling.
        const QString program = data.mid(data.indexOf(QLatin1String(c.line)) + qsizetype(strlen(c.line)));
        EXPECT_TRUE(program.contains("Form: ")) << program.toStdString();
        EXPECT_TRUE(program.contains("Coupling: DIRECT")) << program.toStdString();
        EXPECT_TRUE(program.contains("Current Limit: ")) << program.toStdString();
        EXPECT_TRUE(b.report.content().plainText().isEmpty()) << b.report.content().plainText().toStdString();
        EXPECT_EQ(b.console.cells[10][2], "Refresh Manual Mode Values...");
    }
    // Not connected: nothing written.
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.connect.Disconnect();
    const KivError e = raised([&] { b.engine.ReportKivConfig(); });
    EXPECT_EQ(e.source(), "ReportKivConfig");
    EXPECT_EQ(e.description(), "KIV Not Connected");
    EXPECT_EQ(b.engine.mErrSource, "Report KIV Configuration");
    EXPECT_TRUE(b.data.content().plainText().isEmpty());
}

TEST(ZadKivActions, AnInstrumentsReportedErrorEndsTheActionWithItsName)
{
    struct Case {
        std::vector<std::pair<ZadInstrumentKind, const char*>> errors;
        const char* source;
        const char* text;
    };
    const Case cases[] = {
        {{{ZadInstrumentKind::Hp, "overload"}, {ZadInstrumentKind::Daq, "no capture"}}, "Daq6133", "no capture"},
        {{{ZadInstrumentKind::KivOsc, "osc"}, {ZadInstrumentKind::Load, "Load 1 shutdown\r\nLoad 2 in local mode"}},
         "Load", "Load 1 shutdown\r\nLoad 2 in local mode"},
        {{{ZadInstrumentKind::KivOsc, "osc"}}, "KIV Oscillator", "osc"},
        {{{ZadInstrumentKind::Hp, "hp"}, {ZadInstrumentKind::Kiv, "kiv"}}, "KIV", "kiv"},
    };
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.engine.mTestStep = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        b.console.errors.clear();
        for (const auto& [kind, text] : c.errors)
            b.console.errors[kind] = QLatin1String(text);
        // The next action meets it.
        const KivError e = raised([&] { b.engine.SetKivCsc(false); });
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_EQ(e.source(), QLatin1String(c.source));
        EXPECT_EQ(e.description(), QLatin1String(c.text));
        // Nothing is emptied by the check.
        EXPECT_EQ(b.console.errors.size(), c.errors.size());
    }
    b.engine.ClearInstrumentErrors();
    EXPECT_TRUE(b.console.errors.empty());
    EXPECT_EQ(raised([&] { b.engine.SetKivCsc(false); }).number(), 0);
}

TEST(ZadKivActions, AShutdownIsClearedOnlyWhenTheControllerReportedOne)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
    b.engine.mTestStep = 13;
    b.engine.KivInit();
    b.kiv.SetOutput(true);
    // None reported: the fast status request alone; the error text stays.
    b.console.errors[ZadInstrumentKind::Kiv] = "earlier";
    b.sent.clear();
    b.engine.ClearKivShutdown();
    EXPECT_EQ(b.sent, QStringList({"*STB?"})) << b.sentText();
    EXPECT_EQ(b.console.errors[ZadInstrumentKind::Kiv], "earlier");
    EXPECT_TRUE(b.kiv.frontPanel().output());
    // Reported (as the controller's shutdown event sets it): the output is
    // switched off as the shutdown panel's click does, and the report and
    // its error are cleared.
    b.engine.mKivShutdown = true;
    b.sent.clear();
    b.engine.ClearKivShutdown();
    EXPECT_GE(b.sentAt(":OUTP 0"), 1) << b.sentText();
    EXPECT_EQ(b.ask(":OUTP?"), "0");
    EXPECT_FALSE(b.kiv.frontPanel().output());
    EXPECT_FALSE(b.engine.mKivShutdown);
    EXPECT_TRUE(b.console.errors.find(ZadInstrumentKind::Kiv) == b.console.errors.end());
}

// The manual-mode selection reads P0 twice, the second time as a refresh.
// Afterwards the engine shows what a new show of P0 from the settings file
// shows, and that is the controller's P0: whether the refresh finds P0 as
// the first read left it or changed on the controller in between (at the
// pump that shows the refresh's status).
TEST(ZadKivActions, TheManualModeSelectionLeavesTheEngineShowingTheControllersP0)
{
    struct Case {
        const char* name;
        const char* change; // on the controller before the refresh
        double frequency;   // P0's then
    };
    const Case cases[] = {
        {"P0 as the first read left it", nullptr, 60},
        {"P0's frequency changed between the reads", ":PROG:NAME 0;:PROG:DEF FREQ,55", 55},
    };
    const QString readP0 = QStringLiteral(":PROG:NAME 0;:PROG:DEF?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-7")));
        b.console.current = 5;
        b.engine.mTestStep = 5;
        b.sent.clear();
        bool changed = false;
        b.onPump = [&] {
            if (c.change && !changed && b.sent.count(readP0) == 1
                && b.console.cells[5][2] == QLatin1String("Refresh Manual Mode Values...")) {
                changed = true;
                b.sim()->send(QString::fromLatin1(c.change));
            }
        };
        ZadKivProgram::SelectManualMode(b.engine, QStringLiteral("Step"));
        b.onPump = nullptr;
        EXPECT_EQ(changed, c.change != nullptr);
        EXPECT_EQ(b.sent.count(readP0), 2) << b.sentText();
        EXPECT_EQ(b.kiv.programs().selected, 0);
        EXPECT_EQ(KivText::parseInvariant(b.kiv.shown().program.textOr("FREQ")), c.frequency);
        EXPECT_EQ(KivText::parseLocale(b.kiv.setup().text(0)), c.frequency) << b.kiv.setup().text(0).toStdString();
        EXPECT_EQ(KivText::parseInvariant(PageListValue(b.ask(readP0), QStringLiteral("FREQ"))), c.frequency);
        const QString afterSelection = engineShows(b.kiv).join('\n');
        ZadKivProgram::Show(b.kiv, false);
        EXPECT_EQ(afterSelection.toStdString(), engineShows(b.kiv).join('\n').toStdString());
    }
}

// The controller's ranges, answered from memory while a run writes other
// fields of program 0 and Setup, follow every exchange that writes what
// they are made of: they are always what the settings file holds then.
TEST(ZadKivActions, TheValueRangesFollowWhatTheExchangesWriteToTheSettingsFile)
{
    ZadKivBench b(DemoControllers::file(QStringLiteral("KIV-74")));
    b.engine.mTestStep = 8;
    b.engine.KivInit();
    b.engine.SetKivFormVolts(3, 120);
    ASSERT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
    ASSERT_NE(b.kiv.reader(), nullptr);
    const auto describe = [](const ValueLimits& l) {
        const auto n = [](const std::optional<double>& v) { return v ? QString::number(*v, 'g', 17) : QStringLiteral("-"); };
        return QStringLiteral("freq %1..%2 volt %3 imped %4..%5")
            .arg(n(l.freqMin), n(l.freqMax), n(l.voltMax), n(l.impedMin), n(l.impedMax))
            .toStdString();
    };
    struct Step {
        const char* what;
        std::function<void()> exchange;
        bool newRanges; // the ranges differ from the step before
        bool readsNone; // nothing of the ranges is read in full
    };
    const Step steps[] = {
        {"the impedance calibration read", [&] { b.kiv.reader()->SaveProgZoCal(); }, true, false},
        {"the phase volts written", [&] { b.engine.SetKivFormVolts(3, 115); }, false, false},
        {"the phase volts written again", [&] { b.engine.SetKivFormVolts(3, 112); }, false, true},
        // The demo controller's impedance range is the same in both forms.
        {"program 0 in form 1", [&] { b.engine.SetKivFormVolts(1, 110); }, false, false},
        {"the phase volts written in form 1", [&] { b.engine.SetKivFormVolts(1, 105); }, false, true},
        {"the voltage limit entered", [&] { b.controls.enterSetupText(10, QStringLiteral("200")); }, true, false},
        {"the phase volts written under it", [&] { b.engine.SetKivFormVolts(1, 100); }, false, true},
        {"the frequency limit entered", [&] { b.controls.enterSetupText(8, QStringLiteral("400")); }, true, false},
        {"program 0 in form 3 again", [&] { b.engine.SetKivFormVolts(3, 100); }, false, false},
    };
    std::string before = describe(SettingsDb::ValueLimitsOf(b.kiv.database()));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        b.sent.clear();
        const quint64 reads = ValueLimitsCache::fullReads();
        s.exchange();
        ASSERT_TRUE(b.console.kivReports.isEmpty()) << b.console.kivReports.join('|').toStdString();
        ASSERT_FALSE(b.sent.isEmpty());
        const std::string got = describe(SettingsDb::ValueLimitsOf(b.kiv.database()));
        if (s.readsNone) {
            EXPECT_EQ(ValueLimitsCache::fullReads(), reads);
        }
        // What the file holds, read from its tables.
        EXPECT_EQ(got, describe(SettingsDb::ReadValueLimits(b.kiv.database())));
        EXPECT_EQ(got != before, s.newRanges) << got;
        before = got;
    }
}
