#pragma once

#include <QString>

class frmViewEdit;

// The settings panes of the session window: the identity, setup and
// calibration tables, the program tree and the waveform buttons, filled
// from the window's settings database.
class SettingsPanes {
public:
    explicit SettingsPanes(frmViewEdit& w) : w(w) {}

    void LoadDatabase(bool openFile);
    void ReadInfo();
    void ReadSetup(bool show);
    void ReadKFactors(bool show);
    void ReadProgZoCal(bool show);
    void RefreshFromController();
    void RefreshSelectedNode();
    void ShowWaveform(int index);
    void UpdateEditMenu(bool programs);
    void DumpSettings(bool show);
    void closeDatabase();

    bool setupOpen() const { return mSetupOpen; }
    bool progZoOpen() const { return mProgZoOpen; }

private:
    frmViewEdit& w;
    bool mSetupOpen = false;
    bool mProgZoOpen = false;
    bool mOpen = false;
};
