#include "ZadFakes.h"

#include "AppSettings.h"
#include "KivError.h"
#include "RichText.h"
#include "RtfWriter.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Runs one step (row 1) whose body is `body`, with the documents bound to
// no file.
void runOneStep(ZadRunFixture& b, std::function<void(ZadEngine&)> body)
{
    b.console.states.fill(StepRowState::Unchecked);
    b.console.states[1] = StepRowState::AlwaysRun;
    b.engine.setStep(1, std::move(body));
    b.console.current = 1;
    b.engine.StepCurrentRow();
}

std::vector<int> qtTabsInTwips(const QTextBlock& block)
{
    std::vector<int> out;
    for (const QTextOption::Tab& t : block.blockFormat().tabPositions())
        out.push_back(int(std::lround(t.position * 15)));
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The graph the steps below put into the data document.
QImage stepGraph()
{
    QImage graph(40, 24, QImage::Format_RGB32);
    graph.fill(qRgb(20, 90, 200));
    return graph;
}

// The same document written afresh in one go, from what it holds: the
// file a single write of the finished document gives.
QByteArray oneShot(const ResultDocument& written)
{
    ResultDocument fresh;
    bool first = true;
    for (const ResultDocument::Paragraph& p : written.paragraphs()) {
        if (!first)
            fresh.insertText(CrLf);
        first = false;
        fresh.setParagraphFormat(p.leftIndent, p.tabs);
        for (const ResultDocument::Run& r : p.runs) {
            fresh.setBold(r.bold);
            fresh.setColour(r.colour);
            if (r.image >= 0)
                fresh.insertImage(stepGraph());
            else if (!r.iconKey.isEmpty())
                fresh.insertIcon(r.iconKey);
            else
                fresh.insertText(r.text);
        }
    }
    return fresh.toRtf();
}

// A result file that, after each save, compares what is on disk with a
// single write of the document as it stands.
class CheckedResultFile : public ZadResultFile {
public:
    using ZadResultFile::ZadResultFile;
    int saves = 0;
    std::vector<int> differing; // the saves whose file was not the single write
    bool SaveFile(QString* error, bool durable) override
    {
        const bool ok = ZadResultFile::SaveFile(error, durable);
        if (ok && !mFileName().isEmpty()) {
            ++saves;
            if (fileBytes(mFileName()) != oneShot(content()))
                differing.push_back(saves);
        }
        return ok;
    }
};

// Step s writes a heading, rows of limit checks (some out of limits, so
// both pictures), text that needs escaping, and from step 3 on a colour
// the documents had not used before; step 2 adds a graph.
void writeRows(ZadEngine& e, int s)
{
    e.WriteSubTestHeading(QStringLiteral("Readings\r\n"), 3);
    e.WriteResultsHeader();
    for (int r = 0; r < 6; ++r)
        e.CheckLimit(QStringLiteral("Phase %1 {%2} \\ \u00b5V \u03a9").arg(QChar(u'A' + r % 3)).arg(s), 114.0f,
                     r % 4 == 3 ? 131.5f : 119.0f + float(r) * 0.25f, 126.0f);
    if (s >= 3) {
        e.SetTextColor(qRgb(0, 0, 255), 3);
        e.WriteBold(QStringLiteral("Step %1\tdone\r\n").arg(s), 3);
        e.SetTextColor(qRgb(0, 0, 0), 3);
    }
    if (s == 2)
        e.WriteGraph(stepGraph(), 1);
}

// The files in `folder`, hidden ones too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(ZadWriter, EverySaveOfARunIsTheSingleWriteOfItsDocument)
{
    const QString folder = TestEnv::freshFolder("checkpoints");
    SaveSetting("Preferences", "ZAD Results Path", folder);
    ScriptedDialogService dialogs;
    ZadRunFixtureOf<CheckedResultFile> b;
    for (int s = 1; s <= 5; ++s)
        b.engine.setStep(s, [s](ZadEngine& e) { writeRows(e, s); });
    for (int s = 6; s <= 16; ++s)
        b.console.states[size_t(s)] = StepRowState::Unchecked;
    b.engine.cmdStart_Click();
    EXPECT_TRUE(dialogs.prompts().empty());
    // Before the first step, after each of the five and after the summary.
    EXPECT_EQ(b.report.saves, 7);
    EXPECT_EQ(b.data.saves, 7);
    EXPECT_EQ(b.report.differing, std::vector<int>{});
    EXPECT_EQ(b.data.differing, std::vector<int>{});
    EXPECT_EQ(b.data.content().plainText().count("[IMAGE]"), 1);
    // Nothing but the two documents is left in the folder.
    EXPECT_EQ(filesIn(folder), (QStringList{"M_SN1_WO2.dat", "M_SN1_WO2.rpt"}));
}

TEST(ZadWriter, ASaveThatFailsMidRunKeepsTheFileOfTheLastFinishedStep)
{
    const QString folder = TestEnv::freshFolder("filelimit");
    SaveSetting("Preferences", "ZAD Results Path", folder);
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    QByteArray afterStep2;
    // Step 3 finds the file step 2 left; from then on no file of this
    // process may grow past its size (a full disk): step 3's save fails.
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (int s = 1; s <= 4; ++s)
        b.engine.setStep(s, [&, s](ZadEngine& e) {
            if (s == 3) {
                afterStep2 = fileBytes(b.report.mFileName());
                rlimit lim = before;
                lim.rlim_cur = rlim_t(afterStep2.size() + 10);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
            }
            writeRows(e, s);
        });
    for (int s = 5; s <= 16; ++s)
        b.console.states[size_t(s)] = StepRowState::Unchecked;
    b.engine.cmdStart_Click();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(afterStep2.isEmpty());
    EXPECT_TRUE(afterStep2.contains("Phase B \\{2\\}"));
    EXPECT_EQ(fileBytes(b.report.mFileName()), afterStep2);
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_TRUE(dialogs.prompts()[0].text.contains("could not be saved")) << dialogs.prompts()[0].text.toStdString();
    EXPECT_TRUE(b.report.caption().startsWith("Error Saving"));
    // What the run wrote is still shown; no temporary is left behind.
    EXPECT_TRUE(b.report.content().plainText().contains("Phase C {3}"));
    EXPECT_EQ(filesIn(folder), (QStringList{"M_SN1_WO2.dat", "M_SN1_WO2.rpt"}));

    // Once there is room again, the next save writes the whole document.
    QString error;
    EXPECT_TRUE(b.report.SaveFile(&error, true)) << error.toStdString();
    EXPECT_EQ(fileBytes(b.report.mFileName()), oneShot(b.report.content()));
}

TEST(ZadLimits, CheckLimitJudgesSingleValuesWithNoneLimitsAndNeverPassesNotANumber)
{
    struct Case {
        float min, measured, max;
        short result; // 0 pass, 1 low, 2 high
        QString row;  // the report row after the picture
    };
    const float inf = INFINITY;
    const Case cases[] = {
        {5, 4.5f, 10, 1, "d\t5\t4.5\t10"},
        {5, 5, 10, 0, "d\t5\t5.0\t10"},
        {5, 10, 10, 0, "d\t5\t10.0\t10"},
        {5, float(10.0000001), 10, 0, "d\t5\t10.0\t10"}, // equal once in Single
        {5, 10.001f, 10, 2, "d\t5\t10.001\t10"},
        {-1e30f, 5, 1e30f, 0, "d\tNone\t5.0\tNone"},
        {0, 2, 3, 0, "d\t0\t2.0\t3"},
        {0, 0.123456789f, 1, 0, "d\t0\t0.1234568\t1"},
        {0.1f, 12, 99.99f, 0, "d\t0.1\t12.0\t99.99"},
        {5, NAN, 10, 2, "d\t5\tNaN\t10"},
        {-1e30f, NAN, 1e30f, 2, "d\tNone\tNaN\tNone"},
        {5, 7, NAN, 2, "d\t5\t7.0\tNaN"},
        {5, inf, 1e30f, 2, "d\t5\tInfinity\tNone"},
    };
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    runOneStep(b, [&](ZadEngine& e) {
        for (const Case& c : cases) {
            const short before = e.mOutOfTolCount;
            const size_t failures = e.mFailures.size();
            e.CheckLimit("d", c.min, c.measured, c.max);
            SCOPED_TRACE(c.row.toStdString());
            const auto& p = b.report.content().paragraphs();
            ASSERT_GE(p.size(), 2u);
            const auto& row = p[p.size() - 2];
            EXPECT_EQ(row.runs.front().iconKey, c.result ? "TOL_ICON" : "PASS_ICON");
            EXPECT_EQ(row.text(), c.row);
            EXPECT_EQ(e.mOutOfTolCount, before + (c.result ? 1 : 0));
            ASSERT_EQ(e.mFailures.size(), failures + (c.result ? 1 : 0));
            if (c.result) {
                const ZadFailureEntry& f = e.mFailures.back();
                EXPECT_EQ(f.Result, c.result);
                EXPECT_EQ(QStringList({f.Description, f.Minimum, f.Measured, f.Maximum}).join('\t'), c.row);
                // The red columns: minimum and measured when low, measured
                // and maximum when high.
                QString red;
                for (const auto& r : row.runs)
                    if (r.colour == qRgb(255, 0, 0))
                        red += r.text;
                const QStringList cols = c.row.split('\t');
                EXPECT_EQ(red, c.result == 1 ? cols[1] + '\t' + cols[2] + '\t' : cols[2] + '\t' + cols[3]);
            }
        }
    });
    const QString data = b.data.content().plainText();
    EXPECT_FALSE(data.left(data.indexOf("Test Summary")).contains("d\t5"));
    EXPECT_EQ(b.console.cells[1][2].left(22), "      Out Of Tol (6) -");
}

TEST(ZadLimits, NumberTextsFollowTheLocaleAndAFailedReadingWithStopRaisesAfterItsRow)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.console.stopOnTol = true;
    bool raised = false;
    runOneStep(b, [&](ZadEngine& e) {
        e.CheckLimit("ok", 0.5f, 2, 10.25f);
        try {
            e.CheckLimit("Phase A Amps", 5, 4.5f, 10);
        } catch (const KivError& err) {
            raised = true;
            EXPECT_EQ(err.number(), KivErr::LimitViolation);
            EXPECT_EQ(err.source(), "Phase A Amps");
            EXPECT_EQ(err.description(), "Measured value too low");
            EXPECT_EQ(e.mFailures.size(), 1u);
            EXPECT_EQ(e.mOutOfTolCount, 1);
        }
    });
    EXPECT_TRUE(raised);
    const QString t = b.report.content().plainText();
    EXPECT_TRUE(t.contains("[PASS_ICON]ok\t0,5\t2,0\t10,25\r\n[TOL_ICON]Phase A Amps\t5\t4,5\t10\r\n"))
        << t.toStdString();
}

