#pragma once

#include <QString>
#include <QStringList>

// The temporary files of this program's saves. A file that is replaced as a
// whole is first written to a temporary beside it, named
// ".<name>.~<8 hex digits>" (a database's journal adds "-journal"); a save
// cut short (a kill, a power cut) leaves that temporary behind. Every save
// registers its folder here before it creates its temporary, and the
// registry is on disk at once; start-up and a clean close remove the stale
// temporaries in the registered folders, and only files of that name.
namespace TemporaryFiles {

// A free temporary name for `target` in its folder (absolute path), with
// the folder registered. Empty when no name is free.
QString temporaryFor(const QString& target);

// Whether a file name is one of this program's temporary names.
bool isTemporaryName(const QString& fileName);

// Records a folder that saves write temporaries into (absolute path). The
// registry keeps the most recent folders, at most 64.
void registerFolder(const QString& folder);
QStringList registeredFolders();

// Removes the temporaries in `folder` that no save is writing: older than
// a minute and not locked. Never removes any other file, never follows a
// link. Returns how many it removed.
int removeStale(const QString& folder);

// removeStale for every registered folder; folders that are gone leave
// the registry.
int removeStaleEverywhere();

} // namespace TemporaryFiles
