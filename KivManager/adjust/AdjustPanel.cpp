/*
 * Keeps the value boxes, sliders and link boxes of an adjust window in step while volts, phase
 * angle or frequency are changed. RefreshControls picks the mode and loads limits and values from
 * the owner. A user's change then runs from box or slider through commitBox and setSlide to the
 * linked phases, and leaves a pending phase that tmrRefresh_Timer reports later through
 * PhaseChanged. mBusy marks changes made by code, which stop short of that report. Limits and ramp
 * go through commitLimitBox to their setters and AdjustChanged.
 */
#include "AdjustPanel.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// A typed or stored number: "." or the locale's decimal sign.
std::optional<double> parseNumber(const QString& text)
{
    // The form with "." is tried before the locale's, so "1.5" reads as 1.5 even where the locale
    // would write 1,5.
    const QString t = text.trimmed();
    if (auto v = KivText::parseInvariant(t))
        return v;
    return KivText::parseLocale(t, QLocale(), false);
}

// Runs a block with a flag set; every exit restores it.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : mFlag(flag), mOld(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = mOld; }

private:
    bool& mFlag;
    // The earlier value is put back rather than false, so guards can nest: setLimMin called during
    // a mode change leaves mBusy set for the rest of RefreshControls.
    bool mOld;
};

QString phaseLetter(int k) { return QString(QChar(u'A' + k)); }

// Modes 1 and 4 adjust the volts and frequency of the program, 6 and 5 those of one segment. Mode
// 3, the phase angle, is in neither group.
bool voltMode(int mode) { return mode == 1 || mode == 6; }
bool freqMode(int mode) { return mode == 4 || mode == 5; }

} // namespace

// The order here is a contract: limitIndex turns a name into its position, which indexes
// mSetupStates and lines up with the headers, fields and values in GetAdjustParams.
const std::array<QString, 5>& AdjustPanel::limitNames()
{
    static const std::array<QString, 5> names{QStringLiteral("Volt Lim Min"), QStringLiteral("Volt Lim Max"),
                                              QStringLiteral("Freq Lim Min"), QStringLiteral("Freq Lim Max"),
                                              QStringLiteral("Volt Ramp")};
    return names;
}

// Slots of num: 0 to 2 are the phase boxes, paired with slide and ckb of the same index, 3 the
// upper limit, 4 the lower limit and 6 the ramp. Phase numbers in the public calls are one higher
// than the index.
AdjustPanel::AdjustPanel(AdjustOwner* owner)
{
    for (int k = 0; k < 3; ++k)
        num[k].format = QStringLiteral("0.000000");
    num[3].format = num[4].format = QStringLiteral("0.00");
    num[6].format = QStringLiteral("0.0000");
    // Text and committed value are assigned together and directly, because writeBox would start a
    // commit while the panel is still being set up.
    num[3].text = num[3].committed = QStringLiteral("600.00");
    num[4].text = num[4].committed = QStringLiteral("0.00");
    num[6].text = num[6].committed = QStringLiteral("0.0002");
    for (int k = 0; k < 3; ++k) {
        num[k].text = num[k].committed = QStringLiteral("0.000000");
        slide[k].min = 0;
        slide[k].max = 600;
        slide[k].marker = 600;
    }
    num[5].visible = false;
    if (owner)
        setOwner(owner);
}

// A null owner is accepted; the panel then behaves as for an editor, and the methods that need an
// owner test for it. The owner's kind is cached here, so it must not change while attached.
void AdjustPanel::setOwner(AdjustOwner* owner)
{
    mOwner = owner;
    mStudioOwner = owner && owner->isStudio();
    slewVisible = mStudioOwner;
    notify();
}

void AdjustPanel::notify()
{
    if (changed)
        changed();
}

// Lenient reading for values already in the panel or supplied by the owner: text that does not
// parse as a whole goes to leadingNumber, whereas commitBox refuses it with a message.
double AdjustPanel::number(const QString& text)
{
    if (auto v = parseNumber(text))
        return *v;
    return KivText::leadingNumber(text);
}

// ---- placement and refresh ----------------------------------------------------

void AdjustPanel::placement(int centreY, int rightX, int panelHeight, int& top, int& left)
{
    // Centres the panel on centreY but keeps it from starting above 0: centre 400 with height 300
    // gives top 250, centre 100 gives -50 and so 0.
    top = std::max(0, int(std::lround(centreY - panelHeight / 2.0)));
    left = rightX + 75;
}

