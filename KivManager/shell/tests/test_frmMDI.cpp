/*
 * Checks the main window's life from start to close. MDIForm_Load picks the settings section from
 * the program folder, restores the placement and arms the refresh timer; closing writes the
 * placement back. Whatever a test wants the window to find must therefore be set before the load.
 * Program folder, settings section, decimal separator and window factories are shared by the whole
 * program, so the fixture resets them around each test.
 */
#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"
#include "TestEnv.h"
#include "Twips.h"
#include "WindowList.h"
#include "frmMDI.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test runs on its own program folder and its own settings section.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can give the program folder back to the other tests.
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder(QStringLiteral("mdi"));
        AppInfo::setProgramFolder(folder);
        SetSettingsSection(QString());
        SetDecimalSeparator(QString());
        SetWindowFactories({});
    }
    void TearDown() override
    {
        // Must come first: SettingsSection() still names the section the test used, and resetting
        // it earlier would leave the test's keys behind.
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
        SetSettingsSection(QString());
        SetDecimalSeparator(QString());
        SetWindowFactories({});
    }
    QString setting(const char* key) { return GetSetting(SettingsSection(), QString::fromLatin1(key)); }

    QString oldFolder, folder;
};

} // namespace

TEST_F(MainWindow, CaptionCarriesVersion)
{
    frmMDI w;
    // Empty start-up keys mean that neither Shift nor Ctrl is held.
    w.MDIForm_Load({});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kiv Manager v%1.%2.%3")
                                   .arg(AppInfo::versionMajor())
                                   .arg(AppInfo::versionMinor())
                                   .arg(AppInfo::versionRevision()));
}

TEST_F(MainWindow, FirstStart)
{
    frmMDI w;
    w.MDIForm_Load({});
    // The folder is part of the section name, which keeps the settings of two installed copies
    // apart.
    EXPECT_EQ(SettingsSection(), folder + QStringLiteral("\\KivManager"));
    EXPECT_EQ(w.helpFile(), folder + QStringLiteral("/Kiv Manager Help.html"));
    for (const char* f : {"Settings", "Temp", "Test Reports/Templates", "Duva Reridav/Plugins"})
        EXPECT_TRUE(QFileInfo(folder + u'/' + QString::fromLatin1(f)).isDir()) << f;
    // The first-start placement: centred, within the screen.
    const QRect avail = w.screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(QRect(w.pos(), w.size())));
    // The wanted width is 19500 twips, which is 1300 pixels at 96 dpi, or the screen's width if
    // that is less. The 40 pixels leave room for the window frame.
    EXPECT_GE(w.width(), std::min(Twips::toPixels(19500), avail.width()) - 40);
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
    EXPECT_TRUE(w.tmrRefresh()->isActive());
    EXPECT_EQ(w.tmrRefresh()->interval(), 500);
}

TEST_F(MainWindow, DecimalSeparatorFromTheLocale)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    frmMDI w;
    w.MDIForm_Load({});
    // The locale changes after the load, so a separator looked up anew on each call would now be a
    // point.
    ScopedLocale c(QStringLiteral("C"));
    EXPECT_EQ(DecimalSeparator(), QStringLiteral(","));  // fixed at start-up
}

