#pragma once

#include <functional>

class ZadLoad;

// The short relays of one short-circuit test on the load. Until open()
// has opened them again, leaving the scope (an error on its way) opens
// every short relay and then switches the output off, so that a live
// source never stays on a closed short after the run has ended; the error
// goes on as it came (failures of this cleanup are dropped).
class ZadClosedShort {
public:
    ZadClosedShort(ZadLoad& load, std::function<void()> outputOff);
    ~ZadClosedShort();
    ZadClosedShort(const ZadClosedShort&) = delete;
    ZadClosedShort& operator=(const ZadClosedShort&) = delete;

    // The short relay of a phase (1 to 3): the eighth relay of its bank.
    static int relay(int phase) { return 8 * (phase - 1) + 7; }

    // Closes the short relay of phase; for a line-to-line short also that
    // of otherPhase (0: none).
    void close(int phase, int otherPhase);
    // Opens the three short relays.
    void open();

private:
    ZadLoad& mLoad;
    std::function<void()> mOutputOff;
    bool mClosed = false;
};
