#pragma once

// The rows of the browser's programs grid without the widget: one row per
// controller program 1 to 99, drawn from the program's form and CRC and the
// sequence file list, in a display order that sorting changes. The window's
// table model shows these rows; tests read them directly.

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class SequenceFileList;

struct ProgramRow {
    int program = 0;
    // Cell data of "#": the row's file exists on disk.
    bool fileExists = false;
    QString volts;
    QString voltsPicture;   // "XFMR" or ""
    QString freq;
    QString segs;
    QString segsPicture;    // "TIME", "CYCLE" or ""
    QString fileName;
    QString path;           // cell data of "File Name": "" for an empty slot
    QString crc;
    QString comments;
    bool gray = true;       // an empty slot
    bool italic = false;    // untitled, or its file is missing
    int sortIndex = 0;      // the hidden "Sort Index" column
    int mark = 0;           // save mode's check mark: 0 none shown, 1 off, 2 on
};

// What the hidden worker editor holds of a program it read from the
// controller, for a row no file matches.
struct UntitledValues {
    QString volts;
    QString freq;
    int numSegs = 0;
    bool timeBased = true;
    QString coupling;
};

class ProgramsGrid {
public:
    static constexpr int Programs = 99;

    ProgramsGrid();

    // The folder where an untitled program's file would be written.
    void setTempFolder(const QString& folder) { mTempFolder = folder; }
    // The worker editor's values for program prog, none when it does not
    // hold that program.
    void setWorkerValues(std::function<std::optional<UntitledValues>(int prog)> f) { mWorker = std::move(f); }

    // Draws the row of program prog from its form (0: empty slot) and CRC,
    // matching the files of list by their modified CRC (the file linked to
    // prog wins, else the first in list order). True when the row showed a
    // CRC before and now shows another.
    bool UpdateProgramRow(int prog, int form, qint16 crc, const SequenceFileList& list);
    // Redraws every row that shows a file name from what it shows; returns
    // the programs whose CRC text changed (none can: the row's own CRC is
    // drawn again).
    void RefreshProgramRows(const SequenceFileList& list);

    const ProgramRow& row(int prog) const { return mRows[size_t(prog - 1)]; }
    ProgramRow& row(int prog) { return mRows[size_t(prog - 1)]; }
    // The programs in display order.
    const std::vector<int>& order() const { return mOrder; }
    std::vector<int>& order() { return mOrder; }
    // The display position of program prog; -1 for a number out of range.
    int positionOf(int prog) const;
    // The text of column c (0 "#" to 6 "Comments") of program prog's row.
    QString text(int prog, int column) const;
    // Sorts the display order by column c: texts that are both numbers by
    // value, others alphabetically (letter case ignored); equal rows keep
    // their order.
    void sortBy(int column, bool descending);

    // The file name and CRC text the grid shows for prog: "Manual Mode" and
    // "0" below 1.
    QString GetProgNameCRC(int prog, QString& name) const;
    // Fills the requested (non-empty) elements 1 to the list's last with
    // the programs' CRC texts; of two requested programs with the same CRC
    // the earlier reports "?", unless it is the executing one.
    void GetCrcList(std::vector<QString>& list, int executingProgram) const;
    // The "PROG" panel's text for the executing program.
    QString ProgPanelText(int executingProgram) const;

private:
    std::array<ProgramRow, Programs> mRows;
    std::vector<int> mOrder;
    QString mTempFolder;
    std::function<std::optional<UntitledValues>(int)> mWorker;
};

// Reads the controller's reply to ":PROG:EXEC?;:PROG:CRC?": the executing
// program, ";", then form and CRC of programs 0 to 99. Each field is checked
// as it is read; a field that is missing or no number in range throws
// KivError, leaving what was read before.
class ProgramListReply {
public:
    explicit ProgramListReply(QString reply);
    int executingProgram();
    // The next program's form (0 to 3) and CRC.
    std::pair<int, qint16> next();

private:
    QString field(const char* what, bool semicolon);
    QString mReply;
    int mPos = 1;
    int mNext = 0;
};
