/*
 * Plays a user and an owner against AdjustPanel without a window. A test usually loads a mode with
 * RefreshControls, makes gestures and then compares the panel's public state, the recorded events
 * and the messages caught by the scripted dialogs. No timer runs: one call of tmrRefresh_Timer is
 * one tick, so reports come exactly where a test asks for them. In these tests mode 1 is volts, 3
 * phase angle, 4 frequency, and 5 and 6 are a segment's frequency and volts.
 */
#include "AdjustPanel.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "FakeAdjustOwner.h"
#include "ProgramValues.h"
#include "TestEnv.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// data holds the reported text, or for a link box its state written as a number.
struct Event {
    int phase, mode;
    QString data;
};

// A panel with its events recorded and the limits an owner pushes after a
// setup read.
struct PanelFixture {
    // The callbacks capture this, so a fixture must stay where it was made and not be copied.
    explicit PanelFixture(bool studio = true) : owner(studio), panel(&owner)
    {
        // The bump step lives in the settings and outlasts a test; writing it here keeps a step of
        // 2.5 left by one test out of the next.
        SaveSetting(SettingsSection(), "Bump Adjust", "1");
        panel.PhaseChanged = [this](int p, int m, const QString& d) { phaseEvents.push_back({p, m, d}); };
        panel.AdjustChanged = [this](const QString& f, const QString& d) { adjustEvents << f + "=" + d; };
        panel.CheckBoxChanged = [this](int p, int m, int s) { checkEvents.push_back({p, m, QString::number(s)}); };
        // These pushes must raise no AdjustChanged: several tests compare adjustEvents as a whole
        // list that starts with their own first entry.
        panel.SetupChanged("Volt Lim Min", "0");
        panel.SetupChanged("Volt Lim Max", "300");
        panel.SetupChanged("Freq Lim Min", "45");
        panel.SetupChanged("Freq Lim Max", "65");
        panel.SetupChanged("Volt Ramp", "0.0002");
    }
    // The user types text into box k and presses Enter.
    void enter(int k, const QString& text)
    {
        panel.boxTyped(k, text);
        panel.boxEnter(k);
    }

    ScriptedDialogService dialogs;
    // Declared before panel, so the owner exists when the panel takes its address and is destroyed
    // after it.
    FakeAdjustOwner owner;
    AdjustPanel panel;
    std::vector<Event> phaseEvents;
    std::vector<Event> checkEvents;
    QStringList adjustEvents;
};

} // namespace

TEST(AdjustPanel, PlacementBesideTheControlNeverAboveTheTop)
{
    // Values that placement cannot return here, so an output left unset would show.
    int top = -1, left = -1;
    // Centred, the top would be 1000 - 1500 = -500, which is raised to 0. The left is the right
    // edge plus 75.
    AdjustPanel::placement(1000, 2000, 3000, top, left);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(left, 2075);
    AdjustPanel::placement(4000, 100, 3001, top, left);
    EXPECT_EQ(top, 2500);   // 4000 - 1500.5, rounded
    EXPECT_EQ(left, 175);
}

TEST(AdjustPanel, HiddenPanelIgnoresARefreshThatIsNotForced)
{
    PanelFixture f;
    f.panel.RefreshControls(0, false, 0);
    EXPECT_FALSE(f.panel.visible);
    // The mode is unchanged too: the refresh stopped before it loaded anything.
    EXPECT_EQ(f.panel.mode(), 0);
    EXPECT_TRUE(f.panel.caption.isEmpty());
}

TEST(AdjustPanel, FrequencyModeShowsOneSliderCaptionedHzWithItsBoxSet)
{
    PanelFixture f;
    f.panel.RefreshControls(4, true, 0);
    EXPECT_TRUE(f.panel.visible);
    EXPECT_EQ(f.panel.caption, "Output Frequency - SIM::KIV-7");
    EXPECT_EQ(f.panel.slide[0].caption, "Hz");
    EXPECT_FALSE(f.panel.slide[1].visible);
    EXPECT_FALSE(f.panel.slide[2].visible);
    // The fake reports no links, so the panel itself has checked the box of its only slider.
    EXPECT_TRUE(f.panel.ckb[0].checked);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].min, 45);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].max, 65);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].marker, 65);
    EXPECT_TRUE(f.panel.slide[0].toolTip.isEmpty());
    // The owner's "60" is shown with six decimals, while the limits take two.
    EXPECT_EQ(f.panel.num[0].text, "60.000000");
    EXPECT_EQ(f.panel.num[3].text, "65.00");
    EXPECT_EQ(f.panel.num[4].text, "45.00");
    // Loading values is not a change by the user and must not be reported back.
    EXPECT_TRUE(f.phaseEvents.empty());
}

