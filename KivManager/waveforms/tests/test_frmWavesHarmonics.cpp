// The library's Synthesis and Analysis tabs as a user meets them: the tab
// strip's and the grids' menus (mouse and keys), presets and harmonic
// counts, values typed into the synthesis grid, F5, the analysis of what was
// synthesized, harmonic files saved and loaded through the scripted file
// dialogs, waveform #1 kept as it is, and the close question.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "DialogService.h"
#include "NumberText.h"
#include "ScriptedDialogService.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
    bool refuseSave = false;
    bool CheckWaveRms(int, const std::vector<float>&, const QString&) override { return refuseSave; }
};

struct Window {
    ScriptedDialogService dialogs;
    Owner owner;
    frmWaves w;
    explicit Window(const std::vector<std::vector<float>>& rows)
    {
        w.InitWaves(&owner, int(rows.size()), 1);
        fillRows(w, rows);
        w.resize(1000, 760);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QTabBar* tabs() const { return w.tabMode->tabBar(); }
    QTableWidget* synth() const { return w.grid[1]; }
    QTableWidget* analysis() const { return w.grid[2]; }
    void clickRow(int n)
    {
        const QModelIndex at = w.tblWave->model()->index(n - 1, 1);
        w.tblWave->scrollTo(at);
        QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {}, w.tblWave->visualRect(at).center());
    }
    void clickTab(int i) { QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(i).center()); }
    // The selected tab's menu by a right click on the tab strip (at tab
    // `under`, whichever is selected), one item picked.
    void tabCommand(const QString& item, int under)
    {
        pickFromNextPopup(item);
        QTest::mouseClick(tabs(), Qt::RightButton, {}, tabs()->tabRect(under).center());
    }
    // A grid's menu from the keyboard.
    void gridCommand(QTableWidget* g, const QString& item)
    {
        g->setFocus();
        pickFromNextPopup(item);
        QTest::keyClick(g, Qt::Key_Menu);
    }
    void typeInto(QTableWidget* g, int row, int col, const QString& text)
    {
        const QModelIndex at = g->model()->index(row - 1, col);
        g->scrollTo(at);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(at).center());
        auto* editor = w.findChild<QLineEdit*>(QStringLiteral("txtCellEdit"));
        ASSERT_TRUE(editor && editor->isVisible());
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QString cell(QTableWidget* g, int row, int col) const { return g->item(row - 1, col)->text(); }
    int shownRows(QTableWidget* g) const
    {
        int n = 0;
        for (int r = 0; r < g->rowCount(); ++r)
            n += g->isRowHidden(r) ? 0 : 1;
        return n;
    }
    QString crcText(int n) const { return w.table().row(n).crcText; }
};

QString loc(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

std::vector<float> sine()
{
    std::vector<float> s(1024);
    for (int i = 0; i < 1024; ++i)
        s[size_t(i)] = float(std::round(100.0 * std::sin(2 * M_PI * i / 1024) * 100) / 100);
    return s;
}

} // namespace

