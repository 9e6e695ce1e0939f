#pragma once

// What the test windows (the test sequence window, the test plan window)
// build alike: their File, Window and Help menus, their size from the
// stored settings, and the share of their split.

#include "ChildWindowParts.h"

#include <QSize>
#include <initializer_list>
#include <QString>

class DocumentWindow;
class QAction;
class QMenu;
class QSplitter;
class QWidget;
class WindowListMenu;

struct TestWindowMenus {
    QMenu* file = nullptr;
    QAction* fileNew = nullptr;
    QAction* fileOpen = nullptr;
    QAction* fileSave = nullptr;
    QAction* fileSaveAs = nullptr;
    QAction* fileRevert = nullptr;
    QAction* fileExit = nullptr;
    QMenu* window = nullptr;
    WindowListMenu* windowView = nullptr;
    QMenu* help = nullptr;
    MainHelpItems helpItems;
};

// The File menu (New, Open..., Save, Save As..., Revert, Exit), whose items
// run the document commands of `commands` (Exit ends the program), the
// Window menu listing the open windows, `owner` checked, as it opens, and
// the Help menu.
TestWindowMenus BuildTestWindowMenus(QWidget* owner, DocumentWindow* commands);

// Resizes `window` to the size stored under the two keys (twips; the design
// size when none is stored), within the main window's area and the screen,
// and never below what its layout needs.
void RestoreTestWindowSize(QWidget* window, const QString& widthKey, const QString& heightKey,
                           const QSize& designTwips);

// Gives the first of the splitter's two panes `share` of their heights;
// with no height to share nothing changes.
void ApplySplitShare(QSplitter* splitter, double share);

// The widgets keep their place in the layout while hidden. The run band's
// selection line: the step grid below it stays where it is when a click
// selects a step, so the second click of a double click lands on the same
// step.
void KeepPlaceWhenHidden(std::initializer_list<QWidget*> widgets);