TEST(AdjustPanel, VoltageModeMarksEachPhaseWithItsWaveformMaximum)
{
    PanelFixture f;
    // Only phase B uses waveform 2. Phases A and C use waveform 1, which has no entry and so falls
    // back to 150 V.
    f.owner.waves = {1, 2, 1};
    f.owner.maxVrms[2] = 208;
    f.owner.links[11] = 2;   // phase A linked in volts
    f.panel.RefreshControls(1, true, 0);
    EXPECT_EQ(f.panel.slide[1].toolTip, "Phase B Max = 208.00 Volts");
    EXPECT_DOUBLE_EQ(f.panel.slide[1].marker, 208);
    EXPECT_TRUE(f.panel.ckb[0].checked);
    EXPECT_FALSE(f.panel.ckb[1].checked);
    EXPECT_EQ(f.panel.num[2].text, "120.000000");
    EXPECT_TRUE(f.panel.slide[2].visible);
    EXPECT_TRUE(f.panel.num0Aligned);

    // One phase: one slider, its box centred.
    f.owner.form = 1;
    // The same mode is loaded again over the three-phase state, so this also checks that the extra
    // controls are taken away.
    f.panel.RefreshControls(1, true, 0);
    EXPECT_FALSE(f.panel.slide[1].visible);
    EXPECT_FALSE(f.panel.ckb[2].visible);
    EXPECT_FALSE(f.panel.num0Aligned);
}

TEST(AdjustPanel, PhaseModeWithoutProgrammablePhaseOneDisablesItAndTheLimits)
{
    PanelFixture f;
    f.owner.hasPhas1 = false;
    // Set beforehand to prove that the refresh clears the link and does not merely leave it unset.
    f.panel.ckb[0].checked = true;
    f.panel.RefreshControls(3, true, 0);
    EXPECT_FALSE(f.panel.slide[0].enabled);
    EXPECT_FALSE(f.panel.num[0].enabled);
    EXPECT_FALSE(f.panel.ckb[0].enabled);
    EXPECT_FALSE(f.panel.ckb[0].checked);
    EXPECT_FALSE(f.panel.num[3].enabled);
    EXPECT_FALSE(f.panel.num[4].enabled);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].min, 0);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].max, 359);
    // Degrees are shown without decimals, unlike volts and hertz.
    EXPECT_EQ(f.panel.num[2].text, "240");
}

TEST(AdjustPanel, SequenceEditorCaptionIsStarredWhileItsLimitsDiffer)
{
    PanelFixture f(false);
    // The star after "Volts" comes from this answer of the owner; nothing was typed in the panel.
    f.owner.limitsChanged = true;
    f.panel.RefreshControls(1, true, 0);
    EXPECT_EQ(f.panel.caption, "Output Seq Volts* - SIM::KIV-7");
    EXPECT_FALSE(f.panel.slewVisible);
}

TEST(AdjustPanel, SegmentModeHidesThePanelWhenItsSegmentIsGone)
{
    PanelFixture f(false);
    // Column 1 is the frequency and columns 2 to 4 the volts of the three phases, so num[1] reads
    // 110 in mode 6.
    f.owner.segments.push_back({0, 55, 100, 110, 120, 1, 1, 1});
    f.panel.RefreshControls(5, true, 0);
    EXPECT_TRUE(f.panel.visible);
    EXPECT_EQ(f.panel.caption, "Seg 0  Freq - SIM::KIV-7");
    EXPECT_EQ(f.panel.num[0].text, "55.000000");
    f.panel.RefreshControls(6, true, 0);
    EXPECT_EQ(f.panel.num[1].text, "110.000000");
    f.owner.segments.clear();
    // Mode 0 keeps mode 6. The refresh is not forced, yet it acts because the panel is visible,
    // and it finds no row for its segment.
    f.panel.RefreshControls(0, false, 0);
    EXPECT_FALSE(f.panel.visible);
}

