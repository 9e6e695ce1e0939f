#pragma once

#include <QString>

class ControllerEngine;

// The plain texts of a session's views, built from what the engine holds,
// as the session window's Setup, kFactors and ProgZo Cal pages build them.
// None of them asks the controller: a live session's settings file is the
// cache that the connect and the reads keep.

// The setup text: one "label: value" line per setting, each ending in
// CR LF, from the settings file's Setup row (a setting the row lacks is
// written from the engine's setup values). "" when the file has no Setup
// row. The engine's setup values are left as they were.
QString SetupText(ControllerEngine& engine);

// The kFactors table as text: the field names, then one line per row,
// cells joined by Tab, every line ending with CR LF. "" when the file has
// no kFactors table.
QString kFactorsText(ControllerEngine& engine);

// The output impedance calibration: the direct table (forms 1 to 3), CR LF,
// then the transformer ratio table. "" when the controller has no
// programmable impedance or the file no ProgZo table.
QString ProgZoCalText(ControllerEngine& engine);
