/*
 * Provides a TCP client connection whose waits are all bounded by a Deadline. Waiting is cut into
 * slices, with the caller's pump run in between, whether for a name lookup, a connection, room to
 * send or data to read. connect() goes through the resolved addresses until one accepts and then
 * leaves the socket in blocking mode; receive() relies on that, while sendAll() and discardInput()
 * ask for non-blocking behaviour per call. Reading reports a timeout or a closed peer as a status,
 * whereas connecting and sending raise errors.
 */
#include "PosixSocket.h"

#include "VisaErrors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Frees the address list on every way out of connect(), including the errors it raises.
struct AddrList {
    struct addrinfo* head = nullptr;
    ~AddrList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

// getaddrinfo() has no timeout of its own: a name (not a literal address)
// is looked up on a helper thread that the caller stops waiting for at the
// deadline.
int resolve(const QString& host, int port, const Deadline& deadline, AddrList& out)
{
    const QByteArray h = host.toUtf8();
    const QByteArray p = QByteArray::number(port);
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The first try accepts literal addresses only, which needs no name server and so cannot
    // block; they never start a thread.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (getaddrinfo(h.constData(), p.constData(), &hints, &out.head) == 0)
        return 0;
    out.head = nullptr;

    // Owned jointly by the caller and the helper thread. If the caller gives up at the deadline,
    // the helper can still store its result, and the last owner to go frees the list.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int rc = EAI_AGAIN;
        struct addrinfo* result = nullptr;
        ~Shared()
        {
            if (result)
                freeaddrinfo(result);
        }
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, h, p] {
        struct addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        struct addrinfo* res = nullptr;
        const int rc = getaddrinfo(h.constData(), p.constData(), &hints, &res);
        std::lock_guard lock(shared->m);
        shared->rc = rc;
        shared->result = res;
        shared->done = true;
        shared->cv.notify_all();
    }).detach();
    std::unique_lock lock(shared->m);
    while (!shared->cv.wait_for(lock, std::chrono::milliseconds(deadline.sliceMs()), [&] { return shared->done; })) {
        // The value returned here lies outside the resolver's own error codes; connect() compares
        // with the same expression to tell this timeout from a failed lookup.
        if (deadline.expired())
            return EAI_AGAIN - 1000;   // timed out
        // The pump runs without the lock, so the helper is not held up when it wants to store its
        // result.
        lock.unlock();
        deadline.pump();
        lock.lock();
    }
    out.head = shared->result;
    // The list now belongs to out; without this reset it would be freed twice.
    shared->result = nullptr;
    return shared->rc;
}

// Waits for the events; 0 once the deadline passed. A pumping deadline
// waits in slices with the pump between them.
int pollOne(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        struct pollfd pfd { fd, events, 0 };
        const int rc = ::poll(&pfd, 1, deadline.sliceMs());
        if (rc < 0 && errno == EINTR)
            continue;
        // May also be POLLERR or POLLHUP, which poll() reports unasked. A positive result
        // therefore means that something happened, not that the operation succeeded.
        if (rc > 0)
            return pfd.revents;
        if (rc < 0 || deadline.expired())
            return rc;
        deadline.pump();
    }
}

// Closes a socket unless it was handed on.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        // The destructor then leaves the descriptor alone.
        fd = -1;
        return f;
    }
};

} // namespace

PosixSocket::~PosixSocket()
{
    close();
}

void PosixSocket::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void PosixSocket::connect(const QString& host, int port, const Deadline& deadline, const QString& what)
{
    close();
    AddrList addrs;
    const int rc = resolve(host, port, deadline, addrs);
    if (rc == EAI_AGAIN - 1000)
        VisaErr::raise(VisaErr::Timeout,
                       QStringLiteral("%1: looking up the host \"%2\" took longer than the timeout.").arg(what, host));
    if (rc != 0 || !addrs.head)
        VisaErr::raise(VisaErr::ResourceNotFound, QStringLiteral("%1: the host \"%2\" was not found (%3).")
                                                      .arg(what, host, QString::fromLocal8Bit(gai_strerror(rc))));
    int lastErr = ECONNREFUSED;
    bool timedOut = false;
    // All addresses share the one deadline. If every one fails, the error names the reason of the
    // last.
    for (auto* ai = addrs.head; ai; ai = ai->ai_next) {
        FdGuard guard{::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol)};
        const int fd = guard.fd;
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            const int ev = pollOne(fd, POLLOUT, deadline);
            if (ev == 0) {
                // No further address is tried, because the deadline is already used up.
                timedOut = true;
                break;
            }
            int err = 0;
            socklen_t len = sizeof err;
            // A socket becomes writable when the attempt ends either way; SO_ERROR holds the
            // outcome, and it is copied to errno so that both kinds of failure are handled alike
            // below.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
            errno = err;
        }
        if (r < 0) {
            lastErr = errno;
            continue;
        }
        const int one = 1;
        // Turns off the gathering of small writes, which could hold a short command back until
        // earlier data is acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Blocking from here on: reads wait under SO_RCVTIMEO, writes and
        // drains ask for MSG_DONTWAIT.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The new socket has no receive timeout yet; -1 matches no slice, so the first receive()
        // sets one.
        mReceiveTimeoutMs = -1;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        mFd = guard.release();
        return;
    }
    if (timedOut)
        VisaErr::raise(VisaErr::Timeout, QStringLiteral("%1: no connection to %2 port %3 within the timeout.")
                                             .arg(what, host).arg(port));
    VisaErr::raise(VisaErr::ResourceNotFound, QStringLiteral("%1: cannot connect to %2 port %3 (%4).")
                                                  .arg(what, host)
                                                  .arg(port)
                                                  .arg(QString::fromLocal8Bit(strerror(lastErr))));
}