// A mode other than 0 switches the panel to it, and index then names the segment for modes 5 and
// 6. Mode 0 reloads the current mode and ignores index. A hidden panel is left alone unless force
// is set.
void AdjustPanel::RefreshControls(int mode, bool force, int index)
{
    if (!force && !visible)
        return;
    if (!mOwner)
        return;
    QString base;
    if (mode != 0) {
        // Must be set before setBumpValue below, which looks at mAdjustMode to decide whether the
        // step is saved.
        mAdjustMode = mode;
        if (mode == 5 || mode == 6)
            mSegIndex = index;
        switch (mode) {
        case 1: base = mStudioOwner ? QStringLiteral("Output Voltage") : QStringLiteral("Output Seq Volts"); break;
        case 3: base = mStudioOwner ? QStringLiteral("Output Phase") : QStringLiteral("Output Seq Phase"); break;
        case 4: base = mStudioOwner ? QStringLiteral("Output Frequency") : QStringLiteral("Output Seq Freq"); break;
        case 5: base = QStringLiteral("Seg ") + QString::number(index) + QStringLiteral("  Freq"); break;
        case 6: base = QStringLiteral("Seg ") + QString::number(index) + QStringLiteral(" Volts"); break;
        default: break;
        }
        // Kept without the "*" and the resource name, so a later refresh with mode 0 can build the
        // caption afresh from it.
        mCaption = base;
        // Volts use the saved step and phase angles a step of 1 degree; the frequency modes keep
        // the step already in effect.
        if (voltMode(mode))
            setBumpValue(GetSetting(SettingsSection(), QStringLiteral("Bump Adjust"), QStringLiteral("1")));
        else if (mode == 3)
            setBumpValue(QStringLiteral("1"));
    } else {
        base = mCaption;
    }
    if (!mStudioOwner && mOwner->LimitsChanged(mAdjustMode))
        base += QStringLiteral("*");
    const QString full = base + QStringLiteral(" - ") + ResourceDisplayName(mOwner->engineRsrcName());
    if (caption != full)
        caption = full;

    // On a mode change the flag covers the whole reload, so moving limits and values to the new
    // mode is not mistaken for user input. A plain refresh relies on the guards inside the setters
    // it calls.
    const bool setBusy = mode != 0;
    const bool oldBusy = mBusy;
    if (setBusy)
        mBusy = true;
    // Puts mBusy back on the early returns of modes 5 and 6 as well; it does nothing when the flag
    // was not raised here.
    struct Restore {
        bool& busy;
        bool old;
        bool active;
        ~Restore()
        {
            if (active)
                busy = old;
        }
    } restore{mBusy, oldBusy, setBusy};

    const int m = mAdjustMode;
    bool firstPhase = true, limitBoxes = true, three = false;
    QString format = QStringLiteral("0.000000");
    // Limits come before the values further down, because setSlide clamps to them: a value loaded
    // first would be cut to the range of the previous mode.
    if (voltMode(m)) {
        setLimMin(number(mVoltLimMin));
        setLimMax(number(mVoltLimMax));
        three = mOwner->kivForm() == 3;
    } else if (m == 3) {
        setLimMin(0);
        setLimMax(359);
        firstPhase = mOwner->engineHasPHAS1();
        limitBoxes = false;
        three = mOwner->kivForm() == 3;
        format = QStringLiteral("0");
    } else if (freqMode(m)) {
        setLimMin(number(mFreqLimMin));
        setLimMax(number(mFreqLimMax));
    }

    for (int k : {1, 2}) {
        slide[k].visible = three;
        num[k].visible = three;
    }
    dashVisible[2] = dashVisible[3] = dashVisible[4] = three;
    // The Studio offers linking in any three-phase mode that reaches here with three set, while an
    // editor shows the link boxes for volts alone.
    if (mStudioOwner) {
        ckb[1].visible = ckb[2].visible = three;
    } else {
        const bool boxes = three && voltMode(m);
        for (auto& c : ckb)
            c.visible = boxes;
    }
    num0Aligned = three;
    // Without PHAS1 the angle of the first phase cannot be set. Its box is also unchecked below,
    // so it neither drives linked phases nor gets picked for slewing.
    slide[0].enabled = num[0].enabled = ckb[0].enabled = firstPhase;
    if (!firstPhase)
        ckb[0].checked = false;
    num[3].enabled = num[4].enabled = limitBoxes;

    // Frequency is common to the phases, so just the first row is loaded then, even on a
    // three-phase form.
    const bool onePhaseOnly = !three || freqMode(m);
    const int rows = mOwner->programRowCount();
    for (int i = 1; i <= rows - 1 && i <= 3; ++i) {
        if (i > 1 && onePhaseOnly)
            break;
        const int k = i - 1;
        slide[k].caption = freqMode(m) ? QStringLiteral("Hz") : mOwner->programText(i, 0);
        // Set before setPhaseVal, since the write to the box is committed at once and rounded with
        // this format.
        num[k].format = format;
        switch (m) {
        case 1:
            // The marker is the highest voltage the chosen waveform allows, and it may lie below
            // the slider's maximum. It has to be known before the tool tip and MarkOutOfRange use
            // it.
            slide[k].marker = mOwner->KivMaxWaveformVrms(mOwner->waveIndex(k));
            SetMaxToolTip(k);
            setPhaseVal(i, mOwner->programText(i, 1));
            // Both sources end up as 2 for linked and 1 for not linked. The editor stores its lock
            // as 1 or 0, hence the added 1.
            if (mStudioOwner)
                setCheckBoxState(i, mOwner->engineCheckBoxState(3, i, 1));
            else
                setCheckBoxState(i, int(mOwner->programData(0, 1)) + 1);
            break;
        case 3:
            slide[k].marker = slide[k].max;
            setPhaseVal(i, mOwner->programText(i, 3));
            if (mStudioOwner)
                setCheckBoxState(i, mOwner->engineCheckBoxState(3, i, 3));
            break;
        case 4:
            slide[k].marker = slide[k].max;
            setPhaseVal(i, mOwner->Frequency());
            // The single frequency box stays checked so that tmrRefresh_Timer finds a phase to
            // slew; the other two are hidden and therefore skipped when values are copied.
            setCheckBoxState(i, 2);
            break;
        case 5:
            // Segment index 0 is in grid row 1, below the headings. With 4 rows the valid indexes
            // are 0 to 2; index 3 means the segment is gone, and the panel closes itself.
            if (mSegIndex + 1 >= mOwner->segmentRowCount()) {
                visible = false;
                mBusy = false;
                notify();
                return;
            }
            slide[k].marker = slide[k].max;
            setPhaseVal(i, mOwner->segmentText(mSegIndex + 1, 1));
            break;
        case 6:
            if (mSegIndex + 1 >= mOwner->segmentRowCount()) {
                visible = false;
                mBusy = false;
                notify();
                return;
            }
            // For phase row i the waveform is in column i + 4 and the volts in column i + 1, so
            // phase 1 reads columns 5 and 2.
            slide[k].marker = mOwner->KivMaxWaveformVrms(int(mOwner->segmentData(mSegIndex + 1, i + 4)));
            SetMaxToolTip(k);
            setPhaseVal(i, KivText::doubleText(mOwner->segmentData(mSegIndex + 1, i + 1)));
            setCheckBoxState(i, int(mOwner->segmentData(0, 2)) + 1);
            break;
        default: break;
        }
        MarkOutOfRange(k);
    }
    visible = true;
    // Only choosing a mode asks for the window to be raised; a refresh with mode 0 leaves the
    // stacking order alone.
    if (mode != 0)
        raiseRequested = true;
    notify();
}

