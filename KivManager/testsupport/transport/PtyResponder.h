/*
 * Plays a serial instrument for tests: socat joins two pseudo-terminals, the code under test opens
 * the one at `port`, and this class holds the other. The constructor sets up the pair and starts
 * the thread. That thread splits the incoming bytes into lines, records each one and sends back
 * the handler's reply. The tests' thread and the reader share only the recorded lines, under a
 * mutex. The destructor wakes and joins the thread before it closes the descriptors that thread
 * uses.
 */
#pragma once

#include "LoopbackScpiServer.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// The controller's end of a pseudo-terminal pair made by socat: reads lines
// and answers them through the handler, in order, on its own thread.
class PtyResponder {
public:
    using Handler = LoopbackScpiServer::Handler;
    explicit PtyResponder(Handler handler) : mHandler(std::move(handler))
    {
        // Without socat `ok` stays false, `port` stays empty and no thread starts, so a test has
        // to look at `ok` first.
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            return;
        const QString dir = TestEnv::freshFolder(QStringLiteral("live-pty"));
        port = dir + QStringLiteral("/port");
        const QString peer = dir + QStringLiteral("/peer");
        mSocat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=%1").arg(port),
                                               QStringLiteral("pty,raw,echo=0,link=%1").arg(peer)});
        // socat makes the two links some time after it starts, so their appearance is polled for:
        // 500 turns of 10 ms, about 5 seconds at most.
        for (int i = 0; i < 500 && !(QFileInfo::exists(port) && QFileInfo::exists(peer)); ++i)
            QThread::msleep(10);
        if (!QFileInfo::exists(peer))
            return;
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        mFd = ::open(QFile::encodeName(peer).constData(), O_RDWR | O_NOCTTY);
        termios t {};
        tcgetattr(mFd, &t);
        // Raw mode turns off echo, line editing and CR/LF translation, so the bytes pass as they
        // were sent.
        cfmakeraw(&t);
        tcsetattr(mFd, TCSANOW, &t);
        // The pipe exists only to wake the thread, which otherwise blocks in poll without a time
        // limit.
        if (::pipe2(mWake, O_CLOEXEC) != 0)
            return;
        ok = mFd >= 0;
        mThread = std::thread([this] { run(); });
    }
    ~PtyResponder()
    {
        if (mThread.joinable()) {
            (void)::write(mWake[1], "x", 1);
            mThread.join();
        }
        for (int fd : {mFd, mWake[0], mWake[1]})
            if (fd >= 0)
                ::close(fd);
        mSocat.terminate();
        mSocat.waitForFinished(2000);
    }
    QList<QByteArray> lines() const
    {
        // The caller gets a copy made under the lock, so the thread can go on adding lines
        // meanwhile.
        std::lock_guard lock(mMutex);
        return mLines;
    }
    bool ok = false;
    QString port;

private:
    void run()
    {
        QByteArray buffer;
        for (;;) {
            pollfd p[2] = {{mWake[0], POLLIN, 0}, {mFd, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            // The wake pipe is looked at before the data, so a stop wins over input still waiting.
            if (p[0].revents)
                return;
            char buf[1024];
            const ssize_t n = ::read(mFd, buf, sizeof buf);
            if (n <= 0)
                continue;
            buffer.append(buf, n);
            qsizetype at;
            // One read may hold several lines or part of one. From "A?\r\nB" the handler gets "A?"
            // and "B" waits in the buffer for its line end.
            while ((at = buffer.indexOf('\n')) >= 0) {
                QByteArray line = buffer.left(at);
                buffer.remove(0, at + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                {
                    // The line is recorded before its reply goes out, so a test that has the reply
                    // also finds the line. The lock is released before the handler runs.
                    std::lock_guard lock(mMutex);
                    mLines << line;
                }
                if (!LoopbackScpiServer::sendReply(mFd, mHandler(line), mWake[0]))
                    return;
            }
        }
    }

    Handler mHandler;
    QProcess mSocat;
    int mFd = -1;
    int mWake[2] = {-1, -1};
    mutable std::mutex mMutex;
    QList<QByteArray> mLines;
    std::thread mThread;
};

