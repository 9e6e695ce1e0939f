#include "frmMDI.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ChildFocus.h"
#include "CrispFrames.h"
#include "GridKeys.h"
#include "MenuBarEscape.h"
#include "MenuMnemonics.h"
#include "PageKeys.h"
#include "WindowMnemonics.h"
#include "TemporaryFiles.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "Startup.h"
#include "Twips.h"
#include "WindowList.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <QTimer>

namespace {

QPointer<frmMDI>& mainWindow()
{
    static QPointer<frmMDI> w;
    return w;
}

// A placement value in twips; a missing or unreadable value takes the default.
int readTwips(const QString& key, int def, int minValue, int maxValue)
{
    const QString text = GetSetting(SettingsSection(), key, QString::number(def));
    const auto v = KivText::parseInvariant(text);
    if (!v)
        return def;
    const auto i = KivText::toInt32(*v);
    if (!i)
        return def;
    return std::clamp(*i, minValue, maxValue);
}

} // namespace

frmMDI::frmMDI(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMDI"));
    mMdiArea = new QMdiArea(this);
    setCentralWidget(mMdiArea);
    setWindowTitle(QStringLiteral("%1 v%2.%3.%4")
                       .arg(AppInfo::title())
                       .arg(AppInfo::versionMajor())
                       .arg(AppInfo::versionMinor())
                       .arg(AppInfo::versionRevision()));
    resize(800, 600);
    mNormalPos = pos();
    mNormalSize = size();

    mTmrRefresh = new QTimer(this);
    mTmrRefresh->setInterval(500);
    connect(mTmrRefresh, &QTimer::timeout, this, &frmMDI::tmrRefresh_Timer);

    buildMenus();
    buildToolbar();
    buildChildKeys();
    // Every grid and every menu of the program works the same from the keyboard.
    GridKeys::installEverywhere();
    MenuMnemonics::installEverywhere();
    // Escape in a menu of the bar gives the keyboard back where it was.
    MenuBarEscape::installEverywhere();
    // Ctrl+PageDown / Ctrl+PageUp turn the pages of every window with a page strip.
    PageKeys::installEverywhere();
    // Frame lines stay visible at every display scale.
    CrispFrames::install();
    // A child coming back to the front has the keyboard where it left it.
    new ChildFocus(mMdiArea);
    connect(mMdiArea, &QMdiArea::subWindowActivated, this, &frmMDI::subWindowActivated);
    if (!mainWindow())
        mainWindow() = this;
}

void frmMDI::buildChildKeys()
{
    // The desktop's keys for the child windows work wherever the focus is in
    // the main window, ahead of the children's own shortcuts for them.
    qApp->installEventFilter(this);
}

bool frmMDI::childKey(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    // A child's Alt+letter keys act only in the child the user works in,
    // ahead of the field with the keyboard; the menu bar's titles keep
    // their letters.
    if (QMdiSubWindow* active = mMdiArea->activeSubWindow(); active && active->widget()
        && WindowMnemonics::take(active->widget(), e, WindowMnemonics::markedLetters(menuBar()->actions())))
        return true;
    const auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    enum { None, Close, Next, Previous, Menu } what = None;
    if (mods == Qt::ControlModifier && (k->key() == Qt::Key_F4 || k->key() == Qt::Key_W))
        what = Close;
    else if (mods == Qt::ControlModifier && k->key() == Qt::Key_F6)
        what = Next;
    else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && (k->key() == Qt::Key_F6 || k->key() == Qt::Key_Backtab))
        what = Previous;
    else if (mods == Qt::AltModifier && k->key() == Qt::Key_Minus)
        what = Menu;
    QMdiSubWindow* sub = mMdiArea->activeSubWindow();
    if (what == None || !sub)
        return false;
    e->accept();
    if (e->type() == QEvent::ShortcutOverride)
        return true;
    switch (what) {
    case Close: sub->close(); break;
    case Next: mMdiArea->activateNextSubWindow(); break;
    case Previous: mMdiArea->activatePreviousSubWindow(); break;
    case Menu: sub->showSystemMenu(); break;
    case None: break;
    }
    return true;
}

