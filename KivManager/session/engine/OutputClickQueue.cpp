/*
 * Decides what a click on the busy OUTPUT key leaves queued.
 */
#include "OutputClickQueue.h"

OutputClickQueue::Click OutputClickQueue::click(bool shown)
{
    // With "on" being sent, a first click queues off; a second wants on again, which matches the
    // exchange under way, and empties the queue.
    const bool last = mQueued ? *mQueued : mRequested ? *mRequested : shown;
    const bool wanted = !last;
    if (wanted && !mRequested && !mQueued)
        return Click::Refused;
    mQueued = wanted;
    if (mRequested && *mRequested == wanted)
        mQueued.reset();   // clicked back to what is being sent
    return mQueued ? Click::Queued : Click::Cleared;
}

std::optional<bool> OutputClickQueue::take()
{
    const std::optional<bool> q = mQueued;
    mQueued.reset();
    return q;
}

QString OutputClickQueue::statusText() const
{
    if (!mQueued)
        return QString();
    return QStringLiteral("Output %1 queued.").arg(*mQueued ? QStringLiteral("on") : QStringLiteral("off"));
}
