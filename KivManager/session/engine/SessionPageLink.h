#pragma once

#include "PageLink.h"
#include "SessionLink.h"

// A session link as the settings tables' exchanges see it.
class SessionPageLink : public PageLink {
public:
    explicit SessionPageLink(SessionLink& s) : mS(s) {}
    void Wr(const QString& c) override { mS.Wr(c); }
    QString Rd() override { return mS.Rd(); }
    void WrRaw(const QString& c) override { mS.WrRaw(c); }
    bool silent() const override { return mS.silent(); }

private:
    SessionLink& mS;
};
