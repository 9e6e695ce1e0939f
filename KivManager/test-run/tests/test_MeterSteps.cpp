// Meter steps on a meter of the test's own and the run's clock: the set-up
// of the limits, the header and data lines, the judging, the table of a
// one-sample step, the harmonic schedule, and the waveform step's legend
// and picture.
#include "MeterStepText.h"
#include "MeterSteps.h"
#include "RunHostFake.h"

#include "Durations.h"
#include "KivError.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// An assembly whose controller analyses harmonics.
const QString kAnalysis = QStringLiteral("7000-1");

// A meter that answers from tables: its harmonic grids, its data-log lines
// (each pump of the run delivers the next one), its waveform traces.
struct FakeMeter : MeterDevice {
    // Takes over the clock's pump so that each pump delivers one log line. A test that sets
    // `onPump` afterwards replaces this and has to call pump() itself if it wants log lines. The
    // lambda holds `this`, so the meter must stay where it was built.
    explicit FakeMeter(FakeClock& c) : clock(c)
    {
        clock.onPump = [this] { pump(); };
    }
    FakeClock& clock;
    // Separate from the session's `sourceForm`; the volts-and-amps tests set both to the same
    // value.
    int meterForm = 3;
    QList<int> modes;
    Receiver receiver;
    // The harmonic grid (every view alike): rows x columns of "r.c".
    int rows = 10, columns = 8;
    // How long one refresh takes on the test's clock.
    double readSeconds = 0;
    QList<double> refreshes; // clock at each refresh
    std::function<void()> onRefresh;
    // The VI log: the lines the meter sends after StartDataLog, the header
    // first; then the end (6).
    QStringList logLines;
    QStringList selection;
    // What the step's receiver returned for each delivery, in order.
    QList<int> answers;
    // The index of the next log line; -1 means no log is running, 0 that the header comes next.
    int sent = -1;
    // Row 0 holds the volts traces and row 1 the amps traces, each by phase A, B, C.
    std::array<std::array<Trace, 3>, 2> traces;
    int line = -1;
    QSize graphSize;
    bool annotated = true;

    int form() const override { return meterForm; }
    void setMode(int mode) override { modes << mode; }
    void setReceiver(Receiver r) override { receiver = std::move(r); }
    // Only arms the log: nothing reaches the receiver before the next pump.
    void startDataLog(qint64, float, const QStringList& s) override
    {
        selection = s;
        sent = 0;
    }
    void pump()
    {
        // A pump before the log starts, after it ends or once the receiver is gone does nothing.
        if (sent < 0 || !receiver)
            return;
        const bool end = sent >= logLines.size();
        // State 3 goes with the header, 4 with a reading and 6 with the end. A header and two
        // readings thus take four pumps: 3, 4, 4, 6.
        const int state = end ? 6 : sent == 0 ? 3 : 4;
        const int answer = receiver(state, end ? QString() : logLines[sent], false);
        answers << answer;
        // An answer of 7 stops the log at once, without a closing 6; otherwise it stops after the
        // end is delivered.
        sent = answer == 7 || end ? -1 : sent + 1;
    }
    void refresh() override
    {
        // Noted before the reading time is added, so the list holds start times, not end times.
        refreshes << clock.t;
        clock.t += readSeconds;
        if (onRefresh)
            onRefresh();
    }
    int harmonicRows(int) const override { return rows; }
    int harmonicColumns(int) const override { return columns; }
    // The cell spells its own position, so a printed 6.500 shows that row 6, column 5 was read.
    QString harmonicCell(int, int r, int c) const override { return QStringLiteral("%1.%2").arg(r).arg(c); }
    Trace trace(int row, int k) const override { return traces[size_t(row)][size_t(k)]; }
    void setTrace(int row, int k, bool shown) override { traces[size_t(row)][size_t(k)].ticked = shown; }
    void setLine(int option) override { line = option; }
    void setGraphSize(QSize pixels) override { graphSize = pixels; }
    void annotateWave(bool show) override { annotated = show; }
    QImage graphPicture() override
    {
        // The picture takes the size last given to setGraphSize, so a step must set the size
        // before it asks for the picture.
        QImage g(graphSize, QImage::Format_RGB32);
        g.fill(Qt::white);
        return g;
    }
};

