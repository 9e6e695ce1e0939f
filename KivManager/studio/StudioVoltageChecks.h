#pragma once

#include "ValueCheck.h"
#include "WaveNumbers.h"

#include <QString>
#include <array>
#include <optional>
#include <span>
#include <vector>

// The checks the Studio's live panel makes before a phase voltage, a
// waveform, the form, the coupling, the frequency or a setup option takes
// effect. None of them needs a window: each takes what the panel shows and
// answers with a verdict, asking the user through the dialog service where
// the answer decides.

// The highest voltage of a waveform: WaveNumbers.h.

// ---- phase voltages before a change ----

// One row of the program grid as the check reads it.
struct PhaseCheckRow {
    QString label;         // the Phase cell ("1", "AB", "A" ...)
    QString volts;         // the Volts cell, "." as decimal sign
    bool shown = false;    // the row is visible now
    int waveform = 1;      // the waveform chosen for the phase (1-based)
    std::optional<float> waveformMax;  // its highest voltage now; none: not known, no cap
};

struct PhaseCheckInput {
    QString changeName;    // "" (a Volts cell), "Waveform", "Form", "Coupling"
    int form = 1;          // the form the change leads to
    std::array<PhaseCheckRow, 3> rows;
    QString voltLimMin, voltLimMax;    // the voltage limits, "." texts; empty: not known
    float sineMax = 0;                 // the highest voltage of a full-scale sine now
    std::optional<float> substituteMax;  // that of waveform 1, which replaces a waveform that cannot serve
};

// A phase row about to appear that had to be corrected.
struct PhaseCorrection {
    int row = 0;                 // 2 or 3
    std::optional<QString> volts;  // the new Volts text when the voltage was reset
    bool waveformReplaced = false; // waveform 1 takes the phase's place
};

struct PhaseCheckOutcome {
    // 0 goes on, 2 above a waveform's maximum, 6 / 7 outside the limits
    // (the user answered Yes / No to editing the limit).
    int result = 0;
    std::vector<PhaseCorrection> corrections;
    // The message that lists the corrections (empty without any).
    QString reviewTitle, reviewText;
};

// Checks every shown phase (the first violation is told and ends the
// check) and, on a switch to form 3, corrects the phases about to appear.
// The review message is returned, not shown: the caller shows it once the
// corrections are on the grid.
PhaseCheckOutcome CheckPhaseVoltages(const PhaseCheckInput& input);

// The refusal of a waveform for which a phase's programmed voltage is
// too high: the first row that uses waveform wfNum with a voltage above max
// is told ("Excessive Voltage") and true returned.
struct WaveUseRow {
    QString label;
    QString volts;
    int waveform = 0;
};
bool RefuseWaveformForVoltages(const std::vector<WaveUseRow>& rows, int wfNum, const QString& maxText,
                               const QString& action);

// ---- frequency and span ----

// The question for a frequency outside the limits, or none when it lies
// within them (a limit itself passes).
std::optional<QString> FrequencyOutsideLimitsText(float frequency, double minimum, double maximum);
// Whether the frequency lies above the minimum (true) or the maximum; only
// meaningful once FrequencyOutsideLimitsText gave a text.
bool FrequencyBelowLimits(float frequency, double minimum);

// What a new frequency does to the span of the KIV-5/KIV-7 family.
struct SpanChoice {
    bool refused = false;   // no span holds the frequency
    bool change = false;    // the span must change to index
    int index = -1;
};
// spans: the values of the span list's items in order; current: its
// selected index. The first span that holds the frequency is taken when it
// is above the present one, and below it only with Auto Span.
SpanChoice SpanForFrequency(const std::vector<double>& spans, int current, double frequency, bool autoSpan);
QString FrequencyAboveEverySpanText(const QString& frequency, const QString& largestSpan);

// ---- setup option fields ----

// A value typed into one of the live panel's numeric fields (0 frequency,
// 1 current limit, 2 protection level, 3 protection time, 4 impedance):
// the text the field then shows, or the refusal message. The protection
// time is held to 0.1 .. 6553.5 s; a protection level cannot be negative.
struct SetupFieldEntry {
    std::optional<QString> text;
    QString refusal;
    QString heldNote;   // set when the value was held to its range
};

// What the status bar says when a field held a value to its range:
// "Current Limit: 25 held to 20 (from 0 to 20)."
QString HeldNote(const QString& field, double asked, const ValueRange& range, double used);
SetupFieldEntry SetupFieldValue(int index, const QString& typed);

// Seconds held to what a controller takes: 0.1 .. 6553.5.
double ClampSeconds(double seconds);
