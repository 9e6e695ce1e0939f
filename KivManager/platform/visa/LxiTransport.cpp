/*
 * Carries a VXI-11 session through liblxi, which is identified by the device number that
 * lxi_connect() returns. The library is set up once per process, before the first connection. Its
 * calls report failure without a reason, so open(), write() and read() look at the time used to
 * tell a timeout from another error. Each read() returns what one receive call delivered and marks
 * it as the end.
 */
#include "LxiTransport.h"

#include "VisaErrors.h"

#include <chrono>
#include <lxi.h>
#include <mutex>

namespace {
void initOnce()
{
    // Threads that open sessions at the same moment wait here until the one lxi_init() call has
    // returned.
    static std::once_flag once;
    std::call_once(once, [] { lxi_init(); });
}
} // namespace

LxiTransport::~LxiTransport()
{
    close();
}

int LxiTransport::interfaceType() const
{
    return VisaInterface::Tcpip;
}

void LxiTransport::open(const VisaResource& r, const VisaIoSettings& s)
{
    close();
    initOnce();
    mName = r.text;
    // liblxi waits for the connection in whole seconds best.
    const int timeout = qMax(1000, (s.timeoutMs + 999) / 1000 * 1000);
    const QByteArray host = r.host.toUtf8();
    const QByteArray device = r.lanDevice.toUtf8();
    const auto start = std::chrono::steady_clock::now();
    const int dev = lxi_connect(host.constData(), 0, device.constData(), timeout, VXI11);
    if (dev < 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Compared with the rounded timeout: a session timeout of 2500 ms counts as 3000 here, and
        // one of 0 as 1000.
        if (ms >= timeout)
            VisaErr::raise(VisaErr::Timeout, QStringLiteral("\"%1\": no VXI-11 connection within the timeout.").arg(r.text));
        VisaErr::raise(VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": no VXI-11 instrument \"%2\" answers at %3 (nothing listens, or the "
                                      "host has no portmapper).")
                           .arg(r.text, r.lanDevice, r.host));
    }
    mDevice = dev;
}

void LxiTransport::close()
{
    if (mDevice >= 0)
        lxi_disconnect(mDevice);
    // The -1 keeps a repeated close(), as from open() or the destructor, from disconnecting the
    // same number twice.
    mDevice = -1;
}

void LxiTransport::write(const QByteArray& data, bool, const Deadline& deadline)
{
    // The time passed on is at least 1 ms, even when the deadline has just run out.
    const int n = lxi_send(mDevice, data.constData(), static_cast<int>(data.size()), qMax(1, deadline.remainingMsCeil()));
    if (n < 0) {
        if (deadline.expired())
            VisaErr::raiseTimeout();
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the VXI-11 write failed.").arg(mName));
    }
}

VisaChunk LxiTransport::read(qsizetype, const Deadline& deadline)
{
    VisaChunk c;
    if (deadline.expired()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    // Left unfilled to save clearing 1048576 bytes per read; truncate() below keeps just the n
    // bytes received.
    QByteArray buf(MaxReply, Qt::Uninitialized);
    const int n = lxi_receive(mDevice, buf.data(), MaxReply, qMax(1, deadline.remainingMsCeil()));
    if (n < 0) {
        // liblxi does not say why; a read that used up its time timed out.
        if (deadline.expired()) {
            c.status = VisaChunk::Status::Timeout;
            return c;
        }
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the VXI-11 read failed.").arg(mName));
    }
    buf.truncate(n);
    c.data = buf;
    c.end = true;
    return c;
}
