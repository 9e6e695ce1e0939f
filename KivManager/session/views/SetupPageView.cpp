// The Setup page of the session window and the settings controls it shares
// with the Programs page: each change of a setup field, check box or list
// is written to the controller in a live window, read back, stored and
// announced; a file window stores without sending. Program fields go
// through the engine's ProgDefField.
#include "SetupPageView.h"

#include "CalTables.h"
#include "ControlShow.h"
#include "ControllerEngine.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PageRefresh.h"
#include "ProgDef.h"
#include "ProgramExchanges.h"
#include "ProgramValues.h"
#include "ProgramsPage.h"
#include "QueryReply.h"
#include "ReplyParsing.h"
#include "SettingsWidgets.h"
#include "SetupEditing.h"
#include "SetupExchanges.h"
#include "SetupMap.h"
#include "SetupPage.h"
#include "SessionReads.h"
#include "SetupText.h"
#include "SettingsLoad.h"
#include "WindowPageLink.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QStringList>
#include <memory>

namespace {
// Set while the user leaves a numeric field (Tab, a click elsewhere).
bool sUserLeavesField = false;

// Enter, Escape, typed characters and leaving a numeric field.
class NumKeys : public QObject {
public:
    NumKeys(SetupPageView* w, int index) : QObject(w), mW(w), mIndex(index) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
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
    SetupPageView* mW;
    int mIndex;
};

bool isNumber(const QString& v)
{
    return KivText::parseInvariant(v).has_value();
}
} // namespace

SetupPageView::SetupPageView(ControllerEngine& engine, QWidget* pageArea, bool& bypass, Hooks hooks)
    : mEngine(engine), mBypassEvent(bypass), mHooks(std::move(hooks))
{
    mPage = new SetupPage(pageArea);
}

SetupPageView::~SetupPageView() = default;

void SetupPageView::bindControls(ProgramsPage* programs)
{
    mPrograms = programs;
    // The control arrays: each index lives on the Setup or the Programs page.
    for (size_t i = 0; i < 17; ++i)
        mNum.push_back(mPage->num[i] ? mPage->num[i] : programs->num[i]);
    for (size_t i = 0; i < 7; ++i)
        mCkb.push_back(mPage->ckb[i] ? mPage->ckb[i] : programs->ckb[i]);
    for (size_t i = 0; i < 9; ++i)
        mCbo.push_back(mPage->cbo[i] ? mPage->cbo[i] : programs->cbo[i]);
    bindEngineValues();
    bindEditing();
}

