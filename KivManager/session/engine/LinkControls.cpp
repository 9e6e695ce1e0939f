/*
 * Carries out a live session's presses, entries and choices, one at a time: mBusy is held while an
 * action talks to the controller, and another one arriving meanwhile is dropped, not queued. Key
 * presses and refreshes go through run(), which turns a KivError into one report. The setup edits
 * set mBusy themselves, write through a SetupEditing, put the value that comes back into the
 * engine's setup and then store it. Where a transient or the output has to end first, that press
 * comes before mBusy is set, or it would be dropped as well.
 */
#include "LinkControls.h"

#include "CalTables.h"
#include "FieldEditing.h"
#include "FrontPanelExchanges.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "SessionReads.h"
#include "SettingsDatabase.h"
#include "SetupEditing.h"
#include "SetupMap.h"
#include "SetupText.h"
#include "ValueCheck.h"

namespace {

const QString kCommandFailed = QStringLiteral("Command Failed.");

// The shown row of the settings file's Setup table, for the write-through
// of one action.
struct SetupRow {
    Recordset row;
    explicit SetupRow(Database& db)
    {
        // A settings file that cannot be read is no failure here: row stays closed and shown()
        // then gives null, so callers need only that one test.
        try {
            if (db.isOpen() && db.tableExists(QStringLiteral("Setup")))
                row = db.openTable(QStringLiteral("Setup"));
        } catch (const KivError&) {
        }
    }
    Recordset* shown() { return row.isOpen() && !row.eof() && !row.bof() ? &row : nullptr; }
};

// The write-through of a setup value over the engine's link, with the
// settings file's Setup row as the row shown.
SetupEditing editingOver(ControllerEngine& engine, SetupRow& shown, SetupEditing::Hooks hooks)
{
    // The hook keeps a reference to shown, so the SetupRow must outlive the SetupEditing returned.
    // Callers declare it first for that reason. Tables other than Setup have no shown row here.
    hooks.record = [&shown](const QString& table) {
        return table == QLatin1String("Setup") ? shown.shown() : nullptr;
    };
    return SetupEditing(engine, engine.link(), std::move(hooks));
}

} // namespace

LinkControls::LinkControls(ControllerEngine& engine, Report report) : mEngine(engine), mReport(std::move(report)) {}

void LinkControls::report(const QString& text, long number) const
{
    if (mReport)
        mReport(text, number);
    else
        mEngine.LogError(text, number);
}

void LinkControls::report(const QString& title, const KivError& e) const
{
    report(FailureText(title, e.description()), e.number());
}

SetupEditing::Hooks LinkControls::hooks() const
{
    SetupEditing::Hooks h;
    h.report = [this](const QString& text, long number) { report(text, number); };
    return h;
}

// Not reentrant: an action that calls another press from inside finds mBusy set, and that press
// does nothing. A KivError ends here, so callers cannot tell from run() whether the action worked.
void LinkControls::run(const QString& title, const std::function<void()>& action)
{
    if (mBusy)
        return;
    mBusy = true;
    try {
        action();
    } catch (const KivError& e) {
        report(title, e);
    }
    mBusy = false;
}

void LinkControls::pressOutput(bool on)
{
    run(QStringLiteral("Output On/Off Failed."), [&] { FrontPanelExchanges(mEngine).WriteOutput(on); });
}

void LinkControls::pressExecute(bool on)
{
    if (!on)
        return;
    // A running transient ends first, as the key's press ends it.
    if (mEngine.frontPanel().transient())
        pressTransient(false);
    run(QStringLiteral("Execute Program failed."), [&] {
        // Without a selection the number may be negative, and -1 becomes program 0.
        const int program = std::max(0, mEngine.programs().selected);
        // The output is switched only when it is asked for and still off. The request is cleared
        // before Execute, so it counts for one run even if that run fails.
        const bool switchesOutput = mOutputRequest == QLatin1String("ON") && !mEngine.frontPanel().output();
        mOutputRequest.clear();
        const bool kept = ProgramEditing(mEngine, mEngine.link()).Execute(program, switchesOutput);
        if (kept)
            mEngine.ShowSetupValue(QString(), QString());
    });
}

void LinkControls::pressLock(bool on)
{
    run(QStringLiteral("Local Lockout Failed."), [&] {
        // The write comes first: if it throws, the key keeps its old state.
        FrontPanelExchanges(mEngine).WriteLockKey(on);
        mEngine.frontPanel().setValue(FrontPanelState::Lock, on);
    });
}

void LinkControls::pressTransient(bool on)
{
    run(QStringLiteral("Transient Trigger Failed."), [&] {
        FrontPanelState& keys = mEngine.frontPanel();
        if (on) {
            SessionLink* link = mEngine.link();
            if (!link)
                throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                               QStringLiteral("No controller session is open."));
            // Raised before the trigger so that the status update after it has the last word on
            // the key. If either step throws, the key goes down again and the rethrow lets run()
            // report the failure.
            keys.setValue(FrontPanelState::Transient, true);
            try {
                FrontPanelExchanges::TriggerTransient(*link);
                // The key shows whether it still runs (a short one may be over).
                FrontPanelExchanges(mEngine).UpdateStatus();
            } catch (const KivError&) {
                keys.setValue(FrontPanelState::Transient, false);
                throw;
            }
        } else {
            FrontPanelExchanges(mEngine).ResetTransient();
            keys.setSoftStart(false);
            keys.setValue(FrontPanelState::Transient, false);
        }
    });
}

