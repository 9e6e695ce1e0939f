// A demo controller on the far end of a serial line, for looking at the
// program under a real display: the simulator answers each line read from
// a pseudo-terminal (the peer of the one the program opens as its serial
// port). Replies to lines that contain the trickle text come one byte every
// gap milliseconds, as a controller that streams a slow reply.
//
//   kiv_sim_serve PEER [TRICKLE_TEXT [GAP_MS]]
#include "DemoControllers.h"
#include "LoopbackScpiServer.h"
#include "SimController.h"
#include "SimStore.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv_sim_serve PEER [TRICKLE_TEXT [GAP_MS]]\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const QByteArray trickle = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const int gap = argc > 3 ? std::atoi(argv[3]) : 500;
    int never[2];
    if (::pipe(never) != 0)
        return 1;

    SimController sim;
    sim.beep = [] {};
    sim.open(DemoControllers::store(QStringLiteral("KIV-7")));
    QByteArray buffer;
    for (;;) {
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            usleep(10000);
            continue;
        }
        buffer.append(buf, n);
        for (;;) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < buffer.size(); ++i)
                if (buffer[i] == '\r' || buffer[i] == '\n') {
                    at = i;
                    break;
                }
            if (at < 0)
                break;
            const QByteArray line = buffer.left(at);
            buffer.remove(0, at + 1);
            if (line.isEmpty())
                continue;
            sim.send(QString::fromLatin1(line));
            if (!sim.replyPending())
                continue;
            LoopbackScpiServer::Action a;
            a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            if (!trickle.isEmpty() && line.contains(trickle)) {
                a.byteGapMs = gap;
                std::fprintf(stderr, "trickling the reply to %s\n", line.constData());
            }
            LoopbackScpiServer::sendReply(fd, a, never[0]);
        }
    }
}
