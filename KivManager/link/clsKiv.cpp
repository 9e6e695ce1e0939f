#include "clsKiv.h"

#include "KivError.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "VisaSession.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <cmath>

namespace {

// Restores a session's timeout on every way out of a block.
class TimeoutRestore {
public:
    explicit TimeoutRestore(VisaSession& v) : mVisa(v), mSaved(v.Timeout()) {}
    ~TimeoutRestore() { mVisa.setTimeout(mSaved); }

private:
    VisaSession& mVisa;
    int mSaved;
};

// Counts a transfer under way for as long as a block runs.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : mDepth(depth) { ++mDepth; }
    ~DepthGuard() { --mDepth; }

private:
    int& mDepth;
};

class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = false; }

private:
    bool& mFlag;
};

// The two fields of a register reply ("*ESR?;:OUTP?", ":STAT:OPER:EVEN?;:OUTP?"):
// a register value (a whole number 0 to 65535) and the output state (0 or 1),
// and nothing else. A garbled or stale reply is an error, never "output off".
std::pair<int, int> registerReply(const QString& query, const QString& reply)
{
    static const QRegularExpression form(QStringLiteral("^\\s*\\+?([0-9]{1,5})\\s*;\\s*\\+?([01])\\s*$"));
    const QString cleaned = ScrubControlChars(reply);
    const auto m = form.match(cleaned);
    const int value = m.hasMatch() ? m.captured(1).toInt() : -1;
    if (!m.hasMatch() || value > 65535)
        throw KivError(KivErr::BadData, QStringLiteral("InterpretSTB"),
                       QStringLiteral("The controller answered \"%1\" with \"%2\".").arg(query, cleaned.left(40)));
    return {value, m.captured(2).toInt()};
}

// A follow-up status query after a read that heard nothing at all waits
// this long, not a second full timeout: a silent controller costs one.
constexpr int SilentFollowUpMs = 1000;
// Any other follow-up status query (after a garbled or cut-off reply).
constexpr int FollowUpMs = 5000;

constexpr int BitShutDown = 1;
constexpr int BitBusy = 2;
constexpr int BitError = 4;
constexpr int BitEventSummary = 32;
constexpr int BitOperationSummary = 128;

} // namespace

clsKiv::clsKiv(QObject* parent) : QObject(parent) {}

clsKiv::~clsKiv()
{
    // The VISA session belongs to the owner and stays as it is; the
    // simulation file is released.
    if (mSim)
        mSim->close();
}

bool clsKiv::IsSimulationResource(const QString& name)
{
    return VisaResource::isSimulationPath(name);
}

void clsKiv::Init(VisaSession* control)
{
    visa = control;
    mOwed = Owed::Nothing;
    if (mSim)
        mSim->reset();
}

VisaSession& clsKiv::control() const
{
    if (!visa)
        throw KivError(VisaErr::InvalidObject, QStringLiteral("clsKiv"),
                       QStringLiteral("The controller session has no VISA session (Init was not called)."));
    return *visa;
}

// ---- simulation seam ---------------------------------------------------
// Everything a simulation session does goes through the SimulatorLink made
// by CreateSimulatorLink (SimulatorLink.h): open, write, read, read a piece.

SimulatorLink& clsKiv::sim()
{
    if (!mSim)
        mSim = CreateSimulatorLink(*this);
    if (!mSim)
        throw KivError(KivErr::BadData, QStringLiteral("clsKiv"),
                       QStringLiteral("\"%1\" is a simulation file, and this build has no built-in simulator.")
                           .arg(mResourceName));
    return *mSim;
}

// ---- opening -----------------------------------------------------------

void clsKiv::rsrcName(const QString& name)
{
    control().Close();
    if (mSim)
        mSim->close();
    mResourceName = name;
    mOwed = Owed::Nothing;
    SimMode = IsSimulationResource(name);
    if (!SimMode)
        control().setRsrcName(name);
}

void clsKiv::OpenRsrc()
{
    if (!SimMode) {
        control().Open();
        return;
    }
    sim().open(mResourceName);
}

