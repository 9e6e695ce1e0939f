// The test sequence window judging a sequence against the connected source:
// steps and limits the source cannot take turn red, the Program List is
// checked as it is typed, limits are edited in their grid, and Allow Edit
// locks the sequence with its password. Through keys and mouse on the
// window, against the demo controllers of the simulator.

#include "../../studio/tests/StudioTestSupport.h"
#include "TestSequenceStudioTest.h"

#include "CellTextEditor.h"
#include "DemoControllers.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "TestSteps.h"
#include "frmTestSequence.h"
#include "frmOutputSeq.h"
#include "frmOutputSeqBrowser.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

namespace {

using TestSteps::steadyState;

// Writes sequence files and demo controllers for a test, and reads the red marks back from what
// the window displays: the step model, the limits grid and the tab icon.
class SequenceChecks : public TestSequenceStudioTest {
protected:
    SequenceChecks() : TestSequenceStudioTest("seqchecks") {}
    // The KIV-74 demo, with its frequency and voltage ranges replaced.
    QString demo(const QString& name, const QString& freqRange, const QString& voltRange)
    {
        // Both searched texts must match the demo's source to the letter, because replace leaves a
        // text without a match as it is and the demo would keep its own ranges.
        QString text = DemoControllers::source("KIV-74");
        text.replace("Freq Lim Range = 20,5000", "Freq Lim Range = " + freqRange);
        text.replace("Volt Lim Range = 0,600", "Volt Lim Range = " + voltRange);
        return DemoControllers::fileFromText(text, QDir(folder).filePath(name + ".mdb"));
    }
    void closeEverything()
    {
        // Ends the first window inside a test so that a second controller can be opened. Window
        // pointers taken before this call must be fetched again, and clearing studio keeps the old
        // one from being used.
        StudioTest::TearDown();
        studio = nullptr;
    }
    QString writeSequence(const QList<TestStepRecord>& steps, const QString& limits, const QString& password = {},
                          int allowEdit = 1)
    {
        // The limits text is minimum and maximum frequency, then minimum and maximum voltage,
        // split by commas. AllowEdit is 1 unless a test passes something else, so sequences start
        // unlocked.
        return TestSequenceStudioTest::writeSequence("checks.tsq", steps, [&](TestSequenceDocument& doc) {
            doc.mInfo.Limits = limits;
            doc.mInfo.AllowEditPassword = password;
            doc.mInfo.AllowEdit = qint16(allowEdit);
        });
    }
    static QList<bool> redValues(frmTestSequence* w)
    {
        QList<bool> out;
        // Column 2 holds the step's value. A row without a colour of its own yields a default
        // brush, which is black, and so counts as not red.
        for (int r = 0; r < w->stepModel->rowCount(); ++r)
            out << (w->stepModel->index(r, 2).data(Qt::ForegroundRole).value<QBrush>().color() == QColor(255, 0, 0));
        return out;
    }
    static QList<bool> redLimits(frmTestSequence* w)
    {
        QList<bool> out;
        // The four rows follow the order of the limits text, with the value in column 1.
        for (int r = 0; r < 4; ++r)
            out << (w->gridLimits->item(r, 1)->foreground().color() == QColor(Qt::red));
        return out;
    }
    // Tab 1 is the preferences page; an icon on it is the sign that something on the page is
    // wrong.
    static bool prefsMarked(frmTestSequence* w) { return !w->tabGroup->tabIcon(1).isNull(); }
    static void showPrefs(frmTestSequence* w)
    {
        QTest::mouseClick(w->tabGroup->tabBar(), Qt::LeftButton, {}, w->tabGroup->tabBar()->tabRect(1).center());
        settle();
    }
};

// A form-2 program at 200 V needs a source that reaches 300 V; limits up to
// 500 Hz and 300 V need those ranges.
QList<TestStepRecord> twoPrograms()
{
    // Just the first program asks for more than steadyState gives, so the second row shows that a
    // mark stays on the step that earned it.
    TestStepRecord high = steadyState(0, 1);
    high.Form = "2";
    high.Volt = {"200", "0", "0"};
    TestStepRecord plain = steadyState(0, 1);
    return {high, plain};
}

TEST_F(SequenceChecks, OnlyTheSmallerSourceMarksWhatItCannotTake)
{
    // One file is opened on two sources. Against 20 to 400 Hz and 0 to 150 V, the limits 40 and 0
    // fit while 500 and 300 are above the range, which gives the pattern false, true, false, true.
    // Against the larger source all four fit.
    const QString path = writeSequence(twoPrograms(), "40,500,0,300");

    frmTestSequence* w = windowOnController(demo("small", "20,400", "0,150"));
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    EXPECT_EQ(redValues(w), QList<bool>({true, false}));
    EXPECT_EQ(redLimits(w), QList<bool>({false, true, false, true}));
    EXPECT_TRUE(prefsMarked(w));
    // The red value comes from the voltage; form 2 itself is accepted by this source.
    EXPECT_TRUE(w->document().mSteps[0].VoltInvalid[0]);
    EXPECT_FALSE(w->document().mSteps[0].FormInvalid);

    // The file is not rewritten in between, so the marks must come from the connected source and
    // not from anything stored in the sequence.
    closeEverything();
    w = windowOnController(demo("large", "20,5000", "0,600"));
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    EXPECT_EQ(redValues(w), QList<bool>({false, false}));
    EXPECT_EQ(redLimits(w), QList<bool>({false, false, false, false}));
    EXPECT_FALSE(prefsMarked(w));
}

TEST_F(SequenceChecks, AnEditedLimitIsCheckedAndJudgesTheSteps)
{
    TestStepRecord fifty = steadyState(0, 1);
    // 50 Hz lies inside 40 to 500, so the step starts unmarked and changes colour with the limits
    // typed below.
    fifty.Freq = "50";
    const QString path = writeSequence({fifty}, "40,500,0,300");
    frmTestSequence* w = windowOnController(demo("large", "20,5000", "0,600"));
    ASSERT_NE(w, nullptr);
    openFile(w, path);
    showPrefs(w);
    ASSERT_EQ(redValues(w), QList<bool>({false}));

    // Each entry typed into the value cell, under "." and "," decimal signs.
    const struct {
        // The cases build on each other: "abc" is refused and leaves the 45.50 of the case before
        // it, and the maximum 10 is red because the minimum is 45.50 by then. A new case has to
        // fit the limits its predecessors leave, also at the start of the second locale's run.
        int row;
        const char* typed;      // with "." for the locale's decimal sign
        const char* shown;
        bool limitRed;
        bool stepRed;
        bool refused;
    } cases[] = {
        {0, "55", "55.00", false, true, false},     // the step's 50 Hz is now below the minimum
        {0, "45.5", "45.50", false, false, false},
        {0, "abc", "45.50", false, false, true},
        {1, "10", "10.00", true, true, false},      // a maximum below the minimum
        {1, "6000", "6000.00", true, false, false}, // above the source's range
        {1, "500", "500.00", false, false, false},
        {3, "150.25", "150.25", false, false, false},
    };
    // A default-constructed QLocale is a copy of the current default, kept to be restored after
    // the loop.
    const QLocale was;
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(l);
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1 %2 %3").arg(l.name()).arg(c.row).arg(c.typed).toStdString());
            dialogs.clear();
            // visualRect answers in viewport coordinates, so the click has to go to the viewport
            // and not to the grid itself.
            const QRect cell = w->gridLimits->visualRect(w->gridLimits->model()->index(c.row, 1));
            QTest::mouseClick(w->gridLimits->viewport(), Qt::LeftButton, {}, cell.center());
            settle();
            ASSERT_TRUE(w->cellEditor()->isOpen());
            EXPECT_EQ(w->cellEditor()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            // Selects the old value so that the typed text replaces it.
            QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w->cellEditor(), QString(c.typed).replace('.', l.decimalPoint()));
            QTest::keyClick(w->cellEditor(), Qt::Key_Return);
            settle();
            EXPECT_FALSE(w->cellEditor()->isOpen());
            // The shown text keeps "." even when the entry was typed with a decimal comma.
            EXPECT_EQ(w->gridLimits->item(c.row, 1)->text(), c.shown);
            EXPECT_EQ(redLimits(w)[c.row], c.limitRed);
            // The step is judged again after each entry. A limit outside the source's range does
            // not by itself mark the step: with a maximum of 6000 the limit is red, but 50 Hz is
            // still within the limits.
            EXPECT_EQ(redValues(w), QList<bool>({c.stepRed}));
            const auto boxes = dialogs.prompts("msgbox");
            EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u);
            if (!boxes.empty()) {
                EXPECT_EQ(boxes[0].text, "Value must be numeric.");
                EXPECT_EQ(boxes[0].title, "Entry Error");
            }
            // The limits share one comma-separated text, so a value stored with a decimal comma
            // would split into two fields and shift those behind it.
            EXPECT_EQ(w->document().mInfo.Limits.split(',').value(c.row), c.shown);
        }
    }
    QLocale::setDefault(was);
    EXPECT_TRUE(w->document().IsSequenceChanged());

    // From the keyboard: F2 on a value opens the box, Escape leaves the value.
    w->gridLimits->setFocus();
    // Row 2, the minimum voltage, is not touched by the cases above, so it still shows its first
    // value after the 77 is given up.
    w->gridLimits->setCurrentCell(2, 1);
    QTest::keyClick(w->gridLimits, Qt::Key_F2);
    ASSERT_TRUE(w->cellEditor()->isOpen());
    QTest::keyClicks(w->cellEditor(), "77");
    QTest::keyClick(w->cellEditor(), Qt::Key_Escape);
    EXPECT_FALSE(w->cellEditor()->isOpen());
    EXPECT_EQ(w->gridLimits->item(2, 1)->text(), "0.00");
    // A name or range cell opens nothing.
    QTest::mouseClick(w->gridLimits->viewport(), Qt::LeftButton, {},
                      w->gridLimits->visualRect(w->gridLimits->model()->index(0, 0)).center());
    EXPECT_FALSE(w->cellEditor()->isOpen());
}

