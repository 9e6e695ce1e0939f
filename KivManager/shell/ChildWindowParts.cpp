/*
 * Builds the Help menu entries and the toolbar description that child windows have in common. The
 * menu actions hand over to the main window, looked up at each click.
 */
#include "ChildWindowParts.h"

#include "frmMDI.h"

#include <QAction>
#include <QMenu>

MainHelpItems AddMainHelpItems(QMenu* help)
{
    MainHelpItems items;
    items.topics = help->addAction(QStringLiteral("Help &Topics"));
    help->addSeparator();
    items.about = help->addAction(QStringLiteral("&About"));
    // The menu is the context of the connection, so the connection ends with it.
    QObject::connect(items.topics, &QAction::triggered, help, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuHelpTopics_Click();
    });
    QObject::connect(items.about, &QAction::triggered, help, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuHelpAbout_Click();
    });
    return items;
}

ToolbarSet ImportExportToolbar(bool filesEnabled)
{
    ToolbarSet set;
    // In these states 0 is enabled, 1 disabled and 2 hidden.
    set.newState = 2;
    set.openState = filesEnabled ? 0 : 1;
    set.openTip = QStringLiteral("Import");
    set.saveState = filesEnabled ? 0 : 1;
    set.saveTip = QStringLiteral("Export");
    set.saveAsState = 2;
    set.revertState = 2;
    set.printState = 1;
    set.printTip.clear();
    return set;
}
