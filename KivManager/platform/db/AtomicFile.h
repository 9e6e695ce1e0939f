#pragma once

// Replacing a file as a whole: the new content goes to a temporary file in
// the target's folder, which is then renamed over the target. A failure at any
// point leaves the old file exactly as it was; failures are KivErrors
// (DbErr::FileError, or DbErr::FileInUse when an open database holds the
// target).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <span>

class Database;

namespace AtomicFile {
// Writes `data` as the new content of `target`.
void write(const QString& target, const QByteArray& data);
// Writes `pieces`, one after the other, as the new content of `target`,
// without joining them first. `durable` false leaves putting the content on
// disk to the system (for a checkpoint that a later durable write
// supersedes); the target still holds the old or the new content whole.
void write(const QString& target, std::span<const QByteArrayView> pieces, bool durable);
// The call that puts a file's content on disk (fsync); a disk that fails it
// can be stood in for. Returns the one it replaces; nullptr restores fsync.
using SyncFunction = int (*)(int fd);
SyncFunction setSyncFunction(SyncFunction sync);
} // namespace AtomicFile

// For content that is written by path (for example a database built with
// Database::create(tempPath())):
//
//   ReplacingFile out(target);               // checks the folder and the target
//   Database db = Database::create(out.tempPath());
//   ... write ...; db.close();
//   out.commit();                            // rename over the target
//
// When commit() is not reached the temporary file is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    QString target() const { return mTarget; }
    QString tempPath() const { return mTemp; }
    // A new empty database at tempPath() for content written once and then
    // renamed over the target: its commits keep no rollback journal and do
    // not wait for the disk. commit() flushes the file before the rename,
    // and a write cut short leaves only the temporary, which is removed.
    Database createDatabase();
    // Flushes the temporary file to disk and renames it over the target.
    // `checkInUse` false skips the test for other holders of the target (for a
    // caller that holds it itself).
    void commit(bool checkInUse = true);
    // Renames the temporary over the target when its writer put the content
    // on disk itself (`durable`: the folder's entry is synced after the
    // rename) or leaves that to the system (not durable).
    void commitWritten(bool durable);

private:
    QString mTarget;
    QString mTemp;
    bool mDone = false;
    bool mBuiltDatabase = false;
};

// A file replaced as a whole again and again (a document saved after every
// step of a run). Each content is written into a spare beside the target,
// one of the program's temporary names, which then trades places with the
// target in one step: the target holds the old or the new content whole at
// every moment, as with AtomicFile::write. The spare keeps the content
// before and takes the next one in place, so a save reuses the file the
// system holds already instead of making a new one and freeing the old one
// each time. A spare that is not a plain file of its own (the target was a
// link, or had other names) is never written into: a new spare is made.
// A durable write (a run's last save) removes the spare; so does release().
class RewrittenFile {
public:
    RewrittenFile() = default;
    ~RewrittenFile() { release(); }
    RewrittenFile(const RewrittenFile&) = delete;
    RewrittenFile& operator=(const RewrittenFile&) = delete;

    // Writes `pieces` as the new content of `target` (failures as
    // AtomicFile::write's; the target is left as it was and no spare stays).
    void write(const QString& target, std::span<const QByteArrayView> pieces, bool durable);
    // Removes the spare, if there is one.
    void release();

private:
    QString mTarget;
    QString mSpare;
};
