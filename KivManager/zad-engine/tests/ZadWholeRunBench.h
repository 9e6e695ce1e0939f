#pragma once

// A whole run's bench: the shared bench with the impedance meter, a model
// record with every field the sixteen steps read, the session showing the
// controller's identity, and every row checked for Start (row 1 always
// runs).

#include "ZadSimBench.h"

// Every field of the model record the sixteen steps read, for forms 1 to 3
// at 120 V (240 V line to line for form 2).
inline QMap<QString, QString> wholeRunFields()
{
    QMap<QString, QString> f{
        {"Cal Frequency", "60"},           {"Nominal Current", "5"},          {"Nominal Current Tol", "0.5"},
        {"Phase Waveform Number", "1"},    {"Program Current Limit", "10"},   {"Program Current Limit Tol", "0.5"},
        {"Shutdown Time", "0.5"},          {"Output Isolation", "0.0001"},    {"Xfmr Test Sense", "0"},
        {"ProgZo Max Delta Volts Pct", "5"}, {"ProgZo Direct Tol", "5"},     {"ProgZo Xfmr Tol", "10"},
        {"PF 1 Current", "10"},            {"PF 7 Current", "10"},            {"PF 0 Current", "10"},
        {"PF 1 Percent Low", "0"},         {"PF 1 Percent High", "100"},      {"PF 7 Percent Low", "0"},
        {"PF 7 Percent High", "100"},      {"PF 0 Percent Low", "12"},        {"PF 0 Percent High", "100"},
        {"PF 7 THD Multiplier", "2"},      {"PF 0 THD Multiplier", "3"},      {"Current Orientation Tol", "5"},
        {"Phase Separation Tol", "2"},     {"50Hz Freq Tol", "0.5"},          {"60Hz Freq Tol", "0.5"},
        {"400Hz Freq Tol", "0.5"},         {"1000Hz Freq Tol", "1"},          {"4000Hz Freq Tol", "5"},
        {"AUX Volts", "120"},              {"AUX Volts Tol", "2"},            {"AUX Load Volts", "100"},
        {"AUX Load Volts Tol", "2"},       {"AM Volts", "50"},                {"AM Volts Tol", "2"},
        {"AM Modulation Volts", "5"},
    };
    const auto volts = [](int form) { return form == 2 ? QStringLiteral("240") : QStringLiteral("120"); };
    addFormLoadFields(f, volts, QStringLiteral("5"), QStringLiteral("1"));
    for (int form = 1; form <= 3; ++form) {
        const QString n = QStringLiteral("Form %1 ").arg(form);
        f[n + "Cal Volt Set Internal"] = volts(form);
        f[n + "Cal Volt Set External"] = volts(form);
        f[n + "Cal Volt Set Internal Tol"] = "2";
        f[n + "Cal Volt Set External Tol"] = "2";
        f[n + "Volt Actual Tol"] = "2";
        f[n + "Volt DC Offset"] = "0.05";
    }
    return f;
}

// Readies the bench for Start on all sixteen rows.
inline void readyForWholeRun(ZadSimBench& b)
{
    b.model.fields = wholeRunFields();
    b.session.model = b.kiv.identity().mModel;
    b.session.forms = b.kiv.identity().mSupportedForms;
    b.session.idn = b.kiv.identity().mIdn;
    b.zoMeter.cell = [](int row, int) { return row == 11 ? QStringLiteral("4.0") : QStringLiteral("0.0"); };
    // The controller meter reads the volts the controller is programmed to.
    b.kivMeter.cell = [&b](int row, int) { return row == 1 ? b.ask(QStringLiteral(":VOLT1?")) : QStringLiteral("0.0"); };
    for (int r = 1; r <= 16; ++r)
        b.console.states[size_t(r)] = r == 1 ? StepRowState::AlwaysRun : StepRowState::Checked;
}
