#pragma once

// Command framing of the simulated controller: a message is cut into
// commands at ";", and each command is matched against a fixed table of 91
// headers in priority order.

#include <QString>
#include <QStringView>

namespace SimHeaders {

// Which handler family executes a header.
enum class Family {
    CommonStatus,   // common and status commands
    SystemIdentity, // system and identity
    SetupField,     // one field of table Setup
    Calibration,    // calibration and impedance
    Output,         // output, protection and the manual program
    Programs,       // program commands
    Waveforms,      // waveform commands
    None,           // in the table, but answered with the command error
};

// The header table, numbered 1 to count().
constexpr int count() { return 91; }
QStringView header(int number);
Family family(int number);

// Cuts the next command off `message` (up to the first ";"), cleaned of
// control characters and trimmed; `message` keeps what follows the ";".
QString nextCommand(QString& message);

// True when `command` carries the table header `header` (exact comparison;
// a ":" of the header skips to the next ":" of the command; after the last
// keyword any text may follow up to a blank, but no further ":").
bool matchHeader(QStringView command, QStringView header);

// The number of the first table header that `command` carries, or 0.
int findHeader(QStringView command);

} // namespace SimHeaders
