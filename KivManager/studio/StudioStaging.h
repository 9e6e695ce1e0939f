#pragma once

#include <QColor>
#include <array>

// The execution mode of the Studio's live panel and its staged changes:
// which of the panel's items now differ from what the controller holds and
// wait for EXECUTE, and which captions flash for them.
class StudioStaging {
public:
    // The staged items, by flag index.
    enum Item {
        Freq = 0,
        Form = 1,
        Coupling = 2,
        ProgZoOhms = 3,
        CurrLimit = 4,
        ProtLevel = 5,
        ProtTimeout = 6,
        ProtState = 7,
        Volt1 = 8,   // 8..10: VOLT of phases A to C
        Wave1 = 11,  // 11..13: WAVEFORM of phases A to C
        Phas1 = 14,  // 14..16: PHAS of phases A to C
        Span = 17,
        ProgZoState = 18,
        Count = 19
    };
    // 1 Safe, 0 Immediate, 2 review.
    enum State { Immediate = 0, Safe = 1, Review = 2 };

    // The captions that flash: the six frames and the three value headers
    // of the program grid.
    enum Caption {
        FrequencyFrame,
        FormFrame,
        CouplingFrame,
        ImpedanceFrame,
        CurrentLimitFrame,
        ProtectFrame,
        VoltsHeader,
        WaveformHeader,
        DegreeHeader,
        CaptionCount
    };

    int executionState() const { return mState; }
    void setExecutionState(int state) { mState = state; }
    // True exactly in Immediate mode: every change goes out at once.
    bool updateNow() const { return mState == Immediate; }

    bool pending(int item) const { return item >= 0 && item < Count && mFlags[size_t(item)]; }
    void setPending(int item, bool changed)
    {
        if (item >= 0 && item < Count)
            mFlags[size_t(item)] = changed;
    }
    void clear(int item) { setPending(item, false); }
    void clearAll() { mFlags.fill(false); }
    bool any() const;

    // Whether a caption stands for a staged change. The frequency frame also
    // counts a frequency limit of the adjust panel that differs from the
    // controller's (frequencyLimitChanged).
    bool captionChanged(Caption caption, bool frequencyLimitChanged = false) const;

    // The colour a caption should have now: the button text colour unless
    // its item is staged outside Immediate mode, then white and the button
    // text colour in turn. True when that differs from `current`.
    bool hilight(const QColor& current, QColor& newColour, bool changed, const QColor& buttonText) const;

    bool flashPhase() const { return mFlashPhase; }
    // The end of a flash tick.
    void flip() { mFlashPhase = !mFlashPhase; }

private:
    int mState = Safe;
    bool mFlashPhase = false;
    std::array<bool, Count> mFlags{};
};
