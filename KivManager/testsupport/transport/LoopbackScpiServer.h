#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A small line-based instrument on 127.0.0.1 for tests and benchmarks: it
// listens on a free port, reads "\n"-terminated commands and answers each
// through the handler, on its own thread. Only ever binds the loopback
// address.
class LoopbackScpiServer {
public:
    struct Action {
        QByteArray reply;          // sent as is (include the "\n")
        bool closeAfter = false;   // then drop the connection
        int delayMs = 0;           // the reply starts this late (a late or slow controller)
        int byteGapMs = 0;         // and trickles, one byte every byteGapMs
        // The server takes the next command only once this reply is out,
        // as a controller that works through its input in order.
    };
    // Sends an action's reply on fd with its delay and byte gaps; false when
    // the connection broke or wakeFd became readable (the server stops).
    static bool sendReply(int fd, const Action& a, int wakeFd);
    using Handler = std::function<Action(const QByteArray& line)>;

    // A reply as a controller puts it on the wire: ended by one "\n", never
    // two (the simulator's replies already end with "\r\n").
    static QByteArray replyLine(const QString& reply)
    {
        QByteArray out = reply.toLatin1();
        if (!out.endsWith('\n'))
            out += '\n';
        return out;
    }

    // recordLines false keeps no record (long benchmark runs).
    explicit LoopbackScpiServer(Handler handler, bool recordLines = true);
    ~LoopbackScpiServer();
    LoopbackScpiServer(const LoopbackScpiServer&) = delete;
    LoopbackScpiServer& operator=(const LoopbackScpiServer&) = delete;

    int port() const { return mPort; }
    // Commands received so far (without their "\n").
    QList<QByteArray> lines() const;
    int connections() const { return mConnections.load(); }
    // Bytes of replies sent so far.
    qint64 bytesSent() const { return mBytesSent.load(); }

private:
    void run();

    Handler mHandler;
    bool mRecordLines = true;
    int mListenFd = -1;
    int mWakePipe[2] = {-1, -1};
    int mPort = 0;
    std::atomic<int> mConnections{0};
    std::atomic<qint64> mBytesSent{0};
    mutable std::mutex mMutex;
    QList<QByteArray> mLines;
    std::thread mThread;
};