void PosixSocket::sendAll(const char* data, qsizetype size, const Deadline& deadline, const QString& what)
{
    qsizetype done = 0;
    // A message cut in the middle cannot be finished later: the next one
    // would be joined to its first part. The connection is closed instead.
    struct CutGuard {
        PosixSocket& s;
        const qsizetype& done;
        qsizetype size;
        ~CutGuard()
        {
            // Also runs when an error is raised below. If nothing was sent before a timeout, the
            // connection stays open and the message can be sent again.
            if (done > 0 && done < size)
                s.close();
        }
    } cut{*this, done, size};
    while (done < size) {
        // MSG_NOSIGNAL makes a broken connection come back as an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(mFd, data + done, static_cast<size_t>(size - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ev = pollOne(mFd, POLLOUT, deadline);
            if (ev == 0)
                VisaErr::raiseTimeout();
            // If the wait ended because of an error on the socket, the next send() reports it.
            continue;
        }
        VisaErr::raise(VisaErr::ConnectionLost,
                       QStringLiteral("%1: the connection was lost while writing (%2).")
                           .arg(what, QString::fromLocal8Bit(strerror(errno))));
    }
}

VisaChunk PosixSocket::receive(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    char buf[16384];
    // Keeps the request between 1 and 16384: 0 becomes 1, since a recv() of 0 bytes would look
    // like a closed connection, and 100000 becomes 16384.
    const size_t room = static_cast<size_t>(qBound<qsizetype>(1, maxBytes, qsizetype(sizeof buf)));
    for (;;) {
        // One blocking recv() whose wait the socket's receive timeout bounds
        // to what is left of the deadline: a reply costs one system call.
        const int left = deadline.sliceMs();
        if (left <= 0) {
            c.status = VisaChunk::Status::Timeout;
            return c;
        }
        // The option is set again only when the slice differs from the last one. 2500 ms become 2
        // s and 500000 µs.
        if (left != mReceiveTimeoutMs) {
            timeval tv { left / 1000, (left % 1000) * 1000 };
            setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            mReceiveTimeoutMs = left;
        }
        const ssize_t n = ::recv(mFd, buf, room, 0);
        if (n > 0) {
            c.data = QByteArray(buf, n);
            return c;
        }
        if (n == 0) {
            c.status = VisaChunk::Status::PeerClosed;
            return c;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The socket's timeout may have covered just one slice, so the deadline decides
            // whether to pump and wait on.
            if (deadline.expired()) {
                c.status = VisaChunk::Status::Timeout;
                return c;
            }
            deadline.pump();
            continue;
        }
        // Other errors, such as a reset, are reported like an orderly close.
        c.status = VisaChunk::Status::PeerClosed;
        return c;
    }
}

// When the wait ends early, the bytes gathered so far are handed back together with the status, so
// the caller can keep them.
VisaChunk PosixSocket::receiveExactly(qsizetype size, const Deadline& deadline)
{
    VisaChunk out;
    while (out.data.size() < size) {
        VisaChunk c = receive(size - out.data.size(), deadline);
        if (c.status != VisaChunk::Status::Data) {
            c.data = out.data + c.data;
            return c;
        }
        out.data += c.data;
        if (out.data.size() < size)
            deadline.pumpIfDue();
    }
    return out;
}

// Counts what the kernel holds for this socket. A closed socket or a failed query gives 0.
qsizetype PosixSocket::bytesAvailable() const
{
    int n = 0;
    if (mFd < 0 || ::ioctl(mFd, FIONREAD, &n) < 0)
        return 0;
    return n;
}

void PosixSocket::discardInput()
{
    char buf[4096];
    while (mFd >= 0) {
        // MSG_DONTWAIT is needed because the socket blocks. The loop ends at an empty queue, a
        // closed peer or an error, and bytes that arrive later are not covered.
        const ssize_t n = ::recv(mFd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            break;
    }
}
