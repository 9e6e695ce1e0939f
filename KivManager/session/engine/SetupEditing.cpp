/*
 * Carries an edited value from a window control to the controller and on into the settings file.
 * WriteNumber, WriteSwitch and WriteList look up the control by index and, in a live session, send
 * its value, mostly through WriteThrough, which hands program and segment fields to
 * WriteProgramField. Writing and keeping are separate calls: the Write methods return what was
 * read back, and a caller keeps that with StoreField, StoreAndAnnounce or KeepList. Exchange
 * errors are collected and reported here, so an edit that fails ends in an empty result;
 * ProgDefField is the exception and throws.
 */
#include "SetupEditing.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramExchanges.h"
#include "ProgramValues.h"
#include "QueryReply.h"
#include "SessionLink.h"
#include "SessionPageLink.h"
#include "SetupMap.h"

#include <cmath>

namespace {
// These are table names in the settings file; kProgram is also the name of the field that holds
// the program number, as CurrentProgram reads it.
const QString kSetup = QStringLiteral("Setup");
const QString kProgram = QStringLiteral("Program");
const QString kSegment = QStringLiteral("Segment");

// A link exchange whose failure (no link open included) is one failure.
WriteThrough exchange(SessionLink* link, const std::function<WriteThrough(PageLink&)>& write)
{
    try {
        if (!link)
            throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                           QStringLiteral("No controller session is open."));
        SessionPageLink page(*link);
        return write(page);
    } catch (const KivError& e) {
        // The result carries a failure and no value, which callers take as "nothing came back".
        WriteThrough w;
        w.failures << ExchangeFailure{e, LastWrittenCommand()};
        return w;
    }
}
} // namespace

// The engine is held by reference and the link by plain pointer, neither owned, so both must
// outlive this object. A null link is accepted here and fails at the first exchange.
SetupEditing::SetupEditing(ControllerEngine& engine, SessionLink* link, Hooks hooks)
    : mEngine(engine), mLink(link), mHooks(std::move(hooks))
{
}

// Call this inside a try block or an exchange: a missing link then becomes a reported failure like
// a refused command.
SessionLink& SetupEditing::link() const
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

bool SetupEditing::live() const
{
    return mEngine.session().mode == 2;
}

// Each failure is passed on separately, in the order it happened, so a refused write comes before
// the failed read-back that followed it.
void SetupEditing::report(const QList<ExchangeFailure>& failures) const
{
    for (const ExchangeFailure& f : failures) {
        const QString text = FailureText(QStringLiteral("Command Failed."), f.error.description(), f.lastCommand);
        if (mHooks.report)
            mHooks.report(text, f.error.number());
        else
            mEngine.LogError(text, f.error.number());
    }
}

// Returns a row that can be read at once, or null. A closed recordset, or one standing before the
// first or after the last row, counts as no row, and the open test comes first because the
// position tests need an open recordset.
Recordset* SetupEditing::record(const QString& table) const
{
    Recordset* rs = mHooks.record ? mHooks.record(table) : nullptr;
    return rs && rs->isOpen() && !rs->eof() && !rs->bof() ? rs : nullptr;
}

int SetupEditing::CurrentProgram() const
{
    if (Recordset* rs = record(kProgram))
        return rs->toInteger16(kProgram);
    if (mEngine.programs().selected >= 0)
        return mEngine.programs().selected;
    // No program shown: the program the controller runs, as the cache holds
    // it; manual mode (program 0) when it holds none.
    Database& db = mEngine.database();
    // A file that can't be read must not stop an edit, so an error here falls through to program
    // 0.
    try {
        if (db.isOpen() && db.tableExists(kSetup)) {
            Recordset setup = db.openTable(kSetup);
            if (!setup.eof()) {
                // The text must be a whole number from 0 to 99: "12" gives 12, while "7.5", "100"
                // and an empty text give 0.
                const auto p = KivText::parseInvariant(setup.textOr(QStringLiteral("Executing Program")).trimmed());
                if (p && *p >= 0 && *p <= 99 && *p == std::floor(*p))
                    return int(*p);
            }
        }
    } catch (const KivError&) {
    }
    return 0;
}

int SetupEditing::CurrentSegment() const
{
    Recordset* rs = record(kSegment);
    return rs ? rs->toInteger16(QStringLiteral("SEG")) : 0;
}

