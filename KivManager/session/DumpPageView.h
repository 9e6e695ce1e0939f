#pragma once

#include <QString>
#include <functional>

class ControllerEngine;
class QTextEdit;
class WaveformsPage;

// The Dump page of a session window: the settings file as text (Info,
// kFactors, Setup, ProgZo calibration, every program with its segments and,
// when asked, every waveform), saved as rich text or printed with the
// waveforms' plots. It reads the window's pages as they show the file.
class DumpPageView {
public:
    // What the view reads of its window: the Dump and Info boxes, the
    // Waveforms page and its pressed button, the texts the kFactors, Setup
    // and ProgZo Cal pages show, and the reads that fill those pages (and a
    // program's dump) afresh.
    struct Pages {
        QTextEdit* dump = nullptr;
        QTextEdit* info = nullptr;
        WaveformsPage* waveforms = nullptr;
        const int* waveIndex = nullptr;
        const QString* kFactorsText = nullptr;
        const QString* setupText = nullptr;
        const QString* progZoDirectText = nullptr;
        const QString* progZoXfmrText = nullptr;
        std::function<void()> readKFactors;
        std::function<void()> readSetup;
        std::function<void()> readProgZoCal;
        std::function<void(int program)> dumpProgram;
    };
    DumpPageView(ControllerEngine* engine, Pages pages);

    void ClearDump();
    void DumpSettings(bool withWaveforms);
    // File > Save As Text and File > Print.
    void mnuFileSave_Click();
    void mnuFilePrint_Click();
    // Prints: 1 the dump and every waveform, 2 the dump (one program),
    // 3 the selected waveform.
    void PrintSettings(int mode);

private:
    ControllerEngine* const mEngine;
    const Pages mPages;
};
