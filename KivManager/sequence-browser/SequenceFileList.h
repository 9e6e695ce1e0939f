#pragma once

// The browser's list of sequence files: one entry per file found below the
// sequence folder, with what the programs grid shows of it and the modified
// CRC by which it is matched to a controller program. Entries are ordered by
// folder (letter case ignored), then by name within the same folder (letter
// case ignored; an equal name goes after the one already there). Links are
// kept only in memory: a rebuild starts every entry unlinked.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class Database;
class Recordset;

struct SequenceFileEntry {
    QString FilePath;
    QString FileName;
    QString Comments;
    int LinkedProgram = -1;
    qint16 ModCRC = 0;
    int Form = 0;
    QString Freq;
    int NumSegs = 0;
    bool TimeBased = true;
    QString Volts;
    QString Coupling;
};

class SequenceFileList {
public:
    // Continues a file's program CRC into the value the connected
    // controller would report for the same program (the editor's
    // CalcModCRC); throws when the row lacks what it reads.
    using ModCrc = std::function<qint16(qint16 crc, const Recordset& programRow)>;

    explicit SequenceFileList(ModCrc modCrc = {});
    void setModCrc(ModCrc modCrc) { mModCrc = std::move(modCrc); }

    // The folder whose files are never listed by a rebuild (the test
    // sequences' step files).
    void setTestStepsFolder(const QString& folder) { mTestSteps = folder; }

    // Empties the list and adds every sequence file below root.
    void RebuildFileList(const QString& root);
    // Adds the sequence files of folder and of all its sub-folders; false
    // when folder is the test steps' folder (or lies in it) or cannot be
    // read.
    bool GetFiles(const QString& folder);
    // Reads one sequence file and inserts its entry; the index of the new
    // entry, or -1 when the file cannot be read (nothing is added).
    int FileListAddItem(const QString& path);
    // The same with the file already open: its database and a record set on
    // its Program row.
    int FileListAddItem(const QString& path, Database& db, const Recordset& programRow);
    // Removes the entry of a file (its exact path), or of every file in a
    // folder and below it (the folder's path followed by a separator);
    // returns the lowest index removed, or -1.
    int FileListDeleteItem(const QString& path);
    // Links the file at path to program prog of CRC crc: it becomes the
    // entry linked to prog among those of that CRC, and another of them
    // linked to prog is unlinked. Returns the form of the last entry of
    // that CRC, 0 when none has it.
    int LinkFileToProgram(const QString& path, int prog, qint16 crc);

    // True when path is folder itself or lies below it.
    static bool inFolder(const QString& path, const QString& folder);

    const std::vector<SequenceFileEntry>& entries() const { return mFileList; }
    int mFileCount() const { return int(mFileList.size()); }
    const SequenceFileEntry& at(int i) const { return mFileList[size_t(i)]; }
    SequenceFileEntry& at(int i) { return mFileList[size_t(i)]; }
    // The index of the first entry whose path is path; -1 when none is.
    int indexOf(const QString& path) const;

private:
    int insert(SequenceFileEntry entry);

    ModCrc mModCrc;
    QString mTestSteps;
    std::vector<SequenceFileEntry> mFileList;
};
