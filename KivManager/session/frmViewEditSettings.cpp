// The settings controls of the session window as the user edits them: each
// change of a setup field, check box or list is written to the controller
// in a live window, read back, stored and announced; a file window stores
// without sending. Program fields go through ProgDefField.
#include "frmViewEdit.h"

#include "CalTables.h"
#include "FieldEditing.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "WindowPageLink.h"
#include "ProgramValues.h"
#include "ProgDef.h"
#include "ProgramExchanges.h"
#include "ProgramsPage.h"
#include "QueryReply.h"
#include "SetupExchanges.h"
#include "SetupEditing.h"
#include "ReplyParsing.h"
#include "SettingsWidgets.h"
#include "SetupMap.h"
#include "Timing.h"
#include "ToggleButton.h"

#include <QApplication>
#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace {
// Set while the user leaves a numeric field (Tab, a click elsewhere).
bool sUserLeavesField = false;

// Enter, Escape, typed characters and leaving a numeric field.
class NumKeys : public QObject {
public:
    NumKeys(frmViewEdit* w, int index) : QObject(w), mW(w), mIndex(index) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A window being destroyed (its fields lose the focus while the
        // widget part closes) is no session window any more.
        if (!qobject_cast<frmViewEdit*>(parent()))
            return false;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                mW->num_KeyPress(mIndex, NumEntry::Key::Enter);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                mW->num_KeyPress(mIndex, NumEntry::Key::Escape);
                return true;
            }
            if (!k->text().isEmpty())
                mW->num_KeyPress(mIndex, NumEntry::Key::Character);
        } else if (e->type() == QEvent::FocusOut) {
            // Another window or a popup taking the focus is no leaving.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            struct Leaving {
                bool was = sUserLeavesField;
                explicit Leaving(bool now) { sUserLeavesField = now; }
                ~Leaving() { sUserLeavesField = was; }
            } leaving(why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason);
            mW->num_LostFocus(mIndex);
        }
        return QObject::eventFilter(o, e);
    }

private:
    frmViewEdit* mW;
    int mIndex;
};

bool isNumber(const QString& v)
{
    return KivText::parseInvariant(v).has_value();
}
} // namespace

void frmViewEdit::bindSettingsControls()
{
    for (int i = 0; i < int(mNum.size()); ++i) {
        mNum[size_t(i)]->installEventFilter(new NumKeys(this, i));
        connect(mNum[size_t(i)], &QLineEdit::textChanged, this, [this, i] { num_Change(i); });
    }
    for (int i = 0; i < int(mCkb.size()); ++i)
        connect(mCkb[size_t(i)], &QCheckBox::toggled, this, [this, i] { ckb_Click(i); });
    for (int i = 0; i < int(mCbo.size()); ++i)
        connect(mCbo[size_t(i)], &QComboBox::activated, this, [this, i] { cbo_Click(i); });
    for (int i = 0; i < 2; ++i)
        connect(mPagePrograms->optTransBased[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { optTransBased_Click(i); });
}

void frmViewEdit::refreshTransient()
{
    if (SessionTransient* t = frmTrans())
        t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, false);
}

void frmViewEdit::optTransBased_Click(int index)
{
    if (mBypassEvent || !mHasSegments || mMode != 2)
        return;
    // Cycle based: the first segment lasts 0 s; time based: 0.0002 s.
    const QString value = index == 1 ? QStringLiteral("0") : ToInvariantDecimal(QStringLiteral("0.0002"));
    try {
        BusyGuard bypass(mBypassEvent);
        PageWaitCursor wait;
        ProgDefField(mProgSel, QStringLiteral("SEG,1,TSEG"), value, QString());
    } catch (const KivError& e) {
        LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
        // The pair shows what the program holds again.
        try {
            Recordset first = mDb.openRecordset(Query(QStringLiteral("Segment"))
                                                    .where(QStringLiteral("Program"), mProgSel)
                                                    .where(QStringLiteral("SEG"), 1));
            if (!first.eof())
                ShowFieldPair(first.textOr(QStringLiteral("TSEG")));
        } catch (const KivError&) {
        }
        return;
    }
    DeleteSelectedProgram(true);
    emit ProgramChanged(mProgSel);
}