// The Studio binds its sequence browser and the browser's editor to the
// window; a limit typed in reaches that editor while it holds a test step's
// program, and only then.
TEST_F(SequenceChecks, ATypedLimitReachesTheSequenceEditorOfATestStep)
{
    // The browser is registered before the window opens. The cast below gives null, and the test
    // stops, if the studio holds another kind of browser.
    RegisterSequenceBrowser();
    const QString path = writeSequence({steadyState(0, 1)}, "40,500,0,300");
    frmTestSequence* w = windowOnController(demo("large", "20,5000", "0,600"));
    ASSERT_NE(w, nullptr);
    auto* browser = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(w->mFrmKivStudio, studio);
    EXPECT_EQ(w->mFrmOutputSeqBrowser, browser);
    ASSERT_NE(w->mSeqEditor, nullptr);
    // Compares addresses: the window must point at the browser's own editor, not at a second one.
    EXPECT_EQ(w->mSeqEditor.data(), &browser->sequenceEditor());
    OutputSeqEditor& editor = *w->mSeqEditor;
    ASSERT_NE(editor.mFrmAdjust(), nullptr);
    openFile(w, path);
    showPrefs(w);

    // The editor's open mode: 1 its own sequence, 2 and 3 a test step's.
    const struct {
        int mode;
        int row;
        const char* typed;
        bool told;
    } cases[] = {
        {1, 0, "41", false},
        {2, 0, "42", true},
        {2, 1, "480", true},
        {3, 3, "250", true},
        {1, 3, "240", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("mode %1 row %2 %3").arg(c.mode).arg(c.row).arg(c.typed).toStdString());
        // How the program of a step comes into the editor is not the
        // window's concern here: the editor is put into that mode.
        editor.model.mMode = c.mode;
        // Maps a grid row to the editor's matching limit, in the same order as the limits text.
        auto limitText = [&editor](int row) {
            SeqAdjust& a = *editor.mFrmAdjust();
            switch (row) {
            case 0: return a.freqLimMinText();
            case 1: return a.freqLimMaxText();
            case 2: return a.voltLimMinText();
            default: return a.voltLimMaxText();
            }
        };
        // Read before typing, so that an entry the editor must not hear of can be compared with
        // it. In the last case 240 goes into the document while the editor keeps the 250 from the
        // case before.
        const QString before = limitText(c.row);
        const QRect cell = w->gridLimits->visualRect(w->gridLimits->model()->index(c.row, 1));
        QTest::mouseClick(w->gridLimits->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
        ASSERT_TRUE(w->cellEditor()->isOpen());
        QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->cellEditor(), c.typed);
        QTest::keyClick(w->cellEditor(), Qt::Key_Return);
        settle();
        // Compared as numbers because the texts differ: the entry "41" is kept with two decimals.
        // The document takes the limit in every mode.
        EXPECT_EQ(w->document().mInfo.Limits.split(',').value(c.row).toDouble(), QString(c.typed).toDouble());
        if (c.told)
            EXPECT_EQ(limitText(c.row).toDouble(), QString(c.typed).toDouble()) << limitText(c.row).toStdString();
        else
            EXPECT_EQ(limitText(c.row), before);
    }
    editor.model.mMode = 1;
}