struct MeterRun {
    MeterRun() : run(doc, host, clock), steps(run), meter(clock)
    {
        // Puts the run in the state a step finds when it is started: running, at step 0.
        run.mErrCode = ResultCode::Run;
        run.mCurrentStep = 0;
        clock.t = 1000;
    }
    // Runs a step; the failure a KivError gives it, as the dispatcher
    // gives it.
    void go(const QString& text) { go(text, session); }
    void go(const QString& text, MeterSteps::Session session)
    {
        // Without a flag of its own the session borrows the one of this object, which lets the
        // tests check that the step leaves it true. The session is a copy, so the caller's stays
        // unchanged.
        if (!session.verbose)
            session.verbose = &verbose;
        try {
            steps.Run(0, text, meter, session);
        } catch (const KivError& e) {
            run.postFailed(e.description());
        }
    }
    QString result() const { return run.RtfProgress.toPlainText(); }
    // The colour of the last text `what` in the result.
    QColor colourOf(const QString& what) const
    {
        // Searching backward from the end finds the latest occurrence, which matters when several
        // lines carry the same reading.
        QTextCursor end(const_cast<QTextDocument*>(&run.RtfProgress));
        end.movePosition(QTextCursor::End);
        const QTextCursor at = run.RtfProgress.find(what, end, QTextDocument::FindBackward);
        if (at.isNull())
            return QColor();
        QTextCursor c(const_cast<QTextDocument*>(&run.RtfProgress));
        // A cursor reports the format of the character before it, so it is set one past the start
        // of the match.
        c.setPosition(at.selectionStart() + 1);
        return c.charFormat().foreground().color();
    }
    QList<int> tabStops() const
    {
        QList<int> twips;
        // One pixel is 15 twips at 96 dots per inch (1440 / 96), so a stop at 140 pixels reads
        // 2100.
        for (const QTextOption::Tab& t : run.RtfProgress.begin().blockFormat().tabPositions())
            twips << qRound(t.position * 15);
        return twips;
    }

    // Members are built in this order: the run takes the document, host and clock, the steps take
    // the run and the meter takes the clock. Moving one above what it refers to would break the
    // set-up.
    TestSequenceDocument doc;
    RunHostFake host;
    FakeClock clock;
    RunControl run;
    MeterSteps steps;
    FakeMeter meter;
    bool verbose = true;
    MeterSteps::Session session{3, kAnalysis, nullptr, {}};
};

const QColor kRed(255, 0, 0), kBlack(0, 0, 0);

TEST(MeterSteps, HarmonicLinesNameEachEntryAndReadItsRowAndColumn)
{
    // In the grid THD, OHD and EHD are rows 1, 2 and 3, and harmonic n is row n + 3. With 8
    // columns the magnitudes of A, B, C are columns 1, 3, 5 and the phase angles 2, 4, 6, as the
    // values show: "PHASE 3" reads 6.2, 6.4, 6.6. With 4 columns only phase A is written. "MAG 40"
    // would be row 43 of 10 and so gives 0.000.
    struct Case {
        int type;
        int columns;
        const char* names;
        const char* header;
        const char* values;
    } cases[] = {
        {1, 8, "THD,MAG 3", "V THD A\tV THD B\tV THD C\tVmag% 3A\tVmag% 3B\tVmag% 3C",
         "1.100\t1.300\t1.500\t6.100\t6.300\t6.500"},
        {3, 8, "PHASE 3,EHD", "Vphase 3A\tVphase 3B\tVphase 3C\tV EHD A\tV EHD B\tV EHD C",
         "6.200\t6.400\t6.600\t3.100\t3.300\t3.500"},
        // The trailing blank of " OHD " goes with the field's trimming.
        {4, 4, "MAG 2,OHD", "AmagAbs2\tA OHD", "5.100\t2.100"},
        {2, 4, "mag 1,Phase 2", "Amag% 1\tAphase 2", "4.100\t5.200"},
        // A harmonic beyond the meter's grid reads 0.
        {1, 4, "MAG 40", "Vmag% 40", "0.000"},
    };
    for (const Case& c : cases) {
        // A fresh run for each case keeps the result text, modes and counts of one case out of the
        // next.
        MeterRun r;
        r.meter.columns = c.columns;
        r.go(meterText(c.type, QString::fromLatin1(c.names), QStringLiteral(","), QStringLiteral("2,0,0,3")));
        EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << c.names << ' ' << r.run.mErrDesc.toStdString();
        const QString stamp = FormatTimeStamp(r.clock.at);
        const QString data = QString::fromLatin1(c.values);
        // Both lines show the same stamp and 0.000 elapsed because reading takes no time here and
        // the interval is 0.
        const QString expected = QStringLiteral("Date/Time\tElapsed\t") + QString::fromLatin1(c.header) + u'\n' + stamp +
                                 QStringLiteral("\t0.000\t") + data + u'\n' + stamp + QStringLiteral("\t0.000\t") +
                                 data + u'\n';
        EXPECT_EQ(r.result(), expected) << c.names << '\n' << r.result().toStdString();
        // The mode is set once for the step, not once a sample.
        EXPECT_EQ(r.meter.modes, QList<int>{c.type});
        EXPECT_EQ(r.steps.mMeterReadingCount, 2);
        EXPECT_TRUE(r.verbose);
    }
}

