// The session window as one of the main window's document windows: its
// toolbar set, the toolbar's Save and Print (the settings as text, saved as
// rich text or printed), and its own File, Window and Help menus, which run
// the main window's commands.
#include "frmViewEdit.h"

#include "Database.h"
#include "DialogService.h"
#include "RichText.h"
#include "SessionMenusView.h"
#include "frmMDI.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>

void frmViewEdit::activateWhenActive()
{
    frmMDI* main = frmMDI::instance();
    if (main && main->activeChild() == this)
        Form_Activate();
}

void frmViewEdit::Form_Activate()
{
    mMenus->refreshWindowList();
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    const bool haveDb = mdb().isOpen();
    ToolbarSet set;
    set.saveState = haveDb ? 0 : 1;
    set.saveTip = QStringLiteral("Save as Text");
    set.printState = haveDb ? 0 : 1;
    set.printTip.clear();
    main->FormActivate(true, 10, set);
}

void frmViewEdit::Form_Deactivate()
{
    frmMDI* main = frmMDI::instance();
    if (!main || !mdb().isOpen())
        return;
    ToolbarSet idle;
    main->FormActivate(false, 10, idle);
}