TEST(ZadWriter, TitlesHeadingsTabStopsAndTargetsInTwips)
{
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    runOneStep(b, [&](ZadEngine& e) {
        const ResultDocument& data = b.data.content();
        // The step runner's title: first thing in the document, no blank line.
        EXPECT_TRUE(data.plainText().startsWith("1.0 - Configure ZAD\r\n"));
        EXPECT_EQ(data.paragraphs().front().runs.front().bold, true);
        EXPECT_EQ(data.paragraphs().front().leftIndent, 0);
        EXPECT_EQ(data.leftIndent(), 400);
        EXPECT_EQ(data.tabs(), (ResultDocument::Tabs{2500, 4600, 6700, 8800, 10900, 13000, 15100}));
        e.SetTabStops(0, 800, 3);
        EXPECT_EQ(data.tabs(), (ResultDocument::Tabs{800, 1600, 2400, 3200, 4000, 4800, 5600}));
        e.ApplyTabStops(400, {800, 2100, 1200, 1200, 1200, 1200, 1200}, 2);
        EXPECT_EQ(b.report.content().tabs(), (ResultDocument::Tabs{1200, 3300, 4500, 5700, 6900, 8100, 9300}));
        EXPECT_EQ(b.report.content().leftIndent(), 400);

        // The shown document has the same stops, in pixels of 15 twips.
        const QTextBlock last = b.report.content().textDocument().lastBlock();
        EXPECT_EQ(qtTabsInTwips(last), (std::vector<int>{1200, 3300, 4500, 5700, 6900, 8100, 9300}));
        EXPECT_EQ(std::lround(last.blockFormat().leftMargin() * 15), 400);

        // Headings count from the title; a new title starts again.
        e.mTestStep = 3;
        e.WriteStepTitle(3);
        e.WriteSubTestHeading("A" + CrLf, 3);
        e.WriteSubTestHeading("B" + CrLf, 1);
        e.WriteStepTitle(3);
        e.WriteSubTestHeading("C" + CrLf, 3);
        e.mTestStep = 16;
        e.WriteStepTitle(2);

        // Other targets write nothing and change no format, but count.
        const QString before = data.plainText() + b.report.content().plainText();
        const auto tabs = data.tabs();
        e.SetTabStops(0, 100, 7);
        e.SetTextColor(qRgb(255, 0, 0), 0);
        e.WriteText("x", 4);
        e.WriteIcon("PASS_ICON", -1);
        e.WriteStepTitle(7);
        EXPECT_EQ(e.mSubTestStep, 0);
        EXPECT_EQ(data.plainText() + b.report.content().plainText(), before);
        EXPECT_EQ(data.tabs(), tabs);
        EXPECT_EQ(data.colour(), qRgb(0, 0, 0));

        e.WriteYesNo(true);
        e.WriteOnOff(false);

        // Tables: visible rows only, TABs between cells; pictures as given.
        struct Grid : ZadTable {
            int rowCount() const override { return 4; }
            int columnCount() const override { return 3; }
            bool rowHidden(int r) const override { return r == 2; }
            QString cellText(int r, int c) const override { return QStringLiteral("r%1c%2").arg(r).arg(c); }
        } grid;
        struct Hidden : Grid {
            bool rowHidden(int) const override { return true; }
        } hidden;
        e.WriteText(CrLf, 1);
        e.WriteTable(grid, 1);
        e.WriteTable(hidden, 3);
        QImage graph(30, 20, QImage::Format_RGB32);
        graph.fill(Qt::blue);
        e.WriteGraph(graph, 1);
        e.mTestStep = 1;
    });
    const QString data = b.data.content().plainText();
    EXPECT_TRUE(data.contains("\r\n3.0 - DC Offset Test\r\n3.1 - A\r\n3.2 - B\r\n\r\n3.0 - DC Offset Test\r\n"
                              "3.1 - C\r\nYesOff\r\nr0c0\tr0c1\tr0c2\r\nr1c0\tr1c1\tr1c2\r\n"
                              "r3c0\tr3c1\tr3c2\r\n[IMAGE]"))
        << data.toStdString();
    const QString report = b.report.content().plainText();
    EXPECT_TRUE(report.contains("3.1 - A\r\n\r\n3.0 - DC Offset Test\r\n3.1 - C\r\n\r\n16.0 - Verify Calibration Test\r\n"))
        << report.toStdString();
    EXPECT_FALSE(report.contains("3.2 - B"));
    EXPECT_FALSE(report.contains("Yes"));
}