TEST(MeterSteps, ALimitOnAHarmonicTheMeterDoesNotReportFailsTheStep)
{
    MeterRun r;
    r.meter.rows = 10; // harmonics 1 to 6
    // The 1 before the form lets a reading outside its limits pass, as the next test shows. It
    // does not help here: a limit with no reading to judge fails the step all the same.
    r.go(meterText(1, QStringLiteral("THD,MAG 40"), QStringLiteral("< 50,"), QStringLiteral("2,0,1,3")));
    EXPECT_EQ(r.run.mErrCode, ResultCode::Failed);
    EXPECT_EQ(r.run.mErrDesc, QStringLiteral("Metering failed\r\nNo reading for MAG 40."));
    // The first sample ends the step.
    EXPECT_EQ(r.meter.refreshes.size(), 1);
}

TEST(MeterSteps, LimitsAreReadFromTheirOperatorAndNumberAndJudgedAsSingles)
{
    // Each limit is an operator, a space and a number, and both must hold: 5.6 meets "> 1" but not
    // "<= 5.5". Being outside always turns the reading red, while `ifOutside` decides whether the
    // step fails. "= 0.1" passes for 0.1 because both sides are singles; a single against a double
    // would differ. With no limits even "abc" is accepted.
    struct Case {
        const char* limits;
        const char* reading;
        int ifOutside;
        int code;
        bool red;
    } cases[] = {
        {"> 1,<= 5.5", "5.5", 0, ResultCode::Done, false},
        {"> 1,<= 5.5", "5.6", 0, ResultCode::Failed, true},
        {"> 1,<= 5.5", "5.6", 1, ResultCode::Done, true},
        {"> 1,<= 5.5", "1", 0, ResultCode::Failed, true},
        {"> 1,", "99", 0, ResultCode::Done, false},
        // "=<" and "><" are no operators of a step text: no test.
        {"=< 5,>< 7", "7", 0, ResultCode::Done, false},
        {"<> 7,", "7", 0, ResultCode::Failed, true},
        {"!= 0,", "0", 0, ResultCode::Failed, true},
        {"= 0.1,", "0.1", 0, ResultCode::Done, false},
        {">= 2,< 3", "3", 0, ResultCode::Failed, true},
        {",", "abc", 0, ResultCode::Done, false},
    };
    for (const Case& c : cases) {
        MeterRun r;
        // The form is 1 on both sides, so each log line carries one Vrms field.
        r.meter.meterForm = r.session.sourceForm = 1;
        // A header and as many readings as the step asks for, so a step that is not stopped runs
        // to the end of the log.
        r.meter.logLines = {QStringLiteral("Date/Time,Elapsed,Vrms"), QStringLiteral("t,0.000,") + c.reading,
                            QStringLiteral("t,1.000,") + c.reading};
        r.go(meterText(0, QStringLiteral("Vrms"), QString::fromLatin1(c.limits),
                       QStringLiteral("2,1,%1,1").arg(c.ifOutside)));
        EXPECT_EQ(r.run.mErrCode, c.code) << c.limits << ' ' << c.reading;
        // The tab is part of the search text, and it is the tab's format that colourOf reads: the
        // step writes the tab in the same colour as the reading after it.
        EXPECT_EQ(r.colourOf(QLatin1Char('\t') + QLatin1String(c.reading)), c.red ? kRed : kBlack)
            << c.limits << ' ' << c.reading;
        if (c.code == ResultCode::Failed) {
            EXPECT_EQ(r.run.mErrDesc, QStringLiteral("Metering failed\r\nValue(s) out of limits"));
            // The meter hears 7 and ends its log; no later line is written.
            EXPECT_EQ(r.meter.answers, (QList<int>{3, 7}));
        } else {
            // Header, two readings and the end are each answered with their own state.
            EXPECT_EQ(r.meter.answers, (QList<int>{3, 4, 4, 6}));
        }
        // Vrms of the three phases is logged, nothing else.
        EXPECT_EQ(r.meter.selection.size(), 30);
        EXPECT_EQ(r.meter.selection.mid(0, 3), QStringList(3, QStringLiteral("1")));
        EXPECT_EQ(r.meter.selection.count(QStringLiteral("1")), 3);
        EXPECT_TRUE(r.verbose);
    }
}

