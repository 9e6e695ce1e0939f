#pragma once

#include "VisaResource.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

// One total deadline for an operation that may wait several times.
//
// A deadline may carry a pump: then no single wait lasts longer than one
// short slice, and the pump runs between slices (it lets the window system
// work and throws to end the wait when the user cancels).
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    using Pump = std::function<void()>;
    // How long one wait lasts at most while a pump is set.
    static constexpr int SliceMs = 20;

    explicit Deadline(int timeoutMs, const Pump* pump = nullptr)
        : mEnd(Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)), mPump(pump && *pump ? pump : nullptr) {}
    // Milliseconds left, 0 once passed.
    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mEnd - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
    }
    // Milliseconds left, rounded up, so a poll never wakes a moment too early.
    int remainingMsCeil() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(mEnd - Clock::now()).count();
        if (left <= 0)
            return 0;
        const auto ms = (left + 999) / 1000;
        return static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
    }
    bool expired() const { return Clock::now() >= mEnd; }

    bool pumps() const { return mPump != nullptr; }
    // How long the next single wait may last: what is left, at most one
    // slice while a pump is set.
    int sliceMs() const
    {
        const int left = remainingMsCeil();
        return mPump ? std::min(left, SliceMs) : left;
    }
    // Runs the pump, if any; throws what it throws.
    void pump() const
    {
        if (!mPump)
            return;
        mLastPump = Clock::now();
        (*mPump)();
    }
    // Runs the pump when a slice has passed since it last ran: a wait whose
    // bytes keep coming (a trickling reply) never waits out a slice, and
    // calls this between its pieces instead.
    void pumpIfDue() const
    {
        if (mPump && Clock::now() - mLastPump >= std::chrono::milliseconds(SliceMs))
            pump();
    }

private:
    Clock::time_point mEnd;
    const Pump* mPump = nullptr;
    mutable Clock::time_point mLastPump = Clock::now();
};

// Line and I/O settings a transport may need. Serial transports use all of
// them; others ignore what does not apply.
struct VisaIoSettings {
    int timeoutMs = 2000;
    qint32 baudRate = 9600;
    int dataBits = 8;
    int parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int flowControl = 0;   // 0 none, 1 XON/XOFF, 2 RTS/CTS, 4 DTR/DSR
    int stopBits = 10;     // 10 one, 15 one and a half, 20 two
    int xonChar = 17;      // XON/XOFF flow control characters
    int xoffChar = 19;
    int termChar = 10;
    bool termCharEnabled = false;
    int receiveBufferSize = 0;  // 0: the transport's default

    bool operator==(const VisaIoSettings&) const = default;
};

// What one wait for input brought.
struct VisaChunk {
    enum class Status { Data, Timeout, PeerClosed };
    Status status = Status::Data;
    QByteArray data;
    bool end = false;   // the instrument marked the end of its message (END/EOI/EOM)
};

// One way of reaching an instrument. VisaSession owns the transport and
// does the framing (termination character, byte counts, pending bytes);
// a transport only moves bytes. No call may block past its deadline, and a
// call whose deadline pumps waits at most one slice at a time and runs the
// pump between slices: a pump that throws ends the call with that error,
// and the transport stays usable (or closes itself when it cannot).
class VisaTransport {
public:
    virtual ~VisaTransport() = default;

    // VISA interface type (VisaInterface::...).
    virtual int interfaceType() const = 0;
    // Stream transports (socket, serial) have no END indicator: reads end
    // at the termination character, and a write with END appends it.
    virtual bool isStream() const = 0;

    // Opens the connection within the deadline; throws KivError with a text
    // naming the resource.
    virtual void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes all bytes before the deadline; end asks for the END indicator on
    // message-based buses. Throws on timeout or a lost connection.
    virtual void write(const QByteArray& data, bool end, const Deadline& deadline) = 0;
    // Waits until some input is there or the deadline passes, and returns at
    // most maxBytes of it.
    virtual VisaChunk read(qsizetype maxBytes, const Deadline& deadline) = 0;
    // Bytes that can be read at once without waiting.
    virtual qsizetype bytesAvailable() = 0;
    // Drops input that has arrived and not been read.
    virtual void discardInput() = 0;

    // True when a read may be cut into short reads without losing input:
    // the session then reads in slices and runs its wait hook between them.
    // Other transports' reads get the whole deadline with the pump.
    virtual bool waitsInSlices() const { return isStream(); }

    // Device clear, where the bus has one: the instrument drops its input
    // and output (a reply still to come included), and so does the
    // transport. False where there is none (the session then brings the
    // link back in step with a marker query).
    virtual bool deviceClear(const Deadline& deadline) { return false; }

    // The status byte by serial poll, where the bus has one.
    virtual std::optional<int> serialPoll(const Deadline& deadline) { return std::nullopt; }
    // Settings changed while open (serial line settings, buffer sizes).
    virtual void applySettings(const VisaIoSettings& settings) {}
};