// Returns false without a report when the session is not editable, or when there is no row or no
// such field; an error while saving is the one case that is reported.
bool SetupEditing::StoreField(const QString& table, const QString& field, const QString& value)
{
    // Only an editable session changes its settings file.
    Recordset* rs = mEngine.session().editable ? record(table) : nullptr;
    if (!rs || !rs->hasField(field))
        return false;
    try {
        rs->edit();
        rs->setValue(field, value);
        rs->update();
    } catch (const KivError& e) {
        // A failed update can leave the row in edit mode, so the edit is dropped before the next
        // one starts.
        if (rs->isEditing())
            rs->cancelUpdate();
        report({ExchangeFailure{e, LastWrittenCommand()}});
        return false;
    }
    return true;
}

bool SetupEditing::StoreAndAnnounce(const QString& table, const QString& field, const QString& value)
{
    if (!StoreField(table, field, value))
        return false;
    if (table == kSetup)
        mEngine.ShowSetupValue(field, value);
    return true;
}

// The link is passed on as it is, even when null. The executingStopped hook runs after the
// exchange has returned true, so not when it throws.
void SetupEditing::ProgDefField(int prog, const QString& field, const QString& value, const QString& extra)
{
    ProgramExchanges::Hooks hooks;
    hooks.shown = mHooks.shown;
    hooks.rampCheck = mHooks.rampCheck;
    if (ProgramExchanges(mEngine, mLink).ProgDefField(prog, field, value, extra, hooks) && mHooks.executingStopped)
        mHooks.executingStopped();
}

// Changes the field first, then asks for the program's definition and picks the value of key out
// of the reply. Failures of both halves gather in one list and are reported together at the end.
std::optional<QString> SetupEditing::WriteProgramField(const QString& field, const QString& key, const QString& value,
                                                       QString* reply)
{
    const int prog = CurrentProgram();
    ::WriteThrough w;
    try {
        ProgDefField(prog, field, value, QString());
    } catch (const KivError& e) {
        w.failures << ExchangeFailure{e, LastWrittenCommand()};
        // A controller that did not answer is not asked again (one time-out
        // an edit): nothing is confirmed.
        if (ControllerGone(e.number(), mLink)) {
            report(w.failures);
            return std::nullopt;
        }
    }
    // Read back also after a refused change: the controller's own value is
    // what shows.
    QString back = value;
    try {
        // A segment field must have its segment selected before the query, or the reply would
        // describe another one. With program 5, segment 3 and field "SEG, 3, TIME" this sends
        // ":PROG:NAME 5;:PROG:DEF SEG,3;:PROG:DEF?"; for a plain field the SEG part is left out.
        const int seg = field.startsWith(QLatin1String("SEG")) ? CurrentSegment() : 0;
        link().Wr(seg > 0 ? QStringLiteral(":PROG:NAME %1;:PROG:DEF SEG,%2;:PROG:DEF?").arg(prog).arg(seg)
                          : QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(prog));
        SessionPageLink l(link());
        const QString r = QueryField(l, key, back);
        if (reply)
            *reply = r;
        // Set after the reply has been read, so a failed read-back leaves the value empty even
        // when the change itself went through.
        w.value = back;
    } catch (const KivError& e) {
        w.failures << ExchangeFailure{e, LastWrittenCommand()};
    }
    report(w.failures);
    return w.value;
}

std::optional<QString> SetupEditing::WriteThrough(const QString& table, const QString& field, const QString& header,
                                                  const QString& value, const QString& prefix,
                                                  const std::function<void(const QString&)>& statusCheck)
{
    if (table == kProgram)
        return WriteProgramField(field, field, value);
    if (table == kSegment) {
        // A segment field goes to the segment shown, never to segment 0.
        const int seg = CurrentSegment();
        if (seg < 1) {
            report({ExchangeFailure{KivError(KivErr::BadData, QStringLiteral("writeThrough"),
                                             QStringLiteral("No segment is shown: %1 was not sent.").arg(field)),
                                    LastWrittenCommand()}});
            return std::nullopt;
        }
        // The field is packed as "SEG, n, key" for the change, while the bare key finds the value
        // in the reply.
        return WriteProgramField(QStringLiteral("SEG, %1, %2").arg(seg).arg(field), field, value);
    }
    // The leading :: names the result struct; inside this class the plain name means the method.
    const ::WriteThrough w =
        exchange(mLink, [&](PageLink& l) { return WriteSetupValue(l, header, value, prefix, statusCheck); });
    report(w.failures);
    return w.value;
}

