#pragma once

#include <QString>
#include <optional>

// The OUTPUT key's clicks while the session is busy. A click asks for the
// opposite of the state last asked for (the running output exchange's, or
// a click already queued), else of what the key shows. It is queued to run
// once the session is free; a click back to what the running exchange
// sends clears the queue. A click that would switch the output on while no
// output exchange runs is refused: another exchange holds the session, and
// the output is never switched on later than the user asked.
class OutputClickQueue {
public:
    enum class Click { Refused, Queued, Cleared };
    // A click on the key showing `shown` while the session is busy.
    Click click(bool shown);
    // The queued state, until taken.
    std::optional<bool> queued() const { return mQueued; }
    // Takes the queued state: the next exchange runs it.
    std::optional<bool> take();
    // The status text of the queue ("Output on queued.", or nothing).
    QString statusText() const;

    // An output exchange to `on` runs for the life of this object.
    class Sending {
    public:
        Sending(OutputClickQueue& queue, bool on) : mQueue(queue), mOld(queue.mRequested) { queue.mRequested = on; }
        ~Sending() { mQueue.mRequested = mOld; }
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

    private:
        OutputClickQueue& mQueue;
        std::optional<bool> mOld;
    };

private:
    std::optional<bool> mRequested;   // the running output exchange's state
    std::optional<bool> mQueued;
};
