// The Studio's live panel: its refresh from program P0 and the engine's
// setup, the execution modes with the flashing of staged changes, and the
// popup menus of EXECUTE and CONTROL.
#include "frmKivStudio.h"

#include "ControllerOptions.h"
#include "DialogService.h"
#include "Identity.h"
#include "KivError.h"
#include "ProgramExchanges.h"
#include "ProgZoLimits.h"
#include "ProgramValues.h"
#include "SettingsDatabase.h"
#include "SetupExchanges.h"
#include "ToggleButton.h"
#include "KeyedStatusBar.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "StudioExecute.h"
#include "StudioLiveRules.h"
#include "StudioPassword.h"
#include "Timing.h"
#include "WindowList.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include "MarkerSlider.h"
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <cmath>

namespace {
// A step of the refresh: a failing statement is passed over and the refresh
// goes on with the next.
template <class F>
void step(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

double value(const QString& text) { return KivText::leadingNumber(text); }

// Sets a flag for the length of a block and puts back what it was.
struct FlagGuard {
    // Held by reference, so the guarded flag has to outlive the guard.
    bool& f;
    // The earlier value is put back rather than plain false, so guards can nest: ShowFrequency
    // raises mBypassControls again inside RefreshControls, and the flag stays set until the outer
    // guard ends.
    bool was;
    explicit FlagGuard(bool& f) : f(f), was(f) { f = true; }
    ~FlagGuard() { f = was; }
};
} // namespace

// Indexes used here: 5 impedance, 6 voltage ramp, 7 and 8 the frequency limits, 9 and 10 the
// voltage limits, 11 transformer ratio, 12 amps to volts ratio, 13 number of amplifiers.
QString frmKivStudio::engineText(int index) const
{
    return engine().setup().text(index);
}

// Indexes used here: 2 the span, 4 the sense (0 shown as INT), 6 the CT location (0 secondary, 1
// primary).
int frmKivStudio::engineListIndex(int index) const
{
    return engine().setup().current(index);
}

// Indexes used here: 0 CSC, 1 the impedance state, 3 the protection state.
bool frmKivStudio::engineBox(int index) const
{
    return engine().setup().checked(index);
}

void frmKivStudio::setSliderRange(MarkerSlider* s, double low, double high)
{
    // A high end below the low one is raised to it, so a range of 45 to 0 becomes 45 to 45 and is
    // never handed on inverted.
    s->setRange(low, std::max(low, high));
}

void frmKivStudio::setSliderValue(MarkerSlider* s, double v)
{
    s->setValue(v);
}

// ---------------------------------------------------------------- refresh

void frmKivStudio::RefreshControls(int prog)
{
    // 1.
    if (mHoldRefresh || prog != 0 || !mFrmKiv)
        return;
    // 2.
    std::optional<Recordset> p0;
    // Without a row for program 0, or when the query throws, the refresh ends here, before a
    // control or a staged flag has been touched.
    try {
        Recordset rs =
            engine().database().openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
        if (rs.eof())
            return;
        p0 = std::move(rs);
    } catch (...) {
        return;
    }
    // Gives nullopt for a column the table lacks or holds as null, which is not the same as an
    // empty text: most steps below leave their control as it is when there is no value.
    auto field = [&](const QString& name) -> std::optional<QString> {
        if (!p0->hasField(name) || p0->isNull(name))
            return std::nullopt;
        return p0->text(name);
    };
    frmViewEdit* e = mFrmKiv;
    // Read outside the steps because the current limit, the impedance range and the coupling
    // buttons all need it. A missing field counts as an empty text.
    const QString coupling = field(QStringLiteral("COUPL")).value_or(QString()).trimmed();
    {
        // 3.
        FlagGuard bypass(mBypassControls), grid(mBypassGrid);
        // 4.
        step([&] { tlbButton(QStringLiteral("CSC"))->setChecked(engineBox(0)); });
        // 5.
        step([&] {
            // A limit not read yet holds nothing back: the scale takes any
            // frequency, and no choice is refused for a limit nobody knows.
            const double lo = value(engineText(7));
            const double hi = engineText(8).trimmed().isEmpty() ? kNoFrequencyLimit : value(engineText(8));
            setSliderRange(slider[0], lo, hi);
            // Brings a number left in the field back inside the new limits: with limits of 45 and
            // 500, a shown 600 is replaced by the text of the upper limit. mFrequency is not
            // changed here; that is left to the next step.
            const double f = value(num[0]->text());
            if (f < lo)
                num[0]->setText(engineText(7));
            else if (f > hi)
                num[0]->setText(engineText(8));
        });
        // 6.
        step([&] {
            // mBypassControls is set at this point, so ShowFrequency only shows the value and does
            // not apply it as a choice.
            if (const auto f = field(QStringLiteral("FREQ")))
                ShowFrequency(*f);
        });
        // Cleared outside the step, so the flag goes even when the step threw or the program has
        // no such field. The other flags of the refresh follow the same pattern.
        mStaging.clear(StudioStaging::Freq);
        // 7.
        step([&] {
            const SetupValues& setup = e->engine().setup();
            const QStringList spans = setup.items(2);
            for (int i = 0; i < spans.size(); ++i) {
                if (cbo[0]->count() < i + 1)
                    cbo[0]->addItem(QString());
                cbo[0]->setItemText(i, spans[i]);
            }
            // Selected only after the list is filled: an index beyond the entries would leave the
            // box with no choice.
            cbo[0]->setCurrentIndex(setup.current(2));
        });
        mStaging.clear(StudioStaging::Span);
        // 8.
        step([&] {
            if (const auto f = field(QStringLiteral("FORM"))) {
                // Text that is not a number converts to 0, so it fails the range test and leaves
                // the form as it was. The form has to be settled before the steps that follow,
                // since the current limit, the impedance range and the number of phase rows are
                // all worked out from mKivForm.
                const int form = f->trimmed().toInt();
                if (form >= 1 && form <= 3) {
                    mKivForm = form;
                    optForm[size_t(form - 1)]->setChecked(true);
                }
            }
        });
        mStaging.clear(StudioStaging::Form);
        // 9.
        step([&] { UpdateCurrentLimitRange(coupling); });
        // 10.
        step([&] {
            if (const auto f = field(QStringLiteral("CURR:LIM"))) {
                num[1]->setText(*f);
                // A limit the controller holds above what its amplifiers
                // deliver stays on the scale, so field and slider agree.
                if (value(*f) > slider[1]->maximum()) {
                    slider[1]->setRange(slider[1]->minimum(), value(*f));
                    // executePanel passes this maximum to PlanExecute, so it must follow the
                    // widened scale. With a scale up to 10 and a held limit of 12, both end at 12.
                    // The next UpdateCurrentLimitRange that finds a limit sets them back to the
                    // computed one.
                    mCurrentLimitMax = value(*f);
                }
                setSliderValue(slider[1], value(*f));
            }
        });
        mStaging.clear(StudioStaging::CurrLimit);
        // 11.
        if (e->mHasCurrProt) {
            step([&] {
                if (const auto f = field(QStringLiteral("CURR:PROT:LEV")))
                    num[2]->setText(*f);
            });
            step([&] {
                if (const auto f = field(QStringLiteral("CURR:PROT:TOUT")))
                    num[3]->setText(ProtectionTimeoutShown(*f));
            });
            ckb[0]->setChecked(engineBox(3));
            // The protection frame shows only together with the current limit frame, even if the
            // controller has the feature.
            fra[5]->setVisible(fra[4]->isVisible());
        } else {
            fra[5]->hide();
        }
        // Done on both branches, so no protection change stays staged for a controller that lacks
        // the feature.
        for (int i : {StudioStaging::ProtLevel, StudioStaging::ProtTimeout, StudioStaging::ProtState})
            mStaging.clear(i);
        // 12.
        if (e->mHasProgZo) {
            // The scale is set before the value it has to show. The range depends on the form and
            // the coupling read above.
            step([&] { UpdateProgZoRange(coupling); });
            num[4]->setText(engineText(5));
            setSliderValue(slider[2], value(engineText(5)));
            ckb[1]->setChecked(engineBox(1));
            fra[3]->setVisible(fra[4]->isVisible());
        } else {
            fra[3]->hide();
        }
        mStaging.clear(StudioStaging::ProgZoOhms);
        mStaging.clear(StudioStaging::ProgZoState);
        // 13.
        tblProgram->setUpdatesEnabled(false);
        for (int p = 1; p <= 3; ++p) {
            const QString n = QString::number(p);
            step([&] { tblProgram->item(p, 0)->setText(PhaseLabel(mKivForm, p - 1)); });
            step([&] {
                if (const auto f = field(QStringLiteral("VOLT") + n))
                    setGridCell(p, 1, *f);
            });
            step([&] {
                if (const auto f = field(QStringLiteral("WAVEFORM") + n)) {
                    QComboBox* c = cboWave[size_t(p - 1)];
                    const int i = c->findData(QStringLiteral("WF") + f->trimmed());
                    // findData gives -1 for a waveform that is not in the list; setting that would
                    // empty the box, so the present choice is kept instead.
                    if (i >= 0 && i != c->currentIndex())
                        c->setCurrentIndex(i);
                }
            });
            // Phases 2 and 3 show only in form 3. isVisibleTo asks whether the grid would show if
            // the Studio did, so the rows come out right while the window is hidden; the lists
            // also need the grid to be really on screen. Hiding a row has effects beyond looks:
            // shownPhaseRows stops at the first hidden one, which takes that phase out of linking
            // and staging.
            const bool shown = tblProgram->isVisibleTo(this) && (p == 1 || mKivForm == 3);
            tblProgram->setRowHidden(p, !shown);
            cboWave[size_t(p - 1)]->setVisible(shown && tblProgram->isVisible());
            step([&] {
                if (const auto f = field(QStringLiteral("WAVEFORM") + n))
                    setGridCell(p, 2, f->trimmed());
            });
            step([&] {
                const auto f = field(QStringLiteral("PHAS") + n);
                // The angle is kept with "." like every value sent.
                setGridCell(p, 3, f ? f->trimmed() : QStringLiteral("0"));
                // The grey is state as well as appearance: executePanel compares the text colour
                // with this exact value to fill phaseGrey, which tells an angle the program does
                // not have, shown as 0, from a stored 0. Change the colour in both places or in
                // neither.
                tblProgram->item(p, 3)->setForeground(f ? palette().color(QPalette::Text) : QColor(0x80, 0x80, 0x80));
            });
        }
        SizeGridToContents(tblProgram);
        // This call keeps mBypassGrid as it finds it, so the guard's setting survives, but it
        // switches the grid's painting back on itself. Cell changes that should not be painted one
        // by one belong above it.
        mFrmKiv_UpdateTableLinks();
        // Relies on the voltage and angle flags being numbered in one run, from the first voltage
        // to the third angle. ValidateCellEdit depends on the same layout when it adds the phase
        // to Volt1 or Phas1.
        for (int i = StudioStaging::Volt1; i <= StudioStaging::Phas1 + 2; ++i)
            mStaging.clear(i);
        tblProgram->setUpdatesEnabled(true);
        // 14.
        const bool xfmr = !coupling.isEmpty() && coupling != QLatin1String("DIRECT");
        // An empty or missing coupling counts as direct (0) and any text other than DIRECT as
        // transformer (1). The number is also the index of the radio button.
        mCoupling = xfmr ? 1 : 0;
        optCoupling[size_t(mCoupling)]->setChecked(true);
        step([&] {
            lbl[1]->setText(engineText(11) + QStringLiteral(" : 1"));
            // A ratio of 0, as when no transformer is set up, makes the transformer choice
            // unavailable and hides the ratio label with it.
            optCoupling[1]->setEnabled(value(engineText(11)) != 0);
            lbl[1]->setVisible(optCoupling[1]->isEnabled() && fra[2]->isVisible());
        });
        mStaging.clear(StudioStaging::Coupling);
        // 15.
        auto panel = [this](const char* key, const QString& text) {
            StatusPanel* p = staStatus1->panel(QString::fromLatin1(key));
            if (p && p->panelText() != text)
                p->setPanelText(text);
        };
        panel("PAS", AmplifiersPanelText(int(value(engineText(13)))));
        panel("SENSE", engineListIndex(4) == 0 ? QStringLiteral("INT") : QStringLiteral("EXT"));
        panel("CTLOC", engineListIndex(6) == 0 ? QStringLiteral("SEC") : QStringLiteral("PRI"));
        panel("AVR", QStringLiteral("AVR=") + engineText(12));
    }
    // 16. and 17.
    tmrRefresh_Timer();
    // Frames shown for the controller's features may need more room.
    if (!mSizedByLiveView)
        growToLeastSize();
    // 18. to 20. belong to the waveform library and the adjust panel.
    if (mOwned.library)
        mOwned.library->CalcMaxVrmsAll();
    // The guards have ended by now, so the bypass flags are back to what they were before the
    // refresh. The panel is given the setup values by name first and refreshes its controls after
    // that.
    if (mOwned.adjust) {
        for (const auto& [name, index] : {std::pair{"Volt Lim Min", 9}, {"Volt Lim Max", 10}, {"Freq Lim Min", 7},
                                          {"Freq Lim Max", 8}, {"Volt Ramp", 6}})
            mOwned.adjust->SetupChanged(QString::fromLatin1(name), engineText(index));
        mOwned.adjust->RefreshControls(0, false, 0);
    }
}

void frmKivStudio::setGridCell(int row, int col, const QString& text)
{
    // The text is stored twice: as what is shown and, under the user role, as the last accepted
    // value. cancelCellEdit restores from the second, and ValidateCellEdit compares with it to see
    // whether an edit changed anything. Setting only the text would make a freshly loaded value
    // look like an edit and let Escape bring back an old one.
    QTableWidgetItem* cell = tblProgram->item(row, col);
    cell->setText(text);
    cell->setData(Qt::UserRole, text);
}

void frmKivStudio::UpdateProgZoRange(const QString& coupling)
{
    if (!engine().database().isOpen())
        return;
    // 1. Worked out from the setup and the ProgZo calibration in the
    // engine's settings file, which the connect has read; a failure (a table
    // the controller left empty, a zero Amps Volts Ratio) reaches the caller
    // and leaves the range as it was.
    float lo = mProgZoMin, hi = mProgZoMax;
    CalcProgZoLimits(SettingsDb::ProgZoLimitInputs(engine().database()), mKivForm, coupling.trimmed(), lo, hi);
    // The members are written only after the calculation has returned, so a throw cannot leave one
    // end new and the other old.
    mProgZoMin = lo;
    mProgZoMax = hi;
    // 2. The scale takes the limits as the controller states them (0.599,
    // not the nearest double of the single 0.599).
    setSliderRange(slider[2], ProgZoScaleEnd(lo), ProgZoScaleEnd(hi));
    // Worked out from the slider's own ends rather than from lo and hi, because setSliderRange may
    // have raised the upper end.
    slider[2]->setStep(ProgZoScaleStep(slider[2]->minimum(), slider[2]->maximum()));
}

void frmKivStudio::UpdateCurrentLimitRange(const QString& coupling)
{
    if (!mFrmKiv)
        return;
    CurrentLimitInputs in;
    in.model = engine().identity().mModel;
    in.ampsVoltsRatio = float(value(engineText(12)));
    in.xfmrRatio = float(value(engineText(11)));
    in.form = mKivForm;
    in.amplifiers = int(value(engineText(13)));
    in.ctPrimary = engineListIndex(6) == 1;
    in.couplingXfmr = coupling.trimmed() == QLatin1String("XFMR");
    // The controller option is looked up only for the large family in a form above 1; otherwise
    // listedM5151 keeps its initial value.
    if (engine().capabilities().largeFamily && in.form > 1)
        in.listedM5151 = ReadControllerOptions(ControllerOption::IncludesM5151, engine().identity().mIdn) == QLatin1String("True");
    const float a = CurrentLimitUpper(in);
    // A result of 0 or less is taken as no usable limit: the scale and mCurrentLimitMax then keep
    // what they had. The two are set together so that the slider and the check in EXECUTE work
    // with the same maximum.
    if (a > 0) {
        slider[1]->setRange(slider[1]->minimum(), double(a));
        mCurrentLimitMax = double(a);
    }
}

void frmKivStudio::ShowFrequency(const QString& freqText)
{
    // Shown as one whole, then (unless only shown) applied as one choice.
    const bool apply = !mBypassControls;
    // Index of the matching preset button. If none of the three matches, the loop leaves it at 3,
    // the button for a free value, and only then are the field and slider filled. The comparison
    // is by number, so "60.0" picks a preset labelled 60.
    int i = 0;
    {
        // Keeps the handlers from acting on each control as it is set. The flag had to be read
        // into apply before this line, because from here on it is set in either case.
        FlagGuard bypass(mBypassControls);
        mFrequency = freqText;
        const double f = value(freqText);
        for (; i < 3; ++i)
            if (value(optFreq[size_t(i)]->text()) == f)
                break;
        optFreq[size_t(i)]->setChecked(true);
        if (i == 3) {
            num[0]->setText(freqText);
            setSliderValue(slider[0], f);
        }
    }
    // Called after the guard has ended, so the click handler finds mBypassControls clear and
    // treats the frequency as the user's choice.
    if (apply)
        optFreq_Click(i);
}

void frmKivStudio::ShowPhaseRows()
{
    // Follows a change of form without reading the program: unlike the grid step of
    // RefreshControls, it leaves the value cells and the staged flags alone, so typed values stay
    // pending.
    for (int p = 1; p <= 3; ++p) {
        tblProgram->item(p, 0)->setText(PhaseLabel(mKivForm, p - 1));
        const bool shown = p == 1 || mKivForm == 3;
        tblProgram->setRowHidden(p, !shown);
        cboWave[size_t(p - 1)]->setVisible(shown && tblProgram->isVisible());
    }
    SizeGridToContents(tblProgram);
}

// ---------------------------------------------------------------- execution modes

bool frmKivStudio::HilightControl(const QColor& current, QColor& newColour, bool changed) const
{
    // The return value tells whether newColour is to be applied. The callers touch their widget
    // only when it is true, so an unchanged caption is not restyled at each tick.
    return mStaging.hilight(current, newColour, changed, palette().color(QPalette::ButtonText));
}

void frmKivStudio::flashCaption(QWidget* w, bool changed)
{
    // Only the frame's caption changes colour, not the controls inside it.
    const QColor normal = palette().color(QPalette::ButtonText);
    // A colour set through a style sheet cannot be read back from the palette, so the frame
    // carries it as a property. A frame that has never flashed has no such property and counts as
    // normal.
    const QVariant kept = w->property("captionColour");
    const QColor current = kept.isValid() ? kept.value<QColor>() : normal;
    QColor next;
    if (HilightControl(current, next, changed)) {
        w->setProperty("captionColour", next);
        // Back at the normal colour the style sheet is removed altogether, and the caption follows
        // the palette again.
        w->setStyleSheet(next == normal ? QString()
                                        : QStringLiteral("QGroupBox::title { color: %1; }").arg(next.name()));
    }
}

void frmKivStudio::tmrRefresh_Timer()
{
    using S = StudioStaging;
    // 1.
    if (mOwned.adjust) {
        // Uses the flash phase before it is flipped at the end of the tick, so the adjust panel
        // blinks in step with the captions set below. RefreshControls also calls this function
        // directly, right after clearing the flags, so the captions do not wait for the next tick
        // to catch up.
        mOwned.adjust->FlashChanges(mStaging.flashPhase());
        flashCaption(fra[0], mStaging.captionChanged(S::FrequencyFrame, mOwned.adjust->frequencyLimitChanged()));
    }
    // 2. to 5.
    flashCaption(fra[1], mStaging.captionChanged(S::FormFrame));
    flashCaption(fra[2], mStaging.captionChanged(S::CouplingFrame));
    flashCaption(fra[4], mStaging.captionChanged(S::CurrentLimitFrame));
    flashCaption(fra[5], mStaging.captionChanged(S::ProtectFrame));
    // 6. The headers of the grid's value columns.
    const S::Caption headers[3] = {S::VoltsHeader, S::WaveformHeader, S::DegreeHeader};
    // The array has to stay in column order, since column c takes entry c - 1. An item's
    // foreground can be read back, so the headers need no stored property as the frames do.
    for (int c = 1; c <= 3; ++c) {
        QTableWidgetItem* head = tblProgram->item(0, c);
        QColor next;
        if (HilightControl(head->foreground().color(), next, mStaging.captionChanged(headers[c - 1])))
            head->setForeground(next);
    }
    // 7.
    flashCaption(fra[3], mStaging.captionChanged(S::ImpedanceFrame));
    // 8.
    mStaging.flip();
}

void frmKivStudio::setExecutionChecks(bool safe)
{
    // Remembers which of the two items should be ticked, because a click on a checkable item
    // changes its tick before the command has been accepted. RunMenuCommand restores the ticks
    // from this while it asks for the password.
    mSafeTicked = safe;
    for (QAction* a : ExecuteMenu->actions()) {
        if (a->data().toInt() == 24608)
            a->setChecked(safe);
        if (a->data().toInt() == 24609)
            a->setChecked(!safe);
    }
}

// An open cell edit is committed before the menu appears, so the chosen command works with the
// value just typed. The call waits until the menu closes and gives null if it was dismissed; the
// point is in the Studio's own coordinates.
void frmKivStudio::RunPopupMenu(QMenu* menu, const QPoint& at)
{
    // 1.
    commitCellEdit();
    // 2.
    QAction* chosen = menu->exec(mapToGlobal(at));
    // A bound item has carried out its choice when it was triggered.
    if (chosen && !chosen->property("bound").toBool())
        RunMenuCommand(chosen->data().toInt());
}

void frmKivStudio::RunMenuCommand(int id)
{
    switch (id) {
    // An action that carries no number reads as 0.
    case 0:
        return;
    case 24576:
        if (!mFrmKiv)
            return;
        // The setup is read first, then the Programs tab and P0 are selected, so that
        // RefreshShownPage finds that page as the shown one.
        engine().RefreshSetup();
        mFrmKiv->SelectTab(QStringLiteral("Programs"));
        SelectProgram(QStringLiteral("P0"));
        engine().RefreshShownPage();
        engine().RefreshStatus();
        return;
    case 24608:
        setExecutionChecks(true);
        mStaging.setExecutionState(StudioStaging::Safe);
        return;
    case 24609: {
        // The menu ticked the item on its own; the tick follows the mode.
        setExecutionChecks(mSafeTicked);
        const std::optional<QString> typed = PasswordBox(QStringLiteral("Enter password to allow immediate execution:"),
                                                         QStringLiteral("Enter Password"));
        // A cancelled box and a wrong password end alike: the mode and the ticks stay as they
        // were.
        if (!typed || !StudioPassword::matches(*typed))
            return;
        setExecutionChecks(false);
        // Coming from Review, the panel is reloaded from P0 first, which drops the staged changes.
        // Coming from Safe they stay, and the EXECUTE below finds them still pending.
        if (mStaging.executionState() == StudioStaging::Review)
            RefreshControls(0);
        mStaging.setExecutionState(StudioStaging::Immediate);
        // Exactly as a click on EXECUTE.
        startClick();
        ExecuteClicked();
        mHoldRefresh = false;
        return;
    }
    case 24611:
        // Only Review is left for Immediate; the Safe and Immediate modes are kept. The reload
        // that follows drops whatever was staged.
        if (mStaging.executionState() == StudioStaging::Review)
            mStaging.setExecutionState(StudioStaging::Immediate);
        RefreshControls(0);
        return;
    default:
        if (id > 24577 && id < 24608 && mFrmKiv) {
            // Tab commands are numbered from 24578, so k counts from 1: 24578 gives k = 1 and the
            // first tab, 24580 gives k = 3 and tabs[2]. The size check covers a number for which
            // there is no tab.
            const int k = id - 24577;
            const QStringList tabs = mFrmKiv->tabKeys();
            if (k - 1 < tabs.size()) {
                if (mFrmKiv->selectedTabKey() != tabs[k - 1])
                    mFrmKiv->SelectTab(tabs[k - 1]);
                mFrmKiv->ShowWindow();
                ActivateForm(mFrmKiv);
            }
        }
        return;
    }
}

ExecutePanel frmKivStudio::executePanel() const
{
    // A snapshot of the controls, so that PlanExecute works on plain values and needs no widgets.
    // Numbers are passed as the text shown, without checking them here.
    ExecutePanel p;
    p.frequency = mFrequency;
    p.form = mKivForm;
    p.coupling = mCoupling;
    p.impedance = num[4]->text();
    p.currentLimit = num[1]->text();
    p.currentLimitMax = mCurrentLimitMax;
    p.protLevel = num[2]->text();
    p.protTimeout = num[3]->text();
    p.protState = ckb[0]->isChecked();
    p.impedanceState = ckb[1]->isChecked();
    for (int r = 1; r <= 3; ++r) {
        p.volts[size_t(r - 1)] = tblProgram->item(r, 1)->text();
        // Taken from the cell's text, not from the list drawn over it, so whatever changes the
        // waveform has to update the cell too.
        p.waveforms[size_t(r - 1)] = tblProgram->item(r, 2)->text();
        p.phases[size_t(r - 1)] = tblProgram->item(r, 3)->text();
        p.phaseGrey[size_t(r - 1)] = tblProgram->item(r, 3)->foreground().color() == QColor(0x80, 0x80, 0x80);
    }
    p.span = cbo[0]->currentText();
    // Without a controller window these fields keep their initial values; ExecuteClicked returns
    // before it gets that far.
    if (mFrmKiv) {
        p.engineSpan = engine().setup().currentText(2);
        p.outputOn = engine().frontPanel().output();
        p.smallFamily = engine().capabilities().smallFamily;
    }
    return p;
}

void frmKivStudio::ExecuteClicked()
{
    if (!mFrmKiv || !engine().connected())
        return;
    // The question boxes let other events run, and the Studio may be destroyed meanwhile. The
    // pointer then turns null, and it is tested before the error report and before the closing
    // steps use any member.
    QPointer<frmKivStudio> self(this);
    // A toolbar key pressed from the keyboard keeps the focus afterwards, so
    // Tab goes on from it; the grid takes the focus only to end a cell edit.
    QPointer<QWidget> pressedKey = QApplication::focusWidget();
    if (pressedKey && !tlbMain->isAncestorOf(pressedKey))
        pressedKey = nullptr;
    // 1.
    mHoldRefresh = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Moving the focus makes an open cell editor lose it, which already commits the edit. The
    // explicit commit covers an editor that is still open and does nothing otherwise. The refresh
    // hold is already up, so a refresh set off by the exchanges below cannot reload the panel and
    // clear flags that PlanExecute still has to read.
    tblProgram->setFocus();
    commitCellEdit();
    // 2. and 3.
    mErrSource = QStringLiteral("Execute manual mode program");
    try {
        // 4. to 11.
        const ExecutePlan plan = PlanExecute(
            mStaging, executePanel(),
            [](const QString& label) {
                return MsgBox(QStringLiteral("Changing the ") + label +
                                  QStringLiteral(" will disable the output. Are you sure you want to do this?"),
                              vbYesNo | vbQuestion, QStringLiteral("Disable Output")) == vbYes;
            },
            [this] { return mOwned.adjust ? mOwned.adjust->GetAdjustParams() : QString(); });
        // A stopped plan sends nothing, but the closing steps after the try still run, so the
        // panel is reloaded from P0 and its staged flags are cleared.
        if (!plan.stopped) {
            if (!plan.fields.isEmpty()) {
                SelectProgram(QStringLiteral("P0"));
                if (ProgramExchanges(engine()).ProgDefField(0, plan.fields, plan.value, plan.progDefCommands))
                    engine().ShowExecutingProgram();
                // Checked before the next call, so that an error from writing the fields goes
                // straight to the outer handler and neither the fresh read nor the control set is
                // attempted.
                CheckError();
                engine().DeleteSelectedProgram(true);
                // Reading the program afresh may fail too: nothing more is
                // sent to a controller that has stopped answering.
                CheckError();
            }
            // 12. A failed control set is reported and EXECUTE goes on.
            try {
                SetupExchanges(engine()).UpdateControl(plan.controlSet);
            } catch (const KivError& e) {
                // Handled apart from the outer catch because the program fields have been written
                // by now: the failure is reported without rereading the program, and Review still
                // gives way to Immediate.
                ReportStudioError(ControlSetFailure(e));
            }
            // 13.
            if (mStaging.executionState() == StudioStaging::Review)
                mStaging.setExecutionState(StudioStaging::Immediate);
        }
    } catch (const KivError& e) {
        // The error is shown once; the panel is then reloaded from the
        // controller, so no value it does not hold shows as applied.
        if (self) {
            ReportStudioError(e);
            rereadHeldAfter(e);
        }
    }
    // Comes before the test of self because the override cursor belongs to the application and
    // must be taken off even if the Studio is gone.
    QApplication::restoreOverrideCursor();
    if (!self)
        return;
    mErrDesc.clear();
    // The operation has ended: a later engine error is not named after it.
    mErrSource.clear();
    // 14.
    mHoldRefresh = false;
    // The hold has to be released first, or this call would return at once and leave the staged
    // flags and the old values showing.
    RefreshControls(0);
    if (pressedKey && pressedKey->isVisible() && pressedKey->isEnabled())
        pressedKey->setFocus(Qt::OtherFocusReason);
}

void frmKivStudio::startClick()
{
    // Clears the traces of the previous command, so an error during this click is not reported
    // with an earlier operation's name, description or written command.
    mErrSource.clear();
    mErrDesc.clear();
    SetLastWrittenCommand(QString());
}

void frmKivStudio::tlbMain_ButtonClick(QAction* button)
{
    if (!button)
        return;
    startClick();
    const QString key = button->objectName();
    auto show = [](QWidget* w) {
        if (w)
            ActivateForm(w);
    };
    if (key == QLatin1String("CONTROL")) {
        if (mFrmKiv) {
            mFrmKiv->ShowWindow();
            show(mFrmKiv);
        }
    } else if (key == QLatin1String("METER")) {
        // The meter's stand-in takes no readings and is not shown.
        if (mFrmKiv && mFrmKiv->frmMeter() && !mFrmKiv->frmMeter()->standIn())
            show(mFrmKiv->frmMeter()->window());
    } else if (key == QLatin1String("WAVE_EDIT")) {
        if (mOwned.library)
            show(mOwned.library->window());
    } else if (key == QLatin1String("OUTPUT_SEQ")) {
        if (mOwned.browser)
            show(mOwned.browser->window());
    } else if (key == QLatin1String("OUTPUT") || key == QLatin1String("CSC") || key == QLatin1String("LOCK")) {
        if (mFrmKiv) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // A checkable action is toggled before its click is reported, so isChecked gives the
            // state the user asks for, not the one the controller is in.
            if (key == QLatin1String("OUTPUT"))
                engine().SetOutput(button->isChecked());
            else if (key == QLatin1String("CSC"))
                engine().SetCsc(button->isChecked());
            else
                engine().SetLock(button->isChecked());
            QApplication::restoreOverrideCursor();
        }
    } else if (key == QLatin1String("TEST_MANAGER")) {
        OpenTestManagerFile();
    } else if (key == QLatin1String("EXECUTE")) {
        ExecuteClicked();
    }
    mHoldRefresh = false;
}
