// A whole run: Start on all sixteen rows, on the controller simulator with
// every instrument of the bench and the test's clock, for a controller of
// each family.
#include "ResultDocument.h"
#include "ZadFakes.h"
#include "ZadWholeRunBench.h"

#include "AppSettings.h"
#include "ScriptedDialogService.h"

#include <QCoreApplication>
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
        }
    };
    b.engine.cmdStart_Click();
    EXPECT_GT(pumps, 1000);
    EXPECT_EQ(behind, 0);
    for (int d = 0; d < 2; ++d) {
        EXPECT_FALSE(docs[d]->batched());
        EXPECT_EQ(shownLines(*shown[d]), writtenLines(*docs[d]));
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
