// The range walk of programs and waveforms: what it reaches and reads, in
// which order, and how it ends.
#include "RangeWalk.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A walk over numbers with some absent, one read that ends it, a stop
// after some reads and a window that goes away; it records what it did.
struct WalkSetup {
    QList<int> absent;
    int failAt, stopAfterReads, goneAt;
    bool withDrop;
};
struct WalkLog : WalkSetup {
    explicit WalkLog(const WalkSetup& s) : WalkSetup(s) {}
    QStringList done;
    int reads = 0;

    RangeWalk walk()
    {
        RangeWalk w;
        w.present = [this](int i) { return !absent.contains(i); };
        w.reached = [this](int i) { done << QString("at %1").arg(i); };
        if (withDrop)
            w.drop = [this](int i) { done << QString("drop %1").arg(i); };
        w.read = [this](int i) {
            done << QString("read %1").arg(i);
            ++reads;
            return i != failAt;
        };
        w.stop = [this] { return stopAfterReads >= 0 && reads >= stopAfterReads; };
        w.alive = [this] { return goneAt < 0 || reads < goneAt; };
        return w;
    }
};

} // namespace

TEST(RangeWalk, ReachesAndReadsEachNumberInTurnAndEndsAsItShould)
{
    using End = RangeWalk::End;
    struct Case {
        const char* name;
        int first, last;
        bool readLast;
        WalkSetup setup;
        End end;
        int at;
        QStringList done;
    };
    const Case cases[] = {
        {"a program walk leaves the last to its caller", 1, 3, false, {{}, -1, -1, -1, false}, End::Last, 3,
         {"at 1", "read 1", "at 2", "read 2", "at 3"}},
        {"a waveform walk reads the last too, walking down", 3, 2, true, {{}, -1, -1, -1, false}, End::Last, 2,
         {"at 3", "read 3", "at 2", "read 2"}},
        {"absent numbers are passed over", 1, 4, true, {{2, 3}, -1, -1, -1, false}, End::Last, 4, {"at 1", "read 1", "at 4", "read 4"}},
        {"each number is dropped before its read", 5, 6, true, {{}, -1, -1, -1, true}, End::Last, 6,
         {"at 5", "drop 5", "read 5", "at 6", "drop 6", "read 6"}},
        {"the first read that fails ends it", 1, 9, true, {{}, 2, -1, -1, false}, End::ReadEnded, 2,
         {"at 1", "read 1", "at 2", "read 2"}},
        {"Escape seen before a read leaves that number unread", 1, 9, false, {{}, -1, 1, -1, false}, End::Stopped, 2,
         {"at 1", "read 1", "at 2"}},
        {"Escape seen after a read ends on it", 1, 9, true, {{}, -1, 2, -1, false}, End::Stopped, 2,
         {"at 1", "read 1", "at 2", "read 2"}},
        {"a window closed during a read ends it at once", 1, 9, true, {{}, -1, -1, 1, false}, End::Gone, 1,
         {"at 1", "read 1"}},
    };
    for (const Case& c : cases) {
        WalkLog log(c.setup);
        const RangeWalk::Result r = log.walk().run(c.first, c.last, c.readLast);
        EXPECT_EQ(int(r.end), int(c.end)) << c.name;
        EXPECT_EQ(r.at, c.at) << c.name;
        EXPECT_EQ(log.done.join(", ").toStdString(), c.done.join(", ").toStdString()) << c.name;
    }
}

TEST(RangeWalk, WindowMessagesRunBetweenReads)
{
    // A message posted before the walk (a repaint, a Cancel click) is
    // handled before the second read, not after the walk.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    QList<bool> seen;
    RangeWalk w;
    w.read = [&](int) {
        seen << handled;
        return true;
    };
    w.run(1, 2, true);
    EXPECT_EQ(seen, QList<bool>({false, true}));
}