// ---- properties ----------------------------------------------------------------

QString AdjustPanel::PhaseVal(int phase) const
{
    if (phase < 1 || phase > 3)
        return QString();
    return KivText::doubleText(slide[phase - 1].value);
}

// Loads a value without reporting it, as mBusy is set. The box is written from the slider
// afterwards, so it shows the clamped value: 700 with a maximum of 600 appears as 600.
void AdjustPanel::setPhaseVal(int phase, const QString& text)
{
    if (phase < 1 || phase > 3)
        return;
    const int k = phase - 1;
    FlagGuard busy(mBusy);
    setSlide(k, number(text));
    writeBox(k, KivText::doubleText(slide[k].value));
}

int AdjustPanel::CheckBoxState(int phase) const
{
    if (phase < 1 || phase > 3)
        return 0;
    return ckb[phase - 1].checked ? 1 : 0;
}

// State 0 means that the owner has no link information for the cell, and the box keeps its present
// mark.
void AdjustPanel::setCheckBoxState(int phase, int state)
{
    if (phase < 1 || phase > 3 || state == 0)
        return;
    FlagGuard busy(mBusy);
    ckb[phase - 1].checked = state == 2;
    notify();
}

double AdjustPanel::LimMin() const { return number(num[4].text); }
double AdjustPanel::LimMax() const { return number(num[3].text); }

void AdjustPanel::setLimMin(double v)
{
    // Under mBusy the box write is committed for its format alone; without it commitBox would go
    // on to commitLimitBox and call the limit setter again.
    FlagGuard busy(mBusy);
    for (auto& s : slide) {
        s.min = v;
        s.value = std::max(s.value, v);
    }
    writeBox(4, KivText::singleText(float(v)));
}

void AdjustPanel::setLimMax(double v)
{
    FlagGuard busy(mBusy);
    for (auto& s : slide) {
        s.max = v;
        // The lower limit wins if the two cross: with min 50 and max 40 the slider goes to 50.
        s.value = std::max(s.min, std::min(s.value, v));
    }
    writeBox(3, KivText::singleText(float(v)));
    // The tool tips depend on whether the marker lies below the maximum, so a new maximum can make
    // them appear or vanish.
    for (int k = 0; k < 3; ++k)
        SetMaxToolTip(k);
}

void AdjustPanel::SetMaxToolTip(int k)
{
    if (voltMode(mAdjustMode) && slide[k].marker < slide[k].max)
        slide[k].toolTip = QStringLiteral("Phase ") + slide[k].caption + QStringLiteral(" Max = ") +
                           KivText::formatInvariant(slide[k].marker, u"0.00") + QStringLiteral(" Volts");
    else
        slide[k].toolTip.clear();
}

