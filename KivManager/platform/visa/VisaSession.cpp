#include "VisaSession.h"
#include "VisaWaits.h"

#include "GpibTransport.h"
#include "Vxi11Transport.h"
#include "HislipTransport.h"
#include "SerialTransport.h"
#include "TcpSocketTransport.h"
#include "UsbTmcTransport.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPortInfo>

namespace {
VisaWaitHook& defaultWaitHook()
{
    static VisaWaitHook hook;
    return hook;
}

// How many waits' hooks run on this thread (a hook may reach another
// session's wait).
thread_local int tHooksRunning = 0;
} // namespace

bool AnyVisaWaitRunning()
{
    return tHooksRunning > 0;
}

VisaSession::VisaSession() = default;

void VisaSession::setDefaultWaitHook(VisaWaitHook hook)
{
    defaultWaitHook() = std::move(hook);
}

void VisaSession::refuseWhileWaiting() const
{
    if (mWaiting)
        VisaErr::raise(VisaErr::ResourceBusy,
                       QStringLiteral("\"%1\" is waiting for the reply to another exchange.").arg(mRsrcName));
}

// The waits of one call of the session: the pump that its transport runs
// between short waits (the wait hook, told what is awaited and for how
// long), and the hook's last call when the call ends.
class VisaSession::WaitScope {
public:
    explicit WaitScope(VisaSession& s) : mSession(s), mHook(s.mWaitHook ? s.mWaitHook : defaultWaitHook())
    {
        if (mHook)
            mPump = [this] { tick(); };
    }
    ~WaitScope()
    {
        mSession.mWaiting = false;
        if (!mHooked)
            return;
        VisaWaitInfo info;
        info.resource = mSession.mRsrcName;
        info.finished = true;
        try {
            mHook(info);
        } catch (...) {
        }
    }
    bool hooked() const { return bool(mHook); }
    // The pump for the transport's deadlines, or none without a hook.
    const Deadline::Pump* pump() const { return mHook ? &mPump : nullptr; }
    // Runs the hook once; a KivError from it (Cancelled) ends the wait.
    void tick()
    {
        VisaWaitInfo info;
        info.resource = mSession.mRsrcName;
        info.awaited = QString::fromLatin1(mSession.mLastMessage.trimmed());
        info.connecting = mSession.mConnecting;
        info.elapsedMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(Deadline::Clock::now() - mStarted).count());
        info.timeoutMs = mSession.mTimeoutMs;
        mHooked = true;
        mLastTick = Deadline::Clock::now();
        mSession.mWaiting = true;
        ++tHooksRunning;
        try {
            mHook(info);
        } catch (...) {
            --tHooksRunning;
            mSession.mWaiting = false;
            throw;
        }
        --tHooksRunning;
        mSession.mWaiting = false;
    }
    // Runs the hook when a slice has passed since it last ran (or since the
    // wait began): bytes that keep coming never keep it from running.
    void tickIfDue()
    {
        if (mHook && Deadline::Clock::now() - mLastTick >= std::chrono::milliseconds(Deadline::SliceMs))
            tick();
    }

private:
    VisaSession& mSession;
    VisaWaitHook mHook;
    Deadline::Pump mPump;
    Deadline::Clock::time_point mStarted = Deadline::Clock::now();
    Deadline::Clock::time_point mLastTick = mStarted;
    bool mHooked = false;
};

VisaSession::~VisaSession()
{
    Close();
}

void VisaSession::setRsrcName(const QString& name)
{
    if (name == mRsrcName)
        return;
    Close();
    mRsrcName = name;
    try {
        mInterfaceType = VisaResource::parse(name).interfaceType();
    } catch (const KivError&) {
        mInterfaceType = 0;
    }
}

void VisaSession::setTimeout(int ms)
{
    mTimeoutMs = ms < 0 ? 0 : ms;
}

int VisaSession::InterfaceType() const
{
    if (mTransport && mInjected)
        return mTransport->interfaceType();
    return mInterfaceType;
}

void VisaSession::setTransport(std::shared_ptr<VisaTransport> transport)
{
    Close();
    mTransport = std::move(transport);
    mInjected = mTransport != nullptr;
}

