// The report window as a user meets it: brought up from the Window list of
// a test sequence window, typed in, started from templates, saved, opened,
// previewed and printed through the main window's menus and toolbar.

#include "ReportTestSupport.h"
#include "frmReport.h"

#include "PopupKeys.h"
#include "Reachability.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "ScriptedPrintDialog.h"
#include "StepGridModel.h"
#include "StepSummaryCache.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace ReportTest;

namespace {

// The fixture drives one main window per test. A test calls showReport first: it creates main and
// sequence, which are null until then, and the other helpers send keys and clicks to that main
// window. Dialog answers are put into dialogs before the click or key that brings the dialog up.
class frmReportTest : public ReportFolderTest {
protected:
    void SetUp() override
    {
        ReportFolderTest::SetUp();
        QDir(folder).mkpath(QStringLiteral("Output Sequences/Test Steps"));
        // The factory in place is taken before the report window is registered, so that TearDown
        // can put back what was there before the test.
        previous = GetSequenceReportFactory();
        RegisterReportWindow();
    }
    void TearDown() override
    {
        // A test that stopped before opening a window leaves main null, and deleting null does
        // nothing. The windows go while the fixture's members, dialogs among them, are still
        // alive.
        delete main;
        // processEvents alone does not carry out deleteLater requests here, so the deferred
        // deletions are sent by name. This comes before the factory is put back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SetSequenceReportFactory(previous);
        ReportFolderTest::TearDown();
    }
    // Lets the work that a key or click has queued take its course. It waits for no set time, so
    // anything that may come later needs a waiting check, as the template test on steps does with
    // QTRY_VERIFY_WITH_TIMEOUT.
    static void settle()
    {
        // Several rounds, because handling an event or deleting an object can post further events
        // that one pass would leave in the queue.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The main window with a test sequence window in it; its report window
    // waits hidden.
    frmReport* openSequence()
    {
        // TearDown deletes this window through main, so the helper is meant for one call per test;
        // a second call would overwrite the pointer to the first window.
        main = new frmMDI;
        main->show();
        // EXPECT and not ASSERT: the gtest ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        sequence = new frmTestSequence;
        WindowRegistry::showAsChild(sequence);
        sequence->activate();
        settle();
        const QList<frmReport*> reports = WindowRegistry::windowsOf<frmReport>();
        EXPECT_EQ(reports.size(), 1);
        // value(0) gives null for an empty list instead of reading past its end, so callers test
        // the result before using it.
        return reports.value(0);
    }
    // Whether `menu` came up with the keyboard: waited for, up to seconds.
    static bool menuReady(QMenu* menu)
    {
        // Both conditions must hold before keys are sent: the menu is the active popup and
        // popupReady agrees. The wait handles events meanwhile and ends as soon as both are true,
        // at the latest after 10000 ms.
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu && popupReady(menu); },
                               10000);
    }
    // Opens the Window list of the active window's menus with the keyboard
    // and chooses the entry with that caption.
    void chooseInWindowList(const QString& caption)
    {
        // Alt+W reaches the menu bar only in the active window. A failed ASSERT further down
        // leaves this helper alone and the calling test runs on, which is why showReport checks
        // afterwards that the report is shown.
        main->activateWindow();
        QMenu* window = nullptr;
        // The menu is looked up at each call, because the bar shows the menus of the active child
        // window. The ampersand that marks the access key is taken out before the caption is
        // compared.
        for (QAction* a : main->menuBar()->actions())
            if (a->menu() && a->text().remove(u'&') == QStringLiteral("Window"))
                window = a->menu();
        ASSERT_NE(window, nullptr);
        QTest::keyClick(main, Qt::Key_W, Qt::AltModifier);
        ASSERT_TRUE(menuReady(window));
        QAction* entry = nullptr;
        // The caption must match in full, with the trailing "*" when the report has changes. If
        // two entries had the same caption, the later one would be taken.
        for (QAction* a : window->actions())
            if (QString(a->text()).remove(u'&') == caption)
                entry = a;
        ASSERT_NE(entry, nullptr) << caption.toStdString() << " among " << captions(window).join(u'|').toStdString();
        // The highlight is tested before each key, so an entry already highlighted needs none. The
        // limit ends the loop if the entry cannot be reached: with 5 actions at most 11 keys are
        // sent, and the check that follows then fails.
        for (int i = 0; i <= 2 * window->actions().size() && window->activeAction() != entry; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        ASSERT_EQ(window->activeAction(), entry);
        QTest::keyClick(window, Qt::Key_Return);
        settle();
    }
    // Goes the way a user does, from the hidden report through the Window list to the active
    // child. It returns null if openSequence found no report, so each test asserts on the result
    // first.
    frmReport* showReport()
    {
        frmReport* r = openSequence();
        if (!r)
            return nullptr;
        EXPECT_FALSE(IsWindowShown(r));
        chooseInWindowList(QStringLiteral("Test Report - untitled.rtf"));
        EXPECT_TRUE(IsWindowShown(r));
        EXPECT_EQ(main->activeChild(), r);
        return r;
    }
    void clickToolbar(const QString& key)
    {
        QToolButton* b = main->tlbToolButton(key);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << key.toStdString();
        // The click lands 4 pixels from the left edge. On New, which has a menu arrow at its
        // right, this presses the button itself and not the arrow.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
        settle();
    }

    // Gives the captions in menu order without their access key marks. The string behind checked
    // is written only when an action is checked, so it keeps its old value otherwise; with several
    // checked, the last one counts.
    static QStringList captions(const QMenu* menu, QString* checked = nullptr)
    {
        QStringList out;
        for (const QAction* a : menu->actions()) {
            out << QString(a->text()).remove(u'&');
            if (checked && a->isChecked())
                *checked = out.last();
        }
        return out;
    }
    // File, New and the template of that caption, with the keyboard.
    void newFromTemplate(frmReport* r, const QString& caption)
    {
        // The text is kept to show that opening the submenu alone does not replace the report.
        const QString before = r->tec->toPlainText();
        main->activateWindow();
        // Each key goes to the widget that is open at that moment: Alt+F to the main window, N to
        // the File menu, the arrows to the submenu. Sending one before its popup is ready would
        // lose it, hence the wait after each step.
        QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(menuReady(r->mnuFile));
        QTest::keyClick(r->mnuFile, Qt::Key_N);
        ASSERT_TRUE(menuReady(r->mnuFileNew));
        EXPECT_EQ(r->tec->toPlainText(), before) << "opening the submenu starts nothing";
        // Nothing may be highlighted when the submenu opens, so a null active action counts as an
        // empty caption. The lambda looks again at each call because every Down key moves the
        // highlight.
        auto active = [r] {
            return r->mnuFileNew->activeAction() ? QString(r->mnuFileNew->activeAction()->text()).remove(u'&') : QString();
        };
        for (int i = 0; i < 2 * r->mnuFileNew->actions().size() && active() != caption; ++i)
            QTest::keyClick(r->mnuFileNew, Qt::Key_Down);
        ASSERT_EQ(active(), caption);
        QTest::keyClick(r->mnuFileNew, Qt::Key_Return);
        settle();
    }
    static void typeInto(frmReport* r, const QString& text)
    {
        // The text goes in at the present cursor position, not at the end. A test that starts from
        // a template moves the cursor first if the place matters.
        r->tec->setFocus();
        QTest::keyClicks(r->tec, text);
        settle();
    }

    SequenceReportFactory previous;
    frmMDI* main = nullptr;
    frmTestSequence* sequence = nullptr;
    ScriptedDialogService dialogs;
};

} // namespace