// ---- limits -------------------------------------------------------------------

TEST(AdjustPanel, StudioRefusesAFrequencyMinimumAboveTheFrequency)
{
    PanelFixture f;
    f.panel.RefreshControls(4, true, 0);
    // 65 lies within the present limits of 45 to 65 Hz but above the set 60 Hz, and that is why it
    // is refused.
    f.enter(4, "65");
    ASSERT_EQ(f.dialogs.prompts("msgbox").size(), 1u);
    const auto p = f.dialogs.prompts("msgbox")[0];
    EXPECT_EQ(p.title, "Frequency Limit Miniumum Too Big");
    EXPECT_EQ(p.style, vbExclamation);
    EXPECT_EQ(p.text, "The Limit Min value you entered cannot be used because it is greater than the frequency "
                      "setting (60.00 Hz).\r\n\r\nEnter a different limit or change the frequency setting.");
    EXPECT_EQ(f.panel.num[4].text, "45.00");
    EXPECT_EQ(f.panel.FreqLimMin(), "45.00");
    // A refused entry still raises one event, which carries the limit that stayed in force.
    EXPECT_EQ(f.adjustEvents, QStringList{"Freq Lim Min=45.00"});

    // A higher maximum is taken: the scale and the marker move.
    f.enter(3, "70");
    EXPECT_EQ(f.dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(f.panel.FreqLimMax(), "70.00");
    EXPECT_DOUBLE_EQ(f.panel.slide[0].max, 70);
    EXPECT_DOUBLE_EQ(f.panel.slide[0].marker, 70);
    EXPECT_EQ(f.adjustEvents.last(), "Freq Lim Max=70.00");
}

TEST(AdjustPanel, StudioListsEveryPhaseBelowARaisedVoltageMinimum)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // 130 is above the 120 V of all three phases, so the one message has to name each of them.
    f.enter(4, "130");
    const auto boxes = f.dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Voltage Limit Minimum Too Big");
    EXPECT_EQ(boxes[0].text, "The Limit Min value you entered cannot be used because it is greater than the voltage "
                             "of Phase A (120.00 Volts) and Phase B (120.00 Volts) and Phase C (120.00 Volts)."
                             "\r\n\r\nEnter a different limit or change the voltage setting(s).");
    EXPECT_EQ(f.panel.VoltLimMin(), "0.00");
}

TEST(AdjustPanel, APhaseAtZeroDoesNotBlockAMinimumButALowMarkerDoes)
{
    PanelFixture f;
    // With every phase at 0 V no set voltage stands in the way of 110; what blocks it is phase B's
    // maximum of 100 V.
    f.owner.program[1][1] = f.owner.program[2][1] = f.owner.program[3][1] = "0";
    f.owner.waves = {1, 2, 1};
    f.owner.maxVrms[2] = 100;
    f.panel.RefreshControls(1, true, 0);
    f.enter(4, "110");
    const auto boxes = f.dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The Limit Min value you entered cannot be used because it is greater than the maximum "
                             "voltage allowed for Phase B (100.00 Volts) based on the Form, Coupling and Waveform "
                             "you selected.");
    // Phase B now allows 150 V, so the same entry passes and the number of messages stays at one.
    f.owner.maxVrms[2] = 150;
    f.panel.RefreshControls(1, true, 0);
    f.enter(4, "110");
    EXPECT_EQ(f.dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(f.panel.VoltLimMin(), "110.00");
}