std::shared_ptr<VisaTransport> VisaSession::makeTransport(const VisaResource& r)
{
    switch (r.kind) {
    case VisaResource::Kind::TcpSocket: return std::make_shared<TcpSocketTransport>();
    case VisaResource::Kind::Vxi11: return std::make_shared<Vxi11Transport>();
    case VisaResource::Kind::Hislip: return std::make_shared<HislipTransport>();
    case VisaResource::Kind::Serial: return std::make_shared<SerialTransport>();
    case VisaResource::Kind::Usb: return std::make_shared<UsbTmcTransport>();
    case VisaResource::Kind::Gpib: return std::make_shared<GpibTransport>();
    }
    return nullptr;
}

VisaIoSettings VisaSession::ioSettings() const
{
    VisaIoSettings s;
    s.timeoutMs = mTimeoutMs;
    s.baudRate = mAsrl.BaudRate;
    s.dataBits = mAsrl.DataBits;
    s.parity = mAsrl.Parity;
    s.flowControl = mAsrl.FlowControl;
    s.stopBits = mAsrl.StopBits;
    s.xonChar = mAsrl.XOnCharacter & 0xFF;
    s.xoffChar = mAsrl.XOffCharacter & 0xFF;
    s.termChar = mRdWrt.TerminationCharacter & 0xFF;
    s.termCharEnabled = mRdWrt.TerminationCharacterEnabled;
    s.receiveBufferSize = mReceiveBufferSize;
    return s;
}

void VisaSession::Open()
{
    if (IsOpen())
        return;
    refuseWhileWaiting();
    mPending.clear();
    mPendingEnd = false;
    mHeldWrite.clear();
    mStatus = 0;
    mRepliesOwed = 0;
    mMessageAsks = false;
    VisaResource res;
    if (mInjected) {
        try {
            res = VisaResource::parse(mRsrcName);
        } catch (const KivError&) {
            res.text = mRsrcName;   // a scripted transport needs no valid name
        }
    } else {
        res = VisaResource::parse(mRsrcName);
        mTransport = makeTransport(res);
    }
    if (res.kind == VisaResource::Kind::Serial)
        checkSerialEnds();
    mResource = res;
    mApplied = ioSettings();
    mLastMessage.clear();
    mConnecting = true;
    WaitScope waits(*this);
    try {
        mTransport->open(res, mApplied, Deadline(mTimeoutMs, waits.pump()));
    } catch (...) {
        mConnecting = false;
        Close();
        throw;
    }
    mConnecting = false;
}

void VisaSession::Close()
{
    if (mTransport && mTransport->isOpen())
        mTransport->close();
    if (!mInjected)
        mTransport.reset();
    mOutOfStep = false;
    mOpenStreamMessage = false;
    mPending.clear();
    mPendingEnd = false;
    mHeldWrite.clear();
    mRepliesOwed = 0;
    mMessageAsks = false;
}

bool VisaSession::IsOpen() const
{
    return mTransport && mTransport->isOpen();
}

VisaTransport& VisaSession::requireOpen()
{
    if (!IsOpen())
        VisaErr::raise(VisaErr::InvalidObject,
                       QStringLiteral("The VISA session \"%1\" is not open.").arg(mRsrcName));
    syncSettings();
    return *mTransport;
}

void VisaSession::syncSettings()
{
    const VisaIoSettings now = ioSettings();
    if (!(now == mApplied)) {
        mTransport->applySettings(now);
        mApplied = now;
    }
}

void VisaSession::lost(const QString& what)
{
    const QString name = mRsrcName;
    Close();
    VisaErr::raise(VisaErr::ConnectionLost,
                   QStringLiteral("The connection to \"%1\" was closed by the instrument %2.").arg(name, what));
}

void VisaSession::checkSerialEnds() const
{
    for (const int protocol : {mAsrl.EndInProtocol, mAsrl.EndOutProtocol}) {
        if (protocol == 3)
            VisaErr::raise(VisaErr::NotSupported,
                           QStringLiteral("\"%1\": a serial break as the end of a message is not available on this "
                                          "system.").arg(mRsrcName));
        if (protocol < 0 || protocol > 3)
            VisaErr::raise(VisaErr::InvalidSetup,
                           QStringLiteral("\"%1\": %2 is no serial end protocol (0 to 3).").arg(mRsrcName).arg(protocol));
    }
}

