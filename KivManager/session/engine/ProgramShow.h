#pragma once

#include "RangeWalk.h"

#include <QString>
#include <functional>
#include <optional>

class ControllerEngine;

// The program and segment a session shows (its Programs page's selection):
// showing one opens its rows of the settings file as the engine's shown
// rows, and the program tree learns what the file holds of it; a live
// session reads a program the file lacks from the controller. Failures of
// the file are kept quiet (the rows read as absent); a failed read is
// thrown as KivError.
class ProgramShow {
public:
    explicit ProgramShow(ControllerEngine& engine);

    // What a show found in the settings file.
    struct Shown {
        int program = 0;
        int segment = 0;            // the segment asked for; 0 the program itself
        bool found = false;         // the file holds the program: its row is shown
        bool segmentShown = false;  // the segment asked for is shown
        // A program asked for whose rows hold segments (the segment frame shows).
        bool segmentsFound = false;
        // The number of the program's last segment, once its segment rows
        // were looked at (0 none).
        std::optional<int> lastSegment;
        // Whether the first segment is timed in cycles (its TSEG is 0),
        // when the file holds a first segment.
        std::optional<bool> firstCycle;
        // The file lacks the program and no read follows: the view shows
        // it as absent.
        bool absent = false;
        // The program was read from the controller before this show.
        bool read = false;
    };
    // Shows program `program` (0 to 99) or its segment `segment` from the
    // settings file. readFlag: the program was just read, so segment nodes
    // beyond what the file holds go; a session over a file does so always.
    // skipRead: no read follows a program the file lacks. The engine
    // announces what the show found (ProgramShown).
    Shown ShowProgram(int program, int segment, bool readFlag, bool skipRead);
    // Shows the program or segment; in a live session a program the file
    // lacks is then read from the controller (unless skipRead) and shown
    // again. beforeRead sees what the first show found, just before the read.
    Shown ShowAndRead(int program, int segment, bool skipRead,
                      const std::function<void(const Shown&)>& beforeRead = {});
    // Reads program `program` from the controller into the settings file
    // (a program the controller lacks leaves the file without it).
    void ReadProgram(int program);
    // The program's rows leave the settings file; the shown rows close.
    void DropProgram(int program);

    // A walk over programs first to last, each shown and, when the file
    // lacks it (or, with refresh in a live session, always), read. The
    // program it ends on is shown by the caller (the walk reaches it).
    struct WalkHooks {
        std::function<void(int)> reached;           // the walk reached a program
        std::function<void(const Shown&)> beforeRead;
        std::function<void(const Shown&)> shown;    // a program was shown (after its read)
        // A step failed (its description): a show or read (read true) ends
        // the walk; after a failed drop it goes on.
        std::function<void(const QString&, bool read)> failed;
        std::function<bool()> stop = [] { return false; };
        std::function<bool()> alive = [] { return true; };
        bool skipRead = false;
    };
    RangeWalk::Result Walk(int first, int last, bool refresh, const WalkHooks& hooks);

private:
    Shown showRows(int program, int segment, bool readFlag, bool skipRead);
    ControllerEngine& mEngine;
};