TEST_F(MainWindow, MaximisedPlacementRoundTrip)
{
    QPoint normalPos;
    QSize normalSize;
    {
        frmMDI w;
        w.MDIForm_Load({});
        w.show();
        w.move(40, 50);
        w.resize(640, 480);
        // Read back rather than assumed, since the window system may adjust the requested position
        // and size.
        normalPos = w.pos();
        normalSize = w.size();
        w.showMaximized();
        // Lets the event loop run so that the change to maximised can take effect before it is
        // checked.
        QTest::qWait(50);
        EXPECT_TRUE(w.isMaximized());
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(setting("MDI State"), QStringLiteral("2"));
    // The stored values are those of the normal window, not of the maximised one, so that
    // restoring it later has a place to go back to.
    EXPECT_EQ(setting("MDI Top"), QString::number(Twips::fromPixels(normalPos.y())));
    EXPECT_EQ(setting("MDI Left"), QString::number(Twips::fromPixels(normalPos.x())));
    EXPECT_EQ(setting("MDI Width"), QString::number(Twips::fromPixels(normalSize.width())));
    EXPECT_EQ(setting("MDI Height"), QString::number(Twips::fromPixels(normalSize.height())));

    frmMDI next;
    next.MDIForm_Load({});
    // The window state is a set of flags, so the maximised bit is tested by itself.
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(next.normalPosition(), normalPos);
    EXPECT_EQ(next.normalSize(), normalSize);
}

TEST_F(MainWindow, UnreadablePlacementTakesTheDefaults)
{
    // No window has set the section yet, so the test works out the name that the load will use.
    const QString section = MakeSettingsSection(folder, AppInfo::exeName());
    SaveSetting(section, QStringLiteral("MDI Top"), QStringLiteral("abc"));
    SaveSetting(section, QStringLiteral("MDI Width"), QStringLiteral("99999"));
    SaveSetting(section, QStringLiteral("MDI State"), QStringLiteral("7"));
    frmMDI w;
    w.MDIForm_Load({});
    // "abc" is no number, so the default of 435 twips applies, 29 pixels at 96 dpi.
    EXPECT_EQ(w.pos().y(), Twips::toPixels(435));
    // 99999 is held to 32767. The window is not shown, so the width is not yet fitted to the
    // screen.
    EXPECT_EQ(w.size().width(), Twips::toPixels(32767));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
}

// A stored placement is kept where it fits the screen; one stored on a
// larger screen or at a smaller scale is held to the screen when the window
// shows, so no edge or frame button lies off screen.
TEST_F(MainWindow, AStoredPlacementIsHeldToTheScreenItOpensOn)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // The sizes come from the screen at hand so that the cases work on any. On a screen 1920 wide
    // the last one starts at 960 with a width of 1910 and would end at 2870.
    const struct {
        const char* name;
        QRect stored;  // pixels
        bool kept;
    } cases[] = {
        {"fits", QRect(40, 50, 400, 300), true},
        {"wider and taller than the screen", QRect(0, 0, avail.width() + 500, avail.height() + 200), false},
        {"wider, placed to the right", QRect(avail.width() / 2, 20, avail.width() - 10, 300), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString section = MakeSettingsSection(folder, AppInfo::exeName());
        SaveSetting(section, QStringLiteral("MDI Left"), QString::number(Twips::fromPixels(c.stored.x())));
        SaveSetting(section, QStringLiteral("MDI Top"), QString::number(Twips::fromPixels(c.stored.y())));
        SaveSetting(section, QStringLiteral("MDI Width"), QString::number(Twips::fromPixels(c.stored.width())));
        SaveSetting(section, QStringLiteral("MDI Height"), QString::number(Twips::fromPixels(c.stored.height())));
        SaveSetting(section, QStringLiteral("MDI State"), QStringLiteral("0"));
        frmMDI w;
        // The second key is Ctrl, which keeps the Studio from being opened.
        w.MDIForm_Load(StartupKeys{false, true});
        w.show();
        // The frame's size is reliable only once the window system has shown the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Title bar and borders are included, since those must be on the screen too.
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(avail.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
        // pos() includes the frame and size() does not; the stored values follow the same
        // convention.
        if (c.kept)
            EXPECT_EQ(QRect(w.pos(), w.size()), c.stored);
        else
            EXPECT_GE(w.width(), avail.width() / 2) << "held to the screen, not shrunk to nothing";
    }
}

TEST_F(MainWindow, ShiftClearsOnlyThisCopysSettings)
{
    const QString mine = MakeSettingsSection(folder, AppInfo::exeName());
    // A copy in another folder has its own section, which must come through untouched.
    const QString other = MakeSettingsSection(folder + QStringLiteral("-other"), AppInfo::exeName());
    SaveSetting(mine, QStringLiteral("MDI State"), QStringLiteral("2"));
    SaveSetting(mine, QStringLiteral("Kiv Settings"), QStringLiteral("x.mdb"));
    SaveSetting(other, QStringLiteral("MDI State"), QStringLiteral("2"));
    frmMDI w;
    // The first key is Shift, which clears the settings before the placement is read; the stored
    // "2" therefore no longer maximises the window.
    w.MDIForm_Load(StartupKeys{true, false});
    EXPECT_FALSE(AppSettings::exists(mine, QStringLiteral("Kiv Settings")));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
    EXPECT_EQ(GetSetting(other, QStringLiteral("MDI State")), QStringLiteral("2"));
    // TearDown deletes only the current section, so this one has to be removed here.
    DeleteSetting(other);
}

TEST_F(MainWindow, StudioOpensOnceUnlessCtrlIsHeld)
{
    int opened = 0;
    WindowFactories f;
    // Counts the calls and opens nothing, which also covers a factory that returns no window.
    f.openStudio = [&]() -> QWidget* { ++opened; return nullptr; };
    SetWindowFactories(f);
    {
        frmMDI w;
        w.MDIForm_Load({});
        // Tag "1" means that the next tick is to open the Studio; the wait cursor stays until that
        // is done.
        EXPECT_EQ(w.tmrRefreshTag(), QStringLiteral("1"));
        EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
        // Two ticks: the first opens the Studio, the second finds it done.
        QSignalSpy ticks(w.tmrRefresh(), &QTimer::timeout);
        // Ticks come every 500 ms, so two take about a second; the long limit is for slow
        // machines.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 10000));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(w.tmrRefreshTag(), QStringLiteral("0"));
        EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    }
    {
        frmMDI w;
        w.MDIForm_Load(StartupKeys{false, true});
        EXPECT_EQ(w.tmrRefreshTag(), QStringLiteral("0"));
        // Called directly instead of waiting for the timer; with the tag at "0" the tick must open
        // nothing.
        w.tmrRefresh_Timer();
        EXPECT_EQ(opened, 1);
    }
    // Without a Studio the armed tick does nothing but disarm.
    SetWindowFactories({});
    frmMDI w;
    w.MDIForm_Load({});
    w.tmrRefresh_Timer();
    EXPECT_EQ(w.tmrRefreshTag(), QStringLiteral("0"));
}

TEST_F(MainWindow, AChildThatRefusesKeepsTheWindowOpen)
{
    // A child window that can turn down a close request, as one with unsaved work would.
    class Stubborn : public QWidget {
    public:
        bool refuse = true;
    protected:
        void closeEvent(QCloseEvent* e) override
        {
            if (refuse)
                e->ignore();
            else
                e->accept();
        }
    };
    frmMDI w;
    w.MDIForm_Load({});
    w.show();
    auto* child = new Stubborn;
    QMdiSubWindow* sub = w.mdiArea()->addSubWindow(child);
    // Once the close is accepted the subwindow deletes itself and the child with it, so child must
    // not be used after that.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    EXPECT_FALSE(w.close());
    // The placement is written only when the close goes through; a refused one leaves no key
    // behind.
    EXPECT_FALSE(AppSettings::exists(SettingsSection(), QStringLiteral("MDI State")));
    child->refuse = false;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(setting("MDI State"), QStringLiteral("0"));
}

TEST_F(MainWindow, HelpWindowClosesWithTheMainWindow)
{
    frmMDI w;
    w.MDIForm_Load({});
    w.show();
    // Lives on the stack, so the main window may close it but must not delete it.
    QWidget help;
    help.show();
    w.mHelpWindow = &help;
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(help.isVisible());
}

TEST_F(MainWindow, WindowListIsBuiltWhileStarting)
{
    // In ZAD mode the fixed entries are there at once, before any tick of
    // the refresh timer.
    SetZadMode(true);
    frmMDI w;
    w.MDIForm_Load(StartupKeys{false, true});
    // The mode is shared by the whole program and is needed only during the load. The entries
    // built by then stay, and the second window has to start without it.
    SetZadMode(false);
    EXPECT_TRUE(w.mnuWindow->menuAction()->isVisible());
    // Asserted because the next line uses the entry.
    ASSERT_NE(w.mnuWindowList->entry(0), nullptr);
    EXPECT_EQ(w.mnuWindowList->entry(0)->text(), QStringLiteral("Clean Up"));
    // Outside ZAD mode a start with no windows leaves the menu hidden.
    frmMDI plain;
    plain.MDIForm_Load(StartupKeys{false, true});
    EXPECT_FALSE(plain.mnuWindow->menuAction()->isVisible());
}