TEST(MeterSteps, WithoutAnIntervalTheProgressCountsTheReadingsBeforeEach)
{
    MeterRun r;
    r.meter.meterForm = r.session.sourceForm = 1;
    r.meter.logLines = {QStringLiteral("Date/Time,Elapsed,Freq")};
    for (int k = 0; k < 4; ++k)
        r.meter.logLines << QStringLiteral("t,0,60");
    QList<float> percents;
    // Wraps the step's receiver to note the percentage right after each delivery.
    const MeterDevice::Receiver judge = [&](int state, const QString& data, bool slow) {
        const int answer = r.steps.DataLog(state, data, slow);
        percents << r.run.mStepPercent;
        return answer;
    };
    // This replaces the meter's own pump. The step installs its receiver while it runs, so the
    // wrapper can only be put in place once the log has started, and is put back before each
    // delivery.
    r.clock.onPump = [&] {
        if (r.meter.receiver && r.meter.sent >= 0) {
            r.meter.receiver = judge;
            r.meter.pump();
        }
    };
    r.go(meterText(0, QStringLiteral("Freq"), QStringLiteral(","), QStringLiteral("4,0,0,1")));
    EXPECT_EQ(r.run.mErrCode, ResultCode::Done);
    // The values follow header, four readings, end. The first reading still shows 0 because none
    // came before it; the second shows 1 of 4, or 25; the end brings 100.
    EXPECT_EQ(percents, (QList<float>{0, 0, 25, 50, 75, 100}));
}

// The wait of a volts-and-amps step keeps the step's progress by the clock
// only at intervals of 5 s and more; below, the readings keep it.
TEST(MeterSteps, ALongIntervalAdvancesTheProgressWhileTheStepWaits)
{
    struct Case {
        const char* interval;
        bool byClock;
    } cases[] = {{"10", true}, {"1", false}};
    for (const Case& c : cases) {
        MeterRun r;
        r.meter.meterForm = r.session.sourceForm = 1;
        QList<double> progress;
        // The meter's header comes after 3 s of waiting; the log then ends.
        r.clock.onPump = [&] {
            if (r.meter.sent < 0 || !r.meter.receiver)
                return;
            // Noted before the delivery, so the value comes from the waiting and not from the line
            // about to arrive.
            progress << r.run.mStepProgress;
            // Nothing in this test advances the clock except the step's own sleeps, so reaching 3
            // s proves that the step waited.
            if (r.clock.t - 1000 >= 3)
                r.meter.pump();
        };
        r.meter.logLines = {QStringLiteral("Date/Time,Elapsed,Vrms")};
        r.go(meterText(0, QStringLiteral("Vrms"), QStringLiteral(","), QStringLiteral("2,%1,0,1").arg(c.interval)));
        EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << c.interval;
        ASSERT_FALSE(progress.isEmpty());
        // With the interval of 10 the progress has followed the clock to about 3 by the last pump;
        // with 1 it has stayed behind.
        EXPECT_EQ(progress.last() > 2.9, c.byClock) << c.interval << ' ' << progress.last();
    }
}

