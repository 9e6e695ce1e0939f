/*
 * Reaches an instrument over VXI-11, as remote procedure calls on a TCP core channel, with a
 * second connection used only to abort calls. open finds the server's port, creates a link and
 * then tries the abort channel; write, read, serialPoll and deviceClear pass that link's number
 * and need open to have succeeded. Each of these four fills a parameter block and goes through
 * callOrAbort to call, which sends one request and waits for the reply carrying the same number.
 * Bytes received on the core channel gather in mCoreInput across calls, so a reply that comes too
 * late is recognised and dropped by a later call.
 */
#include "Vxi11Transport.h"

#include "OncRpc.h"
#include "VisaErrors.h"
#include "vxi11.h"

#include <atomic>
#include <rpc/pmap_prot.h>

namespace {

// Port of the core channel, shared by all transports; 0 or less makes open ask the portmapper.
std::atomic<int> gCorePort{0};

// Flags and reasons of the protocol.
constexpr long FlagEnd = 8;
constexpr long FlagTermCharSet = 128;
// A bit in the reply's reason, tested with a mask because several reasons may be set at once.
constexpr long ReasonEnd = 4;

// Error codes of the protocol that the session tells apart.
constexpr long ErrInvalidLink = 4;
// For a read this is an ordinary outcome, returned as a Timeout chunk; elsewhere deviceError
// raises it as a timeout.
constexpr long ErrTimeout = 15;

// The largest record accepted on a channel: a read reply of the largest
// chunk and its headers.
constexpr qsizetype MaxRecord = Vxi11Transport::MaxReadChunk + 1024;

// A read reply whose data may be no longer than the bytes asked for: the
// decoder refuses a longer one before it copies a byte.
struct BoundedRead {
    // XDR allocates the data in here while decoding, so whoever decodes into it must free it (see
    // XdrFree).
    Device_ReadResp resp {};
    u_int maxBytes = 0;
};
// Decodes the fields in the order the protocol sends them: error, reason, data. The limit is the
// request's own size, so an instrument cannot make the decoder allocate more than was asked for.
bool_t xdrBoundedRead(XDR* x, BoundedRead* b)
{
    return xdr_Device_ErrorCode(x, &b->resp.error) && xdr_long(x, &b->resp.reason) &&
           xdr_bytes(x, &b->resp.data.data_val, &b->resp.data.data_len, b->maxBytes);
}

template <typename T>
xdrproc_t proc(bool_t (*f)(XDR*, T*))
{
    return reinterpret_cast<xdrproc_t>(f);
}

// Frees what XDR allocated while decoding into value.
template <typename T>
struct XdrFree {
    // Must be the routine that fits the type of value, since xdr_free walks the structure with it;
    // value has to outlive this guard.
    xdrproc_t p;
    T* value;
    ~XdrFree() { xdr_free(p, reinterpret_cast<char*>(value)); }
};

// Codes without a text keep their number: 15 in a refused link reads "error 15".
QString errorText(long error)
{
    switch (error) {
    case 1: return QStringLiteral("syntax error");
    case 3: return QStringLiteral("device not accessible");
    case 4: return QStringLiteral("invalid link identifier");
    case 5: return QStringLiteral("parameter error");
    case 8: return QStringLiteral("operation not supported");
    case 9: return QStringLiteral("out of resources");
    case 11: return QStringLiteral("device locked by another link");
    case 17: return QStringLiteral("I/O error");
    case 21: return QStringLiteral("invalid address");
    case 23: return QStringLiteral("aborted");
    default: return QStringLiteral("error %1").arg(error);
    }
}

} // namespace

// Takes effect at the next open; a connection that is already up keeps its port.
void Vxi11Transport::setCorePort(int port)
{
    gCorePort = port;
}

Vxi11Transport::~Vxi11Transport()
{
    close();
}

int Vxi11Transport::interfaceType() const
{
    return VisaInterface::Tcpip;
}

