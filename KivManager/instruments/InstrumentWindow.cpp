/*
 * Hides an instrument window instead of closing it unless its owner is unloading it, and claims or
 * gives back the shared main toolbar as the window is activated or deactivated.
 */
#include "InstrumentWindow.h"

#include "WaitCursor.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QCloseEvent>

InstrumentWindow::InstrumentWindow(int windowListEntry, QWidget* parent)
    : QWidget(parent), mWindowListEntry(windowListEntry)
{
}

InstrumentWindow::~InstrumentWindow() = default;

void InstrumentWindow::showBusy(bool busy)
{
    // Calls are not counted: a repeated busy call keeps the existing cursor, and one
    // showBusy(false) ends it.
    if (busy && !mWaitCursor)
        mWaitCursor = std::make_unique<WaitCursor>();
    else if (!busy)
        mWaitCursor.reset();
}

void InstrumentWindow::Form_QueryUnload(int& cancel, int unloadMode)
{
    if (unloadMode == 0) {
        cancel = 1;
        WindowRegistry::frameOf(this)->hide();
    }
    Form_Deactivate();
}

void InstrumentWindow::closeEvent(QCloseEvent* e)
{
    int cancel = 0;
    // After setUnloading() the query is skipped, so cancel stays 0 and the close is accepted.
    if (!mUnloading)
        Form_QueryUnload(cancel, 0);
    e->setAccepted(cancel == 0);
}

void InstrumentWindow::Form_Activate()
{
    setToolbar(true);
}

void InstrumentWindow::Form_Deactivate()
{
    setToolbar(false);
}

void InstrumentWindow::setToolbar(bool active)
{
    ToolbarSet set;
    if (frmMDI* main = frmMDI::instance())
        main->FormActivate(active, mWindowListEntry, set);
}