TEST(AdjustPanel, SequenceEditorOnlyClampsLimits)
{
    PanelFixture f(false);
    f.panel.RefreshControls(1, true, 0);
    // The phases stand at 120 V, and the Studio would refuse this; a sequence editor takes 130
    // without asking.
    f.enter(4, "130");
    f.enter(3, "100");   // below the minimum: becomes the minimum
    f.enter(3, "900");   // above the range: the range's top
    EXPECT_TRUE(f.dialogs.prompts("msgbox").empty());
    EXPECT_EQ(f.panel.VoltLimMin(), "130.00");
    // One event for each Enter, with the value after clamping: 100 became 130, and 900 became 300.
    EXPECT_EQ(f.adjustEvents, (QStringList{"Volt Lim Min=130.00", "Volt Lim Max=130.00", "Volt Lim Max=300.00"}));
}

TEST(AdjustPanel, SetupReadsNeverAskAndNeverClampAgainstTheOldOtherLimit)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // Below the 120 V of the phases, which would bring up a message if it were typed in the
    // Studio.
    f.panel.SetupChanged("Volt Lim Max", "100");
    EXPECT_TRUE(f.dialogs.prompts("msgbox").empty());   // phases above 100 V: no message
    EXPECT_EQ(f.panel.VoltLimMax(), "100.00");
    // The controller's new pair arrives minimum first: the minimum is kept
    // as the controller has it, not cut to the older maximum.
    f.panel.SetupChanged("Volt Lim Min", "150");
    f.panel.SetupChanged("Volt Lim Max", "250");
    EXPECT_EQ(f.panel.VoltLimMin(), "150.00");
    EXPECT_EQ(f.panel.VoltLimMax(), "250.00");
    // A limit of the other quantity is only stored.
    f.panel.SetupChanged("Freq Lim Max", "40");
    EXPECT_EQ(f.panel.FreqLimMax(), "40.00");
    // The panel is in volts mode, so the slider keeps the 250 of the voltage limit although 40 has
    // just been stored for the frequency.
    EXPECT_DOUBLE_EQ(f.panel.slide[0].max, 250);
}

TEST(AdjustPanel, AdjustParamsListOnlyTheChangedLimits)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    f.enter(3, "250");
    // Field 10 is the voltage maximum and field 6 the ramp. The owner decides what counts as
    // changed, not the entry typed above.
    f.owner.changedFields = {10};
    EXPECT_EQ(f.panel.GetAdjustParams(), ":VOLT:LIM:MAX,250.00");
    // GetAdjustParams also brings the change flags up to date, so they are read after it.
    EXPECT_TRUE(f.panel.SetupState("Volt Lim Max"));
    f.owner.changedFields = {10, 6};
    EXPECT_EQ(f.panel.GetAdjustParams(), ":VOLT:LIM:MAX,250.00;:RAMP,0.0002");
    f.owner.changedFields.clear();
    EXPECT_EQ(f.panel.GetAdjustParams(), "");
    // The call that returned nothing has cleared the flags set by the earlier ones.
    for (const QString& name : AdjustPanel::limitNames())
        EXPECT_FALSE(f.panel.SetupState(name)) << name.toStdString();
    EXPECT_FALSE(f.panel.SetupState("Other"));
    // A name outside the five limits is ignored when written and reads as false.
    f.panel.setSetupState("Other", true);
    EXPECT_FALSE(f.panel.SetupState("Other"));
}

TEST(AdjustPanel, RampEntriesBelowTheShortestStepBecomeZero)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // 0.0001 lies under the shortest ramp step of 0.0002 and so counts as no ramp at all.
    f.enter(6, "0.0001");
    EXPECT_EQ(f.panel.Ramp(), "0.0000");
    EXPECT_EQ(f.adjustEvents.last(), "Volt Ramp=0.0000");
    ScopedLocale de("de_DE");   // the locale's sign is accepted as well as "."
    // The comma is read as the decimal sign of the locale, but the text kept is "0.5000" with a
    // point.
    f.enter(6, "0,5");
    EXPECT_EQ(f.panel.Ramp(), "0.5000");
    f.enter(6, "2");
    EXPECT_EQ(f.panel.Ramp(), "2.0000");
}

