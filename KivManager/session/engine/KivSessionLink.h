#pragma once

#include "SessionLink.h"

#include <functional>

class clsKiv;

// A session's exchanges over a controller session object (a VISA resource
// or the built-in simulator). The object is looked up on every call, so a
// link over a reader whose session is replaced follows it.
class KivSessionLink : public SessionLink {
public:
    explicit KivSessionLink(clsKiv& kiv);
    explicit KivSessionLink(std::function<clsKiv&()> kiv);

    clsKiv& kiv() const { return mKiv(); }
    void Wr(const QString& command) override;
    QString Rd() override;
    void WrRaw(const QString& command) override;
    void InterpretSTB(int stb, long errNumber, const QString& source) override;
    void RemoteStatus(bool fast, bool raiseErrors) override;
    bool answersTrigger() const override;
    bool silent() const override;

private:
    std::function<clsKiv&()> mKiv;
};
