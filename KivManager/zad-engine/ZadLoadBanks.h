#pragma once

// The arithmetic of the load steps, free of any instrument: the reactive
// load of the amplifier test (capacitor banks and the frequency at which
// they have the wanted reactance), the regulation of the output voltage,
// the amps range of a short-circuit current and the shutdown time's text.
// Every divisor is checked: a value that cannot be computed is an error
// that says why, never an infinity or a NaN in a document.

#include <QString>
#include <QStringList>
#include <array>

namespace ZadLoadBanks {

// Size of one capacitor bank of the load, in microfarads.
constexpr float kBankMicrofarads = 40.0f;
constexpr int kBanks = 3;

// The capacitor banks that give a reactance of about xc ohms, and the
// output frequency (two decimals) at which the switched banks have it.
struct Capacitors {
    // Banks switched on, in order from bank 0; all off when xc is not a
    // positive number (the frequency then stays as it is).
    std::array<bool, kBanks> on{};
    int banks = 0;
    // The capacitance wanted at 50 Hz (microfarads), before any bank is
    // taken off it.
    float wanted = 0;
    // The capacitance switched (40, 80 or 120 microfarads).
    float total = 0;
    // The reactance the frequency is worked out for: xc, or one bank's
    // reactance at 50 Hz when less than one bank is wanted.
    float reactance = 0;
    // The output frequency in hertz, rounded to two decimals.
    float frequency = 0;
};
Capacitors capacitorsFor(float xc);

// One reactive pass of the amplifier test at power factor 0.7 or 0.
struct ReactiveLoad {
    float impedance = 0;        // Z = V / I
    float resistiveAmps = 0;    // the current of the resistive part
};
// volts and amps of the pass (amps not 0: a pass without current does not
// run). At power factor 0.7 the resistive part is sqrt(2) x Z; at 0 there
// is none. Volts of 0 or not a number are an error naming the form.
ReactiveLoad reactiveLoad(float powerFactor, float volts, float amps, int form);

// The reactance wanted at a power factor: Z at power factor 0, the
// resistance the load panel chose at 0.7 (its field text, in the locale or
// with "."; a text that is no number counts as 0); halved for form 2.
float wantedReactance(float powerFactor, float impedance, const QString& loadOhmsText, int form);

// (noLoad - loaded) x 100 / noLoad in single precision. A no-load value of
// 0 or not a number is an error naming the reading.
float regulationPercent(float noLoad, float loaded, const QString& description);

// The larger of the positive peak and the size of the negative one.
float peakMagnitude(float positivePeak, float negativePeak);
// The index of the amps range for a peak of that size: the item before the
// first one (from index 1 on) smaller than the peak, else the last item.
int ampsRangeIndex(const QStringList& rangeItems, float peak);

// The shutdown time as the short-circuit table writes it: "0.00" when it
// is below the limit, else "> " and the field's own text.
QString shutdownTimeText(float seconds, float limit, const QString& limitText);

// The phase names of the readings: "Phase 1" for form 1, "Phase AB" for
// form 2 (forms 1 and 2 judge one phase), "Phase A".."Phase C" for form 3.
QString judgedPhaseName(int form, int phase);
int judgedPhases(int form);

// An instrument's reading as shown (locale decimals and groups, or "."); a
// text that is no number is error -123 with the reading's description.
float readingValue(const QString& text, const QString& description);
// A value of the controller's settings as the session shows it ("." as
// decimal sign); a text that is no number is error -123 naming the value.
float controllerValue(const QString& text, const QString& description);

} // namespace ZadLoadBanks
