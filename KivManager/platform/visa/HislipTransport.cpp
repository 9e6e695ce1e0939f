/*
 * Runs one HiSLIP session over two TCP connections that share a host and port. open() does the
 * handshake on the synchronous channel first, because its answer carries the session number that
 * ties the asynchronous channel to it. Outgoing messages are framed by encode(); incoming ones
 * pass through readMessage(), which gathers them in a buffer per channel. write() tags each
 * message with an id, and read() compares reply ids with the last one sent to drop leftovers.
 * Status polls stay on the asynchronous channel, while a device clear uses both and restarts the
 * ids.
 */
#include "HislipTransport.h"

#include "VisaErrors.h"

#include <QtEndian>

namespace {
constexpr quint16 ProtocolVersion = 0x0100;        // 1.0
// The two letters packed into one word: 0x4B and 0x56 give 0x4B56.
constexpr quint16 VendorId = ('K' << 8) | 'V';
} // namespace

int HislipTransport::interfaceType() const
{
    return VisaInterface::Tcpip;
}

// Layout: "HS" at 0, type at 2, control at 3, parameter at 4 to 7 and length at 8 to 15, both
// numbers big-endian. The length counts the payload alone, so a 5-byte payload gives a 21-byte
// message that announces 5.
QByteArray HislipTransport::encode(quint8 type, quint8 control, quint32 parameter, const QByteArray& payload)
{
    QByteArray m(16, '\0');
    m[0] = 'H';
    m[1] = 'S';
    m[2] = static_cast<char>(type);
    m[3] = static_cast<char>(control);
    qToBigEndian<quint32>(parameter, m.data() + 4);
    qToBigEndian<quint64>(static_cast<quint64>(payload.size()), m.data() + 8);
    return m + payload;
}

// Checks only the size and the two leading letters; the type and the length are left for the
// caller to judge. On false, h keeps its former contents.
bool HislipTransport::decode(const QByteArray& b, Header& h)
{
    if (b.size() < 16 || b[0] != 'H' || b[1] != 'S')
        return false;
    h.type = static_cast<quint8>(b[2]);
    h.control = static_cast<quint8>(b[3]);
    h.parameter = qFromBigEndian<quint32>(b.constData() + 4);
    h.length = qFromBigEndian<quint64>(b.constData() + 8);
    return true;
}

VisaChunk HislipTransport::readMessage(PosixSocket& channel, QByteArray& buffer, const Deadline& deadline, Header& h)
{
    // Waits until the buffer holds `size` bytes.
    auto fill = [&](qsizetype size) -> std::optional<VisaChunk::Status> {
        // After a timeout the buffer may already hold part or all of what is wanted, and then less
        // or nothing is received.
        while (buffer.size() < size) {
            // Asks for the missing bytes only, so the buffer never runs past the end of the
            // message being read.
            VisaChunk c = channel.receive(size - buffer.size(), deadline);
            // Appended before the status is looked at, so that data arriving along with a timeout
            // is kept for the next call.
            buffer += c.data;
            if (c.status != VisaChunk::Status::Data)
                return c.status;
            if (buffer.size() < size)
                deadline.pumpIfDue();
        }
        return std::nullopt;
    };
    VisaChunk out;
    // The header stays in the buffer until the payload is complete; a call that resumes after a
    // timeout finds it there and decodes it again.
    if (auto status = fill(16)) {
        out.status = *status;
        return out;
    }
    if (!decode(buffer.left(16), h))
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the instrument sent something that is not a HiSLIP "
                                                   "message.").arg(mName));
    // Tested while the length is still unsigned and 64 bits wide: the cast below is then sure to
    // fit, and no wait starts for a payload beyond 16777216 bytes.
    if (h.length > MaxPayload)
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the instrument announced a message of %2 bytes, more "
                                                   "than the %3 bytes accepted.")
                                        .arg(mName)
                                        .arg(h.length)
                                        .arg(MaxPayload));
    // With an announced length of 5 the total is 21: the payload is the 5 bytes from offset 16,
    // and all 21 leave the buffer.
    const qsizetype total = 16 + static_cast<qsizetype>(h.length);
    if (auto status = fill(total)) {
        out.status = *status;
        return out;
    }
    out.data = buffer.mid(16, total - 16);
    buffer.remove(0, total);
    return out;
}

