#pragma once

#include <QString>

struct ControllerIdentity;

// What a connected controller can do, worked out once from its model,
// firmware revision and assembly: windows read these flags instead of
// testing model names and firmware numbers themselves.
struct ControllerCapabilities {
    bool smallFamily = false;     // KIV-5, KIV-7
    bool largeFamily = false;     // KIV-54, KIV-74
    bool kiv5 = false;
    bool kiv54 = false;
    bool extendedQuery = false;
    bool keyLock = false;
    bool initialVoltage = false;
    bool kFactorsAll = false;
    bool feature438 = false;
    bool harmonicAnalysis = false;
    bool progZo = false;
    // 1 from firmware 5.2 on, 2 where the transient auto-RMS state can be
    // set, else 3.
    int transRmsMode = 3;

    static ControllerCapabilities of(const QString& model, float firmware, const QString& assembly);
    static ControllerCapabilities of(const ControllerIdentity& id);
};
