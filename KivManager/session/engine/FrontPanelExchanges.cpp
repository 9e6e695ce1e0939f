/*
 * Sends the front-panel commands over one session link and brings the replies back to the engine.
 * Only the output exchange sets a key in FrontPanelState here; the status and program exchanges go
 * through the engine's StatusExchange with the identity's extended-query flag. Instance methods
 * that write reach the link through link(), which throws when there is none.
 */
#include "FrontPanelExchanges.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "SessionLink.h"

FrontPanelExchanges::FrontPanelExchanges(ControllerEngine& engine) : mEngine(engine), mLink(engine.link()) {}

FrontPanelExchanges::FrontPanelExchanges(ControllerEngine& engine, SessionLink* link) : mEngine(engine), mLink(link) {}

SessionLink& FrontPanelExchanges::link() const
{
    // Checked at each use, so the object may be built without a link.
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

bool FrontPanelExchanges::WriteOutput(bool on)
{
    FrontPanelState& keys = mEngine.frontPanel();
    try {
        link().Wr(on ? QStringLiteral(":OUTP 1") : QStringLiteral(":OUTP 0"));
        // The key shows what the controller reports, not what was asked for.
        keys.setValue(FrontPanelState::Output, StatusExchange::readOutput(link()));
    } catch (const KivError& e) {
        // The key is set before the original error goes on; OutputAfterFailure catches its own
        // KivError, so it can't replace that one. Without a link the key shows on.
        keys.setValue(FrontPanelState::Output, OutputAfterFailure(e.number()));
        throw;
    }
    return keys.output();
}

bool FrontPanelExchanges::OutputAfterFailure(long failure)
{
    // After a silent controller, a timeout, a cancel or a lost connection
    // there is nothing to ask (one timeout per action): the output may be on.
    if (!mLink || ControllerGone(failure, mLink))
        return true;
    try {
        return StatusExchange::readOutput(*mLink);
    } catch (const KivError&) {
        return true;
    }
}

void FrontPanelExchanges::WriteLockKey(bool on)
{
    link().Wr(on ? QStringLiteral("*GTL") : QStringLiteral("*LLO"));
}

void FrontPanelExchanges::Beep()
{
    link().Wr(QStringLiteral(":SYST:BEEP"));
}

void FrontPanelExchanges::ResetTransient()
{
    link().Wr(TransientResetCommand(mEngine.capabilities()));
}

QString FrontPanelExchanges::TransientResetCommand(const ControllerCapabilities& caps)
{
    return caps.transientReset ? QStringLiteral(":PROG:NAME 0;:PROG:EXEC:TRANS:RESET") : QStringLiteral("*RST");
}

void FrontPanelExchanges::TriggerTransient(SessionLink& link)
{
    if (link.answersTrigger()) {
        link.WrRaw(QStringLiteral("*OPC;*TRG;*STB?"));
        // The status byte must be fetched here, or the next read would get it instead of its own
        // reply.
        link.Rd();
    } else {
        link.WrRaw(QStringLiteral("*OPC;*TRG"));
    }
}

void FrontPanelExchanges::UpdateStatus()
{
    mEngine.status().update(link(), mEngine.identity().mExtendedQuery);
}

void FrontPanelExchanges::FastStatus()
{
    link().Wr(QStringLiteral("~"));
}

bool FrontPanelExchanges::PowerOnEvent()
{
    return StatusExchange::powerOnEvent(link());
}

QString FrontPanelExchanges::ExecuteProgram(int program, bool outputOn)
{
    return mEngine.status().execute(link(), program, outputOn, mEngine.identity().mExtendedQuery);
}
