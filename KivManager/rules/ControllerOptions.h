#pragma once

#include <QString>

// Options of a controller that it cannot be asked for, listed in "Kiv.cfg" in
// the program folder and keyed by words of its identity reply.
namespace ControllerOption {
constexpr int VoltageProtect = 4;
constexpr int MasterSlave = 6;
constexpr int LineSync = 7;
constexpr int SupportedForms = 8;
constexpr int IncludesM5151 = 9;
}

// Looks up `option` for the controller whose cleaned identity reply is `idn`.
// Options 4, 6, 7 and 9 give "True" when an entry of their section applies
// (its name occurs, case-sensitively, anywhere in idn), else "False"; option
// 8 gives the value of the first applicable entry, or "". A missing file
// gives that default; a file that exists but cannot be read raises KivError
// -123 (source "ReadControllerOptions").
//
// File syntax: "#" starts a comment (tabs are then removed from the line);
// lines are trimmed of blanks; a line holding "[" is a section header named
// by the first of "Voltage Protect", "Master/Slave", "Line Sync",
// "Supported Forms", "INCLUDES M5151/M5155" it holds; any other line is an
// entry "name[=value]".
QString ReadControllerOptions(int option, const QString& idn);
// The same on a given file (for tests and tools).
QString ReadControllerOptionsFile(const QString& path, int option, const QString& idn);
