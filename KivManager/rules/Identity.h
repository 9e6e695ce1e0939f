#pragma once

#include <QString>

// The controller's identity (its "*IDN?" reply) and the feature tests that
// gate settings and commands by model, firmware revision and assembly.
// The tests are plain functions of their arguments.

// Splits a cleaned identity reply (commas and control characters turned into
// blanks, trimmed): maker's initials, model, "v" + revision, assembly and an
// optional modification code. `mod` is one blank when nothing follows the
// assembly. Raises KivError -123 (source "ParseIDN") when the reply holds no
// "KIV", when the firmware is older than the family's minimum, or when no
// assembly follows the revision; outputs set before the error keep their
// values.
void ParseIDN(const QString& idn, QString& model, float& firmware, QString& assembly, QString& mod);

// "KIV5T" -> "KIV-5", "KIV-54X" -> "KIV-54"; a model ending in a digit, or
// shorter than four characters, is returned unchanged.
QString NormalizeModelName(const QString& model);

bool IsModelKiv5(const QString& model);
bool IsFamilySmall(const QString& model);   // KIV-5, KIV-7
bool IsModelKiv54(const QString& model);
bool IsFamilyLarge(const QString& model);   // KIV-54, KIV-74
bool IsModelCodeKIV5T(const QString& model);

bool SupportsHarmonicAnalysis(const QString& assembly);
bool SupportsProgZo(const QString& assembly);

// Firmware thresholds, compared in single precision.
bool FirmwareFeature438(float firmware, const QString& model);
bool SupportsExtendedQuery(float firmware, const QString& model);
bool SupportsKeyLock(float firmware, const QString& model);
bool SupportsInitialVoltage(float firmware, const QString& model);
bool SupportsKFactorsAll(float firmware, const QString& model);
// 1 from 5.2 on; 2 from 4.25 (small family) or 2.54 (large family); else 3.
int FirmwareLevel(float firmware, const QString& model);
