#pragma once

#include <functional>

// A walk over a range of numbers (programs, waveforms), from first to last
// in either direction, reading each in turn. It ends at last, when `stop`
// says so between reads (Escape), at the first read that ends it (a failure
// already reported, or a cancelled read: a silent controller costs one
// timeout, not one per number), or when its window is gone.
struct RangeWalk {
    // Whether the number is in the range's view (others are passed over).
    std::function<bool(int)> present = [](int) { return true; };
    // The walk reached the number (a present one).
    std::function<void(int)> reached;
    // Before a read, when set: the number is dropped, so it is read afresh.
    std::function<void(int)> drop;
    // Reads the number; false ends the walk.
    std::function<bool(int)> read;
    // Escape was pressed since the last look.
    std::function<bool()> stop = [] { return false; };
    // Whether the walk's window is still there (after a read or a pump).
    std::function<bool()> alive = [] { return true; };

    enum class End { Last, Stopped, ReadEnded, Gone };
    struct Result {
        End end = End::Last;
        int at = 0;  // the number the walk ended on
    };
    // Reads every present number from first on; with readLast false the
    // number it ends on is reached but left unread (its caller reads it).
    // Window messages are pumped between reads.
    Result run(int first, int last, bool readLast) const;
};