// Judges the text of the box, not the slider, which is clamped and would hide an excess. With
// limits 0 to 300 and marker 250, 250 is black and 260 is red.
void AdjustPanel::MarkOutOfRange(int k)
{
    const double v = number(num[k].text);
    const Slider& s = slide[k];
    if (v > s.max || v < s.min)
        num[k].colour = vbRed;
    else
        num[k].colour = v > s.marker ? vbRed : vbBlack;
}

// Button 3 is the transient button; Cancel is usable while its state is on, and its colour tells a
// soft start from another transient.
void AdjustPanel::ButtonStatus(int button, bool state)
{
    if (button != 3)
        return;
    cancelEnabled = state;
    if (state)
        cancelColour = (mOwner && mOwner->engineSoftStart()) ? vbLightBlue : vbYellow;
    else
        cancelColour = vbButtonFace;
    notify();
}

void AdjustPanel::cmdCancel_Click()
{
    if (mOwner)
        mOwner->engineStopTransient();
}

// ---- value boxes ---------------------------------------------------------------

void AdjustPanel::writeBox(int k, const QString& text)
{
    // Equal text ends the chain between writeBox and commitBox. It also leaves mKeyTyped as it
    // was, which is why commitBox clears the flag itself.
    if (num[k].text == text)
        return;
    num[k].text = text;
    // A change that follows a typed key only clears the mark; a change made
    // by code commits the box.
    if (mKeyTyped)
        mKeyTyped = false;
    else
        commitBox(k);
}

// The mark makes writeBox store the text without committing, so a half-typed number is neither
// checked nor reformatted until Enter or leaving the box.
void AdjustPanel::boxTyped(int k, const QString& text)
{
    mKeyTyped = true;
    writeBox(k, text);
}

void AdjustPanel::boxEnter(int k)
{
    // Forces the commit through even when the text equals the committed one, so Enter can apply
    // the same value again.
    mEnterPressed = true;
    commitBox(k);
    notify();
}

void AdjustPanel::boxEscape(int k)
{
    // The restored text equals the committed value, so the commit that follows finds no change and
    // reaches neither slider nor limit.
    writeBox(k, num[k].committed);
    notify();
}

void AdjustPanel::boxLeft(int k)
{
    commitBox(k);
    notify();
}

// Checks, rounds and accepts the text of a box, then passes it on to the slider or limit unless
// code made the change. Text that is no number brings back the last committed value.
void AdjustPanel::commitBox(int k)
{
    // Keeps the writeBox calls below from starting another commit when they put the formatted or
    // restored text in place.
    mKeyTyped = true;
    const QString entry = ToLocaleDecimal(num[k].text.trimmed());
    const auto parsed = parseNumber(num[k].text);
    if (!parsed) {
        MsgBox(QStringLiteral("\"") + entry + QStringLiteral("\" is not a numeric value."), vbCritical,
               QStringLiteral("Data Entry Error"));
        writeBox(k, num[k].committed);
        mKeyTyped = false;
        return;
    }
    double x = *parsed;
    if (k == 6) {
        // Ramp times under 0.0002, negative ones included, mean no ramp: 0.0001 becomes 0. Longer
        // times are replaced by the value QuantizeTimeBase leaves in t.
        if (x < 0.0002) {
            x = 0;
        } else {
            float t = float(x);
            std::int16_t count = 0;
            std::int32_t step = 0;
            QuantizeTimeBase(t, count, step);
            x = t;
        }
    }
    const QString formatted = KivText::formatInvariant(x, num[k].format);
    writeBox(k, formatted);
    mKeyTyped = false;
    if (formatted == num[k].committed && !mEnterPressed)
        return;
    mEnterPressed = false;
    num[k].committed = formatted;
    // A write made by code is now formatted and committed; going further would feed it back into
    // the slider or limit it came from.
    if (mBusy)
        return;
    // Slewing commits a step on repeated timer ticks, so the wait cursor is left out then to avoid
    // flicker.
    const bool cursor = mStudioOwner && !mSlewing && waitCursor;
    if (cursor)
        waitCursor(true);
    if (k <= 2)
        commitPhaseBox(k, formatted);
    else
        commitLimitBox(k, formatted);
    if (cursor)
        waitCursor(false);
}

void AdjustPanel::commitPhaseBox(int k, const QString& formatted)
{
    QString t = formatted;
    double v;
    if (mStudioOwner) {
        if (voltMode(mAdjustMode))
            t = ClampToMaxVolts(k, t);
        // std::clamp needs a lower bound no greater than the upper one; taking the smaller of min
        // and max ensures that even if the limits cross.
        v = std::clamp(number(t), std::min(slide[k].min, slide[k].max), slide[k].max);
    } else {
        v = number(t);
    }
    const double clamped = std::max(slide[k].min, std::min(v, slide[k].max));
    // setSlide returns early if the slider does not move, which would leave the typed text
    // standing. With the slider at its maximum of 600 and 700 typed in an editor, this branch puts
    // 600 back in the box and copies it to the linked phases, without queuing a report.
    if (slide[k].value == v || slide[k].value == clamped)
        slide_PointerValueChanged(k, 0, slide[k].value);
    else
        setSlide(k, v);
}

