#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>
#include <optional>

class ControllerEngine;
class SessionLink;

// The Edit menu's Insert and Delete over a session's programs and segments,
// and the execute key's working copy: the settings file's rows and the
// commands for the controller. Failures are thrown as KivError (also when a
// command needs a link and none is open).
class ProgramEditing {
public:
    // Over the given link (a window's reader, which may be closed: null).
    ProgramEditing(ControllerEngine& engine, SessionLink* link);

    // A copy of the shown segment goes in before it: it takes its number
    // and the segments from there on move up by one. All or nothing.
    void InsertSegmentCopy(int program, const Recordset& shown);
    // The shown segment leaves the file (the record set is closed) and the
    // program's segments are numbered 1, 2, ... again. All or nothing.
    void DeleteSegment(int program, Recordset& shown);

    // The rows the Programs page shows from the settings file. A row the
    // file cannot give reads as a record set that is not open.
    Recordset ProgramRow(int program);
    Recordset SegmentRow(int program, int seg);
    // The program's segment rows by number: the numbers as text (one per
    // row, none when the rows have no numbers), and whether the first is
    // timed in cycles (its TSEG is 0). open: the rows could be read.
    struct SegmentRows {
        bool open = false;
        QStringList numbers;
        bool firstCycle = false;
    };
    SegmentRows ReadSegmentRows(int program);
    // Whether the program's first segment is timed in cycles; nothing when
    // the file holds no first segment.
    std::optional<bool> FirstSegmentCycle(int program);
    // The program's rows leave the settings file, in one transaction (a
    // session without a file: nothing happens).
    void DropProgram(int program);

    // Defines an empty program on the controller (Insert with no program
    // in the file); with its first segment when it has none yet.
    void DefineProgram(int program);
    void DefineFirstSegment(int program);
    // Deletes a program on the controller.
    void DeleteProgram(int program);
    // The controller runs the manual-mode program while a program of its
    // own is replaced.
    void RunManualProgram();

    // EXECUTE: runs the program, with the output switched on in the same
    // message when outputOn. A session that shows a stored program keeps
    // the working copy the controller then holds as program 0 in its
    // settings file; true when it kept one. After a failure that may have
    // switched the output, the engine's OUTPUT key shows what the
    // controller says (on when it cannot say), and the failure is thrown.
    bool Execute(int program, bool outputOn);

    // The output switched for a transfer over the session: always written
    // (the key may show a stale state) and read back; the OUTPUT key shows
    // the state read (on when the exchange failed). A failure, or an output
    // that did not switch, is thrown.
    void SwitchOutput(bool on);

private:
    SessionLink& link() const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
};
