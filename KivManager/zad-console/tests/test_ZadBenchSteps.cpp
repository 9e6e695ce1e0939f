// The capture, angle and load steps as the operator runs them: the console
// with its real instrument windows on the simulated controller and bench,
// every instrument switched on with the mouse, then Start. The rows end
// judged on readings the instruments took, the documents hold those
// readings and their graphs, and the controller heard the meter's fetches.
#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "ZadConsoleFixture.h"
#include "ZadEngine.h"
#include "ZadMonotonicClock.h"
#include "clsKiv.h"
#include "DaqSetup.h"
#include "frmDaq6133.h"
#include "frmDaq6133Meter.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "LoadPanel.h"
#include "frmLoad.h"
#include "frmZADResults.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <optional>

namespace {

class ZadBenchSteps : public ZadConsoleFixture {
protected:
    void SetUp() override { openConsole({{QStringLiteral("ZX-45"), benchModel()}}, demoInterface()); }

    // The unit's entries, then every instrument's toggle with the mouse.
    void enterUnitAndConnectAll()
    {
        enterUnit();
        for (LitToggle* t : {zad->cmdKivConnect, zad->cmdDaqConnect, zad->cmdHpConnect, zad->cmdKivOscConnect,
                             zad->cmdLoadConnect}) {
            click(t);
            ASSERT_TRUE(QTest::qWaitFor([&] { return t->isChecked(); }, 20000)) << t->objectName().toStdString();
        }
        settle();
        ASSERT_TRUE(zad->mFrmKiv().connected());
        ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
        QObject::connect(zad->mFrmKiv().reader()->mKiv(), &clsKiv::SentString, &listening,
                         [this](const QString& t) { sent << t; });
    }
    // Runs steps first to last (and step 1, which names the instruments)
    // from Start; the other steps have nothing to do. The operator does not
    // sit out the fixed cool-down and settling waits: while the status line
    // shows one, the run's clock passes over it a second at a time. Every
    // other time (a short's wait for the shutdown) runs as it comes.
    void runSteps(int first, int last)
    {
        for (int n = 2; n <= 16; ++n)
            if (n < first || n > last)
                zad->engine().setStep(n, [](ZadEngine&) {});
        QTimer impatient;
        impatient.setInterval(20);
        QObject::connect(&impatient, &QTimer::timeout, [this] {
            static const QStringList waits{QStringLiteral("Cool down..."), QStringLiteral("Stabilize CSC..."),
                                           QStringLiteral("Stabilize HP filter...")};
            if (waits.contains(zad->lblStatus->text()))
                zad->runClock().passOver(1.0);
        });
        impatient.start();
        click(zad->cmdStart);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 600000));
        settle();
    }
    void expectJudged(int first, int last)
    {
        EXPECT_TRUE(boxes().empty()) << boxes().front().title.toStdString() << ": " << boxes().front().text.toStdString();
        for (int row = first; row <= last; ++row) {
            const QString result = zad->stepText(row, 2);
            EXPECT_TRUE(result.contains(QStringLiteral("Passed")) || result.contains(QStringLiteral("Out Of Tol")))
                << row << ": " << result.toStdString();
        }
    }
    ResultDocument& data() { return zad->mFrmData()->content(); }
    ResultDocument& report() { return zad->mFrmReport()->content(); }
    // The paragraphs of a document from the first that starts with `from`.
    static std::vector<const ResultDocument::Paragraph*> after(const ResultDocument& d, const QString& from)
    {
        std::vector<const ResultDocument::Paragraph*> out;
        for (const ResultDocument::Paragraph& p : d.paragraphs())
            if (!out.empty() || p.text().startsWith(from))
                out.push_back(&p);
        return out;
    }
    static std::string texts(const std::vector<const ResultDocument::Paragraph*>& ps)
    {
        QStringList t;
        for (size_t i = 0; i < ps.size() && i < 12; ++i)
            t << ps[i]->text();
        return t.join(QStringLiteral(" | ")).toStdString();
    }
    static int images(const ResultDocument& d)
    {
        int n = 0;
        for (const ResultDocument::Paragraph& p : d.paragraphs())
            for (const ResultDocument::Run& r : p.runs)
                n += r.image >= 0;
        return n;
    }
    // Every cell after the row's name is a number as the screen writes it.
    static void expectNumbers(const QString& row, int cells)
    {
        const QStringList c = row.split(u'\t');
        ASSERT_GE(c.size(), cells + 1) << row.toStdString();
        for (int i = 1; i <= cells; ++i)
            EXPECT_TRUE(KivText::parseLocale(c[i]).has_value()) << row.toStdString();
    }

    QObject listening;
    QStringList sent;
};