// A linked phase is held to the lowest marker among the checked, visible phases: with markers 300,
// 300 and 150, an entry of 200 becomes 150. An unlinked phase is held to its own marker.
QString AdjustPanel::ClampToMaxVolts(int k, const QString& text) const
{
    double v = number(text);
    if (ckb[k].checked && ckb[k].enabled) {
        for (int j = 0; j < 3; ++j)
            if (ckb[j].checked && ckb[j].visible && v > slide[j].marker)
                v = slide[j].marker;
        return KivText::doubleText(v);
    }
    if (v > slide[k].marker)
        return KivText::doubleText(slide[k].marker);
    return text;
}

// ---- sliders -------------------------------------------------------------------

void AdjustPanel::setSlide(int k, double v)
{
    Slider& s = slide[k];
    const double c = std::max(s.min, std::min(v, s.max));
    if (c == s.value)
        return;
    s.value = c;
    slide_PointerValueChanged(k, 1, c);
    slideCommittedChange(k);
}

void AdjustPanel::slide_PointerValueChanged(int k, int pointer, double value)
{
    // The box write below can lead back here through commitBox, and copying moves other sliders;
    // the flag set next stops both at this test.
    if (mBusy || pointer >= 2)
        return;
    FlagGuard busy(mBusy);
    writeBox(k, KivText::doubleText(value));
    MarkOutOfRange(k);
    CopyToLinkedPhases(k);
}

// Queues the report instead of sending it. Repeated changes to a phase before the next tick give
// one report, with the text the box holds by then.
void AdjustPanel::slideCommittedChange(int k)
{
    if (!mBusy)
        mPendingPhase = k + 1;
}

// Runs with mBusy set by its caller, so the linked phases change without queuing reports of their
// own; the report for phase k stands for the group.
void AdjustPanel::CopyToLinkedPhases(int k)
{
    if (!ckb[k].checked || !ckb[k].enabled)
        return;
    const double v = number(num[k].text);
    for (int j = 0; j < 3; ++j) {
        if (j == k || !ckb[j].checked || !ckb[j].visible || !ckb[j].enabled)
            continue;
        // A dragged slider is not cut to the markers, so the Studio caps each follower separately:
        // at 350 a linked phase with marker 300 gets 300.
        if (mStudioOwner && v > slide[j].marker) {
            writeBox(j, KivText::doubleText(slide[j].marker));
            setSlide(j, slide[j].marker);
        } else {
            writeBox(j, num[k].text);
            MarkOutOfRange(j);
            setSlide(j, v);
        }
    }
}

// Called during a drag: box and linked phases follow at once, but nothing is queued until
// slideCommitted.
void AdjustPanel::slideMoved(int k, double value)
{
    Slider& s = slide[k];
    const double c = std::max(s.min, std::min(value, s.max));
    if (c != s.value) {
        s.value = c;
        slide_PointerValueChanged(k, 1, c);
    }
    notify();
}

void AdjustPanel::slideCommitted(int k)
{
    slideCommittedChange(k);
    notify();
}

void AdjustPanel::slideStep(int k, int direction)
{
    setSlide(k, slide[k].value + direction * slide[k].step);
    notify();
}

void AdjustPanel::ckbClicked(int k)
{
    ckb[k].checked = !ckb[k].checked;
    if (!mBusy) {
        // Values that the handler writes while it reacts to the new link state are taken as
        // changes by code and not reported.
        FlagGuard busy(mBusy);
        if (CheckBoxChanged)
            CheckBoxChanged(k + 1, mAdjustMode, ckb[k].checked ? 2 : 1);
    }
    notify();
}

// ---- limits --------------------------------------------------------------------

int AdjustPanel::limitIndex(const QString& name) const
{
    const auto& names = limitNames();
    for (int i = 0; i < 5; ++i)
        if (names[i] == name)
            return i;
    return -1;
}

void AdjustPanel::storeLimit(QString& field, double v, int index, int ownerField)
{
    // Stored before the owner is asked, because LimitChanged compares the value the panel holds
    // now.
    field = KivText::formatInvariant(v, u"0.00");
    mSetupStates[index] = mOwner ? mOwner->LimitChanged(ownerField) : false;
}

// Checks and the slider apply just while a frequency is being adjusted; in other modes the text is
// merely formatted and stored. The volt limits follow the same pattern.
void AdjustPanel::setFreqLimMin(const QString& text)
{
    double v = number(text);
    if (freqMode(mAdjustMode) && mOwner) {
        if (!mFromController && !mFreqLimMax.isEmpty() && v > number(mFreqLimMax))
            v = number(mFreqLimMax);
        // Applied after the clamp to the other limit, so the engine's range has the last word: 50
        // is first cut to an upper limit of 40, then raised to 45 if the range starts there.
        if (v < mOwner->engineFreqRangeLow())
            v = mOwner->engineFreqRangeLow();
        if (studioMessages() && v > slide[0].value) {
            MsgBox(QStringLiteral("The Limit Min value you entered cannot be used because it is greater than the "
                                  "frequency setting (") +
                       KivText::formatLocale(slide[0].value, u"0.00") + QStringLiteral(" Hz).") + kCrLf2 +
                       QStringLiteral("Enter a different limit or change the frequency setting."),
                   vbExclamation, QStringLiteral("Frequency Limit Miniumum Too Big"));
            // Refusal falls back to the stored limit, and the call below writes it to the box over
            // the rejected entry.
            v = number(mFreqLimMin);
        }
        setLimMin(v);
    }
    storeLimit(mFreqLimMin, v, 2, 7);
    notify();
}

