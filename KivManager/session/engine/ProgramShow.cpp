/*
 * Looks a program or segment up in the settings file, leaves its rows open as the engine's shown
 * rows and adjusts the program tree to what the lookup found. showRows does the lookup and
 * ShowProgram announces its result. ShowAndRead puts a controller read between two such shows when
 * a live session lacks the program, and Walk repeats that over a range, turning exceptions into
 * calls of the failed hook. The selection, the shown rows and the tree all live in the engine, so
 * each show replaces the state the previous one left there.
 */
#include "ProgramShow.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "SessionLink.h"
#include "SessionReads.h"

#include <exception>

ProgramShow::ProgramShow(ControllerEngine& engine) : mEngine(engine) {}

ProgramShow::Shown ProgramShow::ShowProgram(int program, int segment, bool readFlag, bool skipRead)
{
    const Shown s = showRows(program, segment, readFlag, skipRead);
    emit mEngine.ProgramShown(s);
    return s;
}

ProgramShow::Shown ProgramShow::showRows(int program, int segment, bool readFlag, bool skipRead)
{
    Shown s;
    s.program = program;
    s.segment = segment;
    ControllerEngine::ProgramSelection& sel = mEngine.programs();
    ControllerEngine::ShownRows& rows = mEngine.shown();
    ProgramNodes& tree = mEngine.programNodes();
    ProgramEditing records(mEngine, mEngine.link());
    // Mode 2 is the live session; in another mode nothing is read from the controller.
    const bool live = mEngine.session().mode == 2;
    // Only a read (or a file, which holds all there is) tells that segment
    // nodes beyond the file's last one are gone.
    const bool complete = readFlag || !live;
    using SegmentRows = ProgramEditing::SegmentRows;
    // Adds the program's segment nodes that the tree lacks; the number of
    // the last row.
    auto listSegments = [&](const SegmentRows& r) {
        // A row number that does not parse repeats the one before it: "1", "x", "3" list 1, 1, 3.
        int seg = 0;
        QList<int> segments;
        segments.reserve(r.numbers.size());
        for (const QString& number : r.numbers) {
            const auto n = KivText::parseInvariant(number);
            seg = n ? int(*n) : seg;
            segments << seg;
        }
        if (!segments.isEmpty())
            tree.AddSegments(program, segments);
        s.lastSegment = seg;
        return seg;
    };

    int seg = 0;
    // Closed first, so that showing the program itself leaves no segment row of an earlier show
    // open.
    rows.segment.close();
    sel.selected = program;
    if (segment == 0) {
        const SegmentRows r = records.ReadSegmentRows(program);
        sel.hasSegments = false;
        if (!r.numbers.isEmpty()) {
            sel.hasSegments = true;
            s.segmentsFound = true;
            s.firstCycle = r.firstCycle;
            // Only a missing picture is set; a node that is open keeps its '-'.
            if (tree.node(program).picture.isNull())
                tree.SetPicture(program, QLatin1Char('+'));
            seg = listSegments(r);
        }
        // With rows 1 to 3 in the file and nodes 1 to 5 in the tree, seg is 3 and nodes 4 and 5
        // go. Without rows seg is 0, so removal starts at segment 1.
        if (complete) {
            tree.RemoveSegmentsAfter(program, seg);
            if (!sel.hasSegments)
                tree.DropPicture(program);
        }
    } else {
        s.firstCycle = records.FirstSegmentCycle(program);
        rows.segment = records.SegmentRow(program, segment);
        if (rows.segment.isOpen() && !rows.segment.isEmpty()) {
            sel.hasSegments = true;
            s.segmentShown = true;
        }
        const SegmentRows r = records.ReadSegmentRows(program);
        if (r.open)
            seg = listSegments(r);
        if (complete) {
            tree.RemoveSegmentsAfter(program, seg);
            if (tree.node(program).segments.isEmpty()) {
                tree.DropPicture(program);
                sel.hasSegments = false;
            }
        }
    }
    rows.program = records.ProgramRow(program);
    if (!rows.program.isOpen() || rows.program.isEmpty()) {
        rows.program.close();
        // While a read may still follow, the program is not reported absent and its stored mark
        // and open state stay, since the read can supply it.
        if (complete || skipRead) {
            s.absent = true;
            tree.SetExpanded(program, false);
            tree.SetStored(program, false);
        }
        return s;
    }
    // Once the program's row is there, nodes past the last listed segment go even in a live
    // session that has not just read it.
    tree.RemoveSegmentsAfter(program, seg);
    if (tree.node(program).segments.isEmpty()) {
        tree.DropPicture(program);
        sel.hasSegments = false;
    }
    tree.SetStored(program, true);
    s.found = true;
    return s;
}

ProgramShow::Shown ProgramShow::ShowAndRead(int program, int segment, bool skipRead,
                                            const std::function<void(const Shown&)>& beforeRead)
{
    // The first show is announced before any read, so listeners already have its result if the
    // read throws. The second passes readFlag as true, which makes a program that is still missing
    // come out as absent.
    const Shown first = ShowProgram(program, segment, false, skipRead);
    if (mEngine.session().mode != 2 || first.found || skipRead)
        return first;
    if (beforeRead)
        beforeRead(first);
    ReadProgram(program);
    Shown s = ShowProgram(program, segment, true, skipRead);
    s.read = true;
    return s;
}

void ProgramShow::ReadProgram(int program)
{
    SessionReader* reader = mEngine.reader();
    if (!reader)
        throw KivError(KivErr::BadData, QStringLiteral("ShowProgram"), QStringLiteral("No connection."));
    reader->SaveProgram(program, true);
}

void ProgramShow::DropProgram(int program)
{
    if (!mEngine.database().isOpen())
        return;
    // Both shown rows close whichever program they belong to, before the deletion touches the
    // tables.
    mEngine.shown().program.close();
    mEngine.shown().segment.close();
    ProgramEditing(mEngine, mEngine.link()).DropProgram(program);
}

RangeWalk::Result ProgramShow::Walk(int first, int last, bool refresh, const WalkHooks& h)
{
    // Runs a step; its failure is reported, and false.
    const auto guarded = [&](bool read, const std::function<void()>& step) {
        QString failure;
        try {
            step();
            return true;
        } catch (const KivError& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (h.failed)
            h.failed(failure, read);
        return false;
    };
    RangeWalk walk;
    walk.present = [this](int) { return mEngine.programNodes().loaded(); };
    walk.reached = h.reached;
    // Once dropped, a program is not found by the first show, which makes ShowAndRead fetch it
    // again. The result of guarded is ignored here, so a failed drop does not end the walk.
    if (refresh && mEngine.session().mode == 2)
        walk.drop = [&](int i) { guarded(false, [&] { DropProgram(i); }); };
    walk.read = [&](int i) {
        // The hooks beforeRead and shown run inside the guarded step, so an exception from either
        // also counts as a failed read.
        return guarded(true, [&] {
            const Shown s = ShowAndRead(i, 0, h.skipRead, h.beforeRead);
            if (h.shown)
                h.shown(s);
        });
    };
    walk.stop = h.stop;
    walk.alive = h.alive;
    return walk.run(first, last, false);
}
