// A whole run: Start on all sixteen rows, on the controller simulator with
// every instrument of the bench and the test's clock, for a controller of
// each family.
#include "ResultDocument.h"
#include "ZadFakes.h"
#include "ZadWholeRunBench.h"

#include "AppSettings.h"
#include "RtfWriter.h"
#include "ScriptedDialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

TEST(ZadWholeRun, AllSixteenRowsRunToTheirResultsOnTheSimulatorAndBench)
{
    for (const char* model : {"KIV-74", "KIV-7"}) {
        SCOPED_TRACE(model);
        ScriptedDialogService dialogs;
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("whole run"));
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"),
                    QDir(TestEnv::freshFolder("whole run models")).filePath(QStringLiteral("Models.mdb")));
        ZadSimBench b(DemoControllers::file(QString::fromLatin1(model)), ZadBenchInstruments::AllWithImpedance);
        ASSERT_TRUE(b.kiv.connected());
        readyForWholeRun(b);
        b.engine.cmdStart_Click();
        for (int row = 1; row <= 16; ++row)
            EXPECT_TRUE(b.engine.mStepResults[size_t(row)] == ZadStepResult::Passed ||
                        b.engine.mStepResults[size_t(row)] == ZadStepResult::OutOfTol)
                << row << ": " << b.console.cellText(row, 2).toStdString() << " "
                << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        // Steps 14 and 15 pass on the bench (the fixture's other readings
        // are not all inside their limits: those rows end Out Of Tol).
        EXPECT_EQ(b.engine.mStepResults[14], ZadStepResult::Passed) << b.console.cellText(14, 2).toStdString();
        EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Passed) << b.console.cellText(15, 2).toStdString();
        EXPECT_EQ(b.station.connects.filter(QStringLiteral("1 ")).size() >= 2, true);
        // The summary lists all sixteen steps.
        const QString report = b.report.content().plainText();
        EXPECT_TRUE(report.contains(QStringLiteral("Test Summary"))) << report.right(2000).toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("16.0 - Verify Calibration")));
    }
}

namespace {

// What a result window shows of a document: its paragraphs' text, pictures
// left out.
QStringList shownLines(const QTextDocument& shown)
{
    QStringList lines;
    for (QTextBlock b = shown.begin(); b.isValid(); b = b.next())
        lines << b.text().remove(QChar::ObjectReplacementCharacter);
    return lines;
}

QStringList writtenLines(const ResultDocument& doc)
{
    QStringList lines;
    for (const ResultDocument::Paragraph& p : doc.paragraphs())
        lines << p.text();
    return lines;
}

// A shown paragraph's indent and tab stops in twips, as the document's
// model has them (no stops shown: seven at 0).
std::pair<int, ResultDocument::Tabs> shownFormat(const QTextBlock& block)
{
    ResultDocument::Tabs tabs{};
    const QList<QTextOption::Tab> stops = block.blockFormat().tabPositions();
    for (qsizetype i = 0; i < stops.size() && i < qsizetype(tabs.size()); ++i)
        tabs[size_t(i)] = int(std::lround(stops[i].position * 15));
    return {int(std::lround(block.blockFormat().leftMargin() * 15)), tabs};
}

// Two shown documents hold the same paragraphs: texts, paragraph formats,
// the paragraph marks' and every run's character formats, pictures.
void expectSameShown(const QTextDocument& shown, const QTextDocument& expected)
{
    EXPECT_EQ(shown.blockCount(), expected.blockCount());
    for (QTextBlock a = shown.begin(), b = expected.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        EXPECT_EQ(a.text(), b.text());
        EXPECT_EQ(shownFormat(a), shownFormat(b)) << a.text().toStdString();
        EXPECT_TRUE(a.blockFormat() == b.blockFormat()) << a.text().toStdString();
        // The paragraph mark's character format, and each run's.
        EXPECT_TRUE(a.charFormat() == b.charFormat()) << a.text().toStdString();
        QTextBlock::iterator fa = a.begin(), fb = b.begin();
        for (; !fa.atEnd() && !fb.atEnd(); ++fa, ++fb) {
            EXPECT_EQ(fa.fragment().text(), fb.fragment().text());
            EXPECT_TRUE(fa.fragment().charFormat() == fb.fragment().charFormat()) << a.text().toStdString();
        }
        EXPECT_TRUE(fa.atEnd() && fb.atEnd()) << a.text().toStdString();
    }
    // Runs, colours, pictures and paragraph formats as RTF.
    EXPECT_EQ(RtfWriter::write(shown), RtfWriter::write(expected));
}

} // namespace

