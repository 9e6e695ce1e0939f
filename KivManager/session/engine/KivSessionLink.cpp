/*
 * Passes each session call on to the clsKiv that mKiv returns at that moment; no session object is
 * kept here.
 */
#include "KivSessionLink.h"

#include "VisaSession.h"
#include "clsKiv.h"

// Captures the reference, not a copy, so the clsKiv must outlive this link.
KivSessionLink::KivSessionLink(clsKiv& kiv) : mKiv([&kiv]() -> clsKiv& { return kiv; }) {}

KivSessionLink::KivSessionLink(std::function<clsKiv&()> kiv) : mKiv(std::move(kiv)) {}

void KivSessionLink::Wr(const QString& command) { kiv().Wr(command); }

QString KivSessionLink::Rd() { return kiv().Rd(); }

void KivSessionLink::WrRaw(const QString& command) { kiv().WrRaw(command); }

void KivSessionLink::InterpretSTB(int stb, long errNumber, const QString& source)
{
    kiv().InterpretSTB(stb, errNumber, source);
}

void KivSessionLink::RemoteStatus(bool fast, bool raiseErrors) { kiv().RemoteStatus(fast, raiseErrors); }

bool KivSessionLink::answersTrigger() const
{
    // Simulation mode is tested first, so visa may be null there.
    return kiv().SimMode || (kiv().visa && kiv().visa->InterfaceType() == 4);
}

bool KivSessionLink::silent() const { return kiv().Silent(); }
