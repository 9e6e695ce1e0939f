#pragma once

#include "ProgramNodes.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class Database;

// The plain steps of loading a settings database into a session window:
// which kind opens how, the caption, the program tree's nodes, the tab set
// and the fields that follow the query flags.

// The window kinds: 0 view a settings file, 1 edit a settings file, 2 live
// session (also the hidden engines of the Studio and the ZAD window).
struct WindowKind {
    int mode = 0;
    bool editable = false;
    bool live() const { return mode == 2; }
};

// The caption a load gives the window; empty for the live kind, whose
// caption the load leaves alone.
QString LoadCaption(const WindowKind& kind, const QString& fileTitle);

// Opens the settings file of a window. The editable kinds hold the file
// alone: a failure raises KivError -123 (source "LoadDatabase", "Load Database
// failed. " and the engine's text), or the engine's number for a file that is
// no database. The view kind opens the file read-only, so nothing it does
// can change the user's file; `readOnly` tells whether the file itself can
// be written (the caption then ends " - Read Only"). A failed view open
// raises the engine's number with source "LoadDatabase".
Database OpenSettingsDatabase(const QString& path, const WindowKind& kind, bool& readOnly);

const QColor kGrayText(128, 128, 128);
const QColor kRedText(255, 0, 0);

// The tabs a load appends after the five designed ones (key, caption).
QList<QPair<QString, QString>> AddedTabs(bool hasProgZo, const WindowKind& kind);

// The Setup fields and labels that follow the query flags.
struct QueryFlagFields {
    bool num9_10 = true;   // Volt Limit Min/Max
    bool cbo5 = true;      // Range Control
    bool cbo6 = true;      // CT Location
    bool num11_12 = true;  // Xfmr Ratio, Amps Volts Ratio
    bool num13 = true;     // Amplifiers
    bool redOhms = false;          // lbl(15)
    bool redVoltLimits = false;    // lbl(22) to lbl(25)
    bool redRange = false;         // lbl(29)
    bool redCtLocation = false;    // lbl(32)
    bool redAmpsVolts = false;     // lbl(31)
    bool redAmplifiers = false;    // lbl(33)
};
QueryFlagFields QueryFlagRules(int queryFlags, bool hasProgZo, bool editable, const QString& model);