// Sorts an error code for the session: 15 becomes a timeout, 4 a lost connection, and the rest an
// I/O error with the code's text.
void Vxi11Transport::deviceError(long error, const QString& what)
{
    if (error == ErrTimeout)
        VisaErr::raiseTimeout();
    VisaErr::raise(error == ErrInvalidLink ? VisaErr::ConnectionLost : VisaErr::Io,
                   QStringLiteral("%1: the instrument refused the %2 (%3).").arg(mWhat, what, errorText(error)));
}

void Vxi11Transport::garbled(const QString& what)
{
    VisaErr::raise(VisaErr::Io, QStringLiteral("%1: the instrument's answer to the %2 is not a valid VXI-11 reply.")
                                    .arg(mWhat, what));
}

// Reports a timeout to the caller without aborting anything on the instrument; callOrAbort adds
// that. The deadline covers sending and waiting together.
Vxi11Transport::Wait Vxi11Transport::call(quint32 procedure, xdrproc_t args, void* argp, const Deadline& deadline,
                                          const std::function<bool(const QByteArray&)>& decode)
{
    // A fresh number for each call tells replies apart. If call 7 timed out and call 8 is waiting,
    // a record numbered 7 is skipped and the loop goes on to the one numbered 8.
    const quint32 xid = ++mXid;
    const QByteArray message = OncRpc::encodeCall(xid, DEVICE_CORE, DEVICE_CORE_VERSION, procedure, args, argp);
    mCore.sendAll(message.constData(), message.size(), deadline, mWhat);
    for (;;) {
        bool tooLong = false;
        // Looks in the stored input before receiving, because one receive may have brought several
        // records; waiting first could time out with the reply already here.
        if (auto record = mCoreInput.take(tooLong)) {
            if (OncRpc::xidOf(*record) != xid)
                continue;   // the late reply to a call given up on
            // The record has already left mCoreInput, so after this error the channel stays open
            // and the next call starts at a record boundary.
            if (!decode(*record))
                garbled(QStringLiteral("call %1").arg(procedure));
            return Wait::Done;
        }
        // The end of an oversized record is not known here, so later replies could not be found in
        // the stream; the connection has to go.
        if (tooLong) {
            close();
            VisaErr::raise(VisaErr::ConnectionLost, QStringLiteral("%1: the instrument sent a VXI-11 reply of more "
                                                                   "than %2 bytes; the link was closed.")
                                                        .arg(mWhat)
                                                        .arg(MaxRecord));
        }
        const VisaChunk c = mCore.receive(64 * 1024, deadline);
        // A record received in part stays in mCoreInput; a later call completes it and drops it by
        // its number.
        if (c.status == VisaChunk::Status::Timeout)
            return Wait::Timeout;
        if (c.status == VisaChunk::Status::PeerClosed) {
            close();
            VisaErr::raise(VisaErr::ConnectionLost,
                           QStringLiteral("%1: the instrument closed the VXI-11 connection.").arg(mWhat));
        }
        mCoreInput.append(c.data);
        // Bytes that keep coming (a reply sent in small pieces, or empty
        // fragments without end) never let a wait run out its slice.
        deadline.pumpIfDue();
    }
}

// Does nothing without an abort channel. A failed send is swallowed, so the caller's timeout or
// cancellation is what gets reported.
void Vxi11Transport::abortCall()
{
    if (!mAbort.isOpen())
        return;
    // Sent without waiting for the answer: the user is not kept waiting,
    // and answers that pile up on the abort channel are dropped here.
    mAbort.discardInput();
    Device_Link link = mLink;
    const QByteArray m = OncRpc::encodeCall(++mXid, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, device_abort,
                                            proc(xdr_Device_Link), &link);
    try {
        // A short deadline of its own, as the caller's may be used up, and without a pump, so the
        // wait hook cannot throw a second time here.
        mAbort.sendAll(m.constData(), m.size(), Deadline(50), mWhat);
    } catch (const KivError&) {
        // A record sent in part would spoil what follows it on this channel; later aborts are
        // skipped until the next open.
        mAbort.close();
    }
}