void SetupPageView::bindEngineValues()
{
    // The engine's setup values follow the controls, before any handler
    // of theirs runs; the controls show what the engine takes from the
    // controller (a read-back), without writing it again.
    auto showingEngine = std::make_shared<bool>(false);
    for (size_t i = 0; i < mNum.size(); ++i)
        connect(mNum[i], &QLineEdit::textChanged, this, [this, i](const QString& t) { mEngine.setup().setText(int(i), t); });
    for (size_t i = 0; i < mCkb.size(); ++i)
        connect(mCkb[i], &QCheckBox::toggled, this, [this, i](bool on) { mEngine.setup().setChecked(int(i), on); });
    for (size_t i = 0; i < mCbo.size(); ++i) {
        QComboBox* box = mCbo[i];
        auto syncList = [this, box, i, showingEngine] {
            // A list being refilled from the engine says nothing until it is done.
            if (*showingEngine)
                return;
            QStringList items;
            for (int k = 0; k < box->count(); ++k)
                items << box->itemText(k);
            mEngine.setup().setItems(int(i), items, box->currentIndex());
        };
        connect(box, &QComboBox::currentIndexChanged, this, syncList);
        QAbstractItemModel* m = box->model();
        connect(m, &QAbstractItemModel::rowsInserted, this, syncList);
        connect(m, &QAbstractItemModel::rowsRemoved, this, syncList);
        connect(m, &QAbstractItemModel::modelReset, this, syncList);
        connect(m, &QAbstractItemModel::dataChanged, this, syncList);
    }
    SetupValues* values = &mEngine.setup();
    connect(values, &SetupValues::textChanged, this, [this](int field, const QString& text) {
        QLineEdit* e = mNum[size_t(field)];
        if (e->text() == text)
            return;
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        e->setText(text);
    });
    connect(values, &SetupValues::checkedChanged, this, [this](int sw, bool on) {
        QCheckBox* b = mCkb[size_t(sw)];
        if (b->isChecked() == on)
            return;
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        b->setChecked(on);
    });
    connect(values, &SetupValues::listChanged, this, [this, values, showingEngine](int list) {
        QComboBox* b = mCbo[size_t(list)];
        const QStringList items = values->items(list);
        const int current = values->current(list);
        QStringList shown;
        for (int k = 0; k < b->count(); ++k)
            shown << b->itemText(k);
        if (shown == items && b->currentIndex() == current)
            return;
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        {
            QScopedValueRollback<bool> quiet(*showingEngine, true);
            if (shown != items) {
                b->clear();
                b->addItems(items);
            }
            b->setCurrentIndex(current);
        }
        values->setItems(list, items, b->currentIndex());
    });
    // The first window over an engine gives it its controls' values; a
    // window over an engine another window shows already takes the values
    // shown there (its own empty controls would clear the other's).
    bool engineShown = false;
    for (int i = 0; i < SetupValues::ListCount; ++i)
        engineShown = engineShown || !values->items(i).isEmpty();
    if (!engineShown) {
        valuesShown();
    } else {
        QScopedValueRollback<bool> quiet(*showingEngine, true);
        for (size_t i = 0; i < mNum.size(); ++i)
            setFieldText(int(i), values->text(int(i)));
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        for (size_t i = 0; i < mCkb.size(); ++i)
            mCkb[i]->setChecked(values->checked(int(i)));
        for (size_t i = 0; i < mCbo.size(); ++i) {
            mCbo[i]->clear();
            mCbo[i]->addItems(values->items(int(i)));
            mCbo[i]->setCurrentIndex(values->current(int(i)));
        }
    }
}

void SetupPageView::valuesShown()
{
    SetupValues& v = mEngine.setup();
    for (size_t i = 0; i < mNum.size(); ++i)
        v.setText(int(i), mNum[i]->text());
    for (size_t i = 0; i < mCkb.size(); ++i)
        v.setChecked(int(i), mCkb[i]->isChecked());
    for (size_t i = 0; i < mCbo.size(); ++i) {
        QStringList items;
        for (int k = 0; k < mCbo[i]->count(); ++k)
            items << mCbo[i]->itemText(k);
        v.setItems(int(i), items, mCbo[i]->currentIndex());
    }
}

void SetupPageView::bindEditing()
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
        connect(mPrograms->optTransBased[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { optTransBased_Click(i); });
}

void SetupPageView::optTransBased_Click(int index)
{
    const int prog = mEngine.programs().selected;
    if (mBypassEvent || !mEngine.programs().hasSegments || mEngine.session().mode != 2)
        return;
    // Cycle based: the first segment lasts 0 s; time based: 0.0002 s.
    const QString value = index == 1 ? QStringLiteral("0") : ToInvariantDecimal(QStringLiteral("0.0002"));
    try {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        PageWaitCursor wait;
        mEngine.setupEditing().ProgDefField(prog, QStringLiteral("SEG,1,TSEG"), value, QString());
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
        // The pair shows what the program holds again.
        try {
            Recordset first = mEngine.database().openRecordset(Query(QStringLiteral("Segment"))
                                                    .where(QStringLiteral("Program"), prog)
                                                    .where(QStringLiteral("SEG"), 1));
            if (!first.eof())
                ShowFieldPair(first.textOr(QStringLiteral("TSEG")));
        } catch (const KivError&) {
        }
        return;
    }
    mHooks.dropSelectedProgram();
    emit ProgramChanged(prog);
}

void SetupPageView::setFieldText(int index, const QString& text)
{
    NumEntry& e = mNumEntry[size_t(index)];
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    mNum[size_t(index)]->setText(text);
    e.shown(mNum[size_t(index)]->text());
}

void SetupPageView::num_KeyPress(int index, NumEntry::Key key)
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

void SetupPageView::num_Change(int index)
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

void SetupPageView::announceProgramChange(const QString& table, const QString& field)
{
    // The transient view simulates with the program and the RMS mode.
    if (table != QLatin1String("Setup") || field == QLatin1String("Transient RMS State"))
        mHooks.refreshTransient();
    if (table != QLatin1String("Setup"))
        emit ProgramChanged(mEngine.setupEditing().CurrentProgram());
}

