#pragma once

#include "Database.h"
#include "StudioConnect.h"

#include <QString>
#include <optional>
#include <vector>

// The waveform check of a Studio connect: the controller tells the CRC of
// each of its user waveforms; a waveform whose CRC the reference database
// knows is copied from there, every other one is read from the controller.

// The answer to ":PROG:WFCRC?" is read by the engine (StudioConnect.h).

// What the check does with each waveform.
class WaveformCheckHost {
public:
    virtual ~WaveformCheckHost() = default;
    // Waveform n (1-based) is known by CRC: the samples of reference record
    // `number` go into the engine's cache as waveform n. Returns them, or
    // nothing when the record's samples cannot be used (the waveform is then
    // read from the controller). By default they are read from `ref` and
    // stored through storeInCache.
    virtual std::optional<std::vector<float>> copyKnown(int n, Database& ref, int number);
    // Samples read from the reference go into the engine's cache as waveform n.
    virtual void storeInCache(int n, const std::vector<float>& samples) = 0;
    // Progress while known waveforms are copied (percent of all waveforms).
    virtual void checking(int percent) = 0;
    // Then its button is redrawn and library row n is filled from the
    // reference record `record`.
    virtual void showFromReference(int n, Database& ref, Recordset& record) = 0;
    // Waveform n is not in the reference: the engine reads it from the controller.
    virtual void readFromController(int n) = 0;
};

// Runs the check over waveforms 1..crcs.size(); returns how many were read
// from the controller.
int RunWaveformCheck(Database& ref, const std::vector<std::optional<qint16>>& crcs, WaveformCheckHost& host);
