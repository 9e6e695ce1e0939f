#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The range of output impedance that may be programmed, worked out from a
// controller's hardware configuration (Setup values) and its impedance
// calibration (table ProgZo). The session window computes it from what its
// pages show, the settings write window from the file it writes; both
// answer the simulator's request for the limits with it.

// The inputs of the impedance range, as the Setup and ProgZo pages show
// them (texts with "." as decimal sign).
struct ProgZoInputs {
    QString xfmrRatio, ampsVoltsRatio, amplifiers;
    int ctLocation = 0;            // 0 secondary, 1 primary
    QStringList direct;            // forms 1 to 3
    QList<QPair<QString, QString>> ratios;  // grid rows 1 to 3: ratio, impedance
    bool includesM5151 = false;    // the option file lists the controller
    QString model;
};

// The rows of the transformer grid, heading included: (fields - 3) / 2 + 1
// rounded half to even (13 fields give 6, 9 give 4).
int ProgZoXfmrRows(int fieldCount);

// Fills the calibration part of `in` from the fields of a ProgZo record in
// field order: the direct impedances of forms 1 to 3, then ratio and
// impedance pairs, of which the first three rows count.
void SetProgZoCalibration(ProgZoInputs& in, const QStringList& values);

// The lowest and highest impedance that may be programmed for a form and a
// coupling ("DIRECT" or "XFMR"), computed in single precision. A text that
// is no number, a zero Amps Volts Ratio or a result that is not finite
// raises KivError and leaves min and max as they were.
void CalcProgZoLimits(const ProgZoInputs& in, int form, const QString& coupling, float& min, float& max);
