#pragma once

#include "AdjustOwner.h"

#include <QString>
#include <array>
#include <functional>

// The adjust panel's logic: what each control of the panel holds, the modes,
// the limits with their change flags, the bump step, the slew and the
// 100 ms report tick. The window (frmAdjust) draws this state and hands the
// user's gestures to it; tests drive it without a window.
//
// Controls are numbered as the window numbers them: sliders slide[0..2]
// (phases 1 to 3, or the frequency on slide[0]), value boxes num[0..2]
// under them, num[3] "Limit Max:", num[4] "Limit Min:", num[6] the ramp
// ("Ramp:" ... "Sec"); check boxes ckb[0..2] link the phases.
class AdjustPanel {
public:
    struct Slider {
        double min = 0, max = 100;
        double value = 0;
        double marker = 100;      // "Pointer-2": the highest allowed value
        double step = 1;          // increment/decrement buttons
        QString caption, toolTip;
        bool visible = true, enabled = true;
    };
    struct Box {
        QString text;
        QString committed;        // the last committed text (Esc returns to it)
        QString format;           // display format
        VbColour colour = vbBlack;
        bool visible = true, enabled = true;
    };
    struct Check {
        bool checked = false;
        bool visible = true, enabled = true;
    };

    // The five limits by name, in their order.
    static const std::array<QString, 5>& limitNames();

    explicit AdjustPanel(AdjustOwner* owner = nullptr);

    // ---- owner ----
    void setOwner(AdjustOwner* owner);
    AdjustOwner* owner() const { return mOwner; }
    bool studioOwner() const { return mStudioOwner; }

    // ---- events (set by the window) ----
    std::function<void(int phase, int mode, int state)> CheckBoxChanged;
    std::function<void(int phase, int mode, const QString& data)> PhaseChanged;
    std::function<void(const QString& field, const QString& data)> AdjustChanged;
    // The state changed; the window redraws. Called after each operation.
    std::function<void()> changed;
    // Shows or clears the hourglass pointer.
    std::function<void(bool wait)> waitCursor;

    // ---- placement and refresh ----
    // Where a hidden panel goes for a control with vertical centre centreY
    // and right edge rightX (twips): top and left.
    static void placement(int centreY, int rightX, int panelHeight, int& top, int& left);
    // Loads the panel for mode (0: the present mode); with force False a
    // hidden panel is left alone. Shows the panel.
    void RefreshControls(int mode, bool force, int index);
    bool visible = false;
    // The panel was hidden by its close button or the owner.
    void hide() { visible = false; notify(); }
    bool raiseRequested = false;   // bring to front (cleared by the window)

    int mode() const { return mAdjustMode; }
    int seg() const { return mSegIndex; }
    QString caption;
    // num[0] is right-aligned with num[4] (three phases), else centred.
    bool num0Aligned = false;
    bool dashVisible[5] = {true, true, true, true, true};

    // ---- properties ----
    QString PhaseVal(int phase) const;
    void setPhaseVal(int phase, const QString& text);
    int CheckBoxState(int phase) const;
    void setCheckBoxState(int phase, int state);
    double LimMin() const;
    double LimMax() const;
    void setLimMin(double v);
    void setLimMax(double v);
    void ButtonStatus(int button, bool state);
    void cmdCancel_Click();

    // ---- limits ----
    QString VoltLimMin() const { return mVoltLimMin; }
    QString VoltLimMax() const { return mVoltLimMax; }
    QString FreqLimMin() const { return mFreqLimMin; }
    QString FreqLimMax() const { return mFreqLimMax; }
    void setVoltLimMin(const QString& text);
    void setVoltLimMax(const QString& text);
    void setFreqLimMin(const QString& text);
    void setFreqLimMax(const QString& text);
    QString Ramp() const { return num[6].text; }
    void setRamp(const QString& text);
    void SetupChanged(const QString& name, const QString& value);
    bool SetupState(const QString& name) const;
    void setSetupState(const QString& name, bool state);
    void FlashChanges(bool phase);
    QString GetAdjustParams();

    // ---- bump step ----
    QString BumpValue() const { return mBumpValue; }
    void setBumpValue(const QString& text);
    // The slider popup menu: its third item's caption and check mark.
    QString menuStepCaption = QStringLiteral("1");
    bool menuStepChecked = true;
    // Whether a mouse release with this button over a phase slider opens
    // the menu (right button, mode 1).
    bool menuOpensFor(Qt::MouseButton button) const;
    // The chosen menu item (24576 "Edit Inc/Dec...", 24577, 24578).
    void popupMenuChosen(int id);

    // ---- user gestures ----
    // A phase slider's value pointer moved (user drag) to value.
    void slideMoved(int k, double value);
    // A phase slider's change was committed (drag released).
    void slideCommitted(int k);
    // An increment (+1) or decrement (-1) button of a phase slider.
    void slideStep(int k, int direction);
    // Keys typed into a value box: its text as it now stands (no commit).
    void boxTyped(int k, const QString& text);
    void boxEnter(int k);
    void boxEscape(int k);
    void boxLeft(int k);
    void ckbClicked(int k);
    // The slew slider: mouse pressed, its value as the user holds it, released.
    void slewPressed();
    void setSlewValue(double x);
    void slewReleased();
    double slewValue() const { return mSlewValue; }
    // One tick of the 100 ms timer.
    void tmrRefresh_Timer();

    // ---- pure rules ----
    // The slew step for a deflection x of the slew slider (scale max M).
    static double slewStep(int mode, double x, double scaleMax = 5);
    QString ClampToMaxVolts(int k, const QString& text) const;

    // ---- control state ----
    std::array<Slider, 3> slide;
    std::array<Box, 7> num;
    std::array<Check, 3> ckb;
    bool slewVisible = true;
    // The ramp row ("Ramp:", its box, "Sec", Stop); a sequence of a test
    // step that holds no ramp hides it.
    bool rampRowVisible = true;
    void setRampRowVisible(bool visible) { rampRowVisible = visible; notify(); }
    QString slewTag;             // the ramp saved while slewing
    bool cancelEnabled = false;
    VbColour cancelColour = vbButtonFace;
    VbColour lblMinColour = vbButtonText, lblMaxColour = vbButtonText, lblRampColour = vbButtonText;
    int pendingPhase() const { return mPendingPhase; }

private:
    void notify();
    void writeBox(int k, const QString& text);
    void commitBox(int k);
    void commitPhaseBox(int k, const QString& t);
    void commitLimitBox(int k, const QString& t);
    void setSlide(int k, double v);
    void slide_PointerValueChanged(int k, int pointer, double value);
    void slideCommittedChange(int k);
    void CopyToLinkedPhases(int k);
    void MarkOutOfRange(int k);
    void SetMaxToolTip(int k);
    void storeLimit(QString& field, double v, int index, int ownerField);
    bool studioMessages() const { return mStudioOwner; }
    static double number(const QString& text);
    int limitIndex(const QString& name) const;

    AdjustOwner* mOwner = nullptr;
    bool mStudioOwner = false;
    int mAdjustMode = 0;
    int mSegIndex = 0;
    QString mCaption;
    QString mVoltLimMin, mVoltLimMax, mFreqLimMin, mFreqLimMax;
    std::array<bool, 5> mSetupStates{};
    QString mBumpValue = QStringLiteral("1");
    bool mBusy = false;
    bool mKeyTyped = false;
    bool mFromController = false;
    bool mEnterPressed = false;
    int mPendingPhase = 0;
    bool mSlewing = false, mSlewReleased = false;
    bool mInTick = false;  // a tick is running
    double mSlewValue = 0;
    int mNotifyDepth = 0;
};