bool VisaSession::serialLine() const
{
    return mTransport && mTransport->interfaceType() == VisaInterface::Serial;
}

char VisaSession::lastBitMask() const
{
    const int bits = mAsrl.DataBits >= 5 && mAsrl.DataBits <= 8 ? mAsrl.DataBits : 8;
    return static_cast<char>(1 << (bits - 1));
}

const QByteArray& VisaSession::termCharBytes()
{
    const char c = static_cast<char>(mRdWrt.TerminationCharacter & 0xFF);
    if (mTermCharBytes.size() != 1 || mTermCharBytes[0] != c)
        mTermCharBytes = QByteArray(1, c);
    return mTermCharBytes;
}

void VisaSession::Write(const QString& text)
{
    WriteBytes(text.toLatin1());
}

void VisaSession::WriteBytes(const QByteArray& data)
{
    writeRaw(data, mRdWrt.SendEndEnable);
}

void VisaSession::writeRaw(const QByteArray& data, bool end)
{
    refuseWhileWaiting();
    VisaTransport& t = requireOpen();
    // A new query (not the next piece of a message) starts on a link in
    // step. A command that asks for nothing goes at once: no reply of the
    // link is taken for its own, and the next query brings the link back.
    if (mOutOfStep && !mOpenStreamMessage && mHeldWrite.isEmpty() && data.contains('?'))
        resync(t);
    mMessageAsks = mMessageAsks || data.contains('?');
    mLastMessage = (mOpenStreamMessage || !mHeldWrite.isEmpty() ? mLastMessage : QByteArray()) + data;
    if (mLastMessage.size() > 60)
        mLastMessage = mLastMessage.left(57) + "...";
    WaitScope waits(*this);
    const Deadline deadline(mTimeoutMs, waits.pump());
    try {
        if (t.isStream()) {
            if (!end) {
                t.write(data, false, deadline);
                mOpenStreamMessage = mOpenStreamMessage || !data.isEmpty();
                return;
            }
            mOpenStreamMessage = false;
            // A serial line ends a message as its End Out protocol says:
            // with nothing, with the last byte's highest data bit, or with
            // the termination character.
            if (serialLine() && mAsrl.EndOutProtocol != 2) {
                QByteArray out = data;
                if (mAsrl.EndOutProtocol == 1 && !out.isEmpty()) {
                    const char mask = lastBitMask();
                    for (qsizetype i = 0; i + 1 < out.size(); ++i)
                        out[i] = static_cast<char>(out[i] & ~mask);
                    out[out.size() - 1] = static_cast<char>(out[out.size() - 1] | mask);
                }
                t.write(out, true, deadline);
                messageWritten();
                return;
            }
            const QByteArray& term = mRdWrt.WriteTermination.isEmpty() ? termCharBytes() : mRdWrt.WriteTermination;
            t.write(data.endsWith(term) ? data : data + term, true, deadline);
            messageWritten();
            return;
        }
        // A message-based bus gets the pieces of one message in one go.
        mHeldWrite += data;
        if (!end)
            return;
        const QByteArray message = mHeldWrite;
        mHeldWrite.clear();
        t.write(message, true, deadline);
        messageWritten();
    } catch (const KivError& e) {
        // A transport that could not keep the link in step closed it.
        if (e.number() == VisaErr::ConnectionLost || !t.isOpen())
            Close();
        throw;
    }
}

QString VisaSession::Read(qsizetype count)
{
    return QString::fromLatin1(ReadBytes(count));
}