TEST(ZadWriter, TheSavedDocumentReadsBackWithItsTabStopsColoursAndPictures)
{
    const QString folder = TestEnv::freshFolder("reload");
    SaveSetting("Preferences", "ZAD Results Path", folder);
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.setStep(2, [&](ZadEngine& e) {
        e.WriteText(QString::fromUtf8("Load 10 \u03a9 {a} \\b \u00e9") + CrLf, 3);
        e.WriteResultsHeader();
        e.CheckLimit("Phase A Volts", 5, 4.5f, 10);
    });
    b.engine.cmdStart_Click();
    QTextDocument reread;
    ASSERT_TRUE(LoadRtfFile(&reread, b.report.mFileName()));
    const QTextDocument& shown = b.report.content().textDocument();
    EXPECT_EQ(reread.toPlainText(), shown.toPlainText());
    EXPECT_TRUE(reread.toPlainText().contains(QString::fromUtf8("Load 10 \u03a9 {a} \\b \u00e9\n")));
    int pictures = 0;
    bool redMeasured = false;
    for (QTextBlock block = reread.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains("Phase A Volts\t5\t4.5\t10") && !block.text().startsWith("2.0")) {
            EXPECT_EQ(qtTabsInTwips(block), (std::vector<int>{2500, 4600, 6700, 8800, 10900, 13000, 15100}));
            EXPECT_EQ(std::lround(block.blockFormat().leftMargin() * 15), 400);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat())
                pictures += f.length();
            if (f.text().contains("4.5") && f.charFormat().foreground().color() == QColor(255, 0, 0))
                redMeasured = true;
        }
    }
    EXPECT_EQ(pictures, b.report.content().iconKeys().size());
    EXPECT_TRUE(redMeasured);
}