TEST(AdjustPanel, ChangedLimitLabelsFlashOnlyInTheirMode)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // Field 9 is the voltage minimum, so only the "Limit Min:" label may flash.
    f.owner.changedFields = {9};
    f.enter(4, "10");
    f.panel.FlashChanges(true);
    EXPECT_EQ(f.panel.lblMinColour, vbWhite);
    EXPECT_EQ(f.panel.lblMaxColour, vbButtonText);
    // The fake picks the colour from its own flashPhase, not from the argument of FlashChanges, so
    // a test has to switch both.
    f.owner.flashPhase = false;
    f.panel.FlashChanges(false);
    EXPECT_EQ(f.panel.lblMinColour, vbButtonText);
    f.owner.flashPhase = true;
    // Field 9 still counts as changed, but in phase mode the limit boxes do not stand for the
    // voltage limits.
    f.panel.RefreshControls(3, true, 0);
    f.panel.FlashChanges(true);
    EXPECT_EQ(f.panel.lblMinColour, vbButtonText);
}

// ---- value boxes ---------------------------------------------------------------

TEST(AdjustPanel, ValueBoxProtocol)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // Not a number: the message, and the box shows its previous value.
    f.enter(0, "abc");
    ASSERT_EQ(f.dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(f.dialogs.prompts("msgbox")[0].title, "Data Entry Error");
    EXPECT_EQ(f.dialogs.prompts("msgbox")[0].text, "\"abc\" is not a numeric value.");
    EXPECT_EQ(f.dialogs.prompts("msgbox")[0].style, vbCritical);
    EXPECT_EQ(f.panel.num[0].text, "120.000000");
    // Typing alone commits nothing; Esc returns to the committed text.
    f.panel.boxTyped(0, "1");
    f.panel.boxTyped(0, "13");
    EXPECT_EQ(f.panel.num[0].text, "13");
    f.panel.boxEscape(0);
    EXPECT_EQ(f.panel.num[0].text, "120.000000");
    // A limit equal to its value: nothing without Enter, applied again with it.
    f.panel.boxTyped(3, "300");
    // Leaving the box commits only a changed value: the typed "300" equals the stored 300.00, so
    // no event follows.
    f.panel.boxLeft(3);
    EXPECT_TRUE(f.adjustEvents.isEmpty());
    f.enter(3, "300");
    EXPECT_EQ(f.adjustEvents, QStringList{"Volt Lim Max=300.00"});
    // The refused "abc" and the text dropped with Esc must not have left a phase waiting to be
    // reported.
    f.panel.tmrRefresh_Timer();
    EXPECT_TRUE(f.phaseEvents.empty());
}

TEST(AdjustPanel, StudioClampsATypedVoltageToThePhaseMaximum)
{
    PanelFixture f;
    // All three phases use waveform 1, so this moves each marker from 150 to 250 V.
    f.owner.maxVrms[1] = 250;
    f.panel.RefreshControls(1, true, 0);
    f.enter(0, "300");
    EXPECT_EQ(f.panel.num[0].text, "250.000000");
    // 250 is the marker itself; red is for a value above it.
    EXPECT_EQ(f.panel.num[0].colour, vbBlack);
    // The entry only marks the phase as pending, and the tick sends the report. Phases are
    // numbered from 1 there, so box 0 is phase 1.
    f.panel.tmrRefresh_Timer();
    ASSERT_EQ(f.phaseEvents.size(), 1u);
    EXPECT_EQ(f.phaseEvents[0].phase, 1);
    EXPECT_EQ(f.phaseEvents[0].mode, 1);
    EXPECT_EQ(f.phaseEvents[0].data, "250.000000");
}

TEST(AdjustPanel, SequenceEditorTakesATypedVoltageUpToTheScale)
{
    PanelFixture f(false);
    f.owner.maxVrms[1] = 250;
    f.panel.RefreshControls(1, true, 0);
    // 280 is over the 250 V marker but inside the 300 V scale, so it is kept and shown red; the
    // 900 below is cut to the scale.
    f.enter(0, "280");
    EXPECT_EQ(f.panel.num[0].text, "280.000000");
    EXPECT_EQ(f.panel.num[0].colour, vbRed);   // above its marker
    f.enter(0, "900");
    EXPECT_EQ(f.panel.num[0].text, "300.000000");
    f.panel.tmrRefresh_Timer();
    ASSERT_EQ(f.phaseEvents.size(), 1u);   // only the last change is reported
    EXPECT_EQ(f.phaseEvents[0].data, "300.000000");
}

