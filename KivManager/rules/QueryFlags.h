#pragma once

// The query flags of a settings file (table Info, "Query Flags"): a set bit
// names a setup value the controller could not be asked for, so a default
// was stored in its place.
namespace QueryFlag {
constexpr int VoltLimits = 1;
constexpr int RangeControl = 2;
constexpr int AmpsVoltsRatio = 4;
constexpr int CtLocation = 8;
constexpr int Amplifiers = 16;
constexpr int XfmrRatios = 32;
constexpr int TransientAutoRms = 64;
constexpr int Impedance = 128;
}
