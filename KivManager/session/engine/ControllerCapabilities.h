#pragma once

#include <QString>

struct ControllerIdentity;

// What a connected controller can do, worked out once from its model,
// firmware revision and assembly: windows, transfers and rules read these
// flags instead of testing model names and firmware numbers themselves.
struct ControllerCapabilities {
    bool smallFamily = false;     // KIV-5, KIV-7
    bool largeFamily = false;     // KIV-54, KIV-74
    bool kiv5 = false;
    bool kiv54 = false;
    bool kiv5t = false;           // reports its model code as "KIV5T"
    bool extendedQuery = false;
    bool keyLock = false;
    bool initialVoltage = false;
    bool kFactorsAll = false;
    // Frequency and voltage limit ranges, the serial number, the fast
    // status poll.
    bool feature438 = false;
    bool harmonicAnalysis = false;
    bool progZo = false;
    // 1 from firmware 5.2 on, 2 where the transient auto-RMS state can be
    // set, else 3.
    int transRmsMode = 3;
    // The transient reset ":PROG:EXEC:TRANS:RESET" is known (otherwise the
    // reset is "*RST").
    bool transientReset = true;
    // The number of amplifiers is asked for (else 2 for a KIV5T, 3 for the rest).
    bool amplifiersQuery = false;
    // Waveform banks may be switched on (":PROG:WFBANK?").
    bool waveformBanks = false;
    int waveformsPerBank = 16;
    // The impedance state reads back without its value on this firmware:
    // whether it is set is asked separately.
    bool impedanceQueryUnsure = false;
    // The controller reports its modification code (old large-family
    // firmware does not).
    bool modReported = true;
    // The segments a program may hold (0: not known).
    int maxSegments = 0;

    static ControllerCapabilities of(const QString& model, float firmware, const QString& assembly);
    static ControllerCapabilities of(const ControllerIdentity& id);
    // What the model alone decides (the families, the KIV-5, KIV-54 and
    // KIV5T, the waveforms per bank); the firmware's flags read as the
    // oldest firmware's.
    static ControllerCapabilities ofModel(const QString& model) { return of(model, 0, {}); }
};