void clsKiv::SetInBufferSize()
{
    VisaSession& v = control();
    if (v.RsrcName().contains(QStringLiteral("ASRL"), Qt::CaseInsensitive))
        v.SetBufferSize(VisaBuffer::IoInBuf, v.RdWrt().DefaultBufferSize);
}

long clsKiv::VisaStatus()
{
    if (SimMode)
        return sim().replyPending() ? VisaStatusCode::MoreData : 0;
    return control().VisaStatus();
}

// ---- writing and reading -----------------------------------------------

void clsKiv::SendString(const QString& text)
{
    // Only printable ASCII goes on the wire: any other character would be
    // changed by the encoder, so the controller would get another command.
    if (!KivText::isWireText(text))
        throw KivError(KivErr::BadData, QStringLiteral("Wr"),
                       QStringLiteral("The command \"%1\" holds a character that cannot be sent to a controller.")
                           .arg(ScrubControlChars(text.left(80))));
    if (!mPolling)
        emit SentString(text);
    // A new command: a reply still owed to an earlier query (unread, or read
    // in part) is given up, so that it never answers this one. Not while a
    // transfer waits (this write comes from events run during its wait: the
    // link refuses it, and the reply stays owed to that transfer's caller),
    // nor for the next piece of a message held back without END.
    if (mTransfers == 0) {
        const Owed owed = mOwed;
        mOwed = Owed::Nothing;
        if (owed != Owed::Nothing && !MessageHeldBack()) {
            if (SimMode) {
                // The simulator keeps every reply until it is read: what is
                // left of the owed one is dropped here.
                while (mSim && mSim->replyPending())
                    mSim->readReply();
            } else if (visa && (owed == Owed::Reply || visa->VisaStatus() == VisaStatusCode::MoreData)) {
                // The reply may still be on its way: the next query first
                // brings the link back in step, dropping whatever came
                // before it.
                visa->MarkOutOfStep();
            }
        }
    }
    {
        DepthGuard transfer(mTransfers);
        if (SimMode)
            sim().write(text, control().RdWrt().SendEndEnable);
        else
            control().Write(text);
    }
    if (text.contains(u'?'))
        mOwed = Owed::Reply;
}

QString clsKiv::ReadReply()
{
    QString reply;
    DepthGuard transfer(mTransfers);
    // Read or failed, the reply is no longer owed.
    const auto settled = qScopeGuard([this] { mOwed = Owed::Nothing; });
    if (SimMode) {
        reply = sim().readReply();
    } else {
        VisaSession& v = control();
        QElapsedTimer started;
        started.start();
        try {
            reply = v.Read();
        } catch (const KivError& e) {
            mSilent = e.number() == VisaErr::Timeout && v.LastReadSilent();
            throw;
        }
        mSilent = false;
        // On a serial line the newest complete reply wins; stale ones are
        // dropped. Only within the exchange's own timeout: a line that keeps
        // coming never holds the exchange longer.
        if (v.InterfaceType() == VisaInterface::Serial) {
            TimeoutRestore restore(v);
            const int total = v.Timeout();
            while (v.AvailableNumber() >= 1 && started.elapsed() < total) {
                v.setTimeout(int(total - started.elapsed()));
                reply = v.Read();
            }
        }
    }
    if (!mPolling)
        emit ReceivedString(ScrubControlChars(reply));
    return reply;
}

QString clsKiv::ReadChunk(int count)
{
    QString piece;
    {
        DepthGuard transfer(mTransfers);
        try {
            piece = SimMode ? sim().readChunk(count) : control().Read(count);
        } catch (const KivError&) {
            mOwed = Owed::Nothing;
            throw;
        }
    }
    mOwed = VisaStatus() == VisaStatusCode::MoreData ? Owed::Rest : Owed::Nothing;
    emit ReceivedString(ScrubControlChars(piece));
    return piece;
}

void clsKiv::WrRaw(const QString& command)
{
    SetLastWrittenCommand(command);
    SendString(command);
}

std::optional<int> clsKiv::statusByte(const QString& cleaned)
{
    return VisaSession::parseStatusByte(cleaned);
}