void LinkControls::pressCsc(bool on)
{
    if (mBusy)
        return;
    mBusy = true;
    // The CSC state ends any transient in progress.
    mEngine.frontPanel().setValue(FrontPanelState::Transient, false);
    // Opened for this one edit and closed when the function returns; the edit's record hook reads
    // through it.
    SetupRow shown(mEngine.database());
    SetupEditing edits = editingOver(mEngine, shown, hooks());
    bool shownOn = on;
    const std::optional<QString> result = edits.WriteSwitch(0, on, shownOn);
    // The box follows shownOn even when no result came back, while storing needs a result.
    mEngine.setup().setChecked(0, shownOn);
    const SetupControl* sc = FindSetupControl(ControlKind::Ckb, 0);
    if (result && sc)
        edits.StoreAndAnnounce(QLatin1String(sc->table), QLatin1String(sc->field), *result);
    mBusy = false;
}

// The text passes three stages before anything is sent: it must read as a number, lie within the
// limits held in the settings file, and take the field's format. The first two report a refusal; a
// text that cannot be formatted ends the entry without a message.
void LinkControls::enterSetupText(int field, const QString& text)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Num, field);
    if (!sc || mBusy)
        return;
    const std::optional<QString> number = CellNumberText(text);
    if (!number) {
        // The message quotes at most 40 characters of the trimmed entry, so a long paste cannot
        // swamp it.
        report(FailureText(kCommandFailed, QStringLiteral("%1: \"%2\" is not a number, so nothing was written.")
                                               .arg(SetupFieldCaption(*sc), text.trimmed().left(40))),
               13);
        return;
    }
    const ValueCheck check(SettingsDb::ValueLimitsOf(mEngine.database()));
    if (const auto problem = check.problem(SetupFieldCaption(*sc), QLatin1String(sc->field), *number)) {
        report(FailureText(kCommandFailed, *problem), KivErr::BadData);
        return;
    }
    const std::optional<QString> shownText = NormaliseNumText(*number, sc->format);
    if (!shownText)
        return;
    mBusy = true;
    SetupRow shown(mEngine.database());
    SetupEditing edits = editingOver(mEngine, shown, hooks());
    if (const std::optional<QString> result = edits.WriteNumber(field, *shownText)) {
        // Shows and stores the result of the write, which need not be the text typed.
        mEngine.setup().setText(field, SetupDisplayText(*result, sc->format));
        edits.StoreAndAnnounce(QLatin1String(sc->table), QLatin1String(sc->field), *result);
    }
    mBusy = false;
}

void LinkControls::chooseSetupItem(int list, int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, list);
    const QStringList items = mEngine.setup().items(list);
    // Also covers an empty list, as no index is below a size of 0.
    if (!sc || mBusy || index < 0 || index >= items.size())
        return;
    // The form, coupling, span and bank lists are written by their text,
    // the others by their item number.
    const bool byText = list == 0 || list == 1 || list == 2 || list == 7;
    const QString value = byText ? items[index] : QString::number(index);
    // A new form or coupling, or another span, never meets a live output.
    if (list <= 2 && mEngine.frontPanel().output())
        pressOutput(false);
    mBusy = true;
    SetupRow shown(mEngine.database());
    SetupEditing edits = editingOver(mEngine, shown, hooks());
    const SetupEditing::ListWrite w = edits.WriteList(list, value);
    if (w.value) {
        // Turns the returned value back into an item index. A text not in the list, or a value
        // that is no number, gives -1: the shown choice then stays as it was, but the value is
        // still kept.
        const int k = byText ? int(items.indexOf(*w.value)) : int(KivText::parseInvariant(*w.value).value_or(-1));
        if (k >= 0)
            mEngine.setup().setCurrent(list, k);
        const SetupEditing::ListKept kept = edits.KeepList(list, *w.value, w.reply);
        // Keeping a list value can bring a new limit with it, which is shown in number field 1 in
        // that field's own format.
        if (!kept.limit.isEmpty())
            mEngine.setup().setText(1, SetupDisplayText(kept.limit, FindSetupControl(ControlKind::Num, 1)->format));
    }
    mBusy = false;
}

void LinkControls::refreshSetup()
{
    run(QStringLiteral("Refresh Failed."), [&] {
        SessionReader* reader = mEngine.reader();
        if (!reader)
            throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                           QStringLiteral("No controller session is open."));
        // The row is shown only after the read: if SaveSetup() throws, the setup values stay as
        // they were.
        reader->SaveSetup();
        ShowSetupRow();
    });
}

void LinkControls::refreshStatus()
{
    run(QStringLiteral("Status Update Failed."), [&] { FrontPanelExchanges(mEngine).UpdateStatus(); });
}

void LinkControls::ShowSetupRow()
{
    SetupRow shown(mEngine.database());
    Recordset* row = shown.shown();
    if (!row)
        return;
    SetupValues& values = mEngine.setup();
    // Works on a set of controls made from the current values. LoadSetupRecord() fills it from the
    // row, and the loops below copy texts, boxes and lists back into the engine.
    SetupControls c = SetupControlsOf(values, true);
    const FrontPanelState& keys = mEngine.frontPanel();
    const SetupContext context{mEngine.session().editable, keys.output(), keys.locked()};
    LoadSetupRecord(*row, mEngine.identity(), context, c);
    for (int i = 0; i < kNumCount; ++i)
        values.setText(i, c.num[size_t(i)].text);
    // Only a value of exactly 1 counts as checked.
    for (int i = 0; i < kCkbCount; ++i)
        values.setChecked(i, c.ckb[size_t(i)].value == 1);
    for (int i = 0; i < kCboCount; ++i)
        values.setItems(i, c.cbo[size_t(i)].items, c.cbo[size_t(i)].index);
    mEngine.ShowSetupValue(QString(), QString());
}