TEST(MeterSteps, AVoltsAndAmpsLineIsReadInTheMetersOrderAndWrittenInTheSteps)
{
    // The step asks for "Irms,Vrms" while the meter sends Vrms first, so the fields have to be
    // matched by quantity: 1.5 arrives sixth on form 3 but is written third.
    struct Case {
        int form;
        const char* header;
        const char* reading;
        const char* written;
    } cases[] = {
        // The meter sends quantity by quantity in its own order; the step
        // lists Irms first.
        {3, "Date/Time,Elapsed,Vrms A,Vrms B,Vrms C,Irms A,Irms B,Irms C", "t,0,120,121,122,1.5,1.6,1.7",
         "t\t0\t1.5\t1.6\t1.7\t120\t121\t122\n"},
        // One phase: phases B and C are never read.
        {1, "Date/Time,Elapsed,Vrms,Irms", "t,0,120,1.5", "t\t0\t1.5\t120\n"},
    };
    for (const Case& c : cases) {
        MeterRun r;
        r.meter.meterForm = r.session.sourceForm = c.form;
        r.meter.logLines = {QString::fromLatin1(c.header), QString::fromLatin1(c.reading),
                            QString::fromLatin1(c.reading)};
        r.go(meterText(0, QStringLiteral("Irms,Vrms"), QStringLiteral(","), QStringLiteral("2,1,0,%1").arg(c.form)));
        EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << r.run.mErrDesc.toStdString();
        const QStringList lines = r.result().split(u'\n');
        EXPECT_EQ(lines.value(1) + u'\n', QString::fromLatin1(c.written)) << c.form;
        EXPECT_EQ(r.tabStops().value(0), 2100);
    }
}

TEST(MeterSteps, AOneSampleStepWritesATableWithoutDateAndTime)
{
    struct Case {
        int form;
        QStringList lines;
        const char* table;
    } cases[] = {
        {3,
         {QStringLiteral("Date/Time,Elapsed,Vrms A,Vrms B,Vrms C,Frequency"), QStringLiteral("t,0,120,121,122,60")},
         "Phase\tVrms\tFrequency\nA\t120\t60\nB\t121\t\nC\t122\t\n"},
        {1, {QStringLiteral("Date/Time,Elapsed,Vrms,Frequency"), QStringLiteral("t,0,120,60")},
         "Phase\tVrms\tFrequency\n1\t120\t60\n"},
    };
    for (const Case& c : cases) {
        MeterRun r;
        r.meter.meterForm = r.session.sourceForm = c.form;
        r.meter.logLines = c.lines;
        // Frequency logged on phase A only.
        QString text = meterText(0, QStringLiteral("Vrms,Freq"), QStringLiteral(","), QStringLiteral("1,0,0,%1").arg(c.form));
        // meterText writes "1,," for each column, so "B,1,,,1,," is phase B with both quantities
        // on. Clearing the second flag here and on phase C leaves their Frequency cells empty in
        // the table.
        text.replace(QStringLiteral("B,1,,,1,,"), QStringLiteral("B,1,,,0,,"));
        text.replace(QStringLiteral("C,1,,,1,,"), QStringLiteral("C,1,,,0,,"));
        r.go(text);
        EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << r.run.mErrDesc.toStdString();
        EXPECT_EQ(r.result(), QString::fromLatin1(c.table)) << c.form;
        // The table has its own tab stops: the first is at 800 twips, against 2100 for a log of
        // several samples.
        EXPECT_EQ(r.tabStops().value(0), 800);
        EXPECT_EQ(r.tabStops().size(), 31);
        // The header row is bold, the readings are not.
        QTextCursor at(&r.run.RtfProgress);
        // Position 1 lies just after the first letter, and the format read is that letter's.
        at.setPosition(1);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
        at.setPosition(r.run.RtfProgress.findBlockByNumber(1).position() + 1);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
    }
}