TEST(AdjustPanel, DraggingALinkedPhaseMovesTheOthersUpToTheirMarkers)
{
    PanelFixture f;
    f.owner.waves = {1, 2, 1};
    f.owner.maxVrms[2] = 200;
    // Key 11 links phase A in volts and 21 phase B. Phase C has no entry and must stay at 120.
    f.owner.links[11] = 2;
    f.owner.links[21] = 2;
    f.panel.RefreshControls(1, true, 0);
    // Phase B follows 150 and 190 and then stops at its own 200, while the dragged phase A goes on
    // to 230.
    for (double v : {150.0, 190.0, 230.0})
        f.panel.slideMoved(0, v);
    EXPECT_EQ(f.panel.num[0].text, "230.000000");
    EXPECT_EQ(f.panel.num[1].text, "200.000000");
    EXPECT_DOUBLE_EQ(f.panel.slide[1].value, 200);
    EXPECT_EQ(f.panel.num[2].text, "120.000000");   // not linked
    EXPECT_EQ(f.panel.num[0].colour, vbRed);         // above phase A's own 150 V
    f.panel.tmrRefresh_Timer();
    EXPECT_TRUE(f.phaseEvents.empty());   // nothing until the drag is released
    // Releasing the drag makes the change reportable; the next tick sends it. The linked maxima
    // are 150 for A and 200 for B, so 230 is reported as 150.
    f.panel.slideCommitted(0);
    f.panel.tmrRefresh_Timer();
    ASSERT_EQ(f.phaseEvents.size(), 1u);
    EXPECT_EQ(f.phaseEvents[0].phase, 1);
    // Linked: the report is cut to the lowest linked maximum.
    EXPECT_EQ(f.phaseEvents[0].data, "150");
}

TEST(AdjustPanel, LinkBoxClicksAreReportedButOwnerWritesAreNot)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    // Index 1 is phase 2. The first click links it, reported as state 2, and the second frees it
    // again, state 1.
    f.panel.ckbClicked(1);
    f.panel.ckbClicked(1);
    ASSERT_EQ(f.checkEvents.size(), 2u);
    EXPECT_EQ(f.checkEvents[0].phase, 2);
    EXPECT_EQ(f.checkEvents[0].mode, 1);
    EXPECT_EQ(f.checkEvents[0].data, "2");
    EXPECT_EQ(f.checkEvents[1].data, "1");
    f.panel.setCheckBoxState(3, 2);
    // State 0 is taken as not linked and reads back as 1.
    f.panel.setCheckBoxState(3, 0);
    EXPECT_EQ(f.panel.CheckBoxState(3), 1);
    EXPECT_EQ(f.checkEvents.size(), 2u);
}

// ---- bump step and slew ----------------------------------------------------------

TEST(AdjustPanel, SlewStepFollowsTheDeflection)
{
    // In volts, each unit of deflection less than 5 divides the step by three: 5, 5/3, 5/9, 5/27,
    // 5/81. In phase mode the step is a whole number rounded away from zero, so 0.4 gives 1 and
    // 4.9 gives 5. A negative deflection gives the same step downwards.
    struct Case {
        int mode;
        double x, step;
    } cases[] = {{1, 5, 5},          {1, 4, 1.6667},  {1, 3, 0.5556}, {1, 2, 0.1852}, {1, 1, 0.0617},
                 {1, -1, -0.0617},  {3, 0.4, 1},     {3, 4.9, 5},    {3, -4.9, -5},  {4, -5, -5}};
    // The expected steps are written with four decimals, and the tolerance covers that rounding.
    for (const auto& c : cases)
        EXPECT_NEAR(AdjustPanel::slewStep(c.mode, c.x), c.step, 5e-5) << c.mode << " " << c.x;
}

