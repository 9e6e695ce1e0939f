#pragma once

#include "SessionPageLink.h"

#include <QApplication>

// The window's controller session as the settings pages see it.
using WindowPageLink = SessionPageLink;

// The wait pointer for the length of a block.
struct PageWaitCursor {
    PageWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PageWaitCursor() { QApplication::restoreOverrideCursor(); }
};