TEST(MeterSteps, AStepThatCannotBeSetUpFailsNamingWhatIsWrong)
{
    // The space between operator and number is required, so "<=5" is refused in the second field
    // as "<= abc" is in the first. "MAG 52" is a known item with a bad harmonic, but "MAG x" has
    // no number and counts as an unknown item. "< 1e99" is a number, yet beyond the range of a
    // single.
    struct Case {
        int type;
        const char* names;
        const char* limits;
        const char* message;
    } cases[] = {
        {0, "Volts", ",", "The meter item \"Volts\" is not one the meter measures."},
        {0, "Vrms", "<= abc,", "The limit \"<= abc\" of Vrms, phase A, cannot be read."},
        {0, "Vrms", ",<=5", "The limit \"<=5\" of Vrms, phase A, cannot be read."},
        {1, "MAG 52", ",", "The harmonic of \"MAG 52\" is outside 1 to 51."},
        {1, "PHASE 0", ",", "The harmonic of \"PHASE 0\" is outside 1 to 51."},
        {1, "FOO 3", ",", "The meter item \"FOO 3\" is not one the meter measures."},
        {1, "MAG x", ",", "The meter item \"MAG x\" is not one the meter measures."},
        {1, "THD", "< 1e99,", "The limit \"< 1e99\" of THD, phase A, cannot be read."},
    };
    for (const Case& c : cases) {
        MeterRun r;
        r.go(meterText(c.type, QString::fromLatin1(c.names), QString::fromLatin1(c.limits), QStringLiteral("2,1,0,3")));
        EXPECT_EQ(r.run.mErrCode, ResultCode::Failed) << c.names;
        EXPECT_EQ(r.run.mErrDesc, QString::fromLatin1(c.message));
        // Neither a harmonic reading nor a data log may have begun: the whole text is checked
        // first.
        EXPECT_TRUE(r.meter.refreshes.isEmpty());
        EXPECT_EQ(r.meter.sent, -1) << "no log started";
        EXPECT_TRUE(r.verbose);
        // The unreadable limit is left with neither operator nor number.
        const MeterLimit& e = r.steps.mMeterLimits[0][0];
        EXPECT_EQ(e.Op, (std::array<int, 2>{-1, -1}));
    }
}

TEST(MeterSteps, TheFormAndTheControllersAnalysisAreCheckedBeforeAnyReading)
{
    // The first case breaks both rules and reports the form, so that check comes first. The last
    // passes the form check with a meter whose own form is 3, so it is the session's `sourceForm`
    // that counts.
    struct Case {
        int type;
        int sourceForm;
        const char* assembly;
        const char* message;
    } cases[] = {
        {1, 3, "", "KIV output Form (3) does not match requested meter Form (1)."},
        {0, 3, "", "KIV output Form (3) does not match requested meter Form (1)."},
        {1, 1, "", "KIV does not support harmonic analysis."},
    };
    for (const Case& c : cases) {
        MeterRun r;
        MeterSteps::Session s;
        s.sourceForm = c.sourceForm;
        s.assembly = QString::fromLatin1(c.assembly);
        r.go(meterText(c.type, QStringLiteral("THD"), QStringLiteral(","), QStringLiteral("2,1,0,1")), s);
        EXPECT_EQ(r.run.mErrCode, ResultCode::Failed);
        EXPECT_EQ(r.run.mErrDesc, QString::fromLatin1(c.message));
        EXPECT_TRUE(r.meter.refreshes.isEmpty());
        EXPECT_TRUE(r.verbose);
        // A refused step must not leave its receiver on the meter.
        EXPECT_FALSE(r.meter.receiver);
    }
}