QByteArray VisaSession::ReadBytes(qsizetype count)
{
    refuseWhileWaiting();
    VisaTransport& t = requireOpen();
    if (count < 1)
        count = mRdWrt.DefaultBufferSize > 0 ? mRdWrt.DefaultBufferSize : 8192;
    WaitScope waits(*this);
    const Deadline deadline(mTimeoutMs, waits.pump());
    // Serial reads end as the End In protocol says (the termination
    // character by default); the termination character ends any read
    // while it is enabled.
    const bool serial = serialLine();
    const bool useTerm = mRdWrt.TerminationCharacterEnabled || (serial ? mAsrl.EndInProtocol == 2 : t.isStream());
    const bool useLastBit = serial && mAsrl.EndInProtocol == 1;
    const char lastBit = lastBitMask();
    const bool endEnds = !mRdWrt.SuppressEndEnable;
    const char term = static_cast<char>(mRdWrt.TerminationCharacter & 0xFF);
    QByteArray reply;
    mStatus = 0;
    mLastEnd = ReadEnd::None;
    mLastReadSilent = false;
    // A reply read up to its end is no longer owed; one cut by the count,
    // or by a timeout or a cancel, still is.
    const auto counted = qScopeGuard([this] {
        if (mLastEnd == ReadEnd::TermChar || mLastEnd == ReadEnd::End)
            replyRead();
    });

    // Where the transport allows it, reads go in short slices with the hook
    // between them; other transports run the pump inside their waits.
    const bool sliced = waits.hooked() && t.waitsInSlices();

    for (;;) {
        // Serve what is pending first.
        if (!mPending.isEmpty()) {
            const qsizetype room = count - reply.size();
            qsizetype take = qMin(room, mPending.size());
            bool atTerm = false;
            if (useTerm) {
                const qsizetype pos = mPending.indexOf(term);
                if (pos >= 0 && pos < take) {
                    take = pos + 1;
                    atTerm = true;
                }
            }
            if (useLastBit) {
                for (qsizetype i = 0; i < take; ++i)
                    if (mPending[i] & lastBit) {
                        take = i + 1;
                        atTerm = true;
                        break;
                    }
            }
            reply += mPending.left(take);
            mPending.remove(0, take);
            const bool atEnd = mPending.isEmpty() && mPendingEnd;
            if (mPending.isEmpty())
                mPendingEnd = false;
            if (atTerm) {
                mStatus = VisaStatusCode::TermChar;
                mLastEnd = ReadEnd::TermChar;
                return reply;
            }
            if (atEnd) {
                mLastEnd = ReadEnd::End;
                return reply;
            }
            if (reply.size() >= count) {
                mStatus = VisaStatusCode::MoreData;
                mLastEnd = ReadEnd::Count;
                return reply;
            }
        }
        if (deadline.expired())
            timedOut(reply, t.isStream());
        // The reply is not whole yet: the window system gets its turn even
        // while the bytes keep coming one by one.
        try {
            waits.tickIfDue();
        } catch (const KivError& e) {
            if (e.number() == VisaErr::Cancelled)
                cancelledRead(reply, t.isStream());
            throw;
        }
        VisaChunk chunk;
        try {
            // A message-based bus is asked for no more than fits: the rest
            // of a longer reply stays with the instrument for the next read.
            const qsizetype want = t.isStream() ? qMax<qsizetype>(count - reply.size(), 4096) : count - reply.size();
            chunk = sliced ? t.read(want, Deadline(deadline.sliceMs())) : t.read(want, deadline);
        } catch (const KivError& e) {
            if (e.number() == VisaErr::ConnectionLost || !t.isOpen())
                Close();
            else if (e.number() == VisaErr::Cancelled)
                cancelledRead(reply, t.isStream());
            throw;
        }
        if (sliced && chunk.status == VisaChunk::Status::Timeout && !deadline.expired()) {
            try {
                waits.tick();
            } catch (const KivError& e) {
                if (e.number() == VisaErr::Cancelled)
                    cancelledRead(reply, t.isStream());
                throw;
            }
            continue;
        }
        switch (chunk.status) {
        case VisaChunk::Status::Timeout:
            timedOut(reply, t.isStream());
        case VisaChunk::Status::PeerClosed:
            lost(reply.isEmpty() && chunk.data.isEmpty() ? QStringLiteral("before it replied")
                                                          : QStringLiteral("in the middle of a reply"));
        case VisaChunk::Status::Data:
            if (chunk.end && endEnds && chunk.data.isEmpty()) {
                // END on an empty last piece ends the message all the same.
                mPendingEnd = false;
                mLastEnd = ReadEnd::End;
                return reply;
            }
            mPending += chunk.data;
            mPendingEnd = chunk.end && endEnds;
            break;
        }
    }
}