void AdjustPanel::setFreqLimMax(const QString& text)
{
    double v = number(text);
    if (freqMode(mAdjustMode) && mOwner) {
        if (!mFromController && !mFreqLimMin.isEmpty() && v < number(mFreqLimMin))
            v = number(mFreqLimMin);
        if (v > mOwner->engineFreqRangeHigh())
            v = mOwner->engineFreqRangeHigh();
        if (studioMessages() && v < slide[0].value) {
            MsgBox(QStringLiteral("The Limit Max value you entered cannot be used because it is less than the "
                                  "frequency setting (") +
                       KivText::formatLocale(slide[0].value, u"0.00") + QStringLiteral(" Hz).") + kCrLf2 +
                       QStringLiteral("Enter a different limit or change the frequency setting."),
                   vbExclamation, QStringLiteral("Frequency Limit Maximum Too Small"));
            v = number(mFreqLimMax);
        }
        setLimMax(v);
        // There is no waveform maximum for frequency, so the marker moves with the limit; left
        // behind, it would colour permitted values red.
        slide[0].marker = v;
    }
    storeLimit(mFreqLimMax, v, 3, 8);
    notify();
}

void AdjustPanel::setVoltLimMin(const QString& text)
{
    double v = number(text);
    if (voltMode(mAdjustMode) && mOwner) {
        if (!mFromController && !mVoltLimMax.isEmpty() && v > number(mVoltLimMax))
            v = number(mVoltLimMax);
        if (v < mOwner->engineVoltRangeLow())
            v = mOwner->engineVoltRangeLow();
        if (studioMessages()) {
            QStringList list;
            for (int k = 0; k < 3; ++k)
                if (ckb[k].visible && slide[k].value > 0 && slide[k].value < v)
                    list << QStringLiteral("Phase ") + phaseLetter(k) + QStringLiteral(" (") +
                                KivText::formatLocale(slide[k].value, u"0.00") + QStringLiteral(" Volts)");
            if (!list.isEmpty()) {
                MsgBox(QStringLiteral("The Limit Min value you entered cannot be used because it is greater than "
                                      "the voltage of ") +
                           list.join(QStringLiteral(" and ")) + QStringLiteral(".") + kCrLf2 +
                           QStringLiteral("Enter a different limit or change the voltage setting(s)."),
                       vbExclamation, QStringLiteral("Voltage Limit Minimum Too Big"));
                v = number(mVoltLimMin);
            }
            list.clear();
            // Second test, made on the entry or on the old limit if the first test refused it: the
            // minimum may not exceed what a phase's waveform can deliver.
            for (int k = 0; k < 3; ++k)
                if (ckb[k].visible && slide[k].marker < v)
                    list << QStringLiteral("Phase ") + phaseLetter(k) + QStringLiteral(" (") +
                                KivText::formatLocale(slide[k].marker, u"0.00") + QStringLiteral(" Volts)");
            if (!list.isEmpty()) {
                MsgBox(QStringLiteral("The Limit Min value you entered cannot be used because it is greater than "
                                      "the maximum voltage allowed for ") +
                           list.join(QStringLiteral(" and ")) +
                           QStringLiteral(" based on the Form, Coupling and Waveform you selected."),
                       vbExclamation, QStringLiteral("Voltage Limit Minimum Too Big"));
                v = number(mVoltLimMin);
            }
        }
        setLimMin(v);
    }
    storeLimit(mVoltLimMin, v, 0, 9);
    notify();
}

void AdjustPanel::setVoltLimMax(const QString& text)
{
    double v = number(text);
    if (voltMode(mAdjustMode) && mOwner) {
        if (!mFromController && !mVoltLimMin.isEmpty() && v < number(mVoltLimMin))
            v = number(mVoltLimMin);
        if (v > mOwner->engineVoltRangeHigh())
            v = mOwner->engineVoltRangeHigh();
        if (studioMessages()) {
            QStringList list;
            for (int k = 0; k < 3; ++k)
                if (ckb[k].visible && slide[k].value > v)
                    list << QStringLiteral("Phase ") + phaseLetter(k) + QStringLiteral(" (") +
                                KivText::formatLocale(slide[k].value, u"0.00") + QStringLiteral(" Volts)");
            if (!list.isEmpty()) {
                MsgBox(QStringLiteral("The Limit Max value you entered cannot be used because it is less than "
                                      "the voltage of ") +
                           list.join(QStringLiteral(" and ")) + QStringLiteral(".") + kCrLf2 +
                           QStringLiteral("Enter a different limit or change the voltage setting(s)."),
                       vbExclamation, QStringLiteral("Voltage Limit Maximum Too Small"));
                v = number(mVoltLimMax);
            }
        }
        setLimMax(v);
    }
    storeLimit(mVoltLimMax, v, 1, 10);
    notify();
}

