// A window that opens takes the keyboard: the focus is on its first control
// (or the one it chose), so the next key the user presses goes to it and Tab
// moves on inside it, never to the window the user came from.
#include "AppTestFixture.h"
#include "Startup.h"
#include "WindowList.h"
#include "StudioStandIns.h"
#include "WindowRegistry.h"
#include "ShownControls.h"
#include "ToggleButton.h"
#include "clsKiv.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmOutputSeq.h"
#include "frmOutputSeqBrowser.h"
#include "frmTransient.h"
#include "frmViewEdit.h"
#include "frmWaves.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class NewWindowFocus : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        mSaved = StudioWindows();
        RegisterSequenceBrowser();
        SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"),
                    demoFile(QStringLiteral("KIV-74"), QStringLiteral("Focus")));
    }
    void TearDown() override
    {
        AppWindowTest::TearDown();
        SetStudioWindowFactories(mSaved);
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    static bool holdsFocus(QWidget* w)
    {
        QWidget* f = QApplication::focusWidget();
        return w && f && (f == w || w->isAncestorOf(f));
    }
    static std::string focusName()
    {
        QWidget* f = QApplication::focusWidget();
        if (!f)
            return "nothing";
        return (f->objectName() + QStringLiteral(" (") + QString::fromLatin1(f->metaObject()->className())
                + QStringLiteral(") in ") + f->window()->objectName())
            .toStdString();
    }
    // The window just opened is the active child and holds the keyboard;
    // Tab moves to another of its controls.
    static void expectKeyboardIn(frmMDI& main, QWidget* w, const std::string& what)
    {
        settle();
        ASSERT_NE(w, nullptr) << what;
        EXPECT_EQ(main.activeChild(), w) << what;
        EXPECT_TRUE(holdsFocus(w)) << what << ": the focus is on " << focusName();
        QWidget* first = QApplication::focusWidget();
        QTest::keyClick(first ? first : &main, Qt::Key_Tab);
        settle();
        EXPECT_TRUE(holdsFocus(w)) << what << ": Tab went to " << focusName();
        EXPECT_NE(QApplication::focusWidget(), first) << what << ": Tab stayed on " << focusName();
        EXPECT_EQ(main.activeChild(), w) << what << " after Tab";
    }
    static void click(QToolBar* bar, QAction* a)
    {
        ASSERT_NE(a, nullptr);
        QWidget* b = bar->widgetForAction(a);
        ASSERT_NE(b, nullptr) << a->objectName().toStdString();
        // On the button's face, away from a drop-down arrow.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 3, b->height() / 2));
    }
    // The main window shown and active; with `studio` the Studio opens by
    // itself, as at a normal start.
    static void showMain(frmMDI& main, bool studio)
    {
        main.MDIForm_Load(StartupKeys{false, !studio});
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    static QAction* action(QToolBar* bar, const char* key)
    {
        for (QAction* a : bar->actions())
            if (a->objectName() == QLatin1String(key))
                return a;
        return nullptr;
    }
    // The main window shown, its Studio opened from the toolbar and
    // connected by Return.
    QPointer<frmKivStudio> connectedStudio(frmMDI& main)
    {
        showMain(main, false);
        click(main.tlbMDI, main.tlbButton(QStringLiteral("Studio")));
        settle();
        QPointer<frmKivStudio> studio = qobject_cast<frmKivStudio*>(main.activeChild());
        if (!studio) {
            ADD_FAILURE() << "the Studio did not open";
            return studio;
        }
        EXPECT_TRUE(holdsFocus(studio)) << "Studio: the focus is on " << focusName();
        // Return where the keyboard is connects, as the page's default button.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return studio->engine().connected(); }, 10000))
            << "Return did not connect; the focus is on " << focusName();
        settle();
        return studio;
    }
    // The Studio connected and its session window opened from its toolbar.
    frmViewEdit* sessionFromTheStudio(frmMDI& main, QPointer<frmKivStudio>& studio)
    {
        studio = connectedStudio(main);
        if (!studio || !studio->mFrmKiv) {
            ADD_FAILURE() << "no Studio with a session";
            return nullptr;
        }
        click(studio->tlbMain, studio->tlbButton(QStringLiteral("CONTROL")));
        settle();
        EXPECT_EQ(main.activeChild(), static_cast<QWidget*>(studio->mFrmKiv));
        return studio->mFrmKiv;
    }
    // A double click on program 1 of the browser opens it in the editor.
    frmOutputSeq* firstProgramOpened(frmOutputSeqBrowser* browser)
    {
        dialogs.answerMsgBox(vbYes);
        QTableView* grid = browser->view()->gridPrograms;
        const QRect row = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        frmOutputSeq* editor = browser->mFrmOutputSeq();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor && editor->isVisible(); }, 10000));
        return editor;
    }
    StudioWindowFactories mSaved;
};

