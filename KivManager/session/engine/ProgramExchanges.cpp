/*
 * Carries out a field change from command to engine state. ProgDefField builds and sends the
 * command, and for program 0 splits the single reply into read-back and status. The read-back goes
 * through SetupExchanges and the status to the ramp check, and only then is the executing program
 * cleared.
 */
#include "ProgramExchanges.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "SessionPageLink.h"
#include "SetupExchanges.h"

ProgramExchanges::ProgramExchanges(ControllerEngine& engine) : mEngine(engine), mLink(engine.link()) {}

ProgramExchanges::ProgramExchanges(ControllerEngine& engine, SessionLink* link) : mEngine(engine), mLink(link) {}

SessionLink& ProgramExchanges::link() const
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

bool ProgramExchanges::ProgDefField(int prog, const QString& field, const QString& value, const QString& extra,
                                    const Hooks& hooks)
{
    const ControllerIdentity& id = mEngine.identity();
    // Built before link() is asked for, so a bad value is reported even when no link is open.
    const ProgDefCommand cmd =
        BuildProgDefCommand(prog, field, value, extra, {id.mModel, id.mFirmwareRev, mEngine.programs().hasSegments});
    SessionLink& l = link();
    SessionPageLink page(l);
    const QString reply = SendProgDefCommand(page, cmd);
    // A reference into the engine's status, so assigning 0 below changes what the engine reports.
    int& executing = mEngine.status().executingProgram;
    switch (cmd.form) {
    case ProgDefForm::OldSegments:
        return false;
    case ProgDefForm::Stored:
        if (prog != executing)
            return false;
        executing = 0;
        return true;
    case ProgDefForm::Manual:
        break;
    }
    int pos = 1;
    if (!cmd.queries.isEmpty()) {
        SetupExchanges setup(mEngine, mLink);
        const AppliedReply r = setup.ShowReply(cmd.queries, reply);
        setup.StoreReply(r.applied);
        // The hook runs after the values are stored and before a failure is thrown; a failure also
        // skips the ramp check.
        if (hooks.shown)
            hooks.shown(r);
        if (r.failure)
            throw *r.failure;
        pos = r.position;
    }
    // Positions count from 1. For the reply 60;0;0;1 with position 4, mid(3) leaves 0;0;1. Without
    // queries the position stays 1 and the whole reply is status.
    const QString tail = reply.mid(pos - 1);
    if (hooks.rampCheck)
        hooks.rampCheck(tail);
    else
        mEngine.status().rampCheck(l, tail);
    if (!id.mExtendedQuery)
        return false;
    executing = 0;
    return true;
}