// The run writes the shown documents in batches; whenever the console lets
// events through (where a window paints), the documents a window holds show
// everything written so far, and all of it when the run has ended.
TEST(ZadWholeRun, WheneverEventsAreProcessedTheShownDocumentsHoldAllTheRunWrote)
{
    ScriptedDialogService dialogs;
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("whole run"));
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"),
                QDir(TestEnv::freshFolder("whole run models")).filePath(QStringLiteral("Models.mdb")));
    ZadSimBench b(DemoControllers::file(QStringLiteral("KIV-74")), ZadBenchInstruments::AllWithImpedance);
    ASSERT_TRUE(b.kiv.connected());
    readyForWholeRun(b);
    // Held as a result window holds them: read without asking the documents.
    ResultDocument* docs[] = {&b.data.content(), &b.report.content()};
    const QTextDocument* shown[] = {&docs[0]->textDocument(), &docs[1]->textDocument()};
    int pumps = 0, behind = 0;
    b.onPump = [&] {
        ++pumps;
        for (int d = 0; d < 2; ++d) {
            const auto& paragraphs = docs[d]->paragraphs();
            const int written = int(paragraphs.size());
            const QString last = shown[d]->lastBlock().text().remove(QChar::ObjectReplacementCharacter);
            if (shown[d]->blockCount() != written || last != paragraphs.back().text())
                ++behind;
            // The last paragraph's indent and tab stops too.
            else if (shownFormat(shown[d]->lastBlock())
                     != std::pair{paragraphs.back().leftIndent, paragraphs.back().tabs})
                ++behind;
        }
    };
    b.engine.cmdStart_Click();
    EXPECT_GT(pumps, 1000);
    EXPECT_EQ(behind, 0);
    for (int d = 0; d < 2; ++d) {
        EXPECT_FALSE(docs[d]->batched());
        EXPECT_EQ(shownLines(*shown[d]), writtenLines(*docs[d]));
        // Every paragraph shows the indent and tab stops it was written with.
        const auto& paragraphs = docs[d]->paragraphs();
        int i = 0, wrong = 0;
        for (QTextBlock block = shown[d]->begin(); block.isValid() && size_t(i) < paragraphs.size();
             block = block.next(), ++i)
            if (shownFormat(block) != std::pair{paragraphs[size_t(i)].leftIndent, paragraphs[size_t(i)].tabs})
                ++wrong;
        EXPECT_EQ(wrong, 0) << d;
    }
    EXPECT_TRUE(b.report.content().plainText().contains(QStringLiteral("Test Summary")));
}

// Outside a run every piece shows at once; in batches a piece shows at the
// next turn of the event loop, or when the batches end.
TEST(ZadWriter, BatchedTextShowsAtTheNextTurnOfTheEventLoop)
{
    ResultDocument doc;
    const QTextDocument& shown = doc.textDocument();
    doc.insertText(QStringLiteral("1.0 Configure ZAD\r\nVolts\t"));
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t"));
    doc.setBatched(true);
    doc.setBold(true);
    doc.insertText(QStringLiteral("120.0\t"));
    doc.setBold(false);
    doc.insertText(QStringLiteral("Passed\r\nAmps"));
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t")) << "held";
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t120.0\tPassed\nAmps"));
    doc.insertText(QStringLiteral("\t5.0"));
    doc.setBatched(false);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("1.0 Configure ZAD\nVolts\t120.0\tPassed\nAmps\t5.0"));
    // The bold run kept its format.
    QTextCursor at(const_cast<QTextDocument*>(&shown));
    at.setPosition(QStringLiteral("1.0 Configure ZAD\nVolts\t1").size());
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(QStringLiteral("1.0 Configure ZAD\nVolts\t120.0\tP").size());
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
}