TEST(AdjustPanel, SlewMovesTheFirstLinkedPhaseOneStepEveryOtherTick)
{
    PanelFixture f;
    // With immediate updating the ramp is written to the controller, which the list of setup
    // writes below depends on.
    f.owner.immediate = true;
    f.owner.links[11] = 2;
    f.owner.maxVrms[1] = 300;
    f.panel.RefreshControls(1, true, 0);
    f.panel.slewPressed();
    EXPECT_FALSE(f.panel.num[6].enabled);
    EXPECT_EQ(f.owner.setupWrites, QStringList{"6=0"});   // ramp off while slewing
    // Full deflection steps 5 V: the first tick goes from 120 to 125, the second reports 125, the
    // third goes on to 130.
    f.panel.setSlewValue(5);
    f.panel.tmrRefresh_Timer();
    EXPECT_EQ(f.panel.num[0].text, "125.000000");
    EXPECT_TRUE(f.phaseEvents.empty());
    f.panel.tmrRefresh_Timer();
    ASSERT_EQ(f.phaseEvents.size(), 1u);
    EXPECT_EQ(f.phaseEvents[0].data, "125");
    f.panel.tmrRefresh_Timer();
    EXPECT_EQ(f.panel.num[0].text, "130.000000");
    // Letting go does not drop the step already taken: 130 is reported first, and only the
    // following tick writes the saved ramp back.
    f.panel.slewReleased();
    f.panel.tmrRefresh_Timer();   // the report of 130
    f.panel.tmrRefresh_Timer();   // the restore
    EXPECT_EQ(f.owner.setupWrites, (QStringList{"6=0", "6=0.0002"}));
    EXPECT_TRUE(f.panel.num[6].enabled);
    EXPECT_EQ(f.panel.slewValue(), 0);
    // One more tick proves that the slew has ended and not just paused.
    f.panel.tmrRefresh_Timer();
    EXPECT_EQ(f.panel.num[0].text, "130.000000");
}

TEST(AdjustPanel, ATickWhileTheOwnerHandlesAReportIsDropped)
{
    // The owner's write waits for the controller and lets the timer fire
    // meanwhile; it then reloads the panel from its grid (still 125). A step
    // taken in that nested tick would be overwritten and lost.
    PanelFixture f;
    f.owner.immediate = true;
    f.owner.links[11] = 2;
    f.owner.maxVrms[1] = 300;
    f.panel.RefreshControls(1, true, 0);
    // Replaces the fixture's recorder, so it has to record the event itself before it imitates the
    // owner.
    f.panel.PhaseChanged = [&](int p, int m, const QString& d) {
        f.phaseEvents.push_back({p, m, d});
        f.panel.tmrRefresh_Timer();
        f.owner.program[1][1] = d;
        f.panel.RefreshControls(0, false, 0);
    };
    f.panel.slewPressed();
    f.panel.setSlewValue(5);
    // 120 to 125, report, 125 to 130, report. If the nested ticks counted, there would be more
    // steps than these four calls explain.
    for (int i = 0; i < 4; ++i)
        f.panel.tmrRefresh_Timer();   // step, report, step, report
    ASSERT_EQ(f.phaseEvents.size(), 2u);
    EXPECT_EQ(f.phaseEvents[0].data, "125");
    EXPECT_EQ(f.phaseEvents[1].data, "130");
    EXPECT_EQ(f.panel.num[0].text, "130.000000");
}

TEST(AdjustPanel, SlewWithoutALinkedPhaseOrInSafeModeLeavesThingsAlone)
{
    PanelFixture f;
    f.panel.RefreshControls(1, true, 0);
    f.panel.slewPressed();
    f.panel.setSlewValue(-3);
    // Two separate rules are at work: without a linked phase there is nothing to step, and with
    // immediate off the ramp is not written.
    for (int i = 0; i < 4; ++i)
        f.panel.tmrRefresh_Timer();
    EXPECT_EQ(f.panel.num[0].text, "120.000000");
    EXPECT_TRUE(f.phaseEvents.empty());
    EXPECT_TRUE(f.owner.setupWrites.isEmpty());   // Safe mode: the controller's ramp is not touched
}