TEST_F(frmReportTest, TheWindowListBringsUpTheReportWithItsMenusAndToolbar)
{
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - untitled.rtf"));
    // The whole list is compared, so the order counts and a menu left over from the sequence
    // window would fail the test.
    EXPECT_EQ(main->menuBar()->actions(),
              (QList<QAction*>{r->mnuFile->menuAction(), r->mnuWindow->menuAction(), r->mnuHelp->menuAction()}));
    struct Button {
        const char* key;
        bool visible, enabled;
        QToolButton::ToolButtonPopupMode mode;
    };
    const Button buttons[] = {
        {"New", true, true, QToolButton::MenuButtonPopup}, {"Open", true, true, QToolButton::DelayedPopup},
        {"Save", true, false, QToolButton::DelayedPopup}, {"SaveAs", true, true, QToolButton::DelayedPopup},
        {"Revert", false, false, QToolButton::DelayedPopup}, {"Print", true, true, QToolButton::DelayedPopup},
    };
    for (const Button& b : buttons) {
        QAction* a = main->tlbButton(QString::fromLatin1(b.key));
        EXPECT_EQ(a->isVisible(), b.visible) << b.key;
        // The enabled state is compared for visible buttons only, so the last flag in the hidden
        // Revert row has no effect.
        if (b.visible) {
            EXPECT_EQ(a->isEnabled(), b.enabled) << b.key;
        }
        EXPECT_EQ(main->tlbToolButton(QString::fromLatin1(b.key))->popupMode(), b.mode) << b.key;
    }
    // the editor fills the window
    EXPECT_EQ(r->tec->geometry(), r->rect());

    // keys that change nothing leave the report as it was
    r->tec->setFocus();
    for (int key : {int(Qt::Key_Left), int(Qt::Key_End), int(Qt::Key_PageDown)})
        QTest::keyClick(r->tec, Qt::Key(key));
    // Alt pressed alone may move the focus to the menu bar, but it must not count as an edit
    // either.
    QTest::keyClick(r->tec, Qt::Key_Alt, Qt::AltModifier);
    settle();
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - untitled.rtf"));
    // typing marks the report changed; an untitled report still has no Save
    typeInto(r, QStringLiteral("Line 4 passed"));
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - untitled.rtf*"));
    EXPECT_FALSE(main->tlbButton(QStringLiteral("Save"))->isEnabled());
    EXPECT_FALSE(r->mnuFileSave->isEnabled());

    // the close box hides the report with what it holds
    WindowRegistry::frameOf(r)->close();
    // Settling also carries out deferred deletions. Had the close box deleted the report instead
    // of hiding it, the window would be gone before the checks that follow.
    settle();
    EXPECT_FALSE(IsWindowShown(r));
    EXPECT_TRUE(r->tec->toPlainText().contains(QStringLiteral("Line 4 passed")));
    // The entry carries the star too, because the hidden report still has its unsaved change.
    chooseInWindowList(QStringLiteral("Test Report - untitled.rtf*"));
    EXPECT_TRUE(IsWindowShown(r));
    EXPECT_TRUE(r->tec->toPlainText().contains(QStringLiteral("Line 4 passed")));
}

