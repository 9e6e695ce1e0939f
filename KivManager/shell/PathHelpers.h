#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;
class QLabel;

// Small path, file-name and settings chores. Paths may use "/" or "\"
// between folders; both count as separators here.

// The caption of a label `width` pixels wide for `path`: the path itself when
// it fits, else the path with characters dropped from its middle and "..." in
// their place. Measured with `metrics` (the window's font).
QString FitPathText(const QString& path, const QFontMetrics& metrics, int width);
// Sets the label's caption to FitPathText (with the label's width) and its
// tool tip to the whole path.
void FitPathToLabel(const QString& path, const QFontMetrics& metrics, QLabel* label);

// The folder of test sequences ("Test Sequence Path" in this copy's section;
// by default the program folder's "Duva Reridav"), and storing the folder of
// a chosen file as that folder.
QString GetTestSequencePath();
void SaveTestSequencePath(const QString& filePath);

// A path in the form in which two names of one file compare equal: through
// symbolic links where the file exists, else absolute and cleaned; "" for "".
QString ComparablePath(const QString& path);
// Two non-empty paths that name the same file.
bool SamePath(const QString& a, const QString& b);

// Splits at the last separator: "C:\a\b.txt" gives "C:\a" and "b.txt",
// "/x" gives "" and "x"; without a separator both are empty.
void SplitPath(const QString& path, QString& folder, QString& name);
// The folder of a file path (the path without its last separator and name);
// "" for a bare name.
QString FolderOfPath(const QString& path);

// The file dialogs' filter for settings databases (SQLite files named
// ".mdb").
QString SettingsFileFilter();
// The file name without folder.
QString FileTitleOfPath(const QString& path);

// Trimmed of blanks, and one blank instead of an empty text.
QString BlankToSpace(const QString& value);
// The path without its extension (the last "." after the last separator).
QString StripExtension(const QString& path);
// A VISA resource name unchanged; a simulation file path (it holds a "/" or
// "\") as "SIM::" and its base name.
QString ResourceDisplayName(const QString& resource);
// Replaces \ / : * ? " < > | by "_"; true when anything was replaced.
bool SanitizeFileName(QString& name);

// "Kiv Cache.mdb", then "Kiv Cache1.mdb" .. "Kiv Cache99.mdb": the first that
// none of the open session windows holds (`heldTitles`: their file names
// without folder, compared exactly); "" when all are held.
QString NextCacheFileName(const QStringList& heldTitles);

// Remembers the folder and file name of a chosen settings file under
// "Settings File Path" and "Kiv Settings" in this copy's section. The folder
// is the folder of the path (not found by searching the name inside it).
void SaveSettingsFilePath(const QString& fullPath);