void frmViewEdit::setFieldText(int index, const QString& text)
{
    NumEntry& e = mNumEntry[size_t(index)];
    BusyGuard bypass(mBypassEvent);
    mNum[size_t(index)]->setText(text);
    e.shown(mNum[size_t(index)]->text());
}

void frmViewEdit::num_KeyPress(int index, NumEntry::Key key)
{
    NumEntry& e = mNumEntry[size_t(index)];
    switch (e.keyPress(key)) {
    case NumEntry::Action::RunHandler:
        num_LostFocus(index);
        break;
    case NumEntry::Action::Revert:
        setFieldText(index, e.accepted);
        break;
    case NumEntry::Action::None:
        break;
    }
}

void frmViewEdit::num_Change(int index)
{
    NumEntry& e = mNumEntry[size_t(index)];
    if (mBypassEvent) {
        // The window's own text: taken as it is, never written.
        e.shown(mNum[size_t(index)]->text());
        return;
    }
    if (e.textChanged())
        num_LostFocus(index);
}

Recordset* frmViewEdit::recordOf(const QString& table)
{
    return mEngine->shown().record(table);
}

SetupEditing::Hooks frmViewEdit::editingHooks()
{
    SetupEditing::Hooks h;
    h.report = [this](const QString& text, long number) { LogError(text, number); };
    h.shown = [this](const AppliedReply& r) { showAppliedReply(r); };
    h.rampCheck = [this](const QString& r) { StatusAndRampCheck(r); };
    h.executingStopped = [this] { UpdateExecutingProgram(); };
    h.wait = [this](double s) { waitSeconds(s); };
    return h;
}

SetupEditing frmViewEdit::setupEditing()
{
    return mEngine->setupEditing();
}

void frmViewEdit::announceProgramChange(const QString& table, const QString& field)
{
    // The transient view simulates with the program and the RMS mode.
    if (table != QLatin1String("Setup") || field == QLatin1String("Transient RMS State"))
        refreshTransient();
    if (table != QLatin1String("Setup"))
        emit ProgramChanged(setupEditing().CurrentProgram());
}

void frmViewEdit::num_LostFocus(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Num, index);
    if (!sc)
        return;
    NumEntry& e = mNumEntry[size_t(index)];
    QLineEdit* box = mNum[size_t(index)];
    const QString typed = box->text();
    const QString before = e.committed;
    // A field left as the window filled it writes nothing (its stored text
    // may be longer than the field's display format).
    if (typed == e.accepted)
        return;
    if (typed.trimmed().isEmpty()) {
        if (mBypassEvent) {
            e.shown(typed);
            return;
        }
        // An emptied field writes nothing. The user leaving it gets its last
        // value back and a message saying why.
        if (sUserLeavesField) {
            setFieldText(index, e.committed);
            LogError(FailureText(QStringLiteral("Command Failed."),
                                 QStringLiteral("%1: the field was left empty, so nothing was written.")
                                     .arg(SetupFieldCaption(*sc))),
                     13);
        }
        return;
    }
    // A number the controller cannot take is not sent, not stored, and the
    // field shows its last accepted value again; the message names the
    // field and its range.
    if (!mBypassEvent) {
        if (const auto typedNumber = CellNumberText(typed)) {
            if (const auto problem = valueCheck().problem(SetupFieldCaption(*sc), QLatin1String(sc->field), *typedNumber)) {
                setFieldText(index, before);
                e.shown(before);
                LogError(FailureText(QStringLiteral("Command Failed."), *problem), KivErr::BadData);
                return;
            }
        }
    }
    const auto shown = NormaliseNumText(typed, sc->format);
    if (!shown) {
        if (mBypassEvent) {
            e.shown(typed);
            return;
        }
        // No number: nothing is written or stored; the field shows its last
        // accepted value again.
        setFieldText(index, before);
        LogError(FailureText(QStringLiteral("Command Failed."),
                             QStringLiteral("\"%1\" is not a number.").arg(typed)), 13);
        return;
    }
    if (*shown != typed) {
        e.keyTyped = true;
        box->setText(*shown);
        e.keyTyped = false;
    }
    if (!e.take(*shown) || mBypassEvent)
        return;
    SetupEditing edits = setupEditing();
    std::optional<QString> result;
    {
        BusyGuard bypass(mBypassEvent);
        PageWaitCursor wait;
        result = edits.WriteNumber(index, *shown);
    }
    if (!result) {
        setFieldText(index, before);
        return;
    }
    setFieldText(index, SetupDisplayText(*result, sc->format));
    const QString table = QLatin1String(sc->table);
    const QString field = QLatin1String(sc->field);
    if (table == QLatin1String("Segment") && field == QLatin1String("TSEG") && edits.CurrentSegment() == 1)
        ShowFieldPair(*result);
    if (edits.StoreAndAnnounce(table, field, *result))
        announceProgramChange(table, field);
}

