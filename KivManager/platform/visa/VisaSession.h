#pragma once

#include "VisaErrors.h"
#include "VisaResource.h"
#include "VisaTransport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// What a session tells its wait hook while it waits for an instrument.
struct VisaWaitInfo {
    QString resource;
    QString awaited;       // the message whose reply is awaited (shortened)
    int elapsedMs = 0;
    int timeoutMs = 0;
    bool connecting = false; // the session waits for its connection, not a reply
    bool finished = false; // the wait has ended: the last call of this wait
    // What the wait is for, in the user's words, when it is not a reply or
    // a connection (a settling time before a reading); empty: the above.
    QString activity;
};
// Runs between the short waits of an exchange (about every 20 ms): while
// the session connects, writes, reads or asks for the status byte. It may let
// the window system work, and throws a KivError (VisaErr::Cancelled) to end
// the wait at once.
using VisaWaitHook = std::function<void(const VisaWaitInfo&)>;

// One VISA session: the resource name, its settings, and the transport the
// name selects, opened on demand. Members follow the VISA control the
// program was written against: Open, Close, Write, Read (with a count),
// ReadSTB, Flush, SetBufferSize, Timeout, RsrcName, InterfaceType,
// VisaStatus, the serial settings (Asrl) and the read/write settings (RdWrt).
//
// Text goes out and comes in as Latin-1, one byte per character.
class VisaSession {
public:
    struct AsrlSettings {
        qint32 BaudRate = 9600;
        int DataBits = 8;
        int Parity = 0;        // 0 none, 1 odd, 2 even
        int FlowControl = 0;   // 0 none, 1 XON/XOFF, 2 RTS/CTS
        int StopBits = 10;     // 10 one, 20 two
        // How a serial read ends (EndIn) and what a write with END sends
        // after its data (EndOut): 0 none, 1 last bit, 2 termination
        // character, 3 break. Reads also end at the termination character
        // while RdWrt.TerminationCharacterEnabled is set. This system has no
        // break (refused when the session opens); the last bit is the
        // highest data bit.
        int EndInProtocol = 2;
        int EndOutProtocol = 2;
        // The characters of XON/XOFF flow control.
        int XOnCharacter = 17;
        int XOffCharacter = 19;
    };
    struct RdWrtSettings {
        bool SendEndEnable = true;        // a write ends the message
        // The instrument's END indicator does not end a read: it goes on to
        // the termination character, the count or the timeout.
        bool SuppressEndEnable = false;
        int TerminationCharacter = 10;
        // Message-based buses end reads at the termination character only
        // when this is set; sockets and serial lines always do.
        bool TerminationCharacterEnabled = false;
        int DefaultBufferSize = 8192;     // bytes a Read without count asks for
        // What a write with END appends on sockets and serial lines; empty:
        // the termination character.
        QByteArray WriteTermination;
    };

    VisaSession();
    ~VisaSession();
    VisaSession(const VisaSession&) = delete;
    VisaSession& operator=(const VisaSession&) = delete;

    QString RsrcName() const { return mRsrcName; }
    // Sets the resource name; an open session is closed first.
    void setRsrcName(const QString& name);

    int Timeout() const { return mTimeoutMs; }
    void setTimeout(int ms);

    AsrlSettings& Asrl() { return mAsrl; }
    const AsrlSettings& Asrl() const { return mAsrl; }
    RdWrtSettings& RdWrt() { return mRdWrt; }
    const RdWrtSettings& RdWrt() const { return mRdWrt; }

    // Bytes waiting to be read (serial: Asrl.AvailableNumber).
    qsizetype AvailableNumber();

    // Interface type of the resource (1 GPIB, 4 serial, 6 TCPIP, 7 USB), 0
    // when the name is not a valid resource.
    int InterfaceType() const;

    void Open();
    void Close();    // never fails; closing a closed session does nothing
    bool IsOpen() const;