TEST(frmWavesHarmonics, PresetsCountsAndTypedHarmonicsSynthesizeTheWaveform)
{
    Window t({sine(), constant(0), constant(10)});
    t.clickRow(2);
    t.clickTab(1);
    EXPECT_EQ(t.shownRows(t.synth()), 0);
    // The right button over the strip opens the selected tab's menu, even
    // over another tab.
    t.tabCommand(QStringLiteral("Triangle"), 2);
    ASSERT_EQ(t.w.tabMode->currentIndex(), 1);
    EXPECT_EQ(t.shownRows(t.synth()), 51);
    EXPECT_EQ(t.cell(t.synth(), 3, 1), loc("11.1111"));
    EXPECT_EQ(t.cell(t.synth(), 3, 2), QStringLiteral("180"));
    EXPECT_EQ(t.cell(t.synth(), 5, 1), loc("4.0000"));
    EXPECT_EQ(t.cell(t.synth(), 7, 2), QStringLiteral("180"));
    // The waveform follows: its peak 100, the row's CRC, the edit mark.
    const std::vector<float> triangle = t.w.samples();
    EXPECT_FLOAT_EQ(*std::max_element(triangle.begin(), triangle.end()), 100.0f);
    EXPECT_EQ(t.crcText(2), QString::number(crcOf(triangle)));
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_EQ(t.w.grid[0]->item(256, 2)->text(), loc(KivText::singleText(triangle[256]).toLatin1().constData()));
    QTRY_COMPARE(t.w.tabMode->tabText(1), QStringLiteral("Synthesis"));

    // Keys: the grid's menu chooses 64 harmonics, the only count checked.
    t.gridCommand(t.synth(), QStringLiteral("64 Harmonics"));
    EXPECT_EQ(t.shownRows(t.synth()), 64);
    int checked = 0;
    for (QAction* a : t.w.SynthesisPopup->actions())
        if (a->isChecked()) {
            ++checked;
            EXPECT_EQ(a->text(), QStringLiteral("64 Harmonics"));
        }
    EXPECT_EQ(checked, 1);

    // Typed values are held within their limits and synthesize at once.
    struct Case {
        int row, col;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {{1, 1, "200", "150"}, {3, 2, "-400", "-360"}, {9, 1, "12.5", "12.5"}, {9, 1, "-3", "0"}};
    for (const Case& c : cases) {
        const std::vector<float> before = t.w.samples();
        t.typeInto(t.synth(), c.row, c.col, loc(c.typed));
        EXPECT_EQ(t.cell(t.synth(), c.row, c.col), loc(c.shown)) << c.typed;
        EXPECT_NE(t.w.samples(), before) << c.typed;
    }
    // All magnitudes zero: a constant 100 % (the 12-bit zero scaled up).
    t.tabCommand(QStringLiteral("Sine"), 1);
    t.typeInto(t.synth(), 1, 1, QStringLiteral("0"));
    for (float v : t.w.samples())
        ASSERT_FLOAT_EQ(v, 100.0f);

    // Another waveform (the change reverted): the synthesis is out of date
    // until F5 on the strip.
    t.dialogs.answerMsgBox(vbNo);
    t.clickRow(3);
    EXPECT_EQ(t.w.samples(), constant(10));
    QTRY_COMPARE(t.w.tabMode->tabText(1), QStringLiteral("Synthesis*"));
    t.tabs()->setFocus();
    QTest::keyClick(t.tabs(), Qt::Key_F5);
    EXPECT_EQ(t.w.samples(), constant(100));
    QTRY_COMPARE(t.w.tabMode->tabText(1), QStringLiteral("Synthesis"));
}

TEST(frmWavesHarmonics, AnalysisGivesBackTheSynthesizedHarmonics)
{
    Window t({sine(), constant(0), constant(25)});
    t.clickRow(2);
    t.clickTab(1);
    t.tabCommand(QStringLiteral("Sine"), 1);
    t.clickTab(2);
    // Harmonic 1 at 100 % and phase 0, what is left from the two-decimal samples.
    EXPECT_EQ(t.cell(t.analysis(), 1, 0), QStringLiteral("THD"));
    EXPECT_EQ(t.cell(t.analysis(), 1, 1), QStringLiteral("0.020"));
    EXPECT_EQ(t.cell(t.analysis(), 4, 0), QStringLiteral("1"));
    EXPECT_EQ(t.cell(t.analysis(), 4, 1), loc("100.000"));
    EXPECT_EQ(t.cell(t.analysis(), 4, 2), loc("0.000"));
    EXPECT_EQ(t.cell(t.analysis(), 514, 0), QStringLiteral("511"));
    QTRY_COMPARE(t.w.tabMode->tabText(2), QStringLiteral("Analysis"));

    // Another waveform, no fundamental: F5 in the grid analyses it.
    t.dialogs.answerMsgBox(vbNo);
    t.clickRow(3);
    QTRY_COMPARE(t.w.tabMode->tabText(2), QStringLiteral("Analysis*"));
    t.analysis()->setFocus();
    QTest::keyClick(t.analysis(), Qt::Key_F5);
    EXPECT_EQ(t.cell(t.analysis(), 4, 1), loc("0.000"));
    EXPECT_EQ(t.cell(t.analysis(), 1, 1), QStringLiteral("0.000"));
    QTRY_COMPARE(t.w.tabMode->tabText(2), QStringLiteral("Analysis"));
}

TEST(frmWavesHarmonics, WaveformOneIsNeverSynthesized)
{
    Window t({sine(), constant(0)});
    t.clickRow(2);
    t.clickTab(1);
    // Moving to waveform #1 leaves the synthesis tab and greys its menu.
    t.clickRow(1);
    EXPECT_EQ(t.w.tabMode->currentIndex(), 0);
    for (QAction* a : t.w.SynthesisPopup->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    for (QAction* a : t.w.AnalysisPopup->actions())
        if (!a->isSeparator()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    // Chosen again by hand: F5 and a click on a cell change nothing.
    t.clickTab(1);
    t.tabs()->setFocus();
    QTest::keyClick(t.tabs(), Qt::Key_F5);
    EXPECT_EQ(t.w.samples(), sine());
    EXPECT_EQ(t.shownRows(t.synth()), 0);
    EXPECT_FALSE(t.w.WaveDirty());
    // Back on waveform 2 everything is there again, the tab kept.
    t.clickRow(2);
    EXPECT_EQ(t.w.tabMode->currentIndex(), 1);
    for (QAction* a : t.w.SynthesisPopup->actions())
        if (!a->isSeparator()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
}

TEST(frmWavesHarmonics, HarmonicFilesSaveAndLoad)
{
    QTemporaryDir dir;
    Window t({sine(), constant(0)});
    t.clickRow(2);
    t.clickTab(1);
    t.tabCommand(QStringLiteral("Square"), 1);
    const std::vector<float> square = t.w.samples();
    const QString synthFile = dir.filePath(QStringLiteral("square.csv"));
    t.dialogs.answerFile(synthFile);
    t.gridCommand(t.synth(), QStringLiteral("Save Harmonics..."));
    ASSERT_FALSE(t.dialogs.prompts(QStringLiteral("save")).empty());
    EXPECT_EQ(t.dialogs.prompts(QStringLiteral("save")).back().title, QStringLiteral("Save Harmonics to:"));
    QFile f(synthFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_EQ(lines.size(), 513);   // heading, 511 harmonics, the end
    EXPECT_EQ(lines[0], QByteArray("[Harm#, Magnitude, Phase]\r"));
    EXPECT_EQ(lines[1], QByteArray("1,100,0\r"));
    EXPECT_EQ(lines[3], QByteArray("3,33.3333,0\r"));
    EXPECT_EQ(lines[51], QByteArray("51,1.9608,0\r"));

    // Another preset, then the file back: the same texts and waveform.
    t.tabCommand(QStringLiteral("Triangle"), 1);
    t.dialogs.answerFile(synthFile);
    t.tabCommand(QStringLiteral("Load Harmonics..."), 1);
    EXPECT_EQ(t.cell(t.synth(), 3, 1), loc("33.3333"));
    EXPECT_EQ(t.cell(t.synth(), 3, 2), QStringLiteral("0"));
    EXPECT_EQ(t.w.samples(), square);

    // The analysis grid saves THD, OHD and EHD first; loading that file
    // skips them and fills harmonics 1 on.
    t.clickTab(2);
    const QString analysisFile = dir.filePath(QStringLiteral("analysis.csv"));
    t.dialogs.answerFile(analysisFile);
    t.tabCommand(QStringLiteral("Save Harmonics..."), 2);
    QFile a(analysisFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QList<QByteArray> alines = a.readAll().split('\n');
    a.close();
    ASSERT_EQ(alines.size(), 516);
    EXPECT_TRUE(alines[1].startsWith("THD,")) << alines[1].toStdString();
    EXPECT_TRUE(alines[1].endsWith(",\r"));
    EXPECT_EQ(alines[4], QByteArray("1,100.000,0.000\r"));
    t.clickTab(1);
    t.tabCommand(QStringLiteral("Sine"), 1);
    t.dialogs.answerFile(analysisFile);
    t.tabCommand(QStringLiteral("Load Harmonics..."), 1);
    EXPECT_EQ(t.cell(t.synth(), 1, 1), loc("100.000"));
    EXPECT_EQ(t.cell(t.synth(), 3, 1), loc(alines[6].split(',')[1].constData()));

    // Too large a fundamental is reported and changes nothing.
    const QString big = dir.filePath(QStringLiteral("big.csv"));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("[Harm#, Magnitude, Phase]\r\n1,500,0\r\n");
    b.close();
    const std::vector<float> before = t.w.samples();
    t.dialogs.answerFile(big);
    t.tabCommand(QStringLiteral("Load Harmonics..."), 1);
    ASSERT_FALSE(t.dialogs.prompts(QStringLiteral("msgbox")).empty());
    EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).back().title, QStringLiteral("Synthesis Error"));
    EXPECT_EQ(t.w.samples(), before);

    // A file that cannot be read: the open message, the grid as it was.
    t.dialogs.answerFile(dir.filePath(QStringLiteral("missing.csv")));
    t.tabCommand(QStringLiteral("Load Harmonics..."), 1);
    EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).back().title, QStringLiteral("Error"));
    EXPECT_TRUE(t.dialogs.prompts(QStringLiteral("msgbox")).back().text.startsWith(
        QStringLiteral("Unable to open \"missing.csv\". Make sure this file is not currently in use or is the right format.")));
    EXPECT_EQ(t.cell(t.synth(), 1, 1), loc("500"));
}

TEST(frmWavesHarmonics, YesThatStoresNothingKeepsTheWindowOnTheChange)
{
    Window t({sine(), constant(0), constant(5)});
    t.clickRow(2);
    t.clickTab(1);
    t.tabCommand(QStringLiteral("Square"), 1);
    ASSERT_TRUE(t.w.WaveDirty());
    // The owner refuses the save: Yes stored nothing, so the close stops.
    t.owner.refuseSave = true;
    t.dialogs.answerMsgBox(vbYes);
    bool cancel = false;
    t.w.Form_QueryUnload(&cancel, -1);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).back().title, QStringLiteral("Save Waveform"));
    EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).back().text, QStringLiteral("Save changes to Waveform #2?"));
    EXPECT_TRUE(t.w.WaveDirty());
    // Leaving the row the same way stays on it.
    t.dialogs.answerMsgBox(vbYes);
    t.clickRow(3);
    EXPECT_EQ(t.w.currentWaveform(), 2);
    EXPECT_TRUE(t.w.WaveDirty());
    // Once the owner agrees, Yes saves and the close goes on.
    t.owner.refuseSave = false;
    t.dialogs.answerMsgBox(vbYes);
    cancel = false;
    t.w.Form_QueryUnload(&cancel, -1);
    EXPECT_FALSE(cancel);
    EXPECT_FALSE(t.w.WaveDirty());
}
