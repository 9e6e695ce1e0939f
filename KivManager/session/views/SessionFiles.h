#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class KivError;

// The files of a session window's Edit > Export and Import: programs
// (".prg") on the Programs page and waveforms (".wfd") on the Waveforms
// page, each with its own dialog titles, filter and remembered folder.
namespace SessionFiles {
enum class Kind { Program, Waveform };
// Asks for the file and keeps its folder; nothing when the user cancelled.
std::optional<QString> choose(Kind kind, bool forExport);
void reportSaveFailure(const QString& file, const KivError& e);
void reportOpenFailure(const QString& file, const KivError& e);
// The whole file; a file that cannot be read is an error of `source`.
QByteArray readWhole(const QString& path, const QString& source);
} // namespace SessionFiles
