#pragma once

#include <QString>
#include <optional>

// Rules of the Studio's live panel that need no window.

// A typed number of the program grid: "." or the locale's decimal sign, no
// group signs.
std::optional<double> GridTypedNumber(const QString& typed);
// A Volts entry of the program grid as it is kept and sent: the typed value
// ("." or the locale's decimal sign) in single precision with six decimals
// and "." ("120" -> "120.000000", "120,5" under a comma locale ->
// "120.500000"). No value when the text is no number or is negative.
std::optional<QString> GridVoltsText(const QString& typed);
// A single-precision volts value with six decimals as a Single shows it:
// its seven significant digits, so 102.36 stays 102.360000.
QString SingleVoltsText(float volts);
// A Degree entry: the whole number nearest to the typed value (halves to
// the even neighbour), held to 0..359 ("12.5" -> "12", "400" -> "359").
// No value when the text is no number.
std::optional<QString> GridDegreeText(const QString& typed);

// What the engine reports of its setup for the current-limit range.
struct CurrentLimitInputs {
    QString model;              // "KIV-5", "KIV-54" ...
    float ampsVoltsRatio = 0;   // "Amps Volts Ratio"
    float xfmrRatio = 0;        // "Xfmr Ratio"
    int form = 1;               // 1, 2 or 3 phases
    int amplifiers = 1;         // "Amplifiers"
    bool listedM5151 = false;   // the controller is in "INCLUDES M5151/M5155"
    bool ctPrimary = false;     // CT location "PRI"
    bool couplingXfmr = false;  // the coupling is "XFMR"
};
// The upper end of the current-limit slider in amps (single precision);
// 0 or less means the slider keeps its range.
float CurrentLimitUpper(const CurrentLimitInputs& in);

// The protection time-out as shown: P0's CURR:PROT:TOUT (tenths of a
// second) divided by 10, "0.0" with "." ("25" -> "2.5").
QString ProtectionTimeoutShown(const QString& storedTenths);

// The summary panels of the second status bar.
QString AmplifiersPanelText(int amplifiers);  // "1 PA", "3 PAs"

// An end of the impedance slider's scale for an impedance limit the engine
// works out in single precision: the decimal the single stands for (0.599f
// gives 0.599, not 0.59899997...), so a value held to the scale shows as
// the controller states it.
double ProgZoScaleEnd(float ohms);
// The step of the impedance slider's buttons and arrow keys: a hundredth
// of the scale, to the field's resolution of 0.001 ohm (at least that).
double ProgZoScaleStep(double low, double high);