void VisaSession::cancelledRead(const QByteArray& partial, bool stream)
{
    // The late reply, or the rest of it, is dropped before the next command.
    if (stream)
        mPending.prepend(partial);
    mOutOfStep = true;
}

void VisaSession::timedOut(const QByteArray& partial, bool stream)
{
    mLastReadSilent = partial.isEmpty();
    // The part read so far stays for a read that goes on waiting; the next
    // write drops it with whatever arrives meanwhile.
    if (stream)
        mPending.prepend(partial);
    mOutOfStep = true;
    VisaErr::raiseTimeout();
}

void VisaSession::messageWritten()
{
    if (mMessageAsks)
        ++mRepliesOwed;
    mMessageAsks = false;
}

void VisaSession::replyRead()
{
    if (mRepliesOwed > 0)
        --mRepliesOwed;
}

void VisaSession::resync(VisaTransport& t)
{
    const QByteArray saved = mLastMessage;
    mLastMessage = QByteArrayLiteral("*OPC?");
    struct Restore {
        VisaSession& s;
        QByteArray message;
        ~Restore() { s.mLastMessage = message; }
    } restore{*this, saved};
    WaitScope waits(*this);
    const Deadline deadline(qBound(ResyncFloorMs, mTimeoutMs, ResyncLimitMs), waits.pump());
    mPendingEnd = false;
    try {
        if (!t.isStream()) {
            // A bus without device clear tells a late reply by its message
            // (HiSLIP ids, a driver read left to end): the transport drops it.
            mPending.clear();
            t.deviceClear(deadline);
            mOutOfStep = false;
            mRepliesOwed = 0;
            return;
        }
        // Input already here is kept: its lines are replies the link owes,
        // counted like those still to come. The part of a reply that a
        // timeout cut stays in front, so the rest of it ends the same line.
        const QByteArray& term = mRdWrt.WriteTermination.isEmpty() ? termCharBytes() : mRdWrt.WriteTermination;
        t.write(QByteArrayLiteral("*OPC?") + term, true, deadline);
        ++mRepliesOwed;
        const char lineEnd = static_cast<char>(mRdWrt.TerminationCharacter & 0xFF);
        // The marker's answer ("1", or "0" while the controller still works
        // on an operation) is the line after every reply still owed, and the
        // last the controller sends: one followed by more input was a late
        // answer that looked the same. A reply cut off part-way that never
        // ends has the marker's answer end its line.
        bool marker = false;
        for (;;) {
            qsizetype at;
            while ((at = mPending.indexOf(lineEnd)) >= 0) {
                const QByteArray line = mPending.left(at).trimmed();
                marker = line.endsWith('1') || line.endsWith('0');
                mPending.remove(0, at + 1);
                replyRead();
            }
            const bool lastLine = marker && mPending.isEmpty();
            const bool quietCheck = lastLine && mRepliesOwed == 0;
            if (!quietCheck && deadline.expired()) {
                // A controller that never answered some query owes lines it
                // will not send: its marker-like last line is taken at the
                // end of the wait.
                if (lastLine) {
                    mRepliesOwed = 0;
                    mOutOfStep = false;
                    return;
                }
                VisaErr::raiseTimeout();
            }
            const int wait = quietCheck ? qMin(ResyncQuietMs, deadline.sliceMs()) : deadline.sliceMs();
            const VisaChunk chunk = t.read(4096, Deadline(wait));
            if (chunk.status == VisaChunk::Status::PeerClosed)
                lost(QStringLiteral("while the link was brought back in step"));
            if (chunk.status == VisaChunk::Status::Timeout) {
                if (quietCheck) {
                    mOutOfStep = false;
                    return;
                }
                if (waits.hooked())
                    waits.tick();
                continue;
            }
            mPending += chunk.data;
            if (!chunk.data.isEmpty())
                marker = false;
            waits.tickIfDue();
        }
    } catch (const KivError& e) {
        mPending.clear();
        if (e.number() == VisaErr::ConnectionLost || !t.isOpen())
            Close();
        throw;
    }
}