// The load steps on their own, so that their longer run goes beside the
// capture steps' rather than after them.
class ZadBenchLoadSteps : public ZadBenchSteps {};

// A unit whose nominal load (2 A) is more than its current limit (1.5 A,
// judged as tightly as a real unit's).
class ZadBenchCurrentLimit : public ZadBenchSteps {
protected:
    void SetUp() override
    {
        QMap<QString, QString> model = benchModel();
        model[QStringLiteral("Program Current Limit")] = QStringLiteral("1.5");
        model[QStringLiteral("Program Current Limit Tol")] = QStringLiteral("0.1");
        openConsole({{QStringLiteral("ZX-45"), model}}, demoInterface());
    }
};

} // namespace

TEST_F(ZadBenchSteps, StepsFiveToSevenMeasureAnglesAndTheModulationOnTheSimulatorAndTheBench)
{
    enterUnitAndConnectAll();
    // The meter's peak cursors as step 7 leaves them (the next step's
    // standard settings switch them off).
    std::optional<DaqCursor> peak1;
    zad->engine().setStep(7, [&](ZadEngine& e) {
        e.StepAuxAmInput();
        if (const DaqCursor* c = zad->mFrmDaq6133()->frmMeter()->meter().graph().cursor(QStringLiteral("Peak1")))
            peak1 = *c;
    });
    runSteps(5, 7);
    expectJudged(5, 7);
    // Step 5's multimeter said what it measured; after the run the status
    // line is empty again.
    EXPECT_EQ(zad->lblStatus->text(), QString());
    EXPECT_EQ(zad->prgStatus->value(), 0);
    // The AUX volts and gains and the AM swing are within a real unit's
    // tolerances.
    EXPECT_TRUE(zad->stepText(7, 2).contains(QStringLiteral("Passed"))) << zad->stepText(7, 2).toStdString() << "\n"
                                                                        << report().plainText().toStdString();

    const ResultDocument& d = data();
    // Step 6: the controller meter fetched every trace of its output and
    // measured an angle per phase from them, written in its trace colour.
    for (const char* trace : {"VOLT1", "CURR1", "VOLT2", "CURR2", "VOLT3", "CURR3"})
        EXPECT_TRUE(sent.contains(QStringLiteral(":FETCH:%1?").arg(QLatin1String(trace))))
            << trace << " not in " << sent.join(u'|').toStdString();
    // The three-phase form's capture (the digitizer's captures of step 5
    // carry the same heading under another title).
    const auto results = after(d, QStringLiteral("KIV Phase Angle Measurement Results:"));
    const auto header = std::find_if(results.cbegin(), results.cend(), [](const ResultDocument::Paragraph* p) {
        return p->text() == QStringLiteral("Waveform\tPhase A Degrees\tPhase B Degrees\tPhase C Degrees");
    });
    ASSERT_NE(header, results.cend()) << d.plainText().toStdString();
    const std::vector<const ResultDocument::Paragraph*> kiv(header, results.cend());
    ASSERT_GE(kiv.size(), 3u);
    SCOPED_TRACE(texts(kiv));
    EXPECT_EQ(kiv[1]->text().section(u'\t', 0, 0), QStringLiteral("Volts"));
    expectNumbers(kiv[1]->text(), 3);
    EXPECT_EQ(kiv[2]->text().section(u'\t', 0, 0), QStringLiteral("Amps"));
    expectNumbers(kiv[2]->text(), 3);
    const float b = KivText::parseLocale(kiv[1]->text().section(u'\t', 2, 2)).value_or(0);
    EXPECT_NEAR(b, 120, 20) << kiv[1]->text().toStdString();
    EXPECT_NE(kiv[1]->runs.at(1).colour, qRgb(0, 0, 0));

    // Step 7's AM pass: the digitizer's capture of each phase with its
    // smallest and largest peak and the graph with the peak cursors.
    const auto am = after(d, QStringLiteral("Phase\tMin Peak\tMax Peak\tDelta"));
    ASSERT_GE(am.size(), 2u) << d.plainText().toStdString();
    expectNumbers(am[1]->text(), 3);
    const float minPeak = KivText::parseLocale(am[1]->text().section(u'\t', 1, 1)).value_or(-1);
    const float maxPeak = KivText::parseLocale(am[1]->text().section(u'\t', 2, 2)).value_or(-1);
    EXPECT_GT(minPeak, 0);
    EXPECT_GE(maxPeak, minPeak);
    EXPECT_LT(maxPeak, 1e6);
    ASSERT_TRUE(peak1.has_value());
    EXPECT_TRUE(peak1->display);
    EXPECT_EQ(peak1->axis, QStringLiteral("Volts"));
    EXPECT_TRUE(peak1->color == DaqMeter::voltsColor(0) || peak1->color == DaqMeter::voltsColor(1) ||
                peak1->color == DaqMeter::voltsColor(2))
        << "a phase's volts trace colour, not " << peak1->color.name().toStdString();
    EXPECT_GT(images(d), 0);
    EXPECT_TRUE(report().plainText().contains(QStringLiteral("Mod Volts")));
}