TEST_F(SequenceChecks, TheProgramListIsCheckedWhenTheBoxIsLeft)
{
    // A window without a controller, since the list is judged by its own text alone.
    frmTestSequence w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    showPrefs(&w);
    QLineEdit* box = w.txt[2];
    // A range may start and end on the same number, as in "5-5", but may not run backwards. An
    // empty list and an empty place between two commas are both invalid.
    const struct {
        const char* typed;
        bool valid;
    } cases[] = {{"88, 90-93", true}, {"99-90", false}, {"", false}, {"5-5", true}, {"1,,2", false}, {"90-99", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, c.typed);
        // Tab takes the focus away, and leaving the box is what starts the check.
        QTest::keyClick(box, Qt::Key_Tab);
        settle();
        // The red text, the mark on the tab and the message come and go together. A valid list
        // after an invalid one must clear the first two again.
        EXPECT_EQ(box->palette().color(QPalette::Text) == QColor(255, 0, 0), !c.valid);
        EXPECT_EQ(prefsMarked(&w), !c.valid);
        // An invalid list is kept in the document too, so the user can correct it instead of
        // typing it anew.
        EXPECT_EQ(w.document().mInfo.ProgramList, c.typed) << "stored as typed";
        const auto boxes = dialogs.prompts("msgbox");
        // An assertion, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_EQ(boxes[0].title, "Invalid Program List");
            EXPECT_EQ(boxes[0].text, "Program numbers must be from 1 to 99 and and separated by \",\" or \"-\" "
                                     "(range).\r\nExample: \"88, 90-93\"");
            EXPECT_EQ(w.tabGroup->currentIndex(), 1);
        }
    }
    // The last list, "90-99", covers ten numbers. Counting exactly ten shows that 88 and 5 from
    // the earlier lists are gone, so the table is built afresh for each valid list.
    EXPECT_EQ(w.ProgramTable.count("?"), 10);
    EXPECT_EQ(w.ProgramTable[90], "?");
}

