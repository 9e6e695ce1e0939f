#pragma once

#include "Database.h"

#include <QString>

class frmViewEdit;

// The settings panes of the session window: the identity, setup and
// calibration tables, the program tree and the waveform buttons, filled
// from the window's settings database. This is the plain form of the panes;
// the settings tables editor and the program views build on it.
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

    Database& database() { return mdb; }
    void setDatabase(const Database& db) { mdb = db; }
    bool setupOpen() const { return mSetupRS.isOpen(); }
    bool progZoOpen() const { return mProgZoRS.isOpen() && !mProgZoRS.isEmpty(); }
    bool readOnly() const { return mReadOnly; }

    Recordset mSetupRS, mProgRS, mSegRS, mProgZoRS;

private:
    void openDatabase();
    void fillProgramTree();
    void fillWaveformButtons();
    void fillGrid(int grid, Recordset rs);

    frmViewEdit& w;
    Database mdb;
    bool mReadOnly = false;
    int mQueryFlags = 0;
    QString mInfoText;
};
