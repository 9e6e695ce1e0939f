/*
 * Sends a set of control changes to the controller and brings the engine's setup values, front
 * panel state and settings file in line with the reply. UpdateControl runs the sequence: it plans
 * the commands from the current state, writes and queries them through WriteControlSet, then
 * passes the reply to ShowReply and StoreReply. Errors are thrown to the caller after the output
 * key has been brought up to date.
 */
#include "SetupExchanges.h"

#include "ControllerEngine.h"
#include "FrontPanelExchanges.h"
#include "KivError.h"
#include "SessionLink.h"
#include "SetupText.h"

// The engine's link is taken once, here; a link the engine gets later is not picked up.
SetupExchanges::SetupExchanges(ControllerEngine& engine) : mEngine(engine), mLink(engine.link()) {}

SetupExchanges::SetupExchanges(ControllerEngine& engine, SessionLink* link) : mEngine(engine), mLink(link) {}

SessionLink& SetupExchanges::link() const
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

// The snapshot comes from values the engine already holds, so planning a change costs no exchange.
ControlSettings SetupExchanges::controlSettings() const
{
    const SetupValues& v = mEngine.setup();
    ControlSettings now;
    now.outputOn = mEngine.frontPanel().output();
    now.locked = mEngine.frontPanel().locked();
    now.frequencySpan = v.currentText(2);
    now.impedanceOn = v.checked(1);
    now.impedance = v.text(5);
    now.largeFamily = mEngine.capabilities().largeFamily;
    return now;
}

AppliedReply SetupExchanges::ShowReply(const QString& queryList, const QString& reply)
{
    SetupValues& v = mEngine.setup();
    // The reply is applied to a copy of the controls, from which the entries it named are copied
    // back.
    SetupControls c = SetupControlsOf(v);
    const AppliedReply r = ApplyQueryReply(queryList, reply, c);
    // Only what the reply named changes; the rest is as it was.
    for (const ReplyItem& i : r.applied) {
        const size_t k = size_t(i.header->index);
        switch (i.header->show) {
        case ReplyShow::Text: v.setText(i.header->index, c.num[k].text); break;
        case ReplyShow::State: v.setChecked(i.header->index, c.ckb[k].value != 0); break;
        case ReplyShow::Index:
        case ReplyShow::SpanText: v.setItems(i.header->index, c.cbo[k].items, c.cbo[k].index); break;
        case ReplyShow::Output: break;
        }
    }
    if (r.output)
        mEngine.frontPanel().setValue(FrontPanelState::Output, *r.output);
    // Announced in a second pass, when all values of the reply are in place, so a listener that
    // reads a neighbouring value doesn't get an old one.
    for (const ReplyItem& i : r.applied)
        mEngine.ShowSetupValue(QLatin1String(i.header->field), i.value);
    return r;
}

void SetupExchanges::StoreReply(const QList<ReplyItem>& applied)
{
    Database& db = mEngine.database();
    if (applied.isEmpty() || !mEngine.session().editable || !db.isOpen())
        return;
    if (!db.tableExists(QStringLiteral("Setup")))
        return;
    Recordset setup = db.openTable(QStringLiteral("Setup"));
    if (!setup.eof())
        StoreSetupReplies(setup, applied);
}

// The changes go out before the query so that the reply shows their effect. Without a query there
// is no reply to read, and reading would end in a time-out.
QString SetupExchanges::WriteControlSet(const ControlPlan& plan)
{
    if (!plan.writeList.isEmpty())
        link().Wr(plan.writeList);
    if (plan.queryList.isEmpty())
        return QString();
    link().Wr(plan.queryList);
    return link().Rd();
}

QString SetupExchanges::UpdateControl(const QString& controlSet)
{
    if (controlSet.isEmpty())
        return QString();
    const ControlPlan plan = PlanControlSet(controlSet, controlSettings());
    FrontPanelState& keys = mEngine.frontPanel();
    const bool switchesOutput = plan.switchesOutput();
    // Marks the output as pending for the length of the exchange. The destructor clears the mark
    // on every way out, and on an exception it runs before the catch block does.
    struct Pending {
        FrontPanelState& keys;
        bool on;
        Pending(FrontPanelState& k, bool o) : keys(k), on(o) { if (on) keys.setOutputPending(true); }
        ~Pending() { if (on) keys.setOutputPending(false); }
    };
    QString result;
    try {
        Pending pending(keys, switchesOutput);
        const QString reply = WriteControlSet(plan);
        if (!plan.queryList.isEmpty()) {
            result = plan.queryList + QStringLiteral("\r\n") + reply;
            const AppliedReply r = ShowReply(plan.queryList, reply);
            StoreReply(r.applied);
            // Thrown after showing and storing, so the items read before the failure are kept.
            if (r.failure)
                throw *r.failure;
        }
    } catch (const KivError& e) {
        // The output may have switched before the failure.
        if (switchesOutput)
            keys.setValue(FrontPanelState::Output, FrontPanelExchanges(mEngine, mLink).OutputAfterFailure(e.number()));
        throw;
    }
    // Reached on success alone; after a failure the lock key keeps its former state.
    keys.setValue(FrontPanelState::Lock, plan.locked);
    return result;
}