TEST_F(frmReportTest, SaveAsThenSaveWritesTheReportAndOpenReadsItBack)
{
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    typeInto(r, QStringLiteral("Unit A12 tested"));
    const QString path = QDir(reports).filePath(QStringLiteral("line4.rtf"));
    // The answer is given before the click, since the dialog is asked for while the click is being
    // handled.
    dialogs.answerFile(path);
    clickToolbar(QStringLiteral("SaveAs"));
    EXPECT_EQ(dialogs.lastFileRequest().title, QStringLiteral("Save Test Report:"));
    EXPECT_EQ(dialogs.lastFileRequest().filter, QStringLiteral("Rich Text (*.rtf)|*.rtf"));
    EXPECT_EQ(dialogs.lastFileRequest().fileName, QStringLiteral("untitled.rtf"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(readFile(path).contains("Unit A12 tested"));
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - line4.rtf"));
    EXPECT_FALSE(main->tlbButton(QStringLiteral("Save"))->isEnabled()) << "clean";
    // The setting holds the folder without the file name: saving line4.rtf in the reports folder
    // stores that folder.
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("\\Test Reports")), reports);

    // one more edit: Save writes to the same file without asking
    typeInto(r, QStringLiteral(" twice"));
    ASSERT_TRUE(main->tlbButton(QStringLiteral("Save"))->isEnabled());
    // The earlier requests are dropped, so an empty list after the next click shows that Save
    // asked nothing.
    dialogs.clear();
    clickToolbar(QStringLiteral("Save"));
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_TRUE(readFile(path).contains("Unit A12 tested twice"));

    // a fresh report, then Open: the dialog is cancelled first
    dialogs.answerMsgBox(vbNo);
    // Init returns the window to an untitled report. The text found after Open can then come only
    // from the file, not from what was typed before.
    r->Init();
    settle();
    const QString folderBefore = GetSetting(SettingsSection(), QStringLiteral("\\Test Reports"));
    // No value stands for Cancel. The report path and the stored folder must both stay as they
    // were.
    dialogs.answerFile(std::nullopt);
    clickToolbar(QStringLiteral("Open"));
    EXPECT_EQ(dialogs.lastFileRequest().title, QStringLiteral("Open Test Report:"));
    EXPECT_EQ(r->report().reportPath(), QDir(reports).filePath(QStringLiteral("untitled.rtf")));
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("\\Test Reports")), folderBefore);
    dialogs.answerFile(path);
    clickToolbar(QStringLiteral("Open"));
    EXPECT_TRUE(r->tec->toPlainText().contains(QStringLiteral("Unit A12 tested twice")));
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - line4.rtf"));
}