// Paragraph formats and pictures are held with the text of a batch: the
// batch shows in one edit of the shown document, with the same paragraphs,
// formats, runs and pictures as a document that shows every piece at once.
TEST(ZadWriter, ABatchShowsInOneEditWhatPieceByPieceWritingShows)
{
    using Tabs = ResultDocument::Tabs;
    const Tabs wide{2500, 4600, 6700, 8800, 10900, 13000, 15100};
    const Tabs narrow{800, 1600, 2400, 3200, 4000, 4800, 5600};
    QImage graph(12, 8, QImage::Format_RGB32);
    graph.fill(qRgb(20, 90, 200));
    struct Case {
        const char* name;
        std::function<void(ResultDocument&)> write;
        int editsAtOnce; // edits of the shown document before the batch shows
    };
    const Case cases[] = {
        {"formats of paragraphs begun in the batch",
         [&](ResultDocument& d) {
             d.insertText(QStringLiteral("2.0 - Calibration\r\n"));
             d.setParagraphFormat(400, wide);
             d.setBold(true);
             d.insertText(QStringLiteral("Volts\t"));
             d.setBold(false);
             d.insertText(QStringLiteral("120.0\r\n"));
             d.setParagraphFormat(0, narrow);
             d.setParagraphFormat(0, narrow);
             d.insertText(QStringLiteral("a\tb\r\n\r\nc"));
             d.setParagraphFormat(400, narrow);
         },
         0},
        {"the format of the paragraph shown already, text held before and after",
         [&](ResultDocument& d) {
             d.insertText(QStringLiteral("Amps\t"));
             d.setParagraphFormat(400, wide);
             d.setColour(qRgb(255, 0, 0));
             d.insertText(QStringLiteral("4.5\r\nnext"));
             d.setParagraphFormat(0, narrow);
         },
         0},
        {"only the format of the paragraph shown already", [&](ResultDocument& d) { d.setParagraphFormat(400, wide); }, 0},
        {"the format of the paragraph shown already, again and again, with pictures and a paragraph begun after",
         [&](ResultDocument& d) {
             d.setParagraphFormat(400, wide);
             d.setParagraphFormat(0, narrow);
             d.setBold(true);
             d.insertText(QStringLiteral("Volts\t"));
             d.setParagraphFormat(600, wide);
             d.insertIcon(QStringLiteral("PASS_ICON"));
             d.setBold(false);
             d.insertImage(graph);
             d.insertText(QStringLiteral("\r\nnext\t"));
             d.setParagraphFormat(0, narrow);
             d.insertText(QStringLiteral("\r\n"));
         },
         0},
        {"pictures between text and paragraph ends",
         [&](ResultDocument& d) {
             d.insertText(QStringLiteral("Phase A\t"));
             d.insertIcon(QStringLiteral("PASS_ICON"));
             d.insertText(QStringLiteral("\tPassed\r\n"));
             d.setParagraphFormat(400, wide);
             d.insertIcon(QStringLiteral("FAIL_ICON"));
             d.insertImage(graph);
             d.insertText(QStringLiteral("\r\n"));
             d.insertIcon(QStringLiteral("PASS_ICON"));
         },
         0},
        {"lines in one format, bold lines and empty paragraphs between them",
         [&](ResultDocument& d) {
             d.insertText(QStringLiteral("\r\nVolts\t120.0\r\nAmps\t4.5\r\n\r\n"));
             d.setBold(true);
             d.insertText(QStringLiteral("Phase B\r\n"));
             d.setBold(false);
             d.insertText(QStringLiteral("Freq\t60.0\r\n"));
             d.setParagraphFormat(400, wide);
             d.insertText(QStringLiteral("\r\nwide\r\nwider\r\n"));
             d.setColour(qRgb(0, 128, 0));
             d.insertText(QStringLiteral("Passed\r\n\r\n"));
             d.insertIcon(QStringLiteral("PASS_ICON"));
             d.insertText(QStringLiteral("\r\nlast\r\n"));
         },
         0},
        {"the same format again changes nothing",
         [&](ResultDocument& d) {
             d.insertText(QStringLiteral("\r\n"));
             d.setParagraphFormat(400, wide);
             d.insertText(QStringLiteral("x\r\n"));
             d.setParagraphFormat(400, wide);
             d.insertText(QStringLiteral("y"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultDocument atOnce, batched;
        for (ResultDocument* d : {&atOnce, &batched}) {
            d->insertText(QStringLiteral("1.0 Configure ZAD\r\n"));
            d->setParagraphFormat(200, narrow);
            d->insertText(QStringLiteral("start\t"));
        }
        // As a window holds it: laid out (a document without a layout tells
        // nobody of its edits).
        const QTextDocument& shown = batched.textDocument();
        ASSERT_NE(shown.documentLayout(), nullptr);
        int edits = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&shown, &QTextDocument::contentsChange, [&] { ++edits; });
        const QString before = shown.toPlainText();
        batched.setBatched(true);
        c.write(batched);
        c.write(atOnce);
        EXPECT_EQ(edits, c.editsAtOnce);
        EXPECT_EQ(shown.toPlainText(), before) << "held";
        QCoreApplication::processEvents();
        EXPECT_EQ(edits, c.editsAtOnce + 1);
        batched.setBatched(false);
        EXPECT_EQ(edits, c.editsAtOnce + 1);
        QObject::disconnect(counting);
        expectSameShown(shown, atOnce.textDocument());
        EXPECT_EQ(batched.toRtf(), atOnce.toRtf());
    }
}

// A result file shown from disk and written on in batches (a run on the
// file of an earlier run) shows what writing it at once shows: the
// loaded last paragraph's format changes with the batch.
TEST(ZadWriter, ALoadedFileWrittenOnInBatchesShowsWhatWritingAtOnceShows)
{
    const QString path = QDir(TestEnv::freshFolder("loaded result")).filePath(QStringLiteral("earlier.rpt"));
    {
        ResultDocument earlier;
        earlier.setParagraphFormat(300, {900, 1800, 2700, 3600, 4500, 5400, 6300});
        earlier.setBold(true);
        earlier.insertText(QStringLiteral("1.0 Configure ZAD\r\n"));
        earlier.setBold(false);
        earlier.insertIcon(QStringLiteral("PASS_ICON"));
        earlier.insertText(QStringLiteral("\tVolts\t120.0"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier.toRtf());
    }
    ResultDocument atOnce, batched;
    for (ResultDocument* d : {&atOnce, &batched}) {
        QString error;
        ASSERT_TRUE(d->showFile(path, &error)) << error.toStdString();
    }
    const QTextDocument& shown = batched.textDocument();
    const QString before = shown.toPlainText();
    batched.setBatched(true);
    for (ResultDocument* d : {&batched, &atOnce}) {
        d->setParagraphFormat(600, {1200, 2400, 3600, 4800, 6000, 7200, 8400});
        d->setColour(qRgb(255, 0, 0));
        d->insertText(QStringLiteral("\tOut Of Tol"));
        d->setParagraphFormat(0, {1000, 2000, 3000, 4000, 5000, 6000, 7000});
        d->insertText(QStringLiteral("\r\nnext\r\n"));
    }
    EXPECT_EQ(shown.toPlainText(), before) << "held";
    QCoreApplication::processEvents();
    EXPECT_NE(shown.toPlainText(), before);
    batched.setBatched(false);
    expectSameShown(shown, atOnce.textDocument());
    EXPECT_EQ(batched.toRtf(), atOnce.toRtf());
}

namespace {

// Every shown character in the format it was written in: text in a format
// of just its weight and colour, a picture by its name; every paragraph
// with its indent and tab stops.
void expectShownAsWritten(ResultDocument& doc)
{
    struct Char {
        QChar c;
        QTextCharFormat format;
    };
    std::vector<Char> written, shown;
    for (const ResultDocument::Paragraph& p : doc.paragraphs()) {
        for (const ResultDocument::Run& r : p.runs) {
            if (!r.text.isEmpty()) {
                QTextCharFormat f;
                f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
                f.setForeground(QColor::fromRgb(r.colour));
                for (QChar c : r.text)
                    written.push_back({c, f});
            } else {
                QTextImageFormat f;
                f.setName(r.image >= 0 ? QStringLiteral("zadimage:") : QStringLiteral("zadicon:") + r.iconKey);
                written.push_back({QChar::ObjectReplacementCharacter, f});
            }
        }
        written.push_back({QChar::ParagraphSeparator, {}});
    }
    const QTextDocument& text = doc.textDocument();
    auto paragraph = doc.paragraphs().begin();
    ASSERT_EQ(size_t(text.blockCount()), doc.paragraphs().size());
    for (QTextBlock b = text.begin(); b.isValid(); b = b.next(), ++paragraph) {
        EXPECT_EQ(shownFormat(b), std::pair(paragraph->leftIndent, paragraph->tabs)) << b.text().toStdString();
        for (QTextBlock::iterator f = b.begin(); !f.atEnd(); ++f)
            for (QChar c : f.fragment().text())
                shown.push_back({c, f.fragment().charFormat()});
        shown.push_back({QChar::ParagraphSeparator, {}});
    }
    ASSERT_EQ(shown.size(), written.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const Char &s = shown[i], &w = written[i];
        EXPECT_EQ(s.c, w.c) << i;
        if (w.format.isImageFormat()) {
            EXPECT_TRUE(s.format.isImageFormat()
                        && s.format.toImageFormat().name().startsWith(w.format.toImageFormat().name()))
                << i << " " << s.format.toImageFormat().name().toStdString();
        } else if (w.c != QChar::ParagraphSeparator) {
            EXPECT_TRUE(s.format == w.format) << i << " " << QString(s.c).toStdString() << " weight "
                                              << s.format.fontWeight() << " colour "
                                              << s.format.foreground().color().name().toStdString();
        }
    }
}

} // namespace

// The shown document is written with formats made once and used again: a
// run shows in its own weight and colour however the formats before it
// changed, came back or went unused, with pictures between; written at
// once, in a batch per write or in one batch, and again after the
// document is emptied.
TEST(ZadWriter, EveryShownRunHasTheWeightColourAndParagraphFormatItWasWrittenWith)
{
    using Tabs = ResultDocument::Tabs;
    const Tabs wide{2500, 4600, 6700, 8800, 10900, 13000, 15100};
    const Tabs narrow{800, 1600, 2400, 3200, 4000, 4800, 5600};
    const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
    QImage graph(12, 8, QImage::Format_RGB32);
    graph.fill(qRgb(20, 90, 200));
    using Write = std::function<void(ResultDocument&)>;
    auto text = [](const char* t) { return [t](ResultDocument& d) { d.insertText(QString::fromLatin1(t)); }; };
    auto bold = [](bool on) { return [on](ResultDocument& d) { d.setBold(on); }; };
    auto colour = [](QRgb c) { return [c](ResultDocument& d) { d.setColour(c); }; };
    auto icon = [](const char* key) { return [key](ResultDocument& d) { d.insertIcon(QString::fromLatin1(key)); }; };
    auto stops = [](int indent, Tabs t) { return [indent, t](ResultDocument& d) { d.setParagraphFormat(indent, t); }; };
    struct Case {
        const char* name;
        std::vector<Write> writes;
    };
    const Case cases[] = {
        {"one format in several writes, empty writes between",
         {text("Volts"), text(""), text("\t120.0"), text(""), text("\r\nAmps\t4.5\r\n"), text("Hz")}},
        {"weight and colour changing and coming back",
         {bold(true), text("Phase A"), bold(false), text("\t"), colour(red), text("OUT"), bold(true), text("B"),
          colour(black), text("C\r\n"), bold(false), text("D"), colour(red), text("E"), bold(true), text("F"),
          colour(black), bold(false), text("G")}},
        {"formats changed with no text between",
         {bold(true), colour(red), bold(false), text(""), colour(black), text("x"), bold(true), bold(false), text("y"),
          colour(red), colour(black), bold(true), text("z\r\n")}},
        {"pictures between runs",
         {text("a"), icon("PASS_ICON"), text("a"), icon("PASS_ICON"), icon("PASS_ICON"),
          [&](ResultDocument& d) { d.insertImage(graph); }, bold(true), icon("FAIL_ICON"), text("b\r\n"),
          icon("FAIL_ICON"), bold(false), text("c"), colour(red), icon("PASS_ICON"), text("d")}},
        {"paragraph formats changing and coming back",
         {stops(400, wide), text("x\r\n"), stops(0, narrow), text("y\r\n"), stops(400, wide), text("z\r\n"),
          stops(0, narrow), stops(400, wide), text("w"), stops(0, narrow), text("\r\nv")}},
    };
    enum class Mode { AtOnce, BatchPerWrite, OneBatch };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::AtOnce, Mode::BatchPerWrite, Mode::OneBatch}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(int(mode)));
            ResultDocument doc;
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "new document" : "emptied document");
                doc.setBatched(mode != Mode::AtOnce);
                // The same writes twice: formats made by the first are used
                // again.
                for (int twice = 0; twice < 2; ++twice) {
                    for (const Write& w : c.writes) {
                        w(doc);
                        if (mode == Mode::BatchPerWrite)
                            QCoreApplication::processEvents();
                    }
                }
                doc.setBatched(false);
                expectShownAsWritten(doc);
                doc.clear();
            }
        }
    }
}