TEST_F(ZadBenchLoadSteps, StepsEightToThirteenLoadTheUnitAndTimeItsShortsOnTheSimulatorAndTheBench)
{
    enterUnitAndConnectAll();
    runSteps(8, 13);
    expectJudged(8, 13);

    const ResultDocument& d = data();
    // The regulation steps list the controller meter's table: its heading
    // row and the phase volts as numbers.
    const auto table = after(d, QStringLiteral("Form 3 KIV Meter Results:"));
    ASSERT_GE(table.size(), 3u) << d.plainText().toStdString();
    QStringList rows;
    for (size_t i = 1; i < table.size() && i < 8; ++i)
        rows << table[i]->text();
    const auto volts = std::find_if(rows.cbegin(), rows.cend(), [](const QString& r) {
        return r.startsWith(QStringLiteral("Vrms(L-N)\t"));
    });
    ASSERT_NE(volts, rows.cend()) << rows.join(u'\n').toStdString();
    expectNumbers(*volts, 3);

    // Step 13: each short timed and measured from the digitizer's capture,
    // the amps axis set to the range of its peak, and its graph.
    const auto shorts = after(d, QStringLiteral("Phase\tSeconds\tRMS Amps\t+Peak Amps\t-Peak Amps"));
    ASSERT_GE(shorts.size(), 2u) << d.plainText().toStdString();
    // The short on the live output shut the controller down within the
    // shutdown time (not "> 2": the wait ran out).
    const QString first = shorts[1]->text();
    EXPECT_TRUE(KivText::parseLocale(first.section(u'\t', 1, 1)).has_value()) << first.toStdString();
    EXPECT_TRUE(zad->stepText(13, 2).contains(QStringLiteral("Passed"))) << zad->stepText(13, 2).toStdString();
    const QStringList amps = first.split(u'\t').mid(2);
    ASSERT_EQ(amps.size(), 3) << first.toStdString();
    for (const QString& a : amps)
        EXPECT_TRUE(KivText::parseLocale(a).has_value()) << first.toStdString();
    const DaqGraph& g = zad->mFrmDaq6133()->frmMeter()->meter().graph();
    const QStringList ranges = DaqSetup::apkItems();
    EXPECT_TRUE(ranges.contains(QString::number(g.amps.max))) << g.amps.max;
    EXPECT_EQ(g.amps.min, -g.amps.max);
    EXPECT_GT(images(d), 0);

    // Every short was removed and the output left off.
    const qsizetype lastOn = sent.lastIndexOf(QRegularExpression(QStringLiteral(":OUTP 1;.*")));
    const qsizetype lastOff = sent.lastIndexOf(QRegularExpression(QStringLiteral(":OUTP 0;.*")));
    EXPECT_GT(lastOff, lastOn) << sent.join(u'|').toStdString();
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(zad->mFrmLoad()->panel().bank(k).resistor[7]) << k;
    // Each shutdown was cleared for good: the lamp is out and the
    // controller reports none (its status poll ran on after the run).
    settle();
    EXPECT_FALSE(zad->mFrmKiv().lamps().lamp(QStringLiteral("SHUTDOWN")).lit);
    zad->mFrmKiv().link()->Wr(QStringLiteral("*STB?"));
    EXPECT_EQ(zad->mFrmKiv().link()->Rd().trimmed().toInt() & 1, 0);
}

