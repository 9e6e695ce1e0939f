#pragma once

#include "PageLink.h"
#include "SessionParts.h"

#include <QApplication>

// The window's controller session as the settings pages see it.
class WindowPageLink : public PageLink {
public:
    explicit WindowPageLink(SessionLink& s) : mS(s) {}
    void Wr(const QString& c) override { mS.Wr(c); }
    QString Rd() override { return mS.Rd(); }
    void WrRaw(const QString& c) override { mS.WrRaw(c); }

private:
    SessionLink& mS;
};

// The wait pointer for the length of a block.
struct PageWaitCursor {
    PageWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PageWaitCursor() { QApplication::restoreOverrideCursor(); }
};
