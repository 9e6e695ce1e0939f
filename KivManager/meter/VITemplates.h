#pragma once

// VI templates: small comma-separated files in "Meter Data/Templates" that
// say which functions the volts-and-amps view measures for each phase. Data
// lines are positional (the k-th data line is function k, its label is only
// for people); a line holding "#" or "FUNCTION" (any case), and an empty
// line, are skipped; an empty flag ends its line.

#include "VoltsAmps.h"

#include <QString>
#include <QStringList>

namespace VITemplates {

// The template folder of this copy of the program.
QString folder();
// The fourteen lines of All.csv, written when the folder has no All.csv.
QStringList defaultLines();
// The selection a template text gives.
VI::Selection parse(const QString& text);

struct Listing {
    QStringList names;      // the template files without ".csv", by name
    int checked = -1;       // the entry whose file was read
    QString file;           // full path of that file
    VI::Selection selection = VI::none();
};

// Lists the folder (creating All.csv when it is missing) and reads the
// template called `name`; without one of that name (compared exactly), reads
// All.csv and checks its entry. A file that cannot be read leaves the
// selection empty: nothing is measured.
Listing load(const QString& folder, const QString& name);

// The selection given as 30 texts, element k for function k / 3, phase
// k % 3, each a whole number. Throws KivError for a text that is no number
// or a list shorter than 30; the elements before it are already set then.
void applyTexts(VI::Selection& selection, const QStringList& texts);

} // namespace VITemplates