TEST(AdjustPanel, SlewKeepsTheRampAsMachineTextUnderACommaLocale)
{
    // Set before the fixture, so the ramp pushed there is already handled under the comma locale.
    ScopedLocale de("de_DE");
    PanelFixture f;
    f.owner.immediate = true;
    f.panel.RefreshControls(1, true, 0);
    f.panel.slewPressed();
    f.panel.slewReleased();
    // One tick is enough here: no step was taken, so no report comes before the restore.
    f.panel.tmrRefresh_Timer();
    EXPECT_EQ(f.owner.setupWrites, (QStringList{"6=0", "6=0.0002"}));
}

TEST(AdjustPanel, BumpStepIsCheckedStoredAndKeptOutOfPhaseMode)
{
    PanelFixture f;
    SaveSetting(SettingsSection(), "Bump Adjust", "1");
    f.panel.RefreshControls(1, true, 0);
    EXPECT_TRUE(f.panel.menuOpensFor(Qt::RightButton));
    EXPECT_FALSE(f.panel.menuOpensFor(Qt::LeftButton));
    // 0 is outside because the range excludes it, 5.5 is over the top, and x is not a number; each
    // brings up the same message.
    for (const char* bad : {"0", "5.5", "x"}) {
        f.dialogs.answerInput(QString(bad));
        f.panel.popupMenuChosen(24576);
    }
    const auto boxes = f.dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "Slider Inc/Dec Data Entry Error");
    EXPECT_EQ(boxes[0].text, "Enter a number in the range of \"0 < number <= 5\".");
    EXPECT_EQ(f.dialogs.prompts("input")[0].text, "Enter new slider Inc/Dec value:");
    EXPECT_EQ(f.dialogs.prompts("input")[0].title, "Data Entry");
    // The top of the range is allowed and is kept with one decimal.
    f.dialogs.answerInput(QString("5"));
    f.panel.popupMenuChosen(24576);
    EXPECT_EQ(f.panel.BumpValue(), "5.0");
    f.dialogs.answerInput(QString(""));
    f.panel.popupMenuChosen(24576);
    f.dialogs.answerInput(QString("2.5"));
    f.panel.popupMenuChosen(24576);
    EXPECT_EQ(f.panel.menuStepCaption, "2.5");
    EXPECT_EQ(GetSetting(SettingsSection(), "Bump Adjust"), "2.5");
    EXPECT_DOUBLE_EQ(f.panel.slide[0].step, 2.5);
    // One click up adds the step, 120 + 2.5 = 122.5, and leaves phase 1 pending until a tick
    // reports it.
    f.panel.slideStep(0, 1);
    EXPECT_EQ(f.panel.num[0].text, "122.500000");
    EXPECT_EQ(f.panel.pendingPhase(), 1);

    // Phase mode uses a step of 1 without touching the stored 2.5, so the return to volts finds it
    // again.
    f.panel.RefreshControls(3, true, 0);
    EXPECT_EQ(f.panel.BumpValue(), "1.0");
    EXPECT_FALSE(f.panel.menuOpensFor(Qt::RightButton));
    EXPECT_EQ(GetSetting(SettingsSection(), "Bump Adjust"), "2.5");
    f.panel.RefreshControls(1, true, 0);
    EXPECT_EQ(f.panel.BumpValue(), "2.5");
}

TEST(AdjustPanel, StopButtonFollowsTheTransientButton)
{
    PanelFixture f;
    f.owner.softStart = true;
    f.panel.ButtonStatus(3, true);
    EXPECT_TRUE(f.panel.cancelEnabled);
    EXPECT_EQ(f.panel.cancelColour, vbLightBlue);
    // Only button 3 governs Stop; the state of another button leaves it enabled.
    f.panel.ButtonStatus(1, false);
    EXPECT_TRUE(f.panel.cancelEnabled);
    // Soft start decides the colour when button 3 is reported: light blue with it, yellow without.
    f.owner.softStart = false;
    f.panel.ButtonStatus(3, true);
    EXPECT_EQ(f.panel.cancelColour, vbYellow);
    f.panel.cmdCancel_Click();
    EXPECT_EQ(f.owner.stops, 1);
    f.panel.ButtonStatus(3, false);
    EXPECT_FALSE(f.panel.cancelEnabled);
    EXPECT_EQ(f.panel.cancelColour, vbButtonFace);
}
