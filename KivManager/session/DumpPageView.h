#pragma once

#include <QString>

class ControllerEngine;
class frmViewEdit;

// The Dump page of a session window: the settings file as text (Info,
// kFactors, Setup, ProgZo calibration, every program with its segments and,
// when asked, every waveform), saved as rich text or printed with the
// waveforms' plots. It reads the window's pages as they show the file.
class DumpPageView {
public:
    DumpPageView(frmViewEdit& window, ControllerEngine* engine);

    void ClearDump();
    void AppendDumpText(const QString& text);
    void DumpSettings(bool withWaveforms);
    // File > Save As Text and File > Print.
    void mnuFileSave_Click();
    void mnuFilePrint_Click();
    // Prints: 1 the dump and every waveform, 2 the dump (one program),
    // 3 the selected waveform.
    void PrintSettings(int mode);

private:
    frmViewEdit& mW;
    ControllerEngine* const mEngine;
};
