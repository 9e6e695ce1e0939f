/*
 * Walks the user waveforms in order and takes each from the reference database if its CRC is found
 * there and its samples are usable, otherwise from the controller. The host object does the
 * storing, display and reading.
 */
#include "WaveformCheck.h"

#include "KivError.h"
#include "WaveformRefStore.h"

std::optional<std::vector<float>> WaveformCheckHost::copyKnown(int n, Database& ref, int number)
{
    std::optional<std::vector<float>> samples = WaveformRefStore::samples(ref, number);
    if (samples)
        storeInCache(n, *samples);
    return samples;
}

int RunWaveformCheck(Database& ref, const std::vector<std::optional<qint16>>& crcs, WaveformCheckHost& host)
{
    const int count = int(crcs.size());
    int read = 0;
    for (int n = 1; n <= count; ++n) {
        std::optional<std::vector<float>> samples;
        std::optional<Recordset> record;
        // A waveform without a CRC skips the lookup and is read from the controller.
        if (crcs[n - 1]) {
            record = WaveformRefStore::findByCrc(ref, *crcs[n - 1]);
            if (record)
                samples = host.copyKnown(n, ref, record->toInteger16(QStringLiteral("Number")));
        }
        if (samples) {
            // With 4 waveforms, the second reports 50.
            host.checking(n * 100 / count);
            host.showFromReference(n, ref, *record);
        } else {
            host.readFromController(n);
            ++read;
        }
    }
    return read;
}