TEST(MeterSteps, TheHarmonicScheduleKeepsItsGridAndReBasesAfterALateSample)
{
    // With slow reads (3 s at an interval of 2) each sample after the first starts when the one
    // before ends, and all of those are late. In the held-up case the second sample starts at 4.5
    // instead of 2, and the next ones follow at 6.5 and 8.5, counted from 4.5 and not from the old
    // grid. An interval of 0 sets no due time, so no line is red.
    struct Case {
        const char* what;
        int samples;
        double interval;
        double readSeconds;
        double stallAfterFirst; // one hold-up of the window system in the first wait
        QList<double> starts;
        QList<int> redLines; // data lines (1 = first) whose elapsed time is red
        double end;
    } cases[] = {
        {"on time", 5, 2, 0.5, 0, {0, 2, 4, 6, 8}, {}, 8.5},
        {"slow reads", 4, 2, 3, 0, {0, 3, 6, 9}, {2, 3, 4}, 12},
        // Held up from 0.5 to 4.5: the second sample is marked and the grid
        // starts again from it.
        {"a held-up wait", 4, 2, 0.5, 4, {0, 4.5, 6.5, 8.5}, {2}, 9},
        {"one sample", 1, 2, 0.5, 0, {0}, {}, 0.5},
        {"no sample", 0, 2, 0.5, 0, {}, {}, 0},
        {"no interval", 3, 0, 0.5, 0, {0, 0.5, 1}, {}, 1.5},
    };
    for (const Case& c : cases) {
        MeterRun r;
        r.meter.readSeconds = c.readSeconds;
        bool stalled = false;
        r.clock.onPump = [&] {
            // One refresh done means the first wait is in progress; the flag limits the hold-up to
            // a single pump.
            if (!stalled && r.meter.refreshes.size() == 1) {
                stalled = true;
                r.clock.t += c.stallAfterFirst;
            }
        };
        r.go(meterText(3, QStringLiteral("THD"), QStringLiteral(","),
                       QStringLiteral("%1,%2,0,3").arg(c.samples).arg(c.interval)),
             MeterSteps::Session{3, kAnalysis, nullptr, {}});
        EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << c.what << ' ' << r.run.mErrDesc.toStdString();
        QList<double> starts;
        for (double t : r.meter.refreshes)
            starts << std::round((t - r.run.mStepStartTime) * 100) / 100;
        EXPECT_EQ(starts, c.starts) << c.what;
        // No wait after the last sample.
        EXPECT_EQ(std::round((r.clock.t - r.run.mStepStartTime) * 100) / 100, c.end) << c.what;
        const QStringList lines = r.result().split(u'\n');
        // Block 0 is the header, so the data lines count from 1.
        for (int k = 1; k <= c.samples; ++k) {
            const QString elapsed = lines.value(k).section(u'\t', 1, 1);
            QTextCursor at(&r.run.RtfProgress);
            // One past the tab is the first digit of the elapsed time; one more places the cursor
            // after that digit, whose format is then read.
            at.setPosition(r.run.RtfProgress.findBlockByNumber(k).position() + int(lines[k].indexOf(u'\t')) + 2);
            EXPECT_EQ(at.charFormat().foreground().color(), c.redLines.contains(k) ? kRed : kBlack)
                << c.what << " line " << k << ' ' << elapsed.toStdString();
        }
    }
}

TEST(MeterSteps, StopDuringAHarmonicWaitEndsTheStepWithoutAnotherSample)
{
    MeterRun r;
    r.meter.readSeconds = 0.5;
    r.clock.onPump = [&] {
        // The first reading ends at 0.5 s and the second is due at 2 s, so a stop after 1 s falls
        // inside the wait.
        if (r.clock.t - r.run.mStepStartTime > 1)
            r.run.mErrCode = ResultCode::Stop;
    };
    r.go(meterText(1, QStringLiteral("THD"), QStringLiteral(","), QStringLiteral("5,2,0,3")),
         MeterSteps::Session{3, kAnalysis, nullptr, {}});
    // The stop code is kept; the step turns it neither into done nor into failed.
    EXPECT_EQ(r.run.mErrCode, ResultCode::Stop);
    EXPECT_EQ(r.meter.refreshes.size(), 1);
    EXPECT_TRUE(r.verbose);
}

TEST(MeterSteps, TheDataLogActsOnlyWhileAMeterStepThatStartedItRuns)
{
    MeterRun r;
    // No step has run yet, so each state comes back unchanged and neither the result code nor the
    // text is touched, even though the run is marked as running.
    for (int state : {3, 4, 5, 6, 8}) {
        EXPECT_EQ(r.steps.DataLog(state, QStringLiteral("t,0,1"), false), state);
        EXPECT_EQ(r.run.mErrCode, ResultCode::Run);
        EXPECT_TRUE(r.result().isEmpty());
    }
    // A step that ended lets go of the meter's lines too.
    r.meter.meterForm = r.session.sourceForm = 1;
    r.meter.logLines = {QStringLiteral("Date/Time,Elapsed,Vrms"), QStringLiteral("t,0,1")};
    r.go(meterText(0, QStringLiteral("Vrms"), QStringLiteral(","), QStringLiteral("1,0,0,1")));
    EXPECT_EQ(r.run.mErrCode, ResultCode::Done);
    EXPECT_FALSE(r.meter.receiver);
    // Set back to running so that the run's code cannot be the reason why the next call does
    // nothing; only the ended step can be.
    r.run.mErrCode = ResultCode::Run;
    EXPECT_EQ(r.steps.DataLog(5, QString(), false), 5);
    EXPECT_EQ(r.run.mErrCode, ResultCode::Run);
}