void clsKiv::Wr(const QString& command)
{
    SetLastWrittenCommand(command);
    emit VisaActive(2);
    if (command.contains(QLatin1Char('?'))) {
        SendString(command);
        return;
    }
    QString text;
    if (command == QStringLiteral("~"))
        text = QStringLiteral("*STB?");
    else if (command.isEmpty())
        text = QStringLiteral(";*STB?");
    else
        text = command + QStringLiteral(";*STB?");
    SendString(text);

    // The status reply must be a status byte and nothing else: a stale or
    // garbled reply is not taken for "no error".
    std::optional<int> stb;
    // A reply that did not come in time (or stopped part-way) ends the
    // exchange with that one timeout, once the status is asked for again.
    std::optional<KivError> timedOut;
    try {
        stb = statusByte(ScrubControlChars(ReadReply()));
    } catch (const KivError& e) {
        if (VisaErr::endsExchange(e.number()))
            throw;   // the session is gone or the user cancelled: nothing to retry
        if (e.number() == VisaErr::Timeout)
            timedOut = e;
    }
    if (!stb) {
        // The reply was no status byte (garbled, stale) or did not come in
        // time: the link is brought back in step, and the status is asked
        // for once more within one short budget.
        MarkOutOfStep();
        try {
            stb = followUpStatus();
        } catch (const KivError& e) {
            if (VisaErr::endsExchange(e.number()))
                throw;
        }
        if (!stb)
            MarkOutOfStep();
    }
    if (!stb && timedOut)
        throw *timedOut;
    if (!stb)
        throw KivError(KivErr::StatusAfterWrite, QStringLiteral("WriteKiv"), QStringLiteral("Unable to get status byte"));
    if (*stb != 0)
        InterpretSTB(*stb, KivErr::StatusAfterWrite, QStringLiteral("WriteKiv"));
    if (timedOut)
        throw *timedOut;
}

bool clsKiv::Silent() const
{
    return mSilent || (!SimMode && visa && visa->OutOfStep());
}

bool clsKiv::ReplyOwed() const
{
    if (mTransfers > 0 || mPolling)
        return true;
    switch (mOwed) {
    case Owed::Nothing: return false;
    case Owed::Reply: return true;
    case Owed::Rest:
        // The rest may have been read past this object.
        if (SimMode)
            return mSim && mSim->replyPending();
        return visa && visa->VisaStatus() == VisaStatusCode::MoreData;
    }
    return false;
}

void clsKiv::MarkOutOfStep()
{
    mOwed = Owed::Nothing;
    if (!SimMode && visa)
        visa->MarkOutOfStep();
}

std::optional<int> clsKiv::followUpStatus()
{
    // One budget for bringing the link back in step and the status query:
    // a controller that sent nothing at all has had its full timeout
    // already, and one that stopped in mid-reply costs its timeout and this.
    VisaSession& v = control();
    TimeoutRestore restore(v);
    const int budget = qMin(mSilent ? SilentFollowUpMs : FollowUpMs, v.Timeout());
    QElapsedTimer clock;
    clock.start();
    v.setTimeout(budget);
    if (!SimMode)
        v.Flush(VisaBuffer::IoInBuf, true);
    SendString(QStringLiteral("*STB?"));
    v.setTimeout(int(qMax<qint64>(1, budget - clock.elapsed())));
    return statusByte(ScrubControlChars(ReadReply()));
}

bool clsKiv::MessageHeldBack() const
{
    if (!visa)
        return false;
    return !visa->RdWrt().SendEndEnable || (!SimMode && visa->MessagePending());
}

QString clsKiv::Rd()
{
    emit VisaActive(2);
    std::optional<KivError> failure;
    try {
        return ScrubControlChars(ReadReply());
    } catch (const KivError& e) {
        failure = e;
    }
    // The session is gone, the user cancelled, or a message is held back
    // without END (a status query now would become its tail): no status to
    // ask for.
    if (VisaErr::endsExchange(failure->number()) || MessageHeldBack())
        throw *failure;

    // Ask why the read failed. A failure of this exchange goes to the caller.
    const std::optional<int> stb = followUpStatus();
    if (!stb)
        MarkOutOfStep();
    if (!stb || *stb == 0)
        throw *failure;
    InterpretSTB(*stb, KivErr::StatusAfterRead, QStringLiteral("ReadKiv"));
    // The status byte held no controller error: the reply is still lost, and
    // the status reply is not passed off as data.
    throw *failure;
}