TEST_F(frmReportTest, OpeningAFileThatIsNotAReportKeepsWhatTheWindowShows)
{
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    typeInto(r, QStringLiteral("Kept text"));
    // The two bad files fail in different ways: one has no RTF in it at all, the other begins as a
    // proper template but lacks its last 25 bytes.
    QByteArray truncated = fieldTemplate();
    truncated.chop(25);
    const QByteArray cases[] = {QByteArray("plain words"), truncated};
    // The second round relies on the first having changed nothing: the same text, still marked
    // changed, brings the same save question again.
    for (const QByteArray& bytes : cases) {
        const QString bad = QDir(reports).filePath(QStringLiteral("x.rtf"));
        writeFile(bad, bytes);
        dialogs.clear();
        dialogs.answerMsgBox(vbNo); // the changes may go: the file is to replace them
        dialogs.answerFile(bad);
        clickToolbar(QStringLiteral("Open"));
        // The order counts: first the question about the changes, then the error. Answering No to
        // the first does not yet cost the text, because the file turns out to be unreadable.
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
        EXPECT_EQ(dialogs.prompts("msgbox")[0].text, QStringLiteral("Save changes to \"untitled.rtf\"?"));
        EXPECT_EQ(dialogs.prompts("msgbox")[1].text, QStringLiteral("Error Opening \"x.rtf\"."));
        EXPECT_EQ(r->tec->toPlainText(), QStringLiteral("Kept text"));
        EXPECT_EQ(r->windowTitle(), QStringLiteral("Test Report - untitled.rtf*"));
        EXPECT_EQ(r->report().reportPath(), QDir(reports).filePath(QStringLiteral("untitled.rtf")));
    }
}

