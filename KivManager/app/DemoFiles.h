#pragma once

#include <QString>
#include <QStringList>

// The demo controllers travel inside the executable: a copy of the program
// alone still finds them in its Simulate folder.
namespace DemoFiles {

// The demo controllers' names ("KIV-7", "KIV-74").
QStringList names();
// Builds Simulate/<name>.mdb below `programFolder` from the built-in source
// for each demo controller whose file and backup (".bak") are both missing.
// A file is built beside its target and renamed into place, so a cut-short
// start leaves no half-built file. Errors are ignored (the Simulate page
// says when no simulation file is there). Returns the files built.
QStringList restoreMissing(const QString& programFolder);

} // namespace DemoFiles
