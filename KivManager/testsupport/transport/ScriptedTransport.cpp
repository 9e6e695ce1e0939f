/*
 * Stands in for an instrument by moving whole messages through a queue in memory. A write is
 * recorded, then answered from the reply table and the handler, both of which feed the queue that
 * read() empties from the front. Serial polls have a queue of their own, so they never use up
 * message input.
 */
#include "ScriptedTransport.h"

#include "VisaErrors.h"

#include <thread>

ScriptedTransport::ScriptedTransport(int interfaceType) : mInterfaceType(interfaceType) {}

void ScriptedTransport::queueReply(const QString& reply)
{
    mInput.push_back(reply.toLatin1());
}

void ScriptedTransport::open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline&)
{
    // A scripted failure is raised before anything changes, so `opens` counts successful opens
    // only.
    if (!failOpen.isEmpty())
        VisaErr::raise(VisaErr::ResourceNotFound, failOpen);
    mSettings = settings;
    mOpen = true;
    ++opens;
}

void ScriptedTransport::write(const QByteArray& data, bool, const Deadline&)
{
    const QString message = QString::fromLatin1(data);
    writes << message;
    // The table's reply is queued before the handler runs, so replies the handler queues come
    // after it.
    auto it = replies.constFind(message);
    if (it != replies.constEnd())
        queueReply(*it);
    if (onMessage)
        onMessage(message);
}

VisaChunk ScriptedTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    readTimeouts << mSettings.timeoutMs;
    VisaChunk c;
    while (mInput.empty() && waitsWhenSilent && !deadline.expired()) {
        // The wait is cut into slices so that the pump runs between them, where it may lead to
        // input being queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline.sliceMs()));
        if (!deadline.expired())
            deadline.pump();
    }
    if (mInput.empty()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    QByteArray& front = mInput.front();
    // A reply longer than maxBytes goes out in pieces, with `end` set on the last one only: 10
    // bytes read 4 at a time come as 4, 4 and 2. A reply of exactly maxBytes goes out whole, with
    // `end`.
    if (front.size() > maxBytes) {
        c.data = front.left(maxBytes);
        front.remove(0, maxBytes);
        return c;
    }
    c.data = front;
    c.end = true;
    mInput.pop_front();
    return c;
}

qsizetype ScriptedTransport::bytesAvailable()
{
    qsizetype n = 0;
    for (const QByteArray& b : mInput)
        n += b.size();
    return n;
}

std::optional<int> ScriptedTransport::serialPoll(const Deadline&)
{
    // No value means that polling is not supported, while an empty queue below is a timeout.
    if (!mPollable)
        return std::nullopt;
    readTimeouts << mSettings.timeoutMs;
    if (pollReplies.empty())
        VisaErr::raiseTimeout();
    const int v = pollReplies.front();
    pollReplies.pop_front();
    return v;
}