void frmViewEdit::ShowFieldPair(const QString& tseg)
{
    BusyGuard bypass(mBypassEvent);
    try {
        // The option and the fields that go with it: the duration for a
        // time-based transient, "1 Cycle" for one of whole cycles.
        const bool timeBased = TimeBasedSegment(tseg);
        mPagePrograms->showFieldPair(!timeBased);
    } catch (const KivError&) {
    }
}

void frmViewEdit::ckb_Click(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Ckb, index);
    if (!sc)
        return;
    const bool on = mCkb[size_t(index)]->isChecked();
    // The CSC state ends any transient in progress.
    if (index == 0) {
        BusyGuard busy(mBusy);
        mCmdTrans->setValue(false);
    }
    if (mBypassEvent) {
        // The window set the Auto RMS state itself: the transient view
        // simulates with the state shown (a user's change refreshes it once
        // the state is stored).
        if (index == 5)
            refreshTransient();
        return;
    }
    const QString table = QLatin1String(sc->table);
    const QString field = QLatin1String(sc->field);
    SetupEditing edits = setupEditing();
    std::optional<QString> result;
    {
        BusyGuard bypass(mBypassEvent);
        std::optional<PageWaitCursor> wait;
        if (mMode == 2)
            wait.emplace();
        bool shownOn = on;
        result = edits.WriteSwitch(index, on, shownOn);
        mCkb[size_t(index)]->setChecked(shownOn);
    }
    if (result && edits.StoreAndAnnounce(table, field, *result))
        announceProgramChange(table, field);
}

