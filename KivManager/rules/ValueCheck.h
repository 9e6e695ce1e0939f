#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The one check of every number that is about to reach a controller: typed
// cells and fields, sliders, imported program files, settings files and
// script values. A value passes when it is a finite number inside the
// controller's range for its key; the range comes from the controller's own
// stored settings where they give one (frequency and voltage limits, the
// impedance range, the number of waveforms, the supported forms), otherwise
// from what the controller can hold at all. A refused value names the field
// and the range, and nothing may be sent or stored for it.

// The controller's ranges, as its settings store them. A bound that is not
// set is not known; the check then uses the controller's own bounds.
struct ValueLimits {
    std::optional<double> freqMin, freqMax;   // Setup "Freq Lim Min/Max", else Info "Freq Lim Range"
    std::optional<double> voltMax;            // Setup "Volt Lim Max", else Info "Volt Lim Range"
    std::optional<double> freqRangeLow, freqRangeHigh;  // Info "Freq Lim Range"
    std::optional<double> voltRangeLow, voltRangeHigh;  // Info "Volt Lim Range"
    std::optional<double> impedMin, impedMax; // the programmable impedance range
    int maxWaveforms = 0;                     // Info "Max Waveforms"; 0 unknown
    QString supportedForms;                   // Info "Supported Forms" ("1,2,3"); empty unknown
};

// The limits from the texts of a settings database's Info and Setup rows
// (field name to text, "." as decimal sign). A text that is no number, or
// a pair whose low end is above its high end, gives no bound.
ValueLimits ValueLimitsFrom(const QMap<QString, QString>& info, const QMap<QString, QString>& setup);

// A closed range of a value.
struct ValueRange {
    double low = 0;
    double high = 0;
    bool whole = false;   // only whole numbers
};

class ValueCheck {
public:
    ValueCheck() = default;
    explicit ValueCheck(ValueLimits limits) : mLimits(std::move(limits)) {}

    const ValueLimits& limits() const { return mLimits; }

    // The range a value sent under `key` must lie in. Keys are the
    // controller's program keys ("FREQ", "VOLT2", "CURR:LIM", "FORM", ...),
    // the setup commands' fields ("Freq Lim Max", "ProgZo Value", ...) and
    // the kinds "kFactor", "ProgZo Impedance" and "ProgZo Ratio". Any other
    // key has the bounds of the largest setting a controller holds.
    ValueRange range(const QString& key) const;

    // What is wrong with `text` (machine text, "." as decimal sign) as the
    // value of `key`, shown under the name `field`; nothing when it passes.
    // The words DIRECT and XFMR pass for the coupling keys only.
    std::optional<QString> problem(const QString& field, const QString& key, const QString& text) const;

    // The same, as a KivError (-123) with `source` when the value fails.
    void require(const QString& source, const QString& field, const QString& key, const QString& text) const;

    // A value clamped into the range of `key` (for fields that clamp and
    // then say so); a value that is no finite number gives nothing.
    std::optional<double> clamp(const QString& key, double value) const;

    // The range as the messages show it: "from 40 to 500".
    static QString rangeText(const ValueRange& r);

private:
    ValueLimits mLimits;
};