// Returns false on a timeout and rethrows errors. The instrument is told to abort only after a
// timeout or a cancellation, the two cases where it may still be working on the call.
bool Vxi11Transport::callOrAbort(quint32 procedure, xdrproc_t args, void* argp, const Deadline& deadline,
                                 const std::function<bool(const QByteArray&)>& decode)
{
    Wait w;
    try {
        w = call(procedure, args, argp, deadline, decode);
    } catch (const KivError& e) {
        if (e.number() == VisaErr::Cancelled)
            abortCall();
        throw;
    }
    if (w == Wait::Timeout)
        abortCall();
    return w == Wait::Done;
}

int Vxi11Transport::portFromPortmapper(const VisaResource& r, const Deadline& deadline)
{
    PosixSocket pm;
    pm.connect(r.host, PMAPPORT, deadline, mWhat + QStringLiteral(" (portmapper)"));
    pmap query {};
    query.pm_prog = DEVICE_CORE;
    query.pm_vers = DEVICE_CORE_VERSION;
    query.pm_prot = IPPROTO_TCP;
    // The fixed number 1 is enough: this socket carries a single call, so the reply's number is
    // not compared.
    const QByteArray m = OncRpc::encodeCall(1, PMAPPROG, PMAPVERS, PMAPPROC_GETPORT, proc(xdr_pmap), &query);
    pm.sendAll(m.constData(), m.size(), deadline, mWhat);
    QByteArray input;
    for (;;) {
        bool tooLong = false;
        if (auto record = OncRpc::takeRecord(input, 1024, tooLong)) {
            u_long port = 0;
            if (OncRpc::decodeReply(*record, proc(xdr_u_long), &port) != OncRpc::ReplyStatus::Success || port > 65535)
                garbled(QStringLiteral("port query"));
            // A portmapper answers 0 when the program is not registered.
            if (port == 0)
                VisaErr::raise(VisaErr::ResourceNotFound,
                               QStringLiteral("%1: %2 runs no VXI-11 instrument server.").arg(mWhat, r.host));
            return int(port);
        }
        if (tooLong)
            garbled(QStringLiteral("port query"));
        const VisaChunk c = pm.receive(1024, deadline);
        if (c.status == VisaChunk::Status::Timeout)
            VisaErr::raise(VisaErr::Timeout,
                           QStringLiteral("%1: the portmapper of %2 did not answer in time.").arg(mWhat, r.host));
        if (c.status == VisaChunk::Status::PeerClosed)
            garbled(QStringLiteral("port query"));
        input += c.data;
    }
}