bool frmMDI::eventFilter(QObject* watched, QEvent* e)
{
    // A child hidden in place of closing stays the area's active child; the
    // toolbar and menus must not keep serving a window the user cannot see.
    if (e->type() == QEvent::Hide && watched == mMdiArea->activeSubWindow())
        QTimer::singleShot(0, this, [this] { activateShownChild(); });
    return childKey(watched, e) || QMainWindow::eventFilter(watched, e);
}

void frmMDI::activateShownChild()
{
    QMdiSubWindow* active = mMdiArea->activeSubWindow();
    if (!active || !active->isHidden())
        return;
    const QList<QMdiSubWindow*> order = mMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if (*it != active && !(*it)->isHidden() && !(*it)->isMinimized()) {
            mMdiArea->setActiveSubWindow(*it);
            return;
        }
    mMdiArea->setActiveSubWindow(nullptr);
}

frmMDI::~frmMDI()
{
    // The children close after this object stopped being a main window.
    disconnect(mMdiArea, nullptr, this, nullptr);
    mTmrRefresh->stop();
    if (mainWindow() == this)
        mainWindow() = nullptr;
}

frmMDI* frmMDI::instance()
{
    return mainWindow();
}

QWidget* frmMDI::activeChild() const
{
    QMdiSubWindow* sub = mMdiArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

void frmMDI::MDIForm_Load(const StartupKeys& keys)
{
    if (mLoaded)
        return;
    mLoaded = true;
    const QString folder = AppInfo::programFolder();

    // Caption, then the program-wide values.
    setWindowTitle(QStringLiteral("%1 v%2.%3.%4")
                       .arg(AppInfo::title())
                       .arg(AppInfo::versionMajor())
                       .arg(AppInfo::versionMinor())
                       .arg(AppInfo::versionRevision()));
    SetDecimalSeparator(KivText::formatLocale(0, u"."));
    SetSettingsSection(MakeSettingsSection(folder, AppInfo::exeName()));
    mHelpFile = folder + (ZadMode() ? QStringLiteral("/ZAD Help.html") : QStringLiteral("/Kiv Manager Help.html"));

    // Shift held: this copy starts with no stored settings.
    if (keys.shift)
        ClearSettingsSection(SettingsSection());

    PrepareProgramFolder(folder);
    restorePlacement();
    RefreshWindowList(*mnuWindowList, nullptr);

    // In ZAD mode the ZAD console opens now and tidies its windows.
    if (ZadMode() && GetWindowFactories().openZadConsole) {
        mFrmZAD = GetWindowFactories().openZadConsole();
        if (ZadConsole* z = zad())
            z->Cleanup();
    }

    // The Studio opens on the first tick of the refresh timer, unless Ctrl
    // was held.
    if (IsWin2000OrLater() && !keys.ctrl) {
        mTmrRefreshTag = QStringLiteral("1");
        setCursor(Qt::WaitCursor);
    }
    RefreshWindowList(*mnuWindowList, nullptr);
    mTmrRefresh->start();
}

void frmMDI::tmrRefresh_Timer()
{
    if (mTmrRefreshTag == QStringLiteral("1")) {
        mTmrRefreshTag = QStringLiteral("0");
        unsetCursor();
        mnuFileStudio_Click();
        return;
    }
    RefreshWindowList(*mnuWindowList, activeChild());
}

void frmMDI::restorePlacement()
{
    if (!AppSettings::exists(SettingsSection(), QStringLiteral("MDI Width"))) {
        // First start: centred, room for the Studio and a session window
        // side by side, never more than the screen offers.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize room = roomOn(avail);
        const QSize size = QSize(Twips::toPixels(19500), Twips::toPixels(11700)).boundedTo(room).expandedTo(QSize(100, 100));
        const QPoint pos = avail.topLeft() + QPoint((room.width() - size.width()) / 2,
                                                    (room.height() - size.height()) / 2);
        move(pos);
        resize(size);
        mNormalPos = pos;
        mNormalSize = size;
        return;
    }
    const int top = readTwips(QStringLiteral("MDI Top"), 435, INT32_MIN, INT32_MAX);
    const int left = readTwips(QStringLiteral("MDI Left"), 330, INT32_MIN, INT32_MAX);
    const int height = readTwips(QStringLiteral("MDI Height"), 7100, 0, 32767);
    const int width = readTwips(QStringLiteral("MDI Width"), 8000, 0, 32767);
    const int state = readTwips(QStringLiteral("MDI State"), 0, -32768, 32767);

    QPoint pos(Twips::toPixels(left), Twips::toPixels(top));
    const QSize size(std::max(Twips::toPixels(width), 100), std::max(Twips::toPixels(height), 100));
    // A placement on no screen (a display that is gone) opens at the default.
    bool onScreen = QGuiApplication::screens().isEmpty();
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(QRect(pos, size)))
            onScreen = true;
    if (!onScreen)
        pos = QPoint(Twips::toPixels(330), Twips::toPixels(435));
    move(pos);
    resize(size);
    mNormalPos = pos;
    mNormalSize = size;
    mStoredSize = size;
    if (state == 2)
        setWindowState(Qt::WindowMaximized);
    else if (state == 1)
        setWindowState(Qt::WindowMinimized);
}

