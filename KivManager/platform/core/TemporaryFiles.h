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

// Removes a file on a worker thread, the files in the order asked for: the
// second name a save gave the file it replaced, whose freeing a run need
// not wait for. Should the program end first, the next start removes it
// like any temporary left behind.
void removeInBackground(const QString& path);
// Waits until every removal asked for so far is done; the main window's
// close waits here.
void waitForRemovals();
// The call that removes a file (unlink); a slow disk can be stood in for.
// Returns the one it replaces; nullptr restores unlink.
using RemoveFunction = int (*)(const char* path);
RemoveFunction setRemoveFunction(RemoveFunction remove);

} // namespace TemporaryFiles
