/*
 * Holds the building blocks a test window calls while it sets itself up: the menus with their
 * connections, the size restored from the settings, and the split of its two panes. The functions
 * share no state; what they make belongs to the owner widget or is handed back in the returned
 * struct. RestoreTestWindowSize takes its conversion and defaults from TestEditorSettings.
 */
#include "TestWindowParts.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "ShellInterfaces.h"
#include "TestEditorState.h"
#include "WindowList.h"
#include "frmMDI.h"

#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <cmath>

TestWindowMenus BuildTestWindowMenus(QWidget* owner, DocumentWindow* commands)
{
    TestWindowMenus m;
    m.file = new QMenu(QStringLiteral("&File"), owner);
    m.fileNew = m.file->addAction(QStringLiteral("&New"));
    m.fileOpen = m.file->addAction(QStringLiteral("&Open..."));
    m.file->addSeparator();
    m.fileSave = m.file->addAction(QStringLiteral("&Save"));
    m.fileSaveAs = m.file->addAction(QStringLiteral("Save &As..."));
    m.fileRevert = m.file->addAction(QStringLiteral("&Revert"));
    m.file->addSeparator();
    m.fileExit = m.file->addAction(QStringLiteral("E&xit"));
    // The connections keep `commands` as a bare pointer and end with `owner`, so `commands` has to
    // live as long as `owner` does. The test sequence window passes itself as both.
    QObject::connect(m.fileNew, &QAction::triggered, owner, [commands] { commands->mnuFileNew_Click(); });
    QObject::connect(m.fileOpen, &QAction::triggered, owner, [commands] { commands->mnuFileOpen_Click(); });
    QObject::connect(m.fileSave, &QAction::triggered, owner, [commands] { commands->mnuFileSave_Click(); });
    QObject::connect(m.fileSaveAs, &QAction::triggered, owner, [commands] { commands->mnuFileSaveAs_Click(); });
    QObject::connect(m.fileRevert, &QAction::triggered, owner, [commands] { commands->mnuFileRevert_Click(); });
    QObject::connect(m.fileExit, &QAction::triggered, owner, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    m.window = new QMenu(QStringLiteral("&Window"), owner);
    m.windowView = new WindowListMenu(m.window);
    QObject::connect(m.window, &QMenu::aboutToShow, owner,
                     [owner, list = m.windowView] { RefreshWindowList(*list, owner); });

    m.help = new QMenu(QStringLiteral("&Help"), owner);
    m.helpItems = AddMainHelpItems(m.help);
    return m;
}

void RestoreTestWindowSize(QWidget* window, const QString& widthKey, const QString& heightKey,
                           const QSize& designTwips)
{
    QSize available;
    if (frmMDI* main = frmMDI::instance())
        available = main->mdiArea()->size();
    // With a main window the smaller of its area and the screen counts in each direction; without
    // one the screen alone does.
    if (auto* screen = QGuiApplication::primaryScreen())
        available = available.isValid() && !available.isEmpty() ? available.boundedTo(screen->availableSize())
                                                                 : screen->availableSize();
    const QString section = SettingsSection();
    const QSize size = TestEditorSettings::windowSize(GetSetting(section, widthKey), GetSetting(section, heightKey),
                                                      available, designTwips);
    // What the layout needs wins over the room there is: a least width of 600 in an area of 500
    // gives 600, since the area is widened to it before the last bound.
    const QSize least = window->minimumSizeHint();
    window->resize(size.expandedTo(least).boundedTo(available.isValid() && !available.isEmpty()
                                                        ? available.expandedTo(least)
                                                        : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
}

void ApplySplitShare(QSplitter* splitter, double share)
{
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    if (total <= 0)
        return; // nothing to share: the stored share stays
    // The second pane takes the remainder, so the two add up to `total` whatever the rounding:
    // half of 401 gives 201 and 200.
    const int top = int(std::lround(share * total));
    splitter->setSizes({top, total - top});
}

void KeepPlaceWhenHidden(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}