// Closes an earlier connection first. Any failure, cancellation included, closes what was opened
// so far before the error goes on. One deadline covers the port query, both connections and the
// link.
void Vxi11Transport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
{
    close();
    mName = r.text;
    mWhat = QStringLiteral("\"%1\"").arg(r.text);
    mSettings = s;
    try {
        const int port = gCorePort.load() > 0 ? gCorePort.load() : portFromPortmapper(r, deadline);
        mCore.connect(r.host, port, deadline, mWhat);
        // Has to live until the call is encoded, since parms.device points into it.
        QByteArray device = r.lanDevice.toLatin1();
        Create_LinkParms parms {};
        parms.clientId = 0;
        parms.lockDevice = 0;
        parms.lock_timeout = 0;
        parms.device = device.data();
        Create_LinkResp resp {};
        // Uses call directly, because there is neither a link nor an abort channel yet.
        const Wait w = call(create_link, proc(xdr_Create_LinkParms), &parms, deadline, [&](const QByteArray& rec) {
            return OncRpc::decodeReply(rec, proc(xdr_Create_LinkResp), &resp) == OncRpc::ReplyStatus::Success;
        });
        if (w == Wait::Timeout)
            VisaErr::raise(VisaErr::Timeout,
                           QStringLiteral("%1: the VXI-11 server did not answer within the timeout.").arg(mWhat));
        if (resp.error != 0)
            VisaErr::raise(VisaErr::ResourceNotFound, QStringLiteral("%1: the VXI-11 server refused a link to \"%2\" (%3).")
                                                          .arg(mWhat, r.lanDevice, errorText(resp.error)));
        mLink = resp.lid;
        // 0 means no limit to write, which then sends its data in one piece.
        mMaxRecvSize = quint32(resp.maxRecvSize);
        if (resp.abortPort != 0) {
            // Without its abort channel the link works; a call given up on
            // then runs to its own end on the instrument.
            try {
                mAbort.connect(r.host, resp.abortPort, deadline, mWhat);
            } catch (const KivError& e) {
                // A cancellation must still end the open; other failures, a timeout included, only
                // leave the abort channel closed.
                if (e.number() == VisaErr::Cancelled)
                    throw;
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void Vxi11Transport::close()
{
    if (mCore.isOpen()) {
        // The link ends with the connection; destroy_link is sent as a
        // courtesy, without waiting for its answer.
        Device_Link link = mLink;
        const QByteArray m = OncRpc::encodeCall(++mXid, DEVICE_CORE, DEVICE_CORE_VERSION, destroy_link,
                                                proc(xdr_Device_Link), &link);
        try {
            // Runs without a pump and for 20 ms at most, so closing neither hangs on a silent
            // instrument nor runs the wait hook.
            mCore.sendAll(m.constData(), m.size(), Deadline(20), mWhat);
        } catch (const KivError&) {
        }
    }
    mCore.close();
    mAbort.close();
    // Remains of an old record would otherwise be read as the start of the first reply on the next
    // connection.
    mCoreInput.clear();
    mLink = 0;
    mMaxRecvSize = 0;
}

void Vxi11Transport::write(const QByteArray& data, bool end, const Deadline& deadline)
{
    // The instrument takes at most maxRecvSize bytes per call; END goes
    // with the last piece.
    qsizetype done = 0;
    // With a limit of 1024, 2500 bytes go as 1024, 1024 and 452, and only the third call carries
    // END. The test stands at the end so that empty data still makes one call, which can deliver a
    // bare END.
    do {
        const qsizetype piece = mMaxRecvSize > 0 ? qMin<qsizetype>(data.size() - done, mMaxRecvSize) : data.size() - done;
        const bool last = done + piece == data.size();
        Device_WriteParms parms {};
        parms.lid = mLink;
        // The time left is worked out anew for each piece, so the instrument gives up at about the
        // same moment as this side.
        parms.io_timeout = u_long(qMax(1, deadline.remainingMsCeil()));
        parms.lock_timeout = 0;
        parms.flags = last && end ? FlagEnd : 0;
        parms.data.data_len = u_int(piece);
        parms.data.data_val = const_cast<char*>(data.constData() + done);
        Device_WriteResp resp {};
        if (!callOrAbort(device_write, proc(xdr_Device_WriteParms), &parms, deadline, [&](const QByteArray& rec) {
                return OncRpc::decodeReply(rec, proc(xdr_Device_WriteResp), &resp) == OncRpc::ReplyStatus::Success;
            }))
            VisaErr::raiseTimeout();
        if (resp.error != 0)
            deviceError(resp.error, QStringLiteral("write"));
        // A larger count would move done past the end of data.
        if (resp.size > u_long(piece))
            garbled(QStringLiteral("write"));
        // Advances by what the instrument accepted, so the rest of a piece taken in part is sent
        // again by the next round.
        done += qsizetype(resp.size);
        // An instrument that accepts nothing is asked again until the deadline; the test of piece
        // lets an empty write finish.
        if (resp.size == 0 && piece > 0 && deadline.expired())
            VisaErr::raiseTimeout();
    } while (done < data.size());
}

// Unlike the other calls, reports a timeout as a chunk status instead of throwing.
VisaChunk Vxi11Transport::read(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    // The floor of 1 ms below would otherwise start a read although no time is left.
    if (deadline.expired()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    Device_ReadParms parms {};
    parms.lid = mLink;
    // A maxBytes of 0 asks for 1 byte; the upper bound keeps the reply within MaxRecord.
    parms.requestSize = u_long(qBound<qsizetype>(1, maxBytes, MaxReadChunk));
    parms.io_timeout = u_long(qMax(1, deadline.remainingMsCeil()));
    parms.lock_timeout = 0;
    parms.flags = mSettings.termCharEnabled ? FlagTermCharSet : 0;
    parms.termChar = static_cast<char>(mSettings.termChar & 0xFF);
    BoundedRead b;
    b.maxBytes = u_int(parms.requestSize);
    // Frees the decoded data on each way out, exceptions included.
    XdrFree<Device_ReadResp> freeData{proc(xdr_Device_ReadResp), &b.resp};
    bool longer = false;
    bool done = false;
    try {
        done = callOrAbort(device_read, proc(xdr_Device_ReadParms), &parms, deadline, [&](const QByteArray& rec) {
            // data_val must be null before decoding: xdr_bytes then allocates a buffer, while it
            // would write into one already set.
            xdr_free(proc(xdr_Device_ReadResp), reinterpret_cast<char*>(&b.resp));
            b.resp = {};
            const auto status = OncRpc::decodeReply(rec, proc(xdrBoundedRead), &b);
            // A garbled header, or data longer than asked for.
            longer = status == OncRpc::ReplyStatus::Garbled;
            return status == OncRpc::ReplyStatus::Success;
        });
    } catch (const KivError& e) {
        // Replaces the general error raised by call with one that names the size; other errors
        // pass unchanged.
        if (longer)
            VisaErr::raise(VisaErr::Io, QStringLiteral("%1: the instrument's reply does not fit the %2 bytes asked for, "
                                                       "or is not a valid VXI-11 reply.")
                                            .arg(mWhat)
                                            .arg(parms.requestSize));
        throw;
    }
    if (!done) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    // The instrument ended the call by itself, so no abort is needed.
    if (b.resp.error == ErrTimeout) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    if (b.resp.error != 0)
        deviceError(b.resp.error, QStringLiteral("read"));
    // Copies the bytes, since the XDR buffer is freed on return.
    c.data = QByteArray(b.resp.data.data_val, int(b.resp.data.data_len));
    // A reason of 6 has bit 4 set and marks the end; 3 does not, and the message may go on.
    c.end = (b.resp.reason & ReasonEnd) != 0;
    return c;
}

// Gives the status byte or throws; it does not return an empty value.
std::optional<int> Vxi11Transport::serialPoll(const Deadline& deadline)
{
    Device_GenericParms parms {};
    parms.lid = mLink;
    parms.flags = 0;
    parms.lock_timeout = 0;
    parms.io_timeout = u_long(qMax(1, deadline.remainingMsCeil()));
    Device_ReadStbResp resp {};
    if (!callOrAbort(device_readstb, proc(xdr_Device_GenericParms), &parms, deadline, [&](const QByteArray& rec) {
            return OncRpc::decodeReply(rec, proc(xdr_Device_ReadStbResp), &resp) == OncRpc::ReplyStatus::Success;
        }))
        VisaErr::raiseTimeout();
    if (resp.error != 0)
        deviceError(resp.error, QStringLiteral("status byte query"));
    return int(resp.stb);
}

bool Vxi11Transport::deviceClear(const Deadline& deadline)
{
    Device_GenericParms parms {};
    parms.lid = mLink;
    parms.flags = 0;
    parms.lock_timeout = 0;
    parms.io_timeout = u_long(qMax(1, deadline.remainingMsCeil()));
    Device_Error resp {};
    if (!callOrAbort(device_clear, proc(xdr_Device_GenericParms), &parms, deadline, [&](const QByteArray& rec) {
            return OncRpc::decodeReply(rec, proc(xdr_Device_Error), &resp) == OncRpc::ReplyStatus::Success;
        }))
        VisaErr::raiseTimeout();
    // Returned instead of raised, so the session can fall back on its marker query.
    if (resp.error == 8)
        return false;   // the instrument has no device clear
    if (resp.error != 0)
        deviceError(resp.error, QStringLiteral("device clear"));
    return true;
}
