#pragma once

#include "StudioConnect.h"

#include <QString>
#include <optional>

// Small rules of the Studio that need no window.

// What the Studio answers when its engine asks for the name of the failed
// operation: the name, " failed." and a line break; "" without a name.
QString StudioErrSourceAnswer(const QString& errSource);

// The refusal of firmware too old for the Studio (KIV-5/7 below 4.38,
// KIV-54/74 below 2.63, compared in single precision), or none: the
// engine's StudioFirmwareRefusal (StudioConnect.h).

// The waveform library's split ratio from its stored text ("." as decimal
// sign, the locale's accepted too): no number counts as 0, and a ratio
// outside 0.1..0.9 becomes 0.41.
double LibrarySplitRatio(const QString& stored);