TEST(ZadStatus, ElapsedTimesAndTheCaptionTick)
{
    for (auto [seconds, text] : {std::pair{0.0, "00:00:00"}, std::pair{64.4, "00:01:04"},
                                 std::pair{3725.0, "01:02:05"}, std::pair{25 * 3600.0, "01:00:00"},
                                 std::pair{-5.0, "00:00:00"}, std::pair{double(NAN), "00:00:00"}})
        EXPECT_EQ(ZadEngine::FormatElapsed(seconds), text) << seconds;

    ScriptedDialogService dialogs;
    ZadRunFixture b;
    QStringList captions;
    b.console.windowCaption = "ZAD - M_SN1_WO2 (00:10:05)";
    runOneStep(b, [&](ZadEngine& e) {
        // A caption with its own colon and brackets keeps them.
        // The timer ticks while the step shows its status.
        b.clock.now += 605;
        e.ShowStepStatus("a");
        captions << b.console.windowCaption;
        b.clock.now += 1;
        e.ShowStepStatus("b");
        captions << b.console.windowCaption;
        b.console.windowCaption = "A:B (1:2)";
        b.clock.now += 1;
        e.ShowStepStatus("c");
        captions << b.console.windowCaption;
        // Only an elapsed time of the tick's own shape at the caption's end
        // (or before a line break that ends it) gives way to the new one.
        const struct {
            QString caption, kept;
        } tails[] = {
            {"R (23:59:59)", "R"},
            {" (00:00:00)", ""},
            {"", ""},
            {"R (12:34:56)\n", "R\n"},
            {"R (12:34:56) ", "R (12:34:56) "},
            {"R(12:34:56)", "R(12:34:56)"},
            {"R (12:34:5x)", "R (12:34:5x)"},
            {"R (12-34:56)", "R (12-34:56)"},
            {"R (12:34:56", "R (12:34:56"},
            {QStringLiteral("R (\u0661\u0662:34:56)"), QStringLiteral("R (\u0661\u0662:34:56)")},
            {"(12:34:56)", "(12:34:56)"},
        };
        int tick = 7;
        for (const auto& t : tails) {
            b.console.windowCaption = t.caption;
            b.clock.now += 1;
            e.ShowStepStatus("d");
            EXPECT_EQ(b.console.windowCaption, t.kept + QStringLiteral(" (00:10:%1)").arg(++tick, 2, 10, QLatin1Char('0')))
                << t.caption.toStdString();
        }
    });
    EXPECT_EQ(captions, QStringList({"ZAD - M_SN1_WO2 (00:10:05)", "ZAD - M_SN1_WO2 (00:10:06)",
                                     "A:B (1:2) (00:10:07)"}));
}

