#pragma once

// The file types the waveform library's file dialogs offer: the built-in
// types first, then those of each plug-in found in the program's own
// "Waveforms/Plugins" folder. A plug-in is a Qt plug-in library whose root
// object implements WaveformPlugin; it is loaded from that folder only (no
// search path, no registration step, no shell), and one that does not load,
// lacks the interface, refuses Init or fails to list its types is left out
// without a word. The list is built afresh for each dialog.

#include "WaveformFile.h"
#include "WaveformPlugin.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QPluginLoader;

namespace PluginHost {

// "<program folder>/Waveforms/Plugins".
QString pluginFolder();
// The names of a folder's files whose names end in pattern ("*dll", ".so"),
// hidden ones included, with or without the folder in front; none for a
// folder that does not exist or an empty folder text.
QStringList GetFolderFiles(const QString& folder, const QString& pattern, bool fullPath);
bool FolderExists(const QString& folder);
// The file name without folder and without its last extension.
QString GetBaseName(const QString& path);

// One file type of the list.
struct Filter {
    int fileIndex = 0;     // the type's index in its plug-in (from 1), or the built-in code (-1, -2)
    QString filterText;    // "Waveform Data (*.wfd)|*.wfd"
    int filterNumber = 0;  // running number over the list, from 1
};

class FileTypes {
public:
    explicit FileTypes(QObject* host = nullptr);
    ~FileTypes();
    FileTypes(const FileTypes&) = delete;
    FileTypes& operator=(const FileTypes&) = delete;

    // Empties the list (the plug-ins are let go).
    void clear();
    // A built-in type: its dialog entry and code.
    void addBuiltIn(const QString& entry, int code);
    // A plug-in library at path; false (and nothing added) when it is left out.
    bool addPlugin(const QString& path, int dataType);
    // Every plug-in library of the folder, in name order.
    void addPluginFolder(const QString& folder, int dataType);

    // The entries in order, and the dialog's filter text built from them
    // ("description (*.x);;..." as the Qt dialogs take it).
    QList<Filter> filters() const;
    QString dialogFilter() const;
    // The entry of running number n, and its plug-in (null for a built-in
    // type or an unknown number).
    const Filter* byNumber(int n) const;
    WaveformPlugin* pluginOf(int n) const;
    // The number whose dialog entry is text (as the dialog reports the
    // chosen filter); 0 when none.
    int numberOfDialogEntry(const QString& text) const;

private:
    struct Source;
    QObject* mHost;
    std::vector<std::unique_ptr<Source>> mSources;
    int mFilterCount = 0;
};

// A waveform read through a plug-in: exactly 1024 samples, each within
// -100 to 100, or KivError (-123) saying what is wrong. Nothing (no value)
// when the plug-in declined (the user cancelled, or it told the user).
std::optional<WaveformFile::Record> importWave(WaveformPlugin& plugin, const QString& path, int fileIndex);
// Writes a waveform through a plug-in (with its texts where the plug-in can
// write them); a result other than 0 throws KivError.
void exportWave(WaveformPlugin& plugin, const QString& path, int fileIndex, const WaveformFile::Record& record);

} // namespace PluginHost