TEST_F(frmReportTest, TemplatesComeFromTheNewSubmenuAndTheNewDropDown)
{
    addTemplate(QStringLiteral("Line.rtf"));
    addTemplate(QStringLiteral("alpha.rtf"), "{\\rtf1\\ansi Alpha page\\par}");
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    // Blank stands first whatever the templates are called, and the names follow without their
    // extension. Case is ignored in the order: by character code "Line" would come before "alpha".
    EXPECT_EQ(captions(r->mnuFileNew), (QStringList{"Blank", "alpha", "Line"}));

    // File, New, Line with the keyboard
    EXPECT_TRUE(r->tec->toPlainText().isEmpty());
    newFromTemplate(r, QStringLiteral("Line"));
    EXPECT_TRUE(r->tec->toPlainText().contains(QStringLiteral("Report of the line test.")));
    EXPECT_EQ(r->report().templateName(), QStringLiteral("Line"));
    EXPECT_TRUE(r->report().CheckFormField(QStringLiteral("Serial")));

    // the New arrow lists Blank and the templates, the chosen one checked
    typeInto(r, QStringLiteral("x"));
    QStringList listed;
    QString checked;
    // The handler is set up before the click, because a tool button's menu holds up the click
    // until it closes. The first Down highlights Blank and the second alpha, which Return then
    // chooses.
    const auto menuCame = PopupKeys::onNextMenu([&](QMenu* menu) {
        listed = captions(menu, &checked);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    dialogs.answerMsgBox(vbNo);
    QToolButton* newButton = main->tlbToolButton(QStringLiteral("New"));
    // Three pixels from the right edge is the arrow part of the button, which opens the list;
    // clickToolbar presses the left part.
    QTest::mouseClick(newButton, Qt::LeftButton, {}, QPoint(newButton->width() - 3, newButton->height() / 2));
    settle();
    // The list and the checked name are filled in only by the handler, so this tells a menu that
    // did not come up from one with wrong entries.
    EXPECT_TRUE(*menuCame);
    EXPECT_EQ(listed, (QStringList{"Blank", "alpha", "Line"}));
    EXPECT_EQ(checked, QStringLiteral("Line"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << "the typed change is asked about";
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, QStringLiteral("Save changes to \"untitled.rtf\"?"));
    // The template ends with a paragraph mark, which leaves an empty line after the text; trimming
    // removes it before the comparison.
    EXPECT_EQ(r->tec->toPlainText().trimmed(), QStringLiteral("Alpha page"));
    // Choosing a template also stores its name as the setting, here alpha in place of Line.
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Test Report Template")), QStringLiteral("alpha"));

    // the New button itself on a changed report: Cancel keeps it
    typeInto(r, QStringLiteral("Notes"));
    dialogs.clear();
    dialogs.answerMsgBox(vbCancel);
    clickToolbar(QStringLiteral("New"));
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(r->tec->toPlainText().contains(QStringLiteral("Notes")));
    EXPECT_TRUE(r->report().Dirty());
}

TEST_F(frmReportTest, PrintingPutsTheReportOnPaperAndPreviewShowsIt)
{
    addTemplate(QStringLiteral("Line.rtf"));
    // The template is chosen before the window is opened, so the report starts with the Serial
    // field that is filled in next.
    chooseTemplate(QStringLiteral("Line"));
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->report().SetFormField(QStringLiteral("Serial"), QStringLiteral("A12"), false));
    // Without this the notes would be typed wherever the cursor stands, perhaps in the middle of
    // the template's text.
    r->tec->moveCursor(QTextCursor::End);
    typeInto(r, QStringLiteral("Operator notes here"));

    ScriptedPrintDialog printDialogs;
    const QString pdf = QDir(folder).filePath(QStringLiteral("report.pdf"));
    // The cancelled round comes first, while no file exists yet; after a real print the check for
    // a missing file would say nothing.
    printDialogs.answer(std::nullopt);
    clickToolbar(QStringLiteral("Print"));
    EXPECT_FALSE(QFile::exists(pdf)) << "cancelled: nothing printed";
    printDialogs.answer(pdf);
    clickToolbar(QStringLiteral("Print"));
    ASSERT_TRUE(QFile::exists(pdf));
    // The words on the page are checked only where pdftotext is installed. Elsewhere the test goes
    // no further than the file having been written. The "-" sends the text to standard output,
    // where it is read.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* s : {"Report of the line test.", "A12", "Operator notes here"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s << "\n" << text.toStdString();
    }

    // Print Preview opens the preview with the report's pages
    const QString previewPdf = QDir(folder).filePath(QStringLiteral("preview.pdf"));
    // The handler stands in for the user at the dialog. It asks the preview to paint on a printer
    // that writes a PDF, so the file appears only if the report draws itself, and then closes the
    // dialog as rejected.
    dialogs.answerModal([&](QDialog& d) {
        // Any other kind of dialog gives null here; no file is written, and the last check of the
        // test fails.
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(&d)) {
            QPrinter probe(QPrinter::ScreenResolution);
            probe.setOutputFormat(QPrinter::PdfFormat);
            probe.setOutputFileName(previewPdf);
            emit preview->paintRequested(&probe);
        }
        return int(QDialog::Rejected);
    });
    main->activateWindow();
    QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
    settle();
    ASSERT_EQ(QApplication::activePopupWidget(), r->mnuFile);
    QTest::keyClick(r->mnuFile, Qt::Key_V);
    settle();
    ASSERT_FALSE(dialogs.prompts("modal").empty());
    EXPECT_EQ(dialogs.prompts("modal").back().title, QStringLiteral("Print Preview"));
    EXPECT_TRUE(QFile::exists(previewPdf)) << "the preview drew the report";
}

