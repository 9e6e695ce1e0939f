#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A VXI-11 instrument on 127.0.0.1 for the tests: a core channel and an
// abort channel on free ports, served on its own thread. A message written
// with END goes to the handler, whose answer waits for the reads (and is
// dropped, if still unread, by the next message); a read
// with nothing to give waits its io_timeout and answers "I/O timeout", as
// an instrument does, unless an abort call ends it first.
class LoopbackVxi11Server {
public:
    using Handler = std::function<QByteArray(const QByteArray& message)>;

    explicit LoopbackVxi11Server(Handler handler, quint32 maxRecvSize = 64 * 1024);
    ~LoopbackVxi11Server();
    LoopbackVxi11Server(const LoopbackVxi11Server&) = delete;
    LoopbackVxi11Server& operator=(const LoopbackVxi11Server&) = delete;

    int port() const { return mCorePort; }
    int abortPort() const { return mAbortPort; }

    // Takes calls and never answers them (a host whose instrument hangs).
    std::atomic<bool> unresponsive{false};
    // A read answer carries this many bytes more than were asked for.
    std::atomic<int> oversend{0};
    // How late the answer to a message comes (ms, none by default): a late
    // answer is not dropped by the next message, only by device clear; it
    // comes before the answers of later messages, as an instrument that
    // works in order sends it.
    std::function<int(const QByteArray& message)> delayFor;
    // A reply's data goes without END, and END follows on an empty piece.
    std::atomic<bool> endOnEmptyPiece{false};
    // A read reply is preceded by this many empty fragments that are not
    // the last, one every fragmentGapMs (a reply that streams and never ends).
    std::atomic<int> emptyFragments{0};
    std::atomic<int> fragmentGapMs{0};
    // What arrived: abort calls, write calls and their largest piece.
    std::atomic<int> reads{0};
    std::atomic<int> clears{0};
    std::atomic<int> aborts{0};
    std::atomic<int> writeCalls{0};
    std::atomic<int> largestWrite{0};

private:
    void run();

    Handler mHandler;
    quint32 mMaxRecvSize;
    int mCoreListen = -1;
    int mAbortListen = -1;
    int mWake[2] = {-1, -1};
    int mCorePort = 0;
    int mAbortPort = 0;
    std::thread mThread;
};