void SetupPageView::num_LostFocus(int index)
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
            mEngine.LogError(FailureText(QStringLiteral("Command Failed."),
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
            if (const auto problem = mHooks.valueCheck().problem(SetupFieldCaption(*sc), QLatin1String(sc->field), *typedNumber)) {
                setFieldText(index, before);
                e.shown(before);
                mEngine.LogError(FailureText(QStringLiteral("Command Failed."), *problem), KivErr::BadData);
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
        mEngine.LogError(FailureText(QStringLiteral("Command Failed."),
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
    SetupEditing edits = mEngine.setupEditing();
    std::optional<QString> result;
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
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

void SetupPageView::ShowFieldPair(const QString& tseg)
{
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    try {
        // The option and the fields that go with it: the duration for a
        // time-based transient, "1 Cycle" for one of whole cycles.
        const bool timeBased = TimeBasedSegment(tseg);
        mPrograms->showFieldPair(!timeBased);
    } catch (const KivError&) {
    }
}

void SetupPageView::ckb_Click(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Ckb, index);
    if (!sc)
        return;
    const bool on = mCkb[size_t(index)]->isChecked();
    // The CSC state ends any transient in progress.
    if (index == 0) {
        mHooks.transientOff();
    }
    if (mBypassEvent) {
        // The window set the Auto RMS state itself: the transient view
        // simulates with the state shown (a user's change refreshes it once
        // the state is stored).
        if (index == 5)
            mHooks.refreshTransient();
        return;
    }
    const QString table = QLatin1String(sc->table);
    const QString field = QLatin1String(sc->field);
    SetupEditing edits = mEngine.setupEditing();
    std::optional<QString> result;
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        std::optional<PageWaitCursor> wait;
        if (mEngine.session().mode == 2)
            wait.emplace();
        bool shownOn = on;
        result = edits.WriteSwitch(index, on, shownOn);
        mCkb[size_t(index)]->setChecked(shownOn);
    }
    if (result && edits.StoreAndAnnounce(table, field, *result))
        announceProgramChange(table, field);
}

void SetupPageView::cbo_Click(int index)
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
        const Hooks* h;
        ~FormRedraw()
        {
            if (h)
                h->redrawForForm();
        }
    } formRedraw{index == 0 ? &mHooks : nullptr};
    if (index == 0)
        mHooks.redrawForForm();
    const bool byText = index == 0 || index == 1 || index == 2 || index == 7;
    const QString value = byText ? box->currentText() : QString::number(box->currentIndex());
    const bool live = mEngine.session().mode == 2;
    if (index == 1 && mNum[2])
        mNum[2]->setHidden(box->currentIndex() == 0);
    if (mBypassEvent)
        return;
    if ((index == 0 || index == 1) && live) {
        // A new form or coupling never meets a live output.
        mHooks.updateStatus();
        if (mHooks.outputOn())
            mHooks.switchOutputOff();
    }
    if (index == 2 && live)
        mHooks.switchOutputOff();
    SetupEditing edits = mEngine.setupEditing();
    SetupEditing::ListWrite w;
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        std::optional<PageWaitCursor> wait;
        if (live)
            wait.emplace();
        w = edits.WriteList(index, value);
        if (w.written && w.value)
            showListValue(index, *w.value);
    }
    if (w.written && index == 7)
        mHooks.updateStatus();
    if (index == 7) {
        // Another bank: other waveforms.
        mHooks.clearTransientWaves();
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

void SetupPageView::showListValue(int index, const QString& value)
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

void SetupPageView::revertList(int index)
{
    const SetupControl* sc = FindSetupControl(ControlKind::Cbo, index);
    Recordset* rs = mEngine.shown().record(QLatin1String(sc->table));
    if (!rs || !rs->hasField(QLatin1String(sc->field)))
        return;
    const QString stored = rs->textOr(QLatin1String(sc->field));
    QComboBox* box = mCbo[size_t(index)];
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    int k = box->findText(index == 2 ? SpanBoxText(stored) : stored);
    if (index != 0 && index != 1 && index != 2 && index != 7)
        k = int(KivText::parseInvariant(stored).value_or(-1));
    if (k >= 0 && k < box->count())
        box->setCurrentIndex(k);
}

// ---------------------------------------------------------------- replies

int SetupPageView::ParseQueryResponse(const QString& queryList, const QString& reply)
{
    if (queryList.isEmpty())
        return 1;
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    // The engine shows the reply in its setup values and keeps it in the
    // settings file; the controls follow.
    SetupExchanges setup(mEngine, nullptr);
    const AppliedReply r = setup.ShowReply(queryList, reply);
    setup.StoreReply(r.applied);
    mHooks.replyShown(r);
    if (r.failure)
        throw *r.failure;
    return r.position;
}

// ---- what a load of the settings file shows ----

namespace {
void setColour(QLabel* label, bool red)
{
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? kRedText : QColor(0, 0, 0));
    label->setPalette(p);
}
} // namespace

void SetupPageView::enableControls(bool enable)
{
    for (auto* c : mCbo) c->setEnabled(enable);
    for (auto* c : mCkb) c->setEnabled(enable);
    for (auto* c : mNum) c->setEnabled(enable);
}

void SetupPageView::showBankAndRms(int bank, int transRms)
{
    const QScopedValueRollback bypass(mBypassEvent, true);
    if (bank < mCbo[7]->count())
        mCbo[7]->setCurrentIndex(bank);
    if (transRms == 0 || transRms == 1)
        mCkb[5]->setChecked(transRms == 1);
}

void SetupPageView::showQueryFlagFields(const QueryFlagFields& f)
{
    SetupPage* s = mPage;
    setColour(s->lblOhms, f.redOhms);
    mNum[9]->setEnabled(f.num9_10);
    mNum[10]->setEnabled(f.num9_10);
    for (QLabel* l : s->lblVoltLimits)
        setColour(l, f.redVoltLimits);
    mCbo[5]->setEnabled(f.cbo5);
    setColour(s->lblRange, f.redRange);
    mCbo[6]->setEnabled(f.cbo6);
    setColour(s->lblCtLocation, f.redCtLocation);
    mNum[12]->setEnabled(f.num11_12);
    mNum[11]->setEnabled(f.num11_12);
    setColour(s->lblAmpsVolts, f.redAmpsVolts);
    mNum[13]->setEnabled(f.num13);
    setColour(s->lblAmplifiers, f.redAmplifiers);
}

void SetupPageView::readSetup(const SetupContext& ctx, QString& text, const std::function<void()>& show)
{
    const QScopedValueRollback bypass(mBypassEvent, true);
    Recordset& rs = mEngine.shown().setup;
    Database& db = mEngine.database();
    rs.close();
    try {
        if (!db.isOpen())
            throw KivError(DbErr::ObjectClosed, QStringLiteral("ReadSetup"), QString());
        rs = db.openTable(QStringLiteral("Setup"));
    } catch (const KivError&) {
        // No Setup table: the page shows without its settings frame.
        mPage->fraSettings->hide();
        if (show)
            show();
        return;
    }
    text = mPage->readSetup(rs, mEngine.identity(), ctx);
    if (show) {
        mPage->fraSettings->show();
        show();
    }
}

void SetupPageView::refreshFromController(const PageRefresh& refresh, const std::function<void()>& readSetup)
{
    refresh.step([&] {
        refresh.busyPanels(true);
        ShowControl(mPage->fraSettings);
        mEngine.shown().setup.close();
        if (mEngine.reader())
            mEngine.reader()->SaveSetup();
    });
    refresh.step([&] {
        refresh.busyPanels(false);
        refresh.enableSettings(true);
        readSetup();
        mEngine.ShowSetupValue(QString(), QString());
    });
}

void SetupPageView::lockControls(std::span<QTableView* const> grids)
{
    enableControls(false);
    for (auto* o : mPrograms->optTransBased) o->setEnabled(false);
    for (auto* t : grids) {
        QPalette pal = t->palette();
        pal.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
        t->setPalette(pal);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void SetupPageView::switchBank(int index)
{
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        mCbo[7]->setCurrentIndex(index);
    }
    // (also inside a walk, whose own guard holds the buttons only)
    const QScopedValueRollback<bool> clear(mBypassEvent, false);
    cbo_Click(7);
}