// The Studio from the main toolbar, then from its live view the session
// window, the sequence browser, a program opened in the sequence editor,
// and from the editor its Details view and its waveform library: each takes
// the keyboard as it opens.
TEST_F(NewWindowFocus, EachWindowOpenedTakesTheKeyboard)
{
    frmMDI main;
    QPointer<frmKivStudio> studio;
    ASSERT_NO_FATAL_FAILURE(studio = connectedStudio(main));
    ASSERT_TRUE(studio && studio->engine().connected());

    click(studio->tlbMain, studio->tlbButton(QStringLiteral("CONTROL")));
    expectKeyboardIn(main, studio->mFrmKiv, "session window");

    click(studio->tlbMain, studio->tlbButton(QStringLiteral("OUTPUT_SEQ")));
    auto* browser = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    // It starts in its file list, where Return opens the chosen file.
    settle();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(browser->view()->FileView)) << focusName();
    expectKeyboardIn(main, browser->view(), "sequence browser");

    frmOutputSeq* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(editor = firstProgramOpened(browser));
    expectKeyboardIn(main, editor, "sequence editor");

    click(editor->toolBar, action(editor->toolBar, "DETAILS"));
    settle();
    auto* details = qobject_cast<frmTransient*>(main.activeChild());
    ASSERT_NE(details, nullptr) << "Details did not open";
    expectKeyboardIn(main, details, "Details");

    ActivateForm(editor);
    settle();
    click(editor->toolBar, action(editor->toolBar, "WAVEFORMS"));
    settle();
    auto* library = qobject_cast<frmWaves*>(main.activeChild());
    ASSERT_NE(library, nullptr) << "the waveform library did not open";
    expectKeyboardIn(main, library, "waveform library");
}

// A child coming back to the front by Ctrl+F6 has the keyboard on the
// control the user left it on: the Studio, the session window, the sequence
// browser and the sequence editor, each left one Tab away from where it
// put the keyboard.
TEST_F(NewWindowFocus, EachChildComingBackHasTheKeyboardWhereTheUserLeftIt)
{
    frmMDI main;
    QPointer<frmKivStudio> studio;
    ASSERT_NO_FATAL_FAILURE(studio = connectedStudio(main));
    ASSERT_TRUE(studio && studio->engine().connected());
    for (const char* key : {"CONTROL", "OUTPUT_SEQ"}) {
        click(studio->tlbMain, studio->tlbButton(QString::fromLatin1(key)));
        settle();
    }
    auto* browser = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    QPointer<frmOutputSeq> editor;
    ASSERT_NO_FATAL_FAILURE(editor = firstProgramOpened(browser));
    settle();

    struct Kind {
        const char* name;
        QPointer<QWidget> window, left;
        int comebacks = 0;
    };
    Kind kinds[] = {{"Studio", studio.data(), {}},
                    {"session window", studio->mFrmKiv.data(), {}},
                    {"sequence browser", browser->view(), {}},
                    {"sequence editor", editor.data(), {}}};
    for (Kind& k : kinds) {
        ActivateForm(k.window);
        settle();
        ASSERT_TRUE(holdsFocus(k.window)) << k.name << ": the focus is on " << focusName();
        QWidget* first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Tab);
        settle();
        ASSERT_TRUE(holdsFocus(k.window)) << k.name << ": Tab went to " << focusName();
        ASSERT_NE(QApplication::focusWidget(), first) << k.name;
        k.left = QApplication::focusWidget();
    }
    // Twice round every child.
    const auto shown = main.mdiArea()->subWindowList();
    const auto children = std::count_if(shown.begin(), shown.end(), [](QWidget* w) { return w->isVisible(); });
    for (qsizetype i = 0; i < 2 * children; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_F6,
                        Qt::ControlModifier);
        settle();
        for (Kind& k : kinds)
            if (main.activeChild() == k.window.data()) {
                ++k.comebacks;
                EXPECT_EQ(QApplication::focusWidget(), k.left.data())
                    << k.name << ": the keyboard is on " << focusName() << " in place of "
                    << (k.left ? k.left->objectName().toStdString() : std::string("a control gone"));
            }
    }
    for (const Kind& k : kinds)
        EXPECT_EQ(k.comebacks, 2) << k.name;
}