    void Write(const QString& text);
    void WriteBytes(const QByteArray& data);
    // Reads one reply: up to the END indicator, the termination character or
    // count bytes (count < 1: RdWrt.DefaultBufferSize), whichever comes
    // first, within one total Timeout. A reply cut by the count leaves
    // VisaStatus() at VisaStatusCode::MoreData. A timeout throws
    // VisaErr::Timeout, and the next write first brings the link back in
    // step (OutOfStep). A connection closed in mid-reply throws
    // VisaErr::ConnectionLost and closes the session.
    QString Read(qsizetype count = 0);
    QByteArray ReadBytes(qsizetype count = 0);
    // The status byte: serial poll where the bus has one, else "*STB?". The
    // query is refused while a message is held back without END: it would
    // become the tail of that message.
    int ReadSTB();
    // The status byte in a reply without blanks: a whole number 0 to 255
    // (an optional "+") and nothing else.
    static std::optional<int> parseStatusByte(const QString& reply);
    // True while pieces written without END wait for the end of their message.
    bool MessagePending() const { return !mHeldWrite.isEmpty() || mOpenStreamMessage; }
    // True when the last read timed out without receiving a single byte.
    bool LastReadSilent() const { return mLastReadSilent; }
    // The link is out of step: a read timed out or was cancelled, or its
    // reply made no sense (MarkOutOfStep), so a reply may still be on its
    // way. The next query first brings the link back in step: device clear
    // where the bus has one, else the marker query "*OPC?", whose answer is
    // awaited while every line before it is dropped. The link counts the
    // replies it still owes (queries written, replies not read whole): the
    // marker's answer is the line after that many, and the last once the
    // input stays quiet for ResyncQuietMs. A late answer that looks like the
    // marker's is never taken for it, however late the controller is, up to
    // the wait's limit: only a controller that answers fewer lines than it
    // owes (it dropped a query) has its last marker-like line taken then.
    // Then no late answer is ever taken for the reply to a later query.
    bool OutOfStep() const { return mOutOfStep; }
    void MarkOutOfStep() { mOutOfStep = true; }
    // Longest wait for the marker's answer (or the device clear), whatever
    // the session's timeout: a controller that stays silent costs one
    // timeout per action and at most this much more.
    static constexpr int ResyncLimitMs = 5000;
    static constexpr int ResyncFloorMs = 1000;
    // How long the input must stay quiet after the marker's answer.
    static constexpr int ResyncQuietMs = 150;
    // Mask: VisaBuffer::...; input masks drop unread input.
    void Flush(int mask = VisaBuffer::IoInBuf, bool discard = true);
    void SetBufferSize(int mask, int size);

    // Completion code of the last read.
    long VisaStatus() const { return mStatus; }
    enum class ReadEnd { None, TermChar, End, Count };
    ReadEnd LastReadEnd() const { return mLastEnd; }

    // Facts for the About dialog.
    static quint32 ResourceImplVersion();     // 0x00500100: 5.1.0
    static QString ResourceManufacturerName();
    // Resources this system can see ("?*" lists all): serial ports, USBTMC
    // devices and, with linux-gpib, the GPIB boards' instruments are not
    // probed. Never fails.
    static QStringList FindResource(const QString& query = QStringLiteral("?*"));
    // The names of `all` that match a FindResource pattern.
    static QStringList MatchResources(const QStringList& all, const QString& query);

    // Uses this transport for the next Open instead of the one the resource
    // name selects (scripted instruments in tests). The session keeps it
    // across Close and Open until another one is set; nullptr goes back to
    // the resource name.
    void setTransport(std::shared_ptr<VisaTransport> transport);
    std::shared_ptr<VisaTransport> transport() const { return mTransport; }

    // The hook of this session's waits; without one, the default hook
    // (none unless the program sets one) runs.
    void setWaitHook(VisaWaitHook hook) { mWaitHook = std::move(hook); }
    const VisaWaitHook& waitHook() const { return mWaitHook; }
    static void setDefaultWaitHook(VisaWaitHook hook);
    // True while an exchange waits and its hook runs: any other exchange on
    // the session is refused until it ends.
    bool Waiting() const { return mWaiting; }

    // Builds the transport for a resource (one per interface kind).
    static std::shared_ptr<VisaTransport> makeTransport(const VisaResource& resource);

private:
    VisaIoSettings ioSettings() const;
    void syncSettings();
    VisaTransport& requireOpen();
    [[noreturn]] void lost(const QString& what);
    [[noreturn]] void timedOut(const QByteArray& partial, bool stream);
    void cancelledRead(const QByteArray& partial, bool stream);
    class WaitScope;
    void writeRaw(const QByteArray& data, bool end);
    const QByteArray& termCharBytes();
    // Refuses serial end protocols this system cannot keep.
    void checkSerialEnds() const;
    bool serialLine() const;
    char lastBitMask() const;

    QString mRsrcName;
    int mInterfaceType = 0;     // of mRsrcName, 0 when it is no valid name
    int mTimeoutMs = 2000;
    int mReceiveBufferSize = 0;
    AsrlSettings mAsrl;
    RdWrtSettings mRdWrt;
    long mStatus = 0;
    ReadEnd mLastEnd = ReadEnd::None;

    std::shared_ptr<VisaTransport> mTransport;   // injected, or built at Open
    bool mInjected = false;
    std::optional<VisaResource> mResource;
    VisaIoSettings mApplied;
    QByteArray mPending;        // bytes read from the transport, not yet returned
    bool mPendingEnd = false;   // mPending ends with the END of a message
    QByteArray mTermCharBytes;
    QByteArray mHeldWrite;      // pieces written without END on a bus that needs whole messages
    // A reply may still be on its way (see OutOfStep).
    bool mOutOfStep = false;
    void resync(VisaTransport& t);
    // Replies to queries written on a stream link and not yet read whole.
    int mRepliesOwed = 0;
    // The message being written in pieces holds a query.
    bool mMessageAsks = false;
    void messageWritten();
    void replyRead();
    // A stream write without END left the instrument in the middle of a message.
    bool mOpenStreamMessage = false;
    bool mLastReadSilent = false;
    VisaWaitHook mWaitHook;
    bool mWaiting = false;
    bool mConnecting = false;   // Open waits for the connection
    QByteArray mLastMessage;    // the last message written, for the wait hook
    void refuseWhileWaiting() const;
};
