#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ControllerEngine;
class KivError;
class ValueCheck;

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

// Edit > Export and Import over the engine's settings file: the selected
// program (the Programs page) or the waveform of the pressed button in the
// shown bank (the Waveforms page). An imported program replaces the
// selected one whole and is written to the controller; an imported waveform
// is stored and, in a session, written.
class Transfer {
public:
    struct Hooks {
        // The Edit menu names program files (the Programs page is shown).
        std::function<bool()> programsShown;
        // The pressed waveform button's waveform (from 1) and the shown bank.
        std::function<int()> waveform;
        std::function<int()> bank;
        std::function<ValueCheck()> valueCheck;
        std::function<void()> refreshSelectedNode;
        std::function<void()> sendSelectedProgram;
        std::function<void(int program)> programChanged;
        std::function<void(int wfNum, int bank, const QString& title, const QString& source, const QDateTime& dateTime,
                           const QString& comments, const QList<float>& samples)>
            sendWaveform;
        std::function<void()> updateStatus;
    };
    Transfer(ControllerEngine& engine, Hooks hooks);

    void Export();
    void Import();

private:
    void importWaveform();

    ControllerEngine& mEngine;
    const Hooks mHooks;
};
} // namespace SessionFiles
