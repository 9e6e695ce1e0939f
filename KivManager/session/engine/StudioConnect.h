#pragma once

// The controller side of a Studio connect, without windows: the firmware
// the Studio needs, the waveform checksums the controller reports, and the
// waveforms known by checksum copied into the engine's cache.

#include "Database.h"
#include "DbBulk.h"

#include <QString>
#include <optional>
#include <span>
#include <vector>

class ControllerEngine;

// The refusal to show when the controller's firmware is too old for the
// Studio, or nothing when it serves.
std::optional<QString> StudioFirmwareRefusal(float firmwareRev, const QString& model);

// The answer to ":PROG:WFCRC?": one CRC per user waveform, each a signed
// 16-bit whole number, comma-separated. A field that is no such number gives
// no CRC (that waveform is read from the controller). An answer with fewer
// fields than `count` throws KivError: the controller and the program do not
// agree on its waveforms.
std::vector<std::optional<qint16>> ParseWaveformCrcs(const QString& reply, int count);

class StudioConnect {
public:
    explicit StudioConnect(ControllerEngine& engine) : mEngine(engine) {}

    // ":PROG:WFCRC?" through the engine's link: one CRC per user waveform
    // the controller has. Without a link, KivError "Not connected." with
    // `errSource` as its source.
    std::vector<std::optional<qint16>> ReadWaveformCrcs(const QString& errSource) const;

    // Waveform n (1-based) is known by its CRC: its samples go into the
    // engine's cache as waveform n, bank 1. Waveforms stored one after
    // another share one transaction, committed by Commit(): before the
    // engine reads a waveform from the controller (its reader writes the
    // cache itself) and at the end. A batch never committed is rolled back.
    void StoreKnownWaveform(int n, std::span<const float> samples);
    void Commit();

    // The same for a waveform whose samples are in table `refTable` of the
    // reference database file `refPath`: they are copied from file to file
    // inside the database (the file is opened beside the cache for the
    // batch and let go at Commit) and returned. Nothing, and the cache as
    // it was, when the copy cannot be made: the file missing, held by a
    // connection that writes it, or a table that is not 1024 numbers a
    // single holds. A file that cannot be opened or read is not tried
    // again by this connect.
    std::optional<std::vector<float>> CopyKnownWaveform(int n, const QString& refPath, const QString& refTable);

private:
    ControllerEngine& mEngine;
    // Declared before the batch: the file is let go after the batch ends.
    std::optional<AttachedFile> mReference;
    bool mReferenceRefused = false;
    std::optional<Transaction> mBatch;
};