std::optional<QString> SetupEditing::WriteNumber(int index, const QString& shown)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Num, index);
    if (!sc)
        return std::nullopt;
    const QString table = QLatin1String(sc->table);
    // The time rule runs before the live test, so a session over a file gets the adjusted value as
    // well.
    const QString value = ApplyTimeRule(index, shown, table == kSegment ? CurrentSegment() : 0);
    if (!live())
        return value;
    // Field 5 is the impedance and switch 1 its on/off state, which this command form needs beside
    // the value.
    if (index == 5 && !mEngine.capabilities().feature438) {
        // Older firmware takes an impedance with the impedance switched on.
        const bool stateOn = mEngine.setup().checked(1);
        const ::WriteThrough w = exchange(mLink, [&](PageLink& l) { return WriteOldImpedance(l, value, stateOn); });
        report(w.failures);
        return w.value;
    }
    return WriteThrough(table, QLatin1String(sc->field), QLatin1String(sc->header), value);
}

std::optional<QString> SetupEditing::WriteSwitch(int index, bool on, bool& shownOn)
{
    shownOn = on;
    const SetupControl* sc = FindSetupControl(ControlKind::Ckb, index);
    if (!sc)
        return std::nullopt;
    const QString table = QLatin1String(sc->table);
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    std::optional<QString> result = value;
    if (live()) {
        // The CSC switch goes to the program the controller runs, and its
        // reply carries the status.
        const int executing = mEngine.status().executingProgram;
        // With program 3 running, the command starts with ":PROG:NAME 3;". In manual mode, where
        // the number is below 1, there is no prefix.
        const QString prefix = index == 0 && executing >= 1 ? QStringLiteral(":PROG:NAME %1;").arg(executing) : QString();
        std::function<void(const QString&)> statusCheck;
        if (index == 0)
            statusCheck = [this](const QString& r) {
                if (mHooks.rampCheck)
                    mHooks.rampCheck(r);
                else
                    mEngine.status().rampCheck(link(), r);
            };
        result = WriteThrough(table, QLatin1String(sc->field), QLatin1String(sc->header), value, prefix, statusCheck);
    }
    if (table != kProgram) {
        // The switch shows what the controller holds (or held before).
        const auto v = result ? KivText::parseInvariant(*result) : std::nullopt;
        if (!v)
            result.reset();
        // Asked to switch on, a reply of "0" shows off and is returned as "0". A reply that is no
        // number was cleared above, so v is read only when it holds a value, and the switch goes
        // back to the opposite of what was asked.
        shownOn = result ? *v != 0 : !on;
    }
    return result;
}

SetupEditing::ListWrite SetupEditing::WriteList(int index, const QString& value)
{
    ListWrite out;
    out.value = value;
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, index);
    if (!sc || !live())
        return out;
    const QString table = QLatin1String(sc->table);
    const QString header = QLatin1String(sc->header);
    // List 2 is the frequency span, which has its own exchange with a status check and a wait for
    // the change to settle.
    if (index == 2) {
        const bool reportsEnd = mEngine.capabilities().feature438;
        auto statusCheck = [this](const QString& r) {
            if (mHooks.rampCheck)
                mHooks.rampCheck(r);
            else
                mEngine.status().rampCheck(link(), r);
        };
        auto wait = [this](double s) {
            if (mHooks.wait)
                mHooks.wait(s);
        };
        const ::WriteThrough w = exchange(
            mLink, [&](PageLink& l) { return WriteFrequencySpan(l, value, reportsEnd, statusCheck, wait); });
        report(w.failures);
        out.value = w.value;
        // Set after a failed exchange too, so a caller must look at value to learn whether
        // something came back.
        out.written = true;
        return out;
    }
    // A list without a command header has nothing to send; its value is returned with written
    // still false.
    if (table != kProgram && header.isEmpty())
        return out;
    const QString field = QLatin1String(sc->field);
    out.value = table == kProgram ? WriteProgramField(field, field, value, &out.reply)
                                  : WriteThrough(table, field, header, value);
    out.written = true;
    return out;
}

// Call after WriteList with the value and reply it returned. A setup value is announced even when
// it could not be stored, unlike in StoreAndAnnounce, so a session that is not editable still
// shows it.
SetupEditing::ListKept SetupEditing::KeepList(int index, const QString& value, const QString& reply)
{
    ListKept kept;
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, index);
    if (!sc)
        return kept;
    const QString table = QLatin1String(sc->table);
    const QString field = QLatin1String(sc->field);
    kept.stored = StoreField(table, field, value);
    if (table == kSetup) {
        mEngine.ShowSetupValue(field, value);
        return kept;
    }
    if (!kept.stored || !live())
        return kept;
    // The controller may have changed the current limit with the form or
    // the coupling.
    kept.limit = PageListValue(reply, QStringLiteral("CURR:LIM"));
    // An empty limit means the reply named none, and the stored one must not be overwritten with
    // it.
    if (!kept.limit.isEmpty())
        StoreField(table, QStringLiteral("CURR:LIM"), kept.limit);
    return kept;
}