void AdjustPanel::setRamp(const QString& text)
{
    {
        FlagGuard busy(mBusy);
        // Assigned directly, as writeBox would commit and so round the text. The state below
        // compares text with text, so "0.5" and "0.5000" count as different.
        num[6].text = num[6].committed = text;
    }
    mSetupStates[4] = mOwner && num[6].text != mOwner->engineSetupText(6);
    notify();
}

void AdjustPanel::SetupChanged(const QString& name, const QString& value)
{
    // The flag is put back by hand at the end, so a return added in between would leave a Studio
    // panel behaving like an editor's.
    const bool studio = mStudioOwner;
    mStudioOwner = false;
    // Values the controller reports form a pair with each other already; a
    // limit is not clamped against the other one's older value here, so a
    // setup read never leaves a changed limit for the next execute to send.
    FlagGuard fromController(mFromController);
    switch (limitIndex(name)) {
    case 0: setVoltLimMin(value); break;
    case 1: setVoltLimMax(value); break;
    case 2: setFreqLimMin(value); break;
    case 3: setFreqLimMax(value); break;
    case 4: setRamp(value); break;
    default: break;
    }
    mStudioOwner = studio;
}

bool AdjustPanel::SetupState(const QString& name) const
{
    const int i = limitIndex(name);
    return i >= 0 && mSetupStates[i];
}

void AdjustPanel::setSetupState(const QString& name, bool state)
{
    const int i = limitIndex(name);
    if (i >= 0)
        mSetupStates[i] = state;
}

void AdjustPanel::FlashChanges(bool phase)
{
    (void)phase;
    if (!mOwner)
        return;
    auto flash = [this](VbColour& colour, const QString& name) {
        VbColour next = colour;
        if (mOwner->HilightControl(colour, next, SetupState(name)))
            colour = next;
    };
    // The limit captions flash in modes 1 and 4; elsewhere they get the plain text colour, so no
    // flash colour remains after a mode change.
    if (mAdjustMode == 1) {
        flash(lblMinColour, QStringLiteral("Volt Lim Min"));
        flash(lblMaxColour, QStringLiteral("Volt Lim Max"));
    } else if (mAdjustMode == 4) {
        flash(lblMinColour, QStringLiteral("Freq Lim Min"));
        flash(lblMaxColour, QStringLiteral("Freq Lim Max"));
    } else {
        lblMinColour = lblMaxColour = vbButtonText;
    }
    if (mAdjustMode != 0)
        flash(lblRampColour, QStringLiteral("Volt Ramp"));
    notify();
}

// Builds the command text for the limits and ramp that differ from the controller's, such as
// ":VOLT:LIM:MAX,300.00;:RAMP,0.0100", or an empty string if none do. It also overwrites
// mSetupStates with this comparison.
QString AdjustPanel::GetAdjustParams()
{
    static const std::array<QString, 5> headers{QStringLiteral(":VOLT:LIM:MIN,"), QStringLiteral(":VOLT:LIM:MAX,"),
                                                QStringLiteral(":FREQ:LIM:MIN,"), QStringLiteral(":FREQ:LIM:MAX,"),
                                                QStringLiteral(":RAMP,")};
    static const std::array<int, 5> fields{9, 10, 7, 8, 6};
    const std::array<QString, 5> values{mVoltLimMin, mVoltLimMax, mFreqLimMin, mFreqLimMax, num[6].text};
    QStringList items;
    for (int i = 0; i < 5; ++i) {
        mSetupStates[i] = mOwner && mOwner->LimitChanged(fields[i], true);
        if (mSetupStates[i])
            items << headers[i] + values[i];
    }
    return items.join(u';');
}

void AdjustPanel::commitLimitBox(int k, const QString& t)
{
    QString name;
    if (k == 3) {
        if (freqMode(mAdjustMode)) {
            setFreqLimMax(t);
            name = QStringLiteral("Freq Lim Max");
        } else {
            setVoltLimMax(t);
            name = QStringLiteral("Volt Lim Max");
        }
        // Passes on the text of the box rather than t, because the setter may have clamped or
        // refused the entry.
        if (AdjustChanged)
            AdjustChanged(name, num[3].text);
    } else if (k == 4) {
        if (freqMode(mAdjustMode)) {
            setFreqLimMin(t);
            name = QStringLiteral("Freq Lim Min");
        } else {
            setVoltLimMin(t);
            name = QStringLiteral("Volt Lim Min");
        }
        if (AdjustChanged)
            AdjustChanged(name, num[4].text);
    } else if (k == 6) {
        setRamp(t);
        if (AdjustChanged)
            AdjustChanged(QStringLiteral("Volt Ramp"), t);
    }
}

// ---- bump step, popup menu -------------------------------------------------------