// The saves during a run write each new content into a spare beside the
// file and trade places with it, the spare taking the next content in
// place. Whatever the file was before (new, a link to a file elsewhere, one
// of two names of a file), every save leaves exactly the document in it,
// a shorter content too; nothing but the file changes (what a link pointed
// to, or the file's other name, keeps its content); the last, durable save
// leaves no spare behind.
TEST(ZadWriter, SavesThatReuseTheirSpareWriteOnlyTheirOwnFileAndLeaveNoneBehind)
{
    const QString folder = TestEnv::freshFolder("rewritten");
    const QString elsewhere = TestEnv::freshFolder("elsewhere");
    const QByteArray earlier("{\\rtf1\\ansi Earlier results\\par}");
    const auto earlierFile = [&](const QString& name) {
        const QString path = QDir(elsewhere).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
        return path;
    };
    const QString linkedTo = earlierFile("linked.dat");
    ASSERT_TRUE(QFile::link(linkedTo, QDir(folder).filePath("M_SN1_WO7.dat")));
    const QString otherName = earlierFile("other name.dat");
    ASSERT_EQ(::link(QFile::encodeName(otherName).constData(),
                     QFile::encodeName(QDir(folder).filePath("M_SN1_WO8.dat")).constData()),
              0);
    struct Case {
        const char* name;
        QString untouched; // a file that must keep its earlier content
    } const cases[] = {{"M_SN1_WO6", {}}, {"M_SN1_WO7", linkedTo}, {"M_SN1_WO8", otherName}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZadResultFile file(ZadResultFile::Kind::Data);
        file.SetFile(folder, QString::fromLatin1(c.name));
        ASSERT_EQ(file.mFileName(), QDir(folder).filePath(QString::fromLatin1(c.name) + ".dat"));
        file.ClearResults(); // as a run's start does
        QString error;
        for (int step = 1; step <= 4; ++step) {
            if (step == 4)
                file.ClearResults(); // a shorter content than the spare holds
            file.content().insertText(QStringLiteral("Step %1 Passed\r\n").arg(step));
            ASSERT_TRUE(file.SaveFile(&error, false)) << error.toStdString();
            EXPECT_EQ(fileBytes(file.mFileName()), oneShot(file.content())) << "after step " << step;
            if (!c.untouched.isEmpty()) {
                EXPECT_EQ(fileBytes(c.untouched), earlier) << "after step " << step;
            }
        }
        file.content().insertText("Test Summary\r\n");
        ASSERT_TRUE(file.SaveFile(&error, true)) << error.toStdString();
        EXPECT_EQ(fileBytes(file.mFileName()), oneShot(file.content()));
        EXPECT_FALSE(QFileInfo(file.mFileName()).isSymLink());
        if (!c.untouched.isEmpty()) {
            EXPECT_EQ(fileBytes(c.untouched), earlier);
        }
    }
    EXPECT_EQ(filesIn(folder), (QStringList{"M_SN1_WO6.dat", "M_SN1_WO7.dat", "M_SN1_WO8.dat"}));
}

