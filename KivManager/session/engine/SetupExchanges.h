#pragma once

#include "ControlSet.h"
#include "QueryReply.h"

#include <QString>

class ControllerEngine;
class SessionLink;

// The setup's exchanges of an engine: a control set written and read back,
// and a combined setup reply shown in the engine's setup values. Failures
// of the link are thrown as KivError (also when no link is open).
class SetupExchanges {
public:
    // Over the engine's own link, or over the given one (a window's reader,
    // which may be closed: null).
    explicit SetupExchanges(ControllerEngine& engine);
    SetupExchanges(ControllerEngine& engine, SessionLink* link);

    // What a control set is weighed against: the engine's OUTPUT and LOCK
    // keys, frequency span, impedance and its switch, and the family.
    ControlSettings controlSettings() const;

    // Shows a combined reply to "H1?;H2?;..." in the engine's setup values
    // (and, for ":OUTP?", its output state), item by item. A value that fits
    // no control stops it: the items before it stay shown and listed, and
    // the result's failure holds the error (nothing is thrown).
    AppliedReply ShowReply(const QString& queryList, const QString& reply);

    // Keeps the shown items of a reply in the session's settings file (a
    // live session's cache), so that its Setup page shows what the
    // controller holds; a view of a file, or a file without a Setup row,
    // keeps nothing. A file that refuses the change throws.
    void StoreReply(const QList<ReplyItem>& applied);

    // Writes a planned control set in one message and, when it reads
    // anything back, sends its query list and returns the reply (not shown).
    QString WriteControlSet(const ControlPlan& plan);

    // A control set ("header,value;..."), planned from controlSettings(),
    // written, and its read-back shown as ShowReply does and kept as
    // StoreReply does; while it may switch the output, the OUTPUT key is
    // pending. A failure, or a read-back that does not fit, is thrown after
    // the key shows the output as OutputAfterFailure says; the LOCK key
    // takes the set's lock state only when all went well. Returns the query
    // list and its reply (CR LF between), or "" when nothing was read back.
    QString UpdateControl(const QString& controlSet);

private:
    SessionLink& link() const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
};
