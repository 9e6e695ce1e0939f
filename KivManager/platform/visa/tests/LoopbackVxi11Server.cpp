/*
 * Runs both channels of a loopback VXI-11 instrument from one thread and one poll loop. Received
 * bytes gather per connection, are cut into RPC records and dispatched; a write that ends a
 * message runs the handler, whose answer lands in output at once or passes through the coming
 * queue when it is delayed. A read is answered from output or parked in pending, until data, an
 * abort call, its deadline or a disconnect ends it. These buffers are locals of run() and need no
 * lock.
 */
#include "LoopbackVxi11Server.h"

#include "Loopback.h"
#include "OncRpc.h"
#include "vxi11.h"

#include <algorithm>
#include <deque>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops T, so whoever uses the result has to pass a value of the type that f expects.
template <typename T>
xdrproc_t proc(bool_t (*f)(XDR*, T*))
{
    return reinterpret_cast<xdrproc_t>(f);
}

// send() may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns the
// SIGPIPE of a client that has gone, which would kill the test process, into an error return.
void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

template <typename T>
void reply(int fd, quint32 xid, bool_t (*f)(XDR*, T*), T& value)
{
    sendAll(fd, OncRpc::encodeReply(xid, proc(f), &value));
}

// input keeps bytes between recv() calls, since a record may arrive in parts or several at once.
// An fd of -1 marks the entry for erasing.
struct Conn {
    int fd = -1;
    bool abortChannel = false;
    QByteArray input;
};

struct PendingRead {
    int fd = -1;
    quint32 xid = 0;
    Clock::time_point until;
    u_long requestSize = 0;
    long flags = 0;
    char termChar = '\n';
};

} // namespace

// Both listeners are bound before the thread starts, so the ports are valid when the constructor
// returns and an early client waits in the backlog.
LoopbackVxi11Server::LoopbackVxi11Server(Handler handler, quint32 maxRecvSize)
    : mHandler(std::move(handler)), mMaxRecvSize(maxRecvSize)
{
    mCoreListen = bindLoopback(mCorePort, 4);
    mAbortListen = bindLoopback(mAbortPort, 4);
    if (::pipe2(mWake, O_CLOEXEC) != 0)
        mWake[0] = mWake[1] = -1;
    mThread = std::thread([this] { run(); });
}

// The byte is never read from the pipe, so it stops a gap between empty fragments and is still
// there for the main poll afterwards. The descriptors are closed after the join, when the thread
// can no longer use them.
LoopbackVxi11Server::~LoopbackVxi11Server()
{
    if (mWake[1] >= 0)
        (void)::write(mWake[1], "x", 1);
    mThread.join();
    for (int fd : {mCoreListen, mAbortListen, mWake[0], mWake[1]})
        if (fd >= 0)
            ::close(fd);
}

