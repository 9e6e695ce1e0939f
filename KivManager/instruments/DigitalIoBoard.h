#pragma once

// The digital I/O board that carries the load fixture: eight 8-bit ports,
// 0 to 7, each given a direction before use; an output port is written, an
// input port read. Every call that cannot be carried out throws KivError.
//
// Two boards exist: the absent board (the program's default, where every
// call fails) and a simulated load fixture for tests and demonstrations.

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class DigitalIoBoard {
public:
    // Direction codes of a port.
    static constexpr int kInput = 1;
    static constexpr int kOutput = 2;

    virtual ~DigitalIoBoard() = default;
    virtual void setDirection(int port, int code) = 0;
    virtual void writePort(int port, int value) = 0;
    virtual int readPort(int port) = 0;
};

// No board: every call fails with the same reason.
class AbsentDigitalIoBoard : public DigitalIoBoard {
public:
    static QString reason();
    void setDirection(int port, int code) override;
    void writePort(int port, int value) override;
    int readPort(int port) override;
};

// The load fixture behind a board, simulated: it keeps what was written to
// the output ports 0 to 5 (with the time of each write from the clock it is
// given) and answers the status ports 6 and 7 as three electronic loads and
// the control module would. By default every load runs, is in remote mode
// and senses the range its bank's range relay selects (relay at Low: the
// 150 V range; at High: the 300 V range), so the status shows nothing
// wrong. Tests force status bits, or make reads fail.
class SimulatedLoadFixture : public DigitalIoBoard {
public:
    struct Write {
        double time;
        int port;
        int value;
        bool operator==(const Write&) const = default;
    };

    // clock: seconds, read at every write.
    explicit SimulatedLoadFixture(std::function<double()> clock);

    void setDirection(int port, int code) override;
    void writePort(int port, int value) override;
    int readPort(int port) override;

    // Every write since the start (or the last clearWrites), in order.
    const QList<Write>& writes() const { return mWrites; }
    void clearWrites() { mWrites.clear(); }
    // The writes to one port, values only.
    QList<int> writesTo(int port) const;
    // The value an output port holds (0 before any write).
    int output(int port) const;
    int direction(int port) const;
    int reads() const { return mReads; }

    // Status port bits that no longer follow the fixture: the bits of
    // `mask` of port 6 or 7 read as in `value`. A mask of 0 lets them follow
    // again.
    void forceBits(int port, int mask, int value);
    // Load 1, 2 or 3 shut down (its running bit reads 0), or running again.
    void setShutDown(int load, bool down);
    // Reads fail with `reason` from now on (an empty reason: they work again).
    void failReads(const QString& reason);

private:
    int statusPort(int port) const;

    std::function<double()> mClock;
    std::array<int, 8> mDirections{};
    std::array<int, 6> mOutputs{};
    std::array<int, 2> mForcedMask{};
    std::array<int, 2> mForcedValue{};
    QList<Write> mWrites;
    QString mReadFailure;
    int mReads = 0;
};
