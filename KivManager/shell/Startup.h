#pragma once

#include <QString>
#include <QStringList>

// What the program does before its main window shows: the one-instance
// check, the data folders beside the executable, backups of data files, and
// the reset of this copy's settings.

// The data folders below the program folder, in the order they are created.
const QStringList& DataFolders();

// Creates the folder when nothing of that name exists (a file of that name
// counts as present).
void EnsureFolder(const QString& path);
// Copies `path`.bak to `path` when the backup exists and `path` does not.
// The copy goes through a temporary file, so an interrupted copy never
// leaves a partial file behind. Errors are ignored.
void RestoreFromBackup(const QString& path);

// Start-up chores on the program folder: the 15 data folders, every file in
// Temp deleted (sub-folders stay), then missing data files restored from
// their ".bak" copies: WaveformRef.mdb, then those in Simulate and in
// Output Sequences. Errors are ignored.
void PrepareProgramFolder(const QString& programFolder);
// Deletes the hidden temporaries that a replacement of a file left behind
// when it was cut short (".<name>.~<8 hex digits>", with its "-journal"):
// those no program holds and that are a minute old or more. Returns how
// many files were deleted.
int RemoveStaleTemporaries(const QString& folder);
// The files RestoreFromBackup is run on, in order.
QStringList BackupRestoreList(const QString& programFolder);

// Deletes `section` with everything below it, then each enclosing section
// ("\"-separated, the longest first) that holds nothing else.
void ClearSettingsSection(const QString& section);

// The message of a second start: "\"<exe>\" is already running. To control
// multiple power sources, copy the contents of \"<folder>\" to a new folder
// and run it from there."
QString AlreadyRunningMessage(const QString& exeFileName, const QString& programFolder);

// One running instance per program folder: an advisory lock (flock) held on
// a lock file in that folder (or, when no lock file can be made there, in the
// user's runtime folder, keyed by the folder's path). The system drops the
// lock when its process ends, however it ends, so a crash never blocks the
// next start; and a lock file copied along with the folder into a new one
// holds nothing there.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& programFolder);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock; false when another running
    // process holds it.
    bool acquire();
    QString lockFilePath() const { return mPath; }

    static QString lockFileName() { return QStringLiteral(".KivManager.lock"); }

private:
    // 0: locked, 1: another process holds it, 2: no lock file can be used.
    int lockAt(const QString& path);
    QString mFolder;
    QString mPath;
    int mFd = -1;
};