TEST_F(ZadBenchSteps, ProgZoMeasuresTheOutputsImpedanceAndLeavesItsCalibrationOnTheSimulator)
{
    enterUnitAndConnectAll();
    runSteps(14, 14);
    EXPECT_TRUE(boxes().empty()) << boxes().front().title.toStdString() << ": " << boxes().front().text.toStdString();
    // The unit's own 0.05 ohms dropped the loaded volts: the zero
    // calibration of each form is what the digitizer measured, and with it
    // the programmed impedances test true.
    EXPECT_TRUE(zad->stepText(14, 2).contains(QStringLiteral("Passed"))) << zad->stepText(14, 2).toStdString()
                                                                         << "\n" << report().plainText().toStdString();
    zad->mFrmKiv().link()->Wr(QStringLiteral(":IMPED:CAL?"));
    const QStringList cal = zad->mFrmKiv().link()->Rd().trimmed().split(u',');
    ASSERT_GE(cal.size(), 3) << cal.join(u',').toStdString();
    for (int form = 0; form < 3; ++form)
        EXPECT_NEAR(KivText::parseInvariant(cal[form]).value_or(0), 0.05, 0.01) << cal.join(u',').toStdString();
}

// Step 9 on the bench: the nominal load would draw more than the limit the
// step programs, so the controller holds every phase of every form at the
// limit, the digitizer reads it, and the step passes; the controller's own
// limit is back afterwards.
TEST_F(ZadBenchCurrentLimit, TheControllerHoldsTheLoadAtTheProgrammedLimitAndTheStepPasses)
{
    enterUnitAndConnectAll();
    runSteps(9, 9);
    EXPECT_TRUE(boxes().empty()) << boxes().front().title.toStdString() << ": " << boxes().front().text.toStdString();
    EXPECT_TRUE(zad->stepText(9, 2).contains(QStringLiteral("Passed"))) << zad->stepText(9, 2).toStdString() << "\n"
                                                                        << report().plainText().toStdString();
    // Every form's phases were judged (forms 1 and 2 one phase each).
    const QString text = report().plainText();
    for (const char* phase : {"Phase 1 Amps", "Phase A Amps", "Phase B Amps", "Phase C Amps"})
        EXPECT_TRUE(text.contains(QLatin1String(phase))) << phase;
    const QStringList limits = sent.filter(QRegularExpression(QStringLiteral("^(:SOUR)?:CURR:LIM ")));
    ASSERT_GE(limits.size(), 2) << sent.join(u'|').toStdString();
    EXPECT_FALSE(limits.filter(QRegularExpression(QStringLiteral("^(:SOUR)?:CURR:LIM 1\\.50*(?![0-9])"))).isEmpty())
        << limits.join(u'|').toStdString();
    EXPECT_TRUE(limits.last().contains(QRegularExpression(QStringLiteral("^(:SOUR)?:CURR:LIM 100(\\.0*)?(?![0-9])"))))
        << limits.join(u'|').toStdString();
}
