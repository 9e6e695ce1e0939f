/*
 * Runs a line-based TCP server on the loopback address with one background thread. The constructor
 * opens the listening socket and starts the thread, which polls the wake pipe, the listener and
 * the connected clients together. Received bytes gather in a buffer per client; each complete line
 * goes to the handler, and the resulting action is sent before the next line is taken. The
 * destructor writes to the wake pipe, which ends both the poll loop and a pause inside a reply,
 * then joins the thread before closing the descriptors they share.
 */
#include "LoopbackScpiServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <future>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

LoopbackScpiServer::LoopbackScpiServer(Handler handler, bool recordLines)
    : mHandler(std::move(handler)), mRecordLines(recordLines)
{
    mListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenFd < 0 || ::pipe2(mWakePipe, O_CLOEXEC) < 0)
        throw std::runtime_error("LoopbackScpiServer: no socket");
    const int one = 1;
    setsockopt(mListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(mListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(mListenFd, 8) < 0)
        throw std::runtime_error("LoopbackScpiServer: cannot listen");
    socklen_t len = sizeof addr;
    // Port 0 let the system choose a free port, so the real number has to be read back from the
    // bound socket.
    getsockname(mListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    mPort = ntohs(addr.sin_port);
    // Serve before the first client connects: a test's first exchange must
    // not wait for the thread to be scheduled.
    std::promise<void> serving;
    std::future<void> started = serving.get_future();
    mThread = std::thread([this, &serving] {
        serving.set_value();
        run();
    });
    // The thread refers to the promise on this stack frame, so the constructor must not return
    // before it is set.
    started.wait();
}

LoopbackScpiServer::~LoopbackScpiServer()
{
    const char c = 'x';
    // Nothing reads this byte back, so the pipe stays readable and every later poll on it returns
    // at once.
    [[maybe_unused]] auto n = ::write(mWakePipe[1], &c, 1);
    if (mThread.joinable())
        mThread.join();
    ::close(mListenFd);
    ::close(mWakePipe[0]);
    ::close(mWakePipe[1]);
}

QList<QByteArray> LoopbackScpiServer::lines() const
{
    std::lock_guard lock(mMutex);
    return mLines;
}

bool LoopbackScpiServer::sendReply(int fd, const Action& a, int wakeFd)
{
    // Waits ms, or less when the server is told to stop (false then).
    auto pause = [wakeFd](int ms) {
        if (ms <= 0)
            return true;
        pollfd p {wakeFd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    };
    if (!pause(a.delayMs))
        return false;
    // With a 5-byte reply and a gap of 20 ms, five single bytes go out with four pauses, 80 ms
    // after delayMs. An empty reply skips the loop and counts as success.
    const qsizetype piece = a.byteGapMs > 0 ? 1 : a.reply.size();
    qsizetype sent = 0;
    while (sent < a.reply.size()) {
        if (sent > 0 && !pause(a.byteGapMs))
            return false;
        const qsizetype n = qMin(piece, a.reply.size() - sent);
        const ssize_t w = ::send(fd, a.reply.constData() + sent, size_t(n), MSG_NOSIGNAL);
        if (w <= 0) {
            // A pty or pipe end: plain write.
            if (w < 0 && errno == ENOTSOCK) {
                const ssize_t v = ::write(fd, a.reply.constData() + sent, size_t(n));
                if (v <= 0)
                    return false;
                sent += v;
                continue;
            }
            return false;
        }
        sent += w;
    }
    return true;
}

void LoopbackScpiServer::run()
{
    struct Client {
        int fd;
        QByteArray buffer;
    };
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({mWakePipe[0], POLLIN, 0});
        fds.push_back({mListenFd, POLLIN, 0});
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back({fd, {}});
                ++mConnections;
            }
        }
        // Clients are only noted here, because erasing one inside the loop would break the match
        // between fds[i] and clients[i - 2].
        std::vector<int> drop;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Client& c = clients[i - 2];
            char buf[4096];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                drop.push_back(c.fd);
                continue;
            }
            c.buffer.append(buf, n);
            qsizetype pos;
            bool closeNow = false;
            // One read may hold several commands or part of one: "A\r\nB\nC" handles A and B and
            // keeps C until its newline arrives.
            while (!closeNow && (pos = c.buffer.indexOf('\n')) >= 0) {
                QByteArray line = c.buffer.left(pos);
                c.buffer.remove(0, pos + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                if (mRecordLines) {
                    // The lock ends before the handler runs, so a handler may itself call lines().
                    std::lock_guard lock(mMutex);
                    mLines << line;
                }
                const Action a = mHandler(line);
                // A delayed or trickled reply holds up the other clients too, since they share
                // this thread.
                if (!sendReply(c.fd, a, mWakePipe[0]))
                    closeNow = true;
                mBytesSent += a.reply.size();
                closeNow = closeNow || a.closeAfter;
            }
            if (closeNow)
                drop.push_back(c.fd);
        }
        for (int fd : drop) {
            ::close(fd);
            std::erase_if(clients, [fd](const Client& c) { return c.fd == fd; });
        }
    }
    for (const Client& c : clients)
        ::close(c.fd);
}