TEST_F(SequenceChecks, AllowEditAsksForThePasswordAndLocksTheSequence)
{
    // Two kinds of step, needed further down: a script's value can be edited in the box, a timer's
    // cannot.
    TestStepRecord script = TestSteps::plainStep(TestStepType::Script, "Script", "x = 1");
    TestStepRecord timer = TestSteps::plainStep(TestStepType::Timer, "Timer", "0000:00:01");
    auto w = std::make_unique<frmTestSequence>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    openFile(w.get(), writeSequence({script, timer}, "", "Secret", 0));
    showPrefs(w.get());
    QCheckBox* allow = w->ckb[0];
    // Both checks require every listed control to agree, so a half-locked window fails either one.
    // Locking also hides the password's characters.
    auto locked = [&] {
        return !w->txt[2]->isEnabled() && !w->txt[7]->isEnabled() && !w->gridLimits->isEnabled()
               && !w->gridTemplate->isEnabled() && w->rtf[2]->isReadOnly() && !w->num[0]->isEnabled()
               && w->txt[7]->echoMode() == QLineEdit::Password;
    };
    auto unlocked = [&] {
        return w->txt[2]->isEnabled() && w->txt[7]->isEnabled() && w->gridLimits->isEnabled()
               && w->gridTemplate->isEnabled() && !w->rtf[2]->isReadOnly() && w->num[0]->isEnabled()
               && w->txt[7]->echoMode() == QLineEdit::Normal;
    };
    EXPECT_FALSE(allow->isChecked());
    EXPECT_TRUE(locked());

    // The password must match exactly, including case and spaces. A cancelled prompt counts like a
    // wrong answer.
    const struct {
        std::optional<QString> answer;
        bool opens;
    } answers[] = {{QString("secret"), false}, {QString("Secret "), false}, {std::nullopt, false}, {QString("Secret"), true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer.value_or("(cancel)").toStdString());
        dialogs.clear();
        dialogs.answerInput(a.answer);
        // A check box reacts to clicks on its indicator and label, not on the empty space beside
        // them, so the click goes near the left edge.
        QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(6, allow->height() / 2));
        settle();
        ASSERT_EQ(dialogs.prompts("input").size(), 1u);
        EXPECT_EQ(dialogs.prompts("input")[0].title, "Enable \"Allow Edit\" Checkbox");
        EXPECT_EQ(dialogs.prompts("input")[0].text, "Enter Password:");
        // After a wrong answer the tick must be taken back, and the document must still say 0.
        EXPECT_EQ(allow->isChecked(), a.opens);
        EXPECT_EQ(a.opens ? unlocked() : locked(), true);
        EXPECT_EQ(w->document().mInfo.AllowEdit, a.opens ? 1 : 0);
    }
    // The file was saved with AllowEdit 0, so unlocking alone makes the sequence differ from it.
    EXPECT_TRUE(w->document().IsSequenceChanged());
    // The value box is writable for a Script step only while editing is allowed.
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                      w->gridSteps->visualRect(w->stepModel->index(0, 2)).center());
    settle();
    EXPECT_FALSE(w->rtf[1]->isReadOnly());
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                      w->gridSteps->visualRect(w->stepModel->index(1, 2)).center());
    settle();
    EXPECT_TRUE(w->rtf[1]->isReadOnly());

    // Anybody may lock it: clearing asks nothing, from the keyboard too.
    showPrefs(w.get());
    dialogs.clear();
    allow->setFocus();
    QTest::keyClick(allow, Qt::Key_Space);
    settle();
    EXPECT_FALSE(allow->isChecked());
    EXPECT_TRUE(locked());
    EXPECT_TRUE(dialogs.prompts("input").empty());
    // Changed means different from what was saved, not touched at some time: with AllowEdit back
    // at 0 the sequence counts as unchanged.
    EXPECT_FALSE(w->document().IsSequenceChanged()) << "locked again as it was saved";

    // With the password cleared, checking the box asks nothing.
    dialogs.answerInput(QString("Secret"));
    QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(6, allow->height() / 2));
    settle();
    // The password box is disabled while locked, so the sequence has to be unlocked once more
    // before its password can be cleared.
    ASSERT_TRUE(unlocked());
    QLineEdit* password = w->txt[7];
    password->setFocus();
    QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(password, Qt::Key_Delete);
    // Leaving the box hands the empty password to the document.
    QTest::keyClick(password, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(w->document().mInfo.AllowEditPassword.isEmpty());
    allow->setFocus();
    QTest::keyClick(allow, Qt::Key_Space);
    settle();
    ASSERT_TRUE(locked());
    // Drops the earlier prompt from the record, so the empty list at the end speaks for this last
    // tick alone.
    dialogs.clear();
    QTest::keyClick(allow, Qt::Key_Space);
    settle();
    EXPECT_TRUE(allow->isChecked());
    EXPECT_TRUE(unlocked());
    EXPECT_TRUE(dialogs.prompts("input").empty());
}