void frmViewEdit::waitSeconds(double seconds)
{
    BusyGuard busy(mBusy);
    const double start = TimerSeconds();
    while (ElapsedSeconds(start) < seconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void frmViewEdit::cbo_Click(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, index);
    if (!sc)
        return;
    QComboBox* box = mCbo[size_t(index)];
    const QString table = QLatin1String(sc->table);
    // A new form redraws the phase grids first (also when the window sets
    // the list itself), and once more with the form the list shows when the
    // change is through (the controller's or the stored one).
    struct FormRedraw {
        frmViewEdit* w;
        ~FormRedraw()
        {
            if (w)
                w->redrawForForm();
        }
    } formRedraw{index == 0 ? this : nullptr};
    if (index == 0)
        redrawForForm();
    const bool byText = index == 0 || index == 1 || index == 2 || index == 7;
    const QString value = byText ? box->currentText() : QString::number(box->currentIndex());
    const bool live = mMode == 2;
    if (index == 1 && mNum[2])
        mNum[2]->setHidden(box->currentIndex() == 0);
    if (mBypassEvent)
        return;
    if ((index == 0 || index == 1) && live) {
        // A new form or coupling never meets a live output.
        UpdateStatus();
        if (mCmdOutput->Value())
            mCmdOutput->setValue(false);
    }
    if (index == 2 && live)
        mCmdOutput->setValue(false);
    SetupEditing edits = setupEditing();
    SetupEditing::ListWrite w;
    {
        BusyGuard bypass(mBypassEvent);
        std::optional<PageWaitCursor> wait;
        if (live)
            wait.emplace();
        w = edits.WriteList(index, value);
        if (w.written && w.value)
            showListValue(index, *w.value);
    }
    if (w.written && index == 7)
        UpdateStatus();
    if (index == 7 && frmTrans()) {
        // Another bank: other waveforms.
        frmTrans()->ClearWaves();
        refreshTransient();
    }
    if (!w.value) {
        // Nothing read back: the list shows what the database holds.
        revertList(index);
        return;
    }
    const SetupEditing::ListKept kept = edits.KeepList(index, *w.value, w.reply);
    if (table == QLatin1String("Setup") || !kept.stored)
        return;
    if (!kept.limit.isEmpty())
        setFieldText(1, SetupDisplayText(kept.limit, FindSetupControl(ControlKind::Num, 1)->format));
    announceProgramChange(table, QString());
}

void frmViewEdit::showListValue(int index, const QString& value)
{
    QComboBox* box = mCbo[size_t(index)];
    if (index == 2) {
        const QString text = SpanBoxText(value);
        if (box->findText(text) < 0)
            box->addItem(text);
        box->setCurrentIndex(box->findText(text));
        return;
    }
    if (index == 0 || index == 7 || !isNumber(value)) {
        if (box->findText(value) >= 0)
            box->setCurrentIndex(box->findText(value));
    } else {
        const int k = int(KivText::parseInvariant(value).value_or(-1));
        if (k >= 0 && k < box->count())
            box->setCurrentIndex(k);
    }
    if (index == 0)
        emit FormChanged(int(KivText::parseInvariant(box->currentText()).value_or(0)));
}

void frmViewEdit::revertList(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, index);
    Recordset* rs = recordOf(QLatin1String(sc->table));
    if (!rs || !rs->hasField(QLatin1String(sc->field)))
        return;
    const QString stored = rs->textOr(QLatin1String(sc->field));
    QComboBox* box = mCbo[size_t(index)];
    BusyGuard bypass(mBypassEvent);
    int k = box->findText(index == 2 ? SpanBoxText(stored) : stored);
    if (index != 0 && index != 1 && index != 2 && index != 7)
        k = int(KivText::parseInvariant(stored).value_or(-1));
    if (k >= 0 && k < box->count())
        box->setCurrentIndex(k);
}

// ---------------------------------------------------------------- replies

int frmViewEdit::ParseQueryResponse(const QString& queryList, const QString& reply)
{
    if (queryList.isEmpty())
        return 1;
    BusyGuard bypass(mBypassEvent);
    // The engine shows the reply in its setup values and keeps it in the
    // settings file; the controls follow.
    SetupExchanges setup(*mEngine, nullptr);
    const AppliedReply r = setup.ShowReply(queryList, reply);
    setup.StoreReply(r.applied);
    showAppliedReply(r);
    if (r.failure)
        throw *r.failure;
    return r.position;
}

void frmViewEdit::showAppliedReply(const AppliedReply& r)
{
    BusyGuard bypass(mBypassEvent);
    if (r.output)
        showOutput(*r.output);
}

void frmViewEdit::ProgDefField(int prog, const QString& field, const QString& value, const QString& extra)
{
    // The engine changes the field, shows the read-back and keeps it; the
    // window adds the OUTPUT key and the PROG panel.
    setupEditing().ProgDefField(prog, field, value, extra);
}