// The text of a result file is escaped as the program's RTF writer escapes
// any document: read back, a saved paragraph gives what the writer's file
// of the shown document gives, awkward characters included.
TEST(ZadWriter, AResultFilesTextReadsBackAsTheRtfWriterWritesIt)
{
    const QString folder = TestEnv::freshFolder("escapes");
    const QString texts[] = {
        QStringLiteral("plain {braces} \\ back"),
        QString::fromUtf8("Load 10 \u03a9 \u00e9 \u00b5V \u20ac"),
        QStringLiteral("tab\there"),
        QStringLiteral("bell\x07 and escape\x1b here"),
        QStringLiteral("delete\x7f here"),
        QString::fromUtf8("line\u2028separator"),
        QString::fromUtf8("no\u00a0break soft\u00adhyphen non\u2011breaking"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ZadResultFile file(ZadResultFile::Kind::Report);
        file.SetFile(folder, QStringLiteral("escape"));
        file.content().insertText(text + CrLf);
        QString error;
        ASSERT_TRUE(file.SaveFile(&error, true)) << error.toStdString();
        QTextDocument saved, written;
        ASSERT_TRUE(LoadRtfFile(&saved, file.mFileName()));
        QFile out(QDir(folder).filePath("writer.rtf"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(RtfWriter::write(file.content().textDocument()));
        out.close();
        ASSERT_TRUE(LoadRtfFile(&written, out.fileName()));
        EXPECT_EQ(saved.toPlainText(), written.toPlainText());
        QFile::remove(file.mFileName());
    }
}

// Every run of a saved result file reads back in its own bold and colour,
// whichever of them came first and whichever save first wrote them.
TEST(ZadWriter, EachRunOfASavedFileKeepsItsBoldAndColourAcrossSaves)
{
    const QString folder = TestEnv::freshFolder("runformats");
    struct Written {
        const char* text;
        bool bold;
        QRgb colour;
    };
    const std::vector<std::vector<Written>> saves = {
        {{"plain", false, qRgb(0, 0, 0)}, {"bold", true, qRgb(0, 0, 0)}, {"red", false, qRgb(255, 0, 0)}},
        {{"red bold", true, qRgb(255, 0, 0)}, {"blue bold", true, qRgb(0, 0, 255)}, {"plain again", false, qRgb(0, 0, 0)}},
        {{"blue", false, qRgb(0, 0, 255)}, {"green", false, qRgb(0, 128, 0)}, {"bold again", true, qRgb(0, 0, 0)}},
    };
    ZadResultFile file(ZadResultFile::Kind::Data);
    file.SetFile(folder, QStringLiteral("formats"));
    std::vector<Written> all;
    // The second round writes the document afresh, its colours in another
    // order.
    for (const std::vector<Written>& save :
         {saves[0], saves[1], saves[2], std::vector<Written>{}, saves[2], saves[0]}) {
        if (save.empty()) {
            file.ClearResults();
            all.clear();
            continue;
        }
        for (const Written& w : save) {
            file.content().setBold(w.bold);
            file.content().setColour(w.colour);
            file.content().insertText(QString::fromLatin1(w.text) + CrLf);
            all.push_back(w);
        }
        QString error;
        ASSERT_TRUE(file.SaveFile(&error, false)) << error.toStdString();
        QTextDocument reread;
        ASSERT_TRUE(LoadRtfFile(&reread, file.mFileName()));
        size_t found = 0;
        for (QTextBlock block = reread.begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty())
                continue;
            SCOPED_TRACE(block.text().toStdString());
            ASSERT_LT(found, all.size());
            EXPECT_EQ(block.text(), QString::fromLatin1(all[found].text));
            const QTextCharFormat f = block.begin().fragment().charFormat();
            EXPECT_EQ(f.fontWeight() >= QFont::Bold, all[found].bold);
            EXPECT_EQ(f.foreground().color().rgb(), QColor(all[found].colour).rgb());
            ++found;
        }
        EXPECT_EQ(found, all.size());
    }
}
