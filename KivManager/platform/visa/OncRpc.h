#pragma once

#include <QByteArray>
#include <optional>
#include <rpc/rpc.h>

// ONC RPC messages over TCP: calls and replies built and read with the XDR
// routines of libtirpc (no authentication), and the record marking that
// frames them on the stream. The VXI-11 client moves the bytes itself so
// that every wait has its deadline and the caller's pump.
namespace OncRpc {

// One call: the call header and the arguments, framed as one record.
QByteArray encodeCall(quint32 xid, quint32 program, quint32 version, quint32 procedure, xdrproc_t args, void* argp);
// An accepted, successful reply with its results, framed as one record.
QByteArray encodeReply(quint32 xid, xdrproc_t results, void* resp);

// The transaction id a record starts with; nullopt for a record too short.
std::optional<quint32> xidOf(const QByteArray& record);

enum class ReplyStatus { Success, Garbled, Denied, NotAccepted };
// Reads a reply record's header and decodes its results into resp.
ReplyStatus decodeReply(const QByteArray& record, xdrproc_t results, void* resp);

struct Call {
    quint32 xid = 0;
    quint32 program = 0;
    quint32 version = 0;
    quint32 procedure = 0;
    QByteArray record;   // the whole record, for decodeArgs
};
// Reads a call record's header; nullopt when it is not a version 2 call.
std::optional<Call> decodeCall(const QByteArray& record);
// Decodes a call's arguments into argp.
bool decodeArgs(const Call& call, xdrproc_t args, void* argp);

// Takes one whole record off the front of buffer, its fragments joined;
// nullopt while it has not fully arrived. Sets tooLong (and takes
// nothing) when the record announces more than maxSize bytes.
std::optional<QByteArray> takeRecord(QByteArray& buffer, qsizetype maxSize, bool& tooLong);

// Joins the fragments of records as their bytes arrive, each byte looked at
// once: a fragment is moved into the record as soon as it is whole, so a
// long record (or an endless run of empty fragments) costs time in
// proportion to the bytes received, never a rescan of what came before.
class RecordReader {
public:
    explicit RecordReader(qsizetype maxSize) : mMaxSize(maxSize) {}
    void append(const QByteArray& bytes) { mInput += bytes; }
    // One whole record, or nullopt while it has not fully arrived. Sets
    // tooLong (and takes nothing) when the record grows past maxSize.
    std::optional<QByteArray> take(bool& tooLong);
    void clear();
    // Bytes held: fragments joined so far and input not yet looked at.
    qsizetype held() const { return mRecord.size() + mInput.size() - mPos; }

private:
    qsizetype mMaxSize;
    QByteArray mInput;
    qsizetype mPos = 0;     // where the next fragment header starts in mInput
    QByteArray mRecord;     // the fragments of the record in progress
};

} // namespace OncRpc
