/*
 * Builds and reads ONC RPC messages as byte arrays, without touching a socket. Encoding leaves
 * four bytes in front for the record mark and fills them in once the size is known. On the way in,
 * takeRecord() or a RecordReader strips the marks and joins the fragments; the decoders expect
 * such a bare record. A call is decoded in two steps: decodeCall() finds out which procedure is
 * meant, then decodeArgs() reads its arguments with the matching XDR routine.
 */
#include "OncRpc.h"

#include <QtEndian>
#include <cstring>

namespace OncRpc {
namespace {

constexpr quint32 LastFragment = 0x80000000u;

// Encodes with XDR into a buffer of the size the message needs.
template <typename Encode>
QByteArray encodeRecord(u_int bodySize, Encode&& encode)
{
    // The first four bytes are kept for the record mark; XDR writes behind them.
    QByteArray out(4 + int(bodySize), '\0');
    XDR x;
    xdrmem_create(&x, out.data() + 4, bodySize, XDR_ENCODE);
    const bool ok = encode(&x);
    // The position has to be read before xdr_destroy() ends the stream.
    const u_int used = xdr_getpos(&x);
    xdr_destroy(&x);
    // An empty array tells the caller that encoding failed, as a real record has at least its
    // mark.
    if (!ok)
        return QByteArray();
    out.truncate(4 + int(used));
    // The top bit marks the last fragment and the other 31 bits give the length without the mark:
    // 40 bytes give 0x80000028.
    qToBigEndian<quint32>(LastFragment | used, out.data());
    return out;
}

// Room for a header without credentials: xid, direction, and at most
// eight more words and two empty authenticators.
constexpr u_int HeaderRoom = 64;

} // namespace

QByteArray encodeCall(quint32 xid, quint32 program, quint32 version, quint32 procedure, xdrproc_t args, void* argp)
{
    rpc_msg m {};
    m.rm_xid = xid;
    m.rm_direction = CALL;
    m.rm_call.cb_rpcvers = 2;
    m.rm_call.cb_prog = program;
    m.rm_call.cb_vers = version;
    m.rm_call.cb_proc = procedure;
    m.rm_call.cb_cred = _null_auth;
    m.rm_call.cb_verf = _null_auth;
    // An upper bound for the buffer; encodeRecord() cuts the array down to what was written.
    const u_int size = HeaderRoom + u_int(xdr_sizeof(args, argp));
    return encodeRecord(size, [&](XDR* x) { return xdr_callmsg(x, &m) && args(x, argp); });
}

QByteArray encodeReply(quint32 xid, xdrproc_t results, void* resp)
{
    rpc_msg m {};
    m.rm_xid = xid;
    m.rm_direction = REPLY;
    m.rm_reply.rp_stat = MSG_ACCEPTED;
    m.acpted_rply.ar_verf = _null_auth;
    m.acpted_rply.ar_stat = SUCCESS;
    // xdr_replymsg() calls the results routine itself through these two fields, so nothing is
    // encoded separately after the header.
    m.acpted_rply.ar_results.where = static_cast<caddr_t>(resp);
    m.acpted_rply.ar_results.proc = results;
    const u_int size = HeaderRoom + u_int(xdr_sizeof(results, resp));
    return encodeRecord(size, [&](XDR* x) { return xdr_replymsg(x, &m); });
}

std::optional<quint32> xidOf(const QByteArray& record)
{
    if (record.size() < 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(record.constData());
}

ReplyStatus decodeReply(const QByteArray& record, xdrproc_t results, void* resp)
{
    // Authenticator bodies land in buffers of their largest size, never in
    // memory the decoder would allocate.
    char verf[MAX_AUTH_BYTES];
    rpc_msg m {};
    m.acpted_rply.ar_verf.oa_base = verf;
    m.acpted_rply.ar_results.where = static_cast<caddr_t>(resp);
    m.acpted_rply.ar_results.proc = results;
    XDR x;
    // The cast is needed for the XDR interface alone: a decoding stream only reads from the
    // record.
    xdrmem_create(&x, const_cast<char*>(record.constData()), u_int(record.size()), XDR_DECODE);
    const bool ok = xdr_replymsg(&x, &m);
    xdr_destroy(&x);
    // m started out zeroed and holds whatever was decoded before the failure. A record that ends
    // before its direction word leaves CALL, which is 0, and so counts as garbled.
    if (!ok || m.rm_direction != REPLY) {
        // A reply that was accepted but not successful has no results:
        // the header alone decoded.
        if (m.rm_direction == REPLY && m.rm_reply.rp_stat == MSG_ACCEPTED && m.acpted_rply.ar_stat != SUCCESS)
            return ReplyStatus::NotAccepted;
        if (m.rm_direction == REPLY && m.rm_reply.rp_stat == MSG_DENIED)
            return ReplyStatus::Denied;
        return ReplyStatus::Garbled;
    }
    if (m.rm_reply.rp_stat != MSG_ACCEPTED)
        return ReplyStatus::Denied;
    if (m.acpted_rply.ar_stat != SUCCESS)
        return ReplyStatus::NotAccepted;
    return ReplyStatus::Success;
}

namespace {
// Decodes a call header; the authenticators go to the given buffers.
bool decodeHeader(XDR* x, rpc_msg& m, char* cred, char* verf)
{
    // Both buffers must hold MAX_AUTH_BYTES and outlive the decoding.
    m.rm_call.cb_cred.oa_base = cred;
    m.rm_call.cb_verf.oa_base = verf;
    return xdr_callmsg(x, &m) && m.rm_direction == CALL && m.rm_call.cb_rpcvers == 2;
}
} // namespace

std::optional<Call> decodeCall(const QByteArray& record)
{
    char cred[MAX_AUTH_BYTES], verf[MAX_AUTH_BYTES];
    rpc_msg m {};
    XDR x;
    xdrmem_create(&x, const_cast<char*>(record.constData()), u_int(record.size()), XDR_DECODE);
    const bool ok = decodeHeader(&x, m, cred, verf);
    xdr_destroy(&x);
    if (!ok)
        return std::nullopt;
    Call c;
    c.xid = m.rm_xid;
    c.program = quint32(m.rm_call.cb_prog);
    c.version = quint32(m.rm_call.cb_vers);
    c.procedure = quint32(m.rm_call.cb_proc);
    // The whole record is kept because the arguments cannot be decoded until the caller has chosen
    // a routine for this procedure.
    c.record = record;
    return c;
}

// Goes through the header again, since the authenticators vary in length and the arguments start
// right behind them. On false, argp may be partly filled.
bool decodeArgs(const Call& call, xdrproc_t args, void* argp)
{
    char cred[MAX_AUTH_BYTES], verf[MAX_AUTH_BYTES];
    rpc_msg m {};
    XDR x;
    xdrmem_create(&x, const_cast<char*>(call.record.constData()), u_int(call.record.size()), XDR_DECODE);
    const bool ok = decodeHeader(&x, m, cred, verf) && args(&x, argp);
    xdr_destroy(&x);
    return ok;
}

// The buffer changes only when the last fragment is there; until then each call starts again at
// its front. Fragments of 10 and 5 bytes move pos to 14 and then 23, and give a record of 15
// bytes.
std::optional<QByteArray> takeRecord(QByteArray& buffer, qsizetype maxSize, bool& tooLong)
{
    tooLong = false;
    QByteArray record;
    qsizetype pos = 0;
    for (;;) {
        if (buffer.size() - pos < 4)
            return std::nullopt;
        const quint32 mark = qFromBigEndian<quint32>(buffer.constData() + pos);
        const qsizetype length = qsizetype(mark & ~LastFragment);
        // Judged by the announced length, before the fragment has arrived, so an oversized record
        // is not waited for.
        if (record.size() + length > maxSize) {
            tooLong = true;
            return std::nullopt;
        }
        if (buffer.size() - pos - 4 < length)
            return std::nullopt;
        record.append(buffer.constData() + pos + 4, length);
        pos += 4 + length;
        if (mark & LastFragment) {
            buffer.remove(0, pos);
            return record;
        }
    }
}

// Progress is kept between calls: mRecord holds the fragments joined so far and mPos the place of
// the next mark.
std::optional<QByteArray> RecordReader::take(bool& tooLong)
{
    tooLong = false;
    std::optional<QByteArray> out;
    for (;;) {
        if (mInput.size() - mPos < 4)
            break;
        const quint32 mark = qFromBigEndian<quint32>(mInput.constData() + mPos);
        const qsizetype length = qsizetype(mark & ~LastFragment);
        if (mRecord.size() + length > mMaxSize) {
            // Neither mPos nor mRecord moves, so further calls report the same until clear() is
            // called.
            tooLong = true;
            break;
        }
        if (mInput.size() - mPos - 4 < length)
            break;
        mRecord.append(mInput.constData() + mPos + 4, length);
        mPos += 4 + length;
        if (mark & LastFragment) {
            out = std::move(mRecord);
            // Gives the next record a defined empty start after the move.
            mRecord = QByteArray();
            break;
        }
    }
    // Bytes looked at go once they are the larger part of the buffer: each
    // is moved a bounded number of times.
    if (mPos > 0 && mPos * 2 >= mInput.size()) {
        // With 60 of 100 bytes used, 40 are moved to the front; with 30 used, nothing is moved
        // yet.
        mInput.remove(0, mPos);
        mPos = 0;
    }
    return out;
}

// Forgets a half-joined record along with the input; the size limit stays.
void RecordReader::clear()
{
    mInput.clear();
    mPos = 0;
    mRecord.clear();
}

} // namespace OncRpc