QSize frmMDI::roomOn(const QRect& avail) const
{
    // The window manager's frame is not known before the window shows:
    // room is kept for a usual one.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(16, 48));
    return avail.size() - frame;
}

void frmMDI::setVisible(bool visible)
{
    if (visible && !mShownOnce && !isVisible()) {
        mShownOnce = true;
        // Only the stored placement: a size the program set since stays.
        if (size() == mStoredSize && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            const QScreen* screen = QGuiApplication::screenAt(geometry().center());
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect avail = screen->availableGeometry();
                const QSize room = roomOn(avail);
                if (width() > room.width() || height() > room.height()) {
                    const QSize held = size().boundedTo(room).expandedTo(QSize(100, 100));
                    const int left = std::clamp(x(), avail.left(), avail.left() + std::max(0, room.width() - held.width()));
                    const int top = std::clamp(y(), avail.top(), avail.top() + std::max(0, room.height() - held.height()));
                    move(left, top);
                    resize(held);
                }
            }
        }
    }
    QMainWindow::setVisible(visible);
}

void frmMDI::rememberNormalPlacement()
{
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        mNormalPos = pos();
        mNormalSize = size();
    }
}

void frmMDI::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    rememberNormalPlacement();
}

void frmMDI::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    rememberNormalPlacement();
}

void frmMDI::closeEvent(QCloseEvent* event)
{
    if (mUnloaded) {
        event->accept();
        return;
    }
    // The children close first, in the order they were opened, so that a
    // window closes the windows it owns (and asks about their documents)
    // before they are asked on their own. The first that refuses keeps the
    // program open, and the windows after it are not asked at all. A child
    // that accepted is hidden at once, though its frame may be deleted only
    // later; one that owned it may have deleted it already.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* sub : mMdiArea->subWindowList(QMdiArea::CreationOrder))
        children.append(sub);
    for (const QPointer<QMdiSubWindow>& sub : children) {
        if (!sub)
            continue;
        sub->close();
        if (sub && !sub->isHidden()) {
            event->ignore();
            return;
        }
    }
    MDIForm_QueryUnload();
    MDIForm_Unload();
    event->accept();
}

void frmMDI::MDIForm_QueryUnload()
{
    if (mHelpWindow && mHelpWindow->isVisible()) {
        mHelpWindow->close();
        for (int i = 0; i < 11; ++i)
            QCoreApplication::processEvents();
    }
}

void frmMDI::MDIForm_Unload()
{
    mUnloaded = true;
    mTmrRefresh->stop();
    const Qt::WindowStates st = windowState();
    const int state = (st & Qt::WindowMinimized) ? 1 : (st & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? 2 : 0;
    const QString section = SettingsSection();
    SaveSetting(section, QStringLiteral("MDI State"), QString::number(state));
    if (state == 0)
        rememberNormalPlacement();
    SaveSetting(section, QStringLiteral("MDI Top"), QString::number(Twips::fromPixels(mNormalPos.y())));
    SaveSetting(section, QStringLiteral("MDI Left"), QString::number(Twips::fromPixels(mNormalPos.x())));
    SaveSetting(section, QStringLiteral("MDI Width"), QString::number(std::min(Twips::fromPixels(mNormalSize.width()), 32767)));
    SaveSetting(section, QStringLiteral("MDI Height"), QString::number(std::min(Twips::fromPixels(mNormalSize.height()), 32767)));
    // Temporaries that saves cut short left behind (the program's own saves
    // have all ended by now).
    TemporaryFiles::removeStaleEverywhere();
    AppSettings::sync();
    if (mEndProgramOnUnload)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
