#pragma once

// The list of modification codes whose controllers the factory reset
// switches to master mode: "MasterSlave Mods.txt" beside the models file,
// one code a line, "#" comment lines and empty lines skipped, read as the
// program's other text files are (UTF-8, else Windows-1252). A line
// matches when it equals the controller's code exactly (case and blanks
// count). The program only reads it.

#include <QString>

namespace ZadMasterSlaveList {

enum class Match { NoFile, NoMatch, Match };

// The list file of the models file at modelsPath.
QString path(const QString& modelsPath);

// Looks for code in the list file at filePath, reading up to the first
// matching line. A file that is missing, hidden or no plain file is
// NoFile. A file larger than any list (over 64 KiB) or one holding a NUL
// byte (no text) matches nothing and is not read line by line. An error
// while reading it raises KivError.
Match find(const QString& filePath, const QString& code);

} // namespace ZadMasterSlaveList