void HislipTransport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
{
    close();
    mName = r.text;
    mWhat = QStringLiteral("\"%1\"").arg(r.text);
    const QString& what = mWhat;
    try {
        mSync.connect(r.host, r.port, deadline, what);
        // The sub-address is what stands before the first comma: "hislip0,4880" gives "hislip0".
        const QString sub = r.lanDevice.section(QLatin1Char(','), 0, 0);
        // The parameter holds the version in its upper half and the vendor in its lower half, here
        // 0x01004B56. The encoded temporary lives until the whole statement ends, so the pointer
        // stays valid during sendAll().
        mSync.sendAll(encode(Initialize, 0, (quint32(ProtocolVersion) << 16) | VendorId, sub.toLatin1()).constData(),
                      16 + sub.size(), deadline, what);
        Header h;
        VisaChunk c = readMessage(mSync, mSyncBuffer, deadline, h);
        if (c.status == VisaChunk::Status::Timeout)
            VisaErr::raise(VisaErr::Timeout, QStringLiteral("%1: the HiSLIP server did not answer the "
                                                            "initialization in time.").arg(what));
        if (c.status == VisaChunk::Status::PeerClosed)
            VisaErr::raise(VisaErr::ResourceNotFound, QStringLiteral("%1: the HiSLIP server closed the "
                                                                     "connection.").arg(what));
        // The payload is the server's own explanation; at most 200 bytes of it go into the error
        // text.
        if (h.type == FatalError || h.type == Error)
            VisaErr::raise(VisaErr::ResourceNotFound, QStringLiteral("%1: the HiSLIP server refused the session: %2")
                                                          .arg(what, QString::fromLatin1(c.data.left(200))));
        if (h.type != InitializeResponse)
            VisaErr::raise(VisaErr::Io, QStringLiteral("%1: unexpected HiSLIP answer %2 to the initialization.")
                                            .arg(what)
                                            .arg(h.type));
        // The lower half of the answer's parameter is the session number. The second connection
        // must present it to be joined to this session.
        const quint16 sessionId = static_cast<quint16>(h.parameter & 0xFFFF);

        mAsync.connect(r.host, r.port, deadline, what);
        const QByteArray ai = encode(AsyncInitialize, 0, sessionId);
        mAsync.sendAll(ai.constData(), ai.size(), deadline, what);
        c = readMessage(mAsync, mAsyncBuffer, deadline, h);
        if (c.status != VisaChunk::Status::Data || h.type != AsyncInitializeResponse)
            VisaErr::raise(c.status == VisaChunk::Status::Timeout ? VisaErr::Timeout : VisaErr::Io,
                           QStringLiteral("%1: the HiSLIP asynchronous channel could not be set up.").arg(what));
    } catch (...) {
        // A failure at any step drops both channels, so isOpen() cannot report a session that is
        // only half set up.
        close();
        throw;
    }
    // Ids begin at the same value after open() and after a device clear. They grow by 2, so the
    // 129th message wraps to 0, which unsigned arithmetic allows.
    mMessageId = 0xFFFFFF00u;
    mLastSentId = mMessageId;
    mReplyDelivered = false;
    mStatusAnswersOwed = 0;
}

void HislipTransport::close()
{
    // The buffers go with the sockets: a partial message from this connection would otherwise be
    // put in front of the first bytes of the next one.
    mSync.close();
    mAsync.close();
    mSyncBuffer.clear();
    mAsyncBuffer.clear();
}

void HislipTransport::write(const QByteArray& data, bool end, const Deadline& deadline)
{
    // The message id travels as the parameter, and only DataEnd tells the instrument that the
    // command is complete. The ids move on after sendAll() has returned, so a write that throws
    // leaves them unchanged.
    const QByteArray m = encode(end ? DataEnd : Data, 0, mMessageId, data);
    mSync.sendAll(m.constData(), m.size(), deadline, mWhat);
    mLastSentId = mMessageId;
    mMessageId += 2;
}

// The size limit is ignored: each call returns the payload of one whole message. Messages that are
// skipped use up the same deadline.
VisaChunk HislipTransport::read(qsizetype, const Deadline& deadline)
{
    for (;;) {
        Header h;
        VisaChunk c = readMessage(mSync, mSyncBuffer, deadline, h);
        if (c.status != VisaChunk::Status::Data)
            return c;
        // The rest of a reply that a timeout or Cancel gave up on answers an
        // earlier message: it is dropped, so the link is back in step.
        const bool stale = h.parameter != mLastSentId && h.parameter != 0xFFFFFFFFu;
        // If the last write had id 0xFFFFFF02, a reply part marked 0xFFFFFF00 is stale and
        // dropped. Parts marked 0xFFFFFFFF name no particular message and are passed on.
        switch (h.type) {
        case Data:
            if (stale)
                break;
            return c;
        case DataEnd:
            if (stale)
                break;
            c.end = true;
            // The next serialPoll() reports this to the instrument in its control byte and clears
            // it.
            mReplyDelivered = true;
            return c;
        case Error:
        case FatalError:
            VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the instrument reported a HiSLIP error: %2")
                                            .arg(mName, QString::fromLatin1(c.data.left(200))));
        default:
            break;   // messages this session does not use are skipped
        }
    }
}