TEST_F(frmReportTest, PageCommandsFromTheFileMenu)
{
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    // Page Layout twice returns its check mark
    const bool before = r->mnuFilePageLayout->isChecked();
    // The test does not depend on the starting state. With the mark off at first, round 0 expects
    // it on and round 1 off again, and the editor's line wrapping has to follow each time.
    for (int i = 0; i < 2; ++i) {
        main->activateWindow();
        QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
        settle();
        QTest::keyClick(r->mnuFile, Qt::Key_Y);
        settle();
        EXPECT_EQ(r->mnuFilePageLayout->isChecked(), i == 0 ? !before : before);
        EXPECT_EQ(r->tec->lineWrapMode(), r->mnuFilePageLayout->isChecked() ? QTextEdit::FixedPixelWidth
                                                                          : QTextEdit::WidgetWidth);
    }
    // Page Parameters shows the page set-up and leaves the editor read-only
    main->activateWindow();
    QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
    settle();
    QTest::keyClick(r->mnuFile, Qt::Key_R);
    settle();
    // The list is checked for being empty first, since back() on an empty one is undefined.
    ASSERT_FALSE(dialogs.prompts("modal").empty());
    EXPECT_EQ(dialogs.prompts("modal").back().title, QStringLiteral("Page Parameters"));
    EXPECT_TRUE(r->tec->isReadOnly());
}

TEST_F(frmReportTest, ReachableAtEverySize)
{
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    // The size is changed on the frame around the report in the main window's area; the report
    // itself only follows it.
    QWidget* frame = WindowRegistry::frameOf(r);
    EXPECT_EQ(Reachability::problems(r), QStringList()) << "default";
    frame->showMaximized();
    settle();
    EXPECT_EQ(Reachability::problems(r), QStringList()) << "maximised";
    frame->showNormal();
    // The frame is put back to normal before this, so that the small size applies to a window that
    // is no longer maximised.
    frame->resize(frame->minimumSizeHint());
    settle();
    EXPECT_EQ(Reachability::problems(r), QStringList()) << "minimum";
    EXPECT_EQ(r->tec->geometry(), r->rect());
    // the frame lies inside the main window's area
    const QRect area(QPoint(0, 0), main->mdiArea()->viewport()->size());
    EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().width();
}