void AdjustPanel::setBumpValue(const QString& text)
{
    mBumpValue = KivText::formatInvariant(number(text), u"0.0#####");
    // Read back from the formatted text so that the slider moves by exactly the step that is saved
    // and shown in the menu.
    const double step = number(mBumpValue);
    for (auto& s : slide)
        s.step = step;
    // The step of 1 for phase angles is temporary; saving it would replace the user's step for
    // volts.
    if (mAdjustMode != 3) {
        SaveSetting(SettingsSection(), QStringLiteral("Bump Adjust"), mBumpValue);
        menuStepCaption = mBumpValue;
    }
    notify();
}

bool AdjustPanel::menuOpensFor(Qt::MouseButton button) const
{
    return button == Qt::RightButton && mAdjustMode == 1;
}

void AdjustPanel::popupMenuChosen(int id)
{
    if (id != 24576)
        return;
    const auto answer = InputBox(QStringLiteral("Enter new slider Inc/Dec value:"), QStringLiteral("Data Entry"),
                                 QString());
    // Cancel and an empty entry leave the step unchanged without a message. Below, 0 is refused
    // and 5 is accepted.
    if (!answer || answer->isEmpty())
        return;
    const auto n = parseNumber(*answer);
    if (n && *n > 0 && *n <= 5)
        setBumpValue(KivText::doubleText(*n));
    else
        MsgBox(QStringLiteral("Enter a number in the range of \"0 < number <= 5\"."), vbCritical,
               QStringLiteral("Slider Inc/Dec Data Entry Error"));
}

// ---- slew and tick ----------------------------------------------------------------

double AdjustPanel::slewStep(int mode, double x, double scaleMax)
{
    double s;
    // With a scaleMax of 5, an angle deflection of 2.7 gives a step of 3, and 5 gives 5 because of
    // the cap. Otherwise the step falls to a third per unit: 5 gives 5, 4 about 1.67 and 1 about
    // 0.06, for fine control near the centre.
    if (mode == 3)
        s = std::min(scaleMax, 1 + std::fabs(std::trunc(x)));
    else
        s = scaleMax * std::pow(3.0, std::fabs(x) - scaleMax);
    return x < 0 ? -s : s;
}

void AdjustPanel::slewPressed()
{
    num[6].enabled = false;
    // The ramp is kept as it shows ("." decimals), so restoring it hands the
    // engine the same text in every locale.
    slewTag = num[6].text;
    // With changes executed at once, an active ramp would delay every slew step, so the engine's
    // ramp is set to 0 until release. The panel's own box keeps showing the old value.
    if (mOwner && number(slewTag) > 0 && mOwner->UpdateNow())
        mOwner->setEngineSetupText(6, QStringLiteral("0"));
    notify();
}

void AdjustPanel::setSlewValue(double x)
{
    mSlewValue = std::clamp(x, -5.0, 5.0);
    notify();
}

void AdjustPanel::slewReleased()
{
    // Just noted here; the next free tick restores the ramp, after a step still pending has been
    // reported.
    mSlewReleased = true;
}

void AdjustPanel::tmrRefresh_Timer()
{
    // The owner's handling of a report may wait for the controller and let
    // the timer fire meanwhile: that tick is dropped, so no step is taken
    // before the report's refresh and then overwritten by it.
    if (mInTick)
        return;
    FlagGuard ticking(mInTick);
    if (mPendingPhase >= 1) {
        const int p = mPendingPhase;
        // Cleared before the callback, so that a change queued while the owner handles this report
        // is kept for a later tick.
        mPendingPhase = 0;
        QString data = num[p - 1].text;
        // The box may show a dragged value above the waveform maximum; the owner is given the
        // clamped one.
        if (mStudioOwner && voltMode(mAdjustMode))
            data = ClampToMaxVolts(p - 1, data);
        if (PhaseChanged)
            PhaseChanged(p, mAdjustMode, data);
        notify();
        // A tick either reports or slews, so the next step waits until the previous one has been
        // passed on.
        return;
    }
    bool touched = false;
    if (mSlewReleased) {
        mSlewReleased = false;
        num[6].enabled = true;
        if (mOwner && number(slewTag) > 0 && mOwner->UpdateNow())
            mOwner->setEngineSetupText(6, slewTag);
        mSlewValue = 0;
        touched = true;
    }
    if (mSlewValue != 0) {
        FlagGuard slewing(mSlewing);
        int k = -1;
        // The first checked, visible phase is slewed and the linked ones follow through its
        // commit. With none checked, slewing has no effect.
        for (int j = 0; j < 3 && k < 0; ++j)
            if (ckb[j].checked && ckb[j].visible)
                k = j;
        // Written as a change by code, so it is committed at once and takes the same clamps as a
        // typed value. At the limit the slider stays put and no report is queued.
        if (k >= 0)
            writeBox(k, KivText::doubleText(number(num[k].text) + slewStep(mAdjustMode, mSlewValue)));
        touched = true;
    }
    if (touched)
        notify();
}