qsizetype VisaSession::AvailableNumber()
{
    if (!IsOpen())
        return 0;
    syncSettings();
    return mPending.size() + mTransport->bytesAvailable();
}

int VisaSession::ReadSTB()
{
    refuseWhileWaiting();
    VisaTransport& t = requireOpen();
    {
        WaitScope waits(*this);
        std::optional<int> stb;
        try {
            stb = t.serialPoll(Deadline(mTimeoutMs, waits.pump()));
        } catch (const KivError& e) {
            if (e.number() == VisaErr::ConnectionLost || !t.isOpen())
                Close();
            throw;
        }
        if (stb)
            return *stb;
    }
    // No serial poll on this bus: ask for the status byte, but never as the
    // tail of a message held back without END.
    if (MessagePending())
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": the status byte cannot be asked for while a message "
                                                   "is held back without END.")
                                        .arg(mRsrcName));
    writeRaw(QByteArrayLiteral("*STB?"), true);
    const QString text = QString::fromLatin1(ReadBytes(0).trimmed());
    const std::optional<int> stb = parseStatusByte(text);
    if (!stb) {
        mOutOfStep = true;   // the answer to another query, perhaps
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\" answered the status byte query with \"%2\".")
                                        .arg(mRsrcName, text.left(40)));
    }
    return *stb;
}

std::optional<int> VisaSession::parseStatusByte(const QString& reply)
{
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{1,3}$"));
    if (!number.match(reply).hasMatch())
        return std::nullopt;
    const int v = reply.toInt();
    if (v > 255)
        return std::nullopt;
    return v;
}

void VisaSession::Flush(int mask, bool discard)
{
    if (!IsOpen())
        return;
    const int inMask = VisaBuffer::ReadBuf | VisaBuffer::ReadBufDiscard | VisaBuffer::IoInBuf |
                       VisaBuffer::IoInBufDiscard;
    const int outDiscard = VisaBuffer::WriteBufDiscard | VisaBuffer::IoOutBufDiscard;
    if ((mask & inMask) && (discard || (mask & (VisaBuffer::ReadBufDiscard | VisaBuffer::IoInBufDiscard)))) {
        mPending.clear();
        mPendingEnd = false;
        mTransport->discardInput();
    }
    if (mask & outDiscard)
        mHeldWrite.clear();
}

void VisaSession::SetBufferSize(int mask, int size)
{
    if (mask & (VisaBuffer::IoInBuf | VisaBuffer::ReadBuf))
        mReceiveBufferSize = size < 0 ? 0 : size;
    if (IsOpen())
        syncSettings();
}

quint32 VisaSession::ResourceImplVersion()
{
    return 0x00500100u;
}

QString VisaSession::ResourceManufacturerName()
{
    return QStringLiteral("KivManager VISA layer (sockets, VXI-11, HiSLIP, serial, USBTMC, linux-gpib)");
}

QStringList VisaSession::FindResource(const QString& query)
{
    QStringList all;
    static const QRegularExpression ttyS(QStringLiteral("^ttyS([0-9]+)$"));
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const auto m = ttyS.match(info.portName());
        if (m.hasMatch())
            all << QStringLiteral("ASRL%1::INSTR").arg(m.captured(1).toInt() + 1);
        else
            all << QStringLiteral("ASRL%1::INSTR").arg(info.systemLocation());
    }
    all << UsbTmcTransport::findResources();
    return MatchResources(all, query);
}

QStringList VisaSession::MatchResources(const QStringList& all, const QString& query)
{
    // "?*" and "*" list everything; otherwise a VISA-style pattern with
    // "?" (one character) and "*" (any run), ignoring letter case.
    if (query == QStringLiteral("?*") || query == QStringLiteral("*") || query.isEmpty())
        return all;
    // Built here rather than as a file glob: a glob's "*" stops at "/", and
    // serial ports named by their device path hold one.
    QString pattern;
    for (const QChar c : query) {
        if (c == u'?')
            pattern += u'.';
        else if (c == u'*')
            pattern += QStringLiteral(".*");
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList matching;
    for (const QString& r : all)
        if (re.match(r).hasMatch())
            matching << r;
    return matching;
}