TEST_F(frmReportTest, AUserInputStepIsRedWhileTheReportTemplateLacksItsField)
{
    // The factory is cleared by the destructor, so this happens even when an ASSERT ends the test
    // early, and before TearDown deletes the windows.
    struct Summaries {
        Summaries() { StepSummaryCache::install(); }
        ~Summaries() { StepSummaryBuilders::setFactory({}); }
    } summaries;
    addTemplate(QStringLiteral("Line.rtf")); // fields "Serial" and "Pass"
    addTemplate(QStringLiteral("alpha.rtf"), "{\\rtf1\\ansi Alpha page\\par}");
    const QString path = QDir(folder).filePath(QStringLiteral("ask.tsq"));
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        // The first line of the text is the preamble, and each further line is one prompt. "Serial
        // number,0,VALUE,Serial" becomes a text box with the initial value VALUE and the report
        // field Serial; the 1 in "Passed?,1,Off,Pass" makes a checkbox. The second step names no
        // field.
        doc.mSteps = {TestSteps::plainStep(TestStepType::UserInput, "Ask",
                                           "Unit\r\nSerial number,0,VALUE,Serial\r\nPassed?,1,Off,Pass"),
                      TestSteps::plainStep(TestStepType::UserInput, "Note", "\r\nNote,0,,")};
        ASSERT_TRUE(doc.SaveTestSequence(path));
    }
    frmReport* r = showReport();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->report().templateName(), QStringLiteral("Blank"));
    dialogs.answerMsgBox(vbNo);
    dialogs.answerFile(path, 1);
    // The action is triggered directly because the report is the active window now, and the menu
    // bar shows its menus instead of those of the sequence window.
    sequence->mnuFileOpen->trigger();
    settle();
    ASSERT_EQ(sequence->stepModel->rowCount(), 2);
    const QColor red(255, 0, 0);
    // The colour is what the grid model hands to its view as the text brush of column 2, read
    // fresh at each call.
    auto rowColour = [this](int row) {
        return sequence->stepModel->data(sequence->stepModel->index(row, 2), Qt::ForegroundRole).value<QBrush>().color();
    };
    // The summary is stored as RTF, so it is loaded into a document and compared as plain lines.
    auto summaryLines = [this](int step) {
        QTextDocument doc;
        SetDocumentRtf(&doc, sequence->document().mSteps[step].Summary);
        return doc.toPlainText().split(u'\n');
    };
    EXPECT_EQ(summaryLines(0).mid(0, 8),
              (QStringList{"Preamble: Unit", "Prompt: Serial number", "Textbox Initial Value: VALUE",
                           "Report Field: Serial", "", "Prompt: Passed?", "Checkbox Initial Value: Off",
                           "Report Field: Pass"}));
    EXPECT_TRUE(sequence->document().mSteps[0].Invalid) << "a blank report has no fields";
    EXPECT_EQ(rowColour(0), red);
    EXPECT_FALSE(sequence->document().mSteps[1].Invalid) << "no report field asks nothing of the template";
    EXPECT_NE(rowColour(1), red);

    // The report starts from the template that has both fields: the step
    // is checked again and turns back.
    chooseInWindowList(QStringLiteral("Test Report - untitled.rtf"));
    newFromTemplate(r, QStringLiteral("Line"));
    ASSERT_EQ(r->report().templateName(), QStringLiteral("Line"));
    // The new check of the steps may come after newFromTemplate has settled, so the flag is polled
    // for up to 5 seconds. The colour is read only once the flag has changed.
    QTRY_VERIFY_WITH_TIMEOUT(!sequence->document().mSteps[0].Invalid, 5000);
    EXPECT_NE(rowColour(0), red);

    // A template without them: red again.
    newFromTemplate(r, QStringLiteral("alpha"));
    QTRY_VERIFY_WITH_TIMEOUT(sequence->document().mSteps[0].Invalid, 5000);
    EXPECT_EQ(rowColour(0), red);
    // The step without a report field stays valid under a template with no fields, so the new
    // check does not mark all steps alike.
    EXPECT_FALSE(sequence->document().mSteps[1].Invalid);
}