TEST_F(SequenceChecks, LockFrequencySpanFollowsTheReportFlagsAndTheSource)
{
    // The KIV-7 lets the span change; the KIV-74 does not.
    frmTestSequence* w = windowOnController(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    // The page must be in front, because isVisible is false for widgets on a tab that is not
    // selected. Without it the last check would pass whatever the source allows.
    showPrefs(w);
    // The box mirrors the lowest bit of the report flags: ticked is 1 and hides fra[14], cleared
    // is 0 and shows it.
    QCheckBox* lock = w->ckb[1];
    EXPECT_TRUE(w->fra[15]->isVisible());
    EXPECT_TRUE(lock->isChecked()) << "a new sequence has report flags 1";
    EXPECT_FALSE(w->fra[14]->isVisible());
    QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(6, lock->height() / 2));
    settle();
    EXPECT_TRUE(w->fra[14]->isVisible());
    // Masks the lowest bit, so other report flags do not affect the check.
    EXPECT_EQ(w->document().mInfo.ReportFlags & 1, 0);
    EXPECT_TRUE(w->document().IsSequenceChanged());
    lock->setFocus();
    QTest::keyClick(lock, Qt::Key_Space);
    settle();
    EXPECT_FALSE(w->fra[14]->isVisible());
    EXPECT_EQ(w->document().mInfo.ReportFlags & 1, 1);

    // On the second source fra[15] must be hidden.
    closeEverything();
    w = windowOnController(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    showPrefs(w);
    EXPECT_FALSE(w->fra[15]->isVisible());
}

} // namespace
