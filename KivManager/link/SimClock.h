#pragma once

// The seconds clock on which simulated operations (ramps, transient runs,
// "*OPC?") are timed. The program uses its shared seconds clock
// (TimerSeconds); tests set their own clock and move it by hand.

class SimClock {
public:
    virtual ~SimClock() = default;
    // Seconds since an arbitrary start, wrapping like a 32-bit millisecond
    // tick count (after 4294967.296 s).
    virtual double timerSeconds() const = 0;
    // Seconds since `start`, an earlier timerSeconds() value; a wrapped
    // clock counts on across the wrap.
    double elapsedSeconds(double start) const;

    // The clock every simulator uses unless given another: the system's
    // steady clock, or the one set with setGlobal() (tests).
    static SimClock& global();
    // Makes `clock` the global clock (nullptr: back to the system clock).
    // The caller keeps ownership and must reset it before the clock ends.
    static void setGlobal(SimClock* clock);
};

// A clock that only moves when told to.
class ManualSimClock : public SimClock {
public:
    explicit ManualSimClock(double start = 1000.0) : mNow(start) {}
    double timerSeconds() const override { return mNow; }
    void set(double seconds) { mNow = seconds; }
    void advance(double seconds) { mNow += seconds; }

private:
    double mNow;
};

// Makes a manual clock the global clock for the life of a block.
class ScopedSimClock {
public:
    explicit ScopedSimClock(double start = 1000.0) : mClock(start) { SimClock::setGlobal(&mClock); }
    ~ScopedSimClock() { SimClock::setGlobal(nullptr); }
    ManualSimClock& operator*() { return mClock; }
    ManualSimClock* operator->() { return &mClock; }

private:
    ManualSimClock mClock;
};