void LoopbackVxi11Server::run()
{
    std::vector<Conn> conns;
    QByteArray message;   // written without END so far
    QByteArray output;    // the instrument's answers, not yet read
    std::optional<PendingRead> pending;
    // Answers not ready yet (late ones), in the order they will come.
    std::deque<std::pair<Clock::time_point, QByteArray>> coming;
    bool owedEnd = false;   // the data went without END; an empty piece with END is owed

    // Sends a reply record, after empty fragments when asked for; false
    // when the server is told to stop meanwhile.
    auto sendRecord = [&](int fd, const QByteArray& record) {
        const int empties = emptyFragments.load();
        for (int i = 0; i < empties; ++i) {
            pollfd p {mWake[0], POLLIN, 0};
            if (::poll(&p, 1, fragmentGapMs.load()) != 0)
                return false;
            // Four zero bytes are a record mark of length 0 without the last-fragment bit, so the
            // client has to keep reading.
            const QByteArray empty(4, '\0');
            if (::send(fd, empty.constData(), 4, MSG_NOSIGNAL) != 4)
                return false;
        }
        sendAll(fd, record);
        return true;
    };

    auto answerRead = [&](int fd, quint32 xid, u_long requestSize, long flags, char termChar) {
        // With 10 bytes in output and a request for 4, two reads give 4 bytes each with reason 1,
        // and a third gives the last 2 with reason 4.
        qsizetype n = qMin<qsizetype>(qsizetype(requestSize), output.size());
        long reason = 0;
        // The piece ends just after the first termChar inside it: for "ab\ncd" and a request of 5,
        // n drops to 3 and "cd" stays for the next read.
        if ((flags & 128) != 0) {
            const qsizetype at = output.indexOf(termChar);
            if (at >= 0 && at < n) {
                n = at + 1;
                reason |= 2;
            }
        }
        QByteArray data = output.left(n);
        output.remove(0, n);
        // With endOnEmptyPiece the piece that empties output goes without the 4 and sets owedEnd.
        // The next read then finds no data, sends zero bytes with the 4 and settles the debt.
        if (output.isEmpty() && endOnEmptyPiece && !owedEnd && !data.isEmpty())
            owedEnd = true;
        else if (output.isEmpty())
            reason |= 4, owedEnd = false;
        else if (n == qsizetype(requestSize))
            reason |= 1;
        data += QByteArray(oversend.load(), 'o');
        Device_ReadResp r {};
        r.error = 0;
        r.reason = reason;
        // r borrows data's buffer, so this comes after the surplus is appended, which may move it,
        // and r is not passed to xdr_free.
        r.data.data_len = u_int(data.size());
        r.data.data_val = data.data();
        return sendRecord(fd, OncRpc::encodeReply(xid, proc(xdr_Device_ReadResp), &r));
    };
    // The read waiting for output that will not come ends with error.
    auto endPending = [&](long error) {
        if (!pending)
            return;
        Device_ReadResp r {};
        r.error = error;
        reply(pending->fd, pending->xid, xdr_Device_ReadResp, r);
        pending.reset();
    };

    // Arguments are decoded into zeroed structs because XDR allocates strings and byte arrays only
    // where the pointer is null.
    auto serveCore = [&](Conn& c, const OncRpc::Call& call) {
        switch (call.procedure) {
        case create_link: {
            Create_LinkParms p {};
            if (!OncRpc::decodeArgs(call, proc(xdr_Create_LinkParms), &p))
                return;
            xdr_free(proc(xdr_Create_LinkParms), reinterpret_cast<char*>(&p));
            Create_LinkResp r {};
            r.error = 0;
            r.lid = 7;
            r.abortPort = u_short(mAbortPort);
            // The limit is only announced, not enforced: a larger write is accepted and shows in
            // largestWrite.
            r.maxRecvSize = mMaxRecvSize;
            reply(c.fd, call.xid, xdr_Create_LinkResp, r);
            return;
        }
        case device_write: {
            Device_WriteParms p {};
            if (!OncRpc::decodeArgs(call, proc(xdr_Device_WriteParms), &p))
                return;
            ++writeCalls;
            largestWrite = qMax<int>(largestWrite.load(), int(p.data.data_len));
            message.append(p.data.data_val, int(p.data.data_len));
            Device_WriteResp r {};
            r.size = p.data.data_len;
            if (p.flags & 8) {
                // A new message drops what the last one left unread (but
                // not an answer still being worked on).
                const int delay = delayFor ? delayFor(message) : 0;
                // This runs on the server's thread and before the write is answered, so once the
                // client has its reply the answer is in output or queued.
                QByteArray answer = mHandler(message);
                output.clear();
                owedEnd = false;
                if (delay > 0 || !coming.empty()) {
                    Clock::time_point at = Clock::now() + std::chrono::milliseconds(delay);
                    // An answer never overtakes an earlier one. If one is due at 300 ms and a
                    // message at 100 ms asks for no delay, its time is raised to 300, which keeps
                    // the queue sorted so that the loop need only look at the front.
                    if (!coming.empty())
                        at = std::max(at, coming.back().first);
                    coming.emplace_back(at, std::move(answer));
                } else {
                    output = std::move(answer);
                }
                message.clear();
            }
            xdr_free(proc(xdr_Device_WriteParms), reinterpret_cast<char*>(&p));
            reply(c.fd, call.xid, xdr_Device_WriteResp, r);
            return;
        }
        case device_read: {
            Device_ReadParms p {};
            if (!OncRpc::decodeArgs(call, proc(xdr_Device_ReadParms), &p))
                return;
            ++reads;
            // Without data or an owed END the call is parked unanswered and the loop goes on,
            // which is how an abort on the other channel can still reach it.
            if (!output.isEmpty() || owedEnd) {
                answerRead(c.fd, call.xid, p.requestSize, p.flags, p.termChar);
                return;
            }
            pending = PendingRead{c.fd, call.xid, Clock::now() + std::chrono::milliseconds(p.io_timeout), p.requestSize,
                                  p.flags, p.termChar};
            return;
        }
        case device_readstb: {
            Device_ReadStbResp r {};
            r.stb = output.isEmpty() ? 0 : 0x10;
            reply(c.fd, call.xid, xdr_Device_ReadStbResp, r);
            return;
        }
        default: {
            Device_Error r {};
            r.error = call.procedure == destroy_link || call.procedure == device_clear ? 0 : 8;
            if (call.procedure == device_clear) {
                ++clears;
                output.clear();
                coming.clear();
                owedEnd = false;
            }
            reply(c.fd, call.xid, xdr_Device_Error, r);
            return;
        }
        }
    };

    bool again = false;   // calls wait that an abort freed
    for (;;) {
        std::vector<pollfd> fds;
        // The order matters below: 0 is the wake pipe, 1 and 2 are the listeners, and entry i from
        // 3 on belongs to conns[i - 3].
        fds.push_back({mWake[0], POLLIN, 0});
        fds.push_back({mCoreListen, POLLIN, 0});
        fds.push_back({mAbortListen, POLLIN, 0});
        for (const Conn& c : conns)
            fds.push_back({c.fd, POLLIN, 0});
        // Records already in a connection's input raise no poll event, so after a read was freed
        // the poll must not sleep.
        int wait = again ? 0 : 50;
        again = false;
        // The nearest due time wins: a read due in 20 ms and an answer in 35 ms give a wait of 20.
        // Times already past are clamped to 0, since a negative timeout would make poll() wait for
        // ever.
        if (pending && wait > 0)
            wait = int(std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(pending->until - Clock::now()).count(), 0, 50));
        if (!coming.empty() && wait > 0)
            wait = int(std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(coming.front().first - Clock::now()).count(), 0, wait));
        ::poll(fds.data(), fds.size(), wait);
        if (fds[0].revents)
            break;
        for (int i = 1; i <= 2; ++i) {
            if (fds[i].revents & POLLIN) {
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    conns.push_back({fd, i == 2, {}});
            }
        }
        // Connections accepted just above have no poll entry yet, so the bound is fds, not conns.
        // Erasing waits until after the loop because it would shift conns against fds.
        for (size_t i = 3; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Conn& c = conns[i - 3];
            char buf[65536];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // The parked read goes with its connection, as the next accept() may reuse the fd
                // number and its reply would reach the wrong client.
                if (pending && pending->fd == c.fd)
                    pending.reset();
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.input.append(buf, n);
        }
        std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
        // Calls are served in order; a core channel waits while its read does.
        for (Conn& c : conns) {
            for (;;) {
                // Tested before each record, because the call just served may itself have parked a
                // read.
                if (!c.abortChannel && pending && pending->fd == c.fd)
                    break;
                bool tooLong = false;
                const auto record = OncRpc::takeRecord(c.input, 4 << 20, tooLong);
                if (!record)
                    break;
                const auto call = OncRpc::decodeCall(*record);
                // An unresponsive server still takes the calls off the input, on both channels,
                // but neither answers nor counts them.
                if (!call || unresponsive)
                    continue;
                if (c.abortChannel) {
                    ++aborts;
                    // This has to look at pending before endPending() resets it.
                    again = again || pending.has_value();
                    endPending(23);
                    Device_Error r {};
                    reply(c.fd, call->xid, xdr_Device_Error, r);
                } else {
                    serveCore(c, *call);
                }
            }
        }
        // Late answers become output when their time comes; a read that
        // waits for output takes it.
        while (!coming.empty() && Clock::now() >= coming.front().first) {
            // Appending keeps the order when several answers fall due in one round.
            output += coming.front().second;
            coming.pop_front();
        }
        // Done before the deadline test, so a read whose answer and timeout fall due in the same
        // round gets the answer.
        if (pending && !output.isEmpty()) {
            const PendingRead p = *pending;
            pending.reset();
            answerRead(p.fd, p.xid, p.requestSize, p.flags, p.termChar);
            again = true;
        }
        if (pending && Clock::now() >= pending->until)
            endPending(15);
    }
    for (const Conn& c : conns)
        ::close(c.fd);
}