// ---- status ------------------------------------------------------------

void clsKiv::InterpretSTB(int stb, long errNumber, const QString& source)
{
    interpret(stb, 0xFF, errNumber, source);
}

void clsKiv::interpret(int stb, int actOn, long errNumber, const QString& source)
{
    auto checkedRegisterReply = [this](const QString& query) {
        const QString reply = ReadReply();
        try {
            return registerReply(query, reply);
        } catch (const KivError&) {
            MarkOutOfStep();
            throw;
        }
    };
    const int bits = stb & actOn;
    if (bits & BitShutDown)
        emit ShutDown(stb);
    if (bits & BitEventSummary) {
        SendString(QStringLiteral("*ESR?;:OUTP?"));
        const auto [esr, outp] = checkedRegisterReply(QStringLiteral("*ESR?;:OUTP?"));
        if (esr & 1)
            emit OperationComplete(esr);
        if (esr & 64) {
            emit UserRequest(esr);
            emit OperationComplete(esr);
        }
        if (esr & 128)
            emit PowerOn(esr);
        emit OutputEnabled(outp);
    }
    if (bits & BitOperationSummary) {
        SendString(QStringLiteral(":STAT:OPER:EVEN?;:OUTP?"));
        const auto [oper, outp] = checkedRegisterReply(QStringLiteral(":STAT:OPER:EVEN?;:OUTP?"));
        if (oper & 4096)
            emit CurrentProtect(oper);
        if (oper & 2048)
            emit VoltageProtect(oper);
        if (oper & 16384)
            emit ProgramRunning(oper);
        emit OutputEnabled(outp);
    }
    if (bits & BitError) {
        SendString(QStringLiteral(":SYST:ERR?"));
        const QString reply = ScrubControlChars(ReadReply());
        throw KivError(errNumber, source, QStringLiteral("KIV Reports: ") + reply);
    }
}

void clsKiv::RemoteStatus(bool fastPoll, bool raiseOnFailure)
{
    VisaSession& v = control();
    std::optional<KivError> failure;
    {
        FlagGuard polling(mPolling);
        TimeoutRestore restore(v);
        try {
            int stb = 0;
            if (SimMode || v.InterfaceType() == VisaInterface::Serial) {
                v.setTimeout(fastPoll ? 100 : 5000);
                if (!SimMode)
                    v.Flush(VisaBuffer::IoInBuf, true);
                SendString(QStringLiteral("*STB?"));
                const QString reply = ScrubControlChars(ReadReply());
                const std::optional<int> parsed = statusByte(reply);
                if (!parsed)
                    throw KivError(VisaErr::Io, QStringLiteral("Poll KIV"),
                                   QStringLiteral("The status byte query was answered with \"%1\".").arg(reply.left(40)));
                stb = *parsed;
            } else {
                // A serial poll answers at once; a socket has none and asks
                // "*STB?", whose reply a busy machine may well take longer
                // than 100 ms to deliver (a poll that gave up early would
                // only leave the link to be brought back in step).
                v.setTimeout(v.RsrcName().endsWith(QLatin1String("::SOCKET"), Qt::CaseInsensitive) ? 1000 : 100);
                stb = v.ReadSTB();
            }
            v.setTimeout(5000);
            if (stb & BitBusy) {
                emit RemoteStaus(3);
                // Busy hides the event summaries until a later poll, but not
                // a shutdown or a queued error.
                interpret(stb, BitShutDown | BitError, KivErr::StatusPoll, QStringLiteral("Poll KIV"));
            } else {
                interpret(stb, 0xFF, KivErr::StatusPoll, QStringLiteral("Poll KIV"));
            }
        } catch (const KivError& e) {
            failure = e;
        }
    }
    if (!failure)
        return;
    if (failure->number() == KivErr::StatusPoll)
        throw *failure;
    emit RemoteStaus(2);
    if (raiseOnFailure)
        throw *failure;
}