TEST(MeterSteps, AWaveformStepWritesTheLegendThenTheGraphLeavingTheClipboardAlone)
{
    MeterRun r;
    const char* names[2] = {"Volts Phase ", "Amps Phase "};
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 3; ++k)
            r.meter.traces[size_t(row)][size_t(k)] = {true, true, QLatin1String(names[row]) + QChar(u'A' + k),
                                                       QColor(10 + 40 * k, 20 * row, 200)};
    // The step still asks for volts C, but a trace that is not visible gets no legend entry.
    r.meter.traces[0][2].visible = false; // no phase C on this form
    QApplication::clipboard()->setText(QStringLiteral("the user's"));
    // Volts A, B, C and Amps A shown; the step hides amps B.
    const QString text = QStringLiteral("5\r\nPhase,Volts,Amps\r\nA,1,1\r\nB,1,0\r\nC,1,0\r\n1,3\r\n");
    r.doc.mInfo.GraphWidth = 320;
    // The assembly is empty: a waveform step does not need the harmonic analysis.
    r.go(text, MeterSteps::Session{3, QString(), nullptr, QSize(320, 200)});
    EXPECT_EQ(r.run.mErrCode, ResultCode::Done) << r.run.mErrDesc.toStdString();
    EXPECT_EQ(r.run.mStepPercent, 100);
    // A picture counts as one such character in plain text. The legend keeps volts and amps on
    // separate lines, and the last picture is the graph.
    const QChar pic(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(r.result(), QString(pic) + QStringLiteral(" Volts Phase A\t") + pic + QStringLiteral(" Volts Phase B\n") +
                              pic + QStringLiteral(" Amps Phase A\n") + pic);
    // The swatches are 16 pixels of the trace colours; the graph is the
    // report's size; the cursor is hidden; the line choice is L-L.
    QList<QSize> sizes;
    QList<QColor> colours;
    for (QTextBlock b = r.run.RtfProgress.begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f)
            if (f.fragment().charFormat().isImageFormat()) {
                // The fragment only names its picture; the pixels are kept as a resource of the
                // document under that name.
                const QImage image = r.run.RtfProgress
                                         .resource(QTextDocument::ImageResource,
                                                   QUrl(f.fragment().charFormat().toImageFormat().name()))
                                         .value<QImage>();
                sizes << image.size();
                colours << image.pixelColor(0, 0);
            }
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {16, 16}, {16, 16}, {320, 200}}));
    // Volts A and B, then amps A: the order of the legend. The graph is left out because it is
    // plain white.
    EXPECT_EQ(colours.mid(0, 3), (QList<QColor>{QColor(10, 0, 200), QColor(50, 0, 200), QColor(10, 20, 200)}));
    EXPECT_EQ(r.meter.modes, QList<int>{5});
    EXPECT_EQ(r.meter.line, 1);
    EXPECT_FALSE(r.meter.annotated);
    EXPECT_EQ(r.meter.refreshes.size(), 1);
    EXPECT_EQ(r.tabStops(), (QList<int>{2500, 5000}));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's"));
    EXPECT_TRUE(r.verbose);
}

TEST(MeterSteps, AWaveformStepWhoseRefreshFailsWritesNothing)
{
    MeterRun r;
    // The refresh reports its failure through the run and throws nothing, so the step has to look
    // at the run's code after refreshing, before it writes the legend or graph.
    r.meter.onRefresh = [&] { r.run.postFailed(QStringLiteral("Metering Failed.")); };
    r.go(QStringLiteral("5\r\nPhase,Volts,Amps\r\nA,0,0\r\nB,0,0\r\nC,0,0\r\n0,3\r\n"),
         MeterSteps::Session{3, QString(), nullptr, QSize(100, 100)});
    EXPECT_EQ(r.run.mErrDesc, QStringLiteral("Metering Failed."));
    EXPECT_TRUE(r.result().isEmpty());
    EXPECT_TRUE(r.verbose);
}

} // namespace