qsizetype HislipTransport::bytesAvailable()
{
    // Counts raw bytes, message headers included, so a positive result does not mean that a whole
    // reply is ready.
    return mSyncBuffer.size() + mSync.bytesAvailable();
}

void HislipTransport::discardInput()
{
    // Only the synchronous channel is emptied. Status answers still owed on the other one are
    // counted and must be read there.
    mSyncBuffer.clear();
    mSync.discardInput();
}

std::optional<int> HislipTransport::serialPoll(const Deadline& deadline)
{
    const QString what = QStringLiteral("\"%1\"").arg(mName);
    // Control 1 says that a complete reply was delivered since the previous query; the parameter
    // names the last message sent.
    const QByteArray q = encode(AsyncStatusQuery, mReplyDelivered ? 1 : 0, mLastSentId);
    mReplyDelivered = false;
    mAsync.sendAll(q.constData(), q.size(), deadline, what);
    // Answers to queries given up on (timeout, Cancel) come first.
    ++mStatusAnswersOwed;
    for (;;) {
        Header h;
        VisaChunk c = readMessage(mAsync, mAsyncBuffer, deadline, h);
        if (c.status == VisaChunk::Status::Timeout)
            VisaErr::raiseTimeout();
        if (c.status == VisaChunk::Status::PeerClosed)
            VisaErr::raise(VisaErr::ConnectionLost, QStringLiteral("%1: the connection was closed.").arg(what));
        // Suppose one earlier query timed out: the count is now 2, the first response lowers it to
        // 1 and is skipped, the second reaches 0 and is ours. Other message types do not touch the
        // count. The status byte itself is in the control field.
        if (h.type == AsyncStatusResponse && --mStatusAnswersOwed == 0)
            return h.control;
    }
}

// The instrument empties its input and output queues; whatever it had sent
// on the synchronous channel before its acknowledgement is dropped here, and
// message ids start again.
bool HislipTransport::deviceClear(const Deadline& deadline)
{
    // The clear goes in two steps: request and acknowledgement on the asynchronous channel, then
    // completion and acknowledgement on the synchronous one. Each wait ends at the same deadline.
    const QByteArray q = encode(AsyncDeviceClear, 0, 0);
    mAsync.sendAll(q.constData(), q.size(), deadline, mWhat);
    quint8 feature = 0;
    for (;;) {
        Header h;
        VisaChunk c = readMessage(mAsync, mAsyncBuffer, deadline, h);
        if (c.status == VisaChunk::Status::Timeout)
            VisaErr::raiseTimeout();
        if (c.status == VisaChunk::Status::PeerClosed)
            VisaErr::raise(VisaErr::ConnectionLost, QStringLiteral("%1: the connection was closed.").arg(mWhat));
        if (h.type == AsyncDeviceClearAcknowledge) {
            // The feature value offered by the instrument is sent back unchanged in
            // DeviceClearComplete.
            feature = h.control;
            break;
        }
        // Status answers owed to queries given up on end here too.
    }
    // The channel keeps its order, so answers to earlier queries were read before the
    // acknowledgement and none is owed now.
    mStatusAnswersOwed = 0;
    const QByteArray done = encode(DeviceClearComplete, feature, 0);
    mSync.sendAll(done.constData(), done.size(), deadline, mWhat);
    for (;;) {
        Header h;
        VisaChunk c = readMessage(mSync, mSyncBuffer, deadline, h);
        if (c.status == VisaChunk::Status::Timeout)
            VisaErr::raiseTimeout();
        if (c.status == VisaChunk::Status::PeerClosed)
            VisaErr::raise(VisaErr::ConnectionLost, QStringLiteral("%1: the connection was closed.").arg(mWhat));
        if (h.type == DeviceClearAcknowledge)
            break;
        // Data of replies given up on: dropped.
    }
    // Put back only after the final acknowledgement; a clear that throws earlier leaves the ids as
    // they were.
    mMessageId = 0xFFFFFF00u;
    mLastSentId = mMessageId;
    mReplyDelivered = false;
    return true;
}