// The session window's pages turn with Ctrl+PageDown and Ctrl+PageUp from
// a field of the page shown, round the ends.
TEST_F(NewWindowFocus, TheSessionWindowsPagesTurnWithCtrlPageDownAndUp)
{
    frmMDI main;
    QPointer<frmKivStudio> studio;
    frmViewEdit* session = sessionFromTheStudio(main, studio);
    ASSERT_TRUE(session && main.activeChild() == session);
    ASSERT_TRUE(holdsFocus(session)) << focusName();
    QTabBar* pages = session->findChild<QTabBar*>(QStringLiteral("tabGroup"));
    ASSERT_NE(pages, nullptr);
    const int first = pages->currentIndex();
    const int count = pages->count();
    for (int i = 1; i <= count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        settle();
        EXPECT_EQ(pages->currentIndex(), (first + i) % count) << "after " << i << " Ctrl+PageDown";
        EXPECT_TRUE(holdsFocus(session)) << focusName();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    settle();
    EXPECT_EQ(pages->currentIndex(), (first + count - 1) % count);
}

// The session window opened from the Studio's toolbar leaves the Studio's
// title bar and toolbar in view, so the user can go on working the Studio.
// (On a screen with room for both; run on the wide test screen.)
TEST_F(NewWindowFocus, WideScreenTheSessionWindowLeavesTheStudiosToolbarInView)
{
    frmMDI main;
    QPointer<frmKivStudio> studio;
    frmViewEdit* session = sessionFromTheStudio(main, studio);
    ASSERT_TRUE(session && main.activeChild() == session);
    QWidget* studioFrame = WindowRegistry::frameOf(studio);
    const QRect toolbar(studioFrame->mapToParent(QPoint(0, 0)),
                        QSize(studioFrame->width(),
                              studio->tlbMain->mapTo(studioFrame, QPoint(0, studio->tlbMain->height())).y()));
    const QRect sessionFrame = WindowRegistry::frameOf(session)->geometry();
    EXPECT_FALSE(sessionFrame.intersects(toolbar))
        << "session " << sessionFrame.x() << "," << sessionFrame.y() << " " << sessionFrame.width() << "x"
        << sessionFrame.height() << " over the Studio's top " << toolbar.x() << "," << toolbar.y() << " "
        << toolbar.width() << "x" << toolbar.height();
}

// File > KIV Control by its key, Return connects and the keyboard stays in
// the window, where Ctrl+PageDown turns its pages; Tab meets the
// front-panel keys in their row's order, left to right, and Space on Beep
// sounds the controller's speaker.
TEST_F(NewWindowFocus, TabMeetsTheFrontPanelKeysLeftToRightAndSpacePressesThem)
{
    frmMDI main;
    ASSERT_NO_FATAL_FAILURE(showMain(main, false));
    ASSERT_TRUE(main.isActiveWindow());
    const auto key = [&main](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, k, m);
    };
    key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    frmViewEdit* session = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (session = qobject_cast<frmViewEdit*>(main.activeChild())) != nullptr; },
                                10000));
    settle();
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->sessionConnected(); }, 10000)) << focusName();
    settle();
    ASSERT_EQ(main.activeChild(), session);
    EXPECT_TRUE(holdsFocus(session)) << "after the connect the focus is on " << focusName();
    // Ctrl+PageDown turns to the next page from where the keyboard is.
    const QTabBar* pages = session->findChild<QTabBar*>(QStringLiteral("tabGroup"));
    ASSERT_NE(pages, nullptr);
    const int page = pages->currentIndex();
    key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages->currentIndex() != page; }, 5000)) << focusName();

    // The keys that take the keyboard now, as they lie left to right.
    QList<QPushButton*> row;
    for (QPushButton* b : session->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("frontPanelKey")) && b->isVisible() && b->isEnabled())
            row << b;
    std::sort(row.begin(), row.end(), [session](QWidget* a, QWidget* b) {
        return a->mapTo(session, QPoint(0, 0)).x() < b->mapTo(session, QPoint(0, 0)).x();
    });
    ToggleButton* beep = captioned<ToggleButton>(session, QStringLiteral("Beep"));
    ToggleButton* output = captioned<ToggleButton>(session, QStringLiteral("Output"));
    ASSERT_NE(beep, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(row.contains(beep));
    ASSERT_TRUE(row.contains(output));
    for (int i = 0; i < 100 && QApplication::focusWidget() != row.first(); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row.first()) << focusName();
    for (QPushButton* next : row.mid(1)) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << "after " << focusName();
    }

    QStringList sent;
    QObject recording;
    QObject::connect(session->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    for (int i = 0; i < 10 && QApplication::focusWidget() != beep; ++i)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), beep) << focusName();
    key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sent.filter(QRegularExpression("^:SYST:BEEP(;|$)")).isEmpty(); }, 5000))
        << sent.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !beep->Value(); }, 5000));
}

// At start the Studio opens by itself: Return, the first key a user
// presses, connects it.
TEST_F(NewWindowFocus, TheStudioOpenedAtStartTakesTheKeyboard)
{
    frmMDI main;
    ASSERT_NO_FATAL_FAILURE(showMain(main, true));
    ASSERT_TRUE(main.isActiveWindow());
    QPointer<frmKivStudio> studio;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (studio = qobject_cast<frmKivStudio*>(main.activeChild())) != nullptr; }, 10000));
    settle();
    EXPECT_TRUE(holdsFocus(studio)) << "the focus is on " << focusName();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio && studio->engine().connected(); }, 10000))
        << "Return did not connect; the focus is on " << focusName();
}

} // namespace
