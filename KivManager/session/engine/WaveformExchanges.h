#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ControllerEngine;

// The waveforms of an engine's session in its settings file: their samples
// read, and a waveform replaced in the file and, live, on the controller.
class WaveformExchanges {
public:
    static constexpr int kSamples = 1024;

    explicit WaveformExchanges(ControllerEngine& engine) : mEngine(engine) {}

    // The samples of waveform wfNum of bank `bank` as the file holds them;
    // none when it holds no such waveform or cannot read it.
    std::optional<QList<float>> Samples(int wfNum, int bank) const;
    // The 1024 samples a view draws: the table's first rows, zeros after a
    // short table; empty when the file holds no such waveform.
    QList<float> GetWaveform(int bank, int wfNum) const;

    // Reads waveform wfNum of bank `bank` from the controller into the
    // settings file. A controller of more than one bank is asked for its
    // bank first; when it names another than `bankText` (the bank as the
    // view names it), `switchBank` runs before the read (a window switches
    // its bank list as the user would). True when the file then holds the
    // waveform; failures are thrown.
    bool ReadWaveform(int bank, int wfNum, const QString& bankText, const std::function<void()>& switchBank);

    // What a window over the engine adds to a waveform change.
    struct Hooks {
        // Live: switches the output off before anything changes.
        std::function<void()> outputOff;
        // The file's waveform wfNum changed: a view shows it afresh.
        std::function<void(int wfNum)> shown;
        // Live: sends the file's waveform to the controller.
        std::function<void(int wfNum, int bank)> send;
    };
    // Replaces waveform wfNum (2..100; waveform 1 is the controller's own)
    // of bank `bank` with `samples` (at least 1024), each kept as the
    // controller holds it (two decimals): refused with a KivError
    // before anything happens for another number or fewer samples. Live,
    // the output goes off first and the file's waveform is sent. A failed
    // store or send puts back the waveform the file held (or drops the
    // table when it held none) and the failure is thrown.
    void SendWaveform(int wfNum, int bank, const QList<float>& samples, const Hooks& hooks);

private:
    ControllerEngine& mEngine;
};
