/*
 * Keeps a table from normalised resource names to makers of transports. A lookup runs the maker,
 * and a name with no entry yields nullptr so that the caller can fall back to the name's own
 * transport. One transport here forwards its calls to the transport of a different resource. The
 * other passes messages to an in-process simulator and moves the replies into a byte buffer, from
 * which reads are served.
 */
#include "VisaSessionFactory.h"

#include "KivError.h"
#include "SimController.h"
#include "SimStore.h"
#include "VisaErrors.h"
#include "VisaSession.h"

VisaSessionFactory& VisaSessionFactory::global()
{
    static VisaSessionFactory factory;
    return factory;
}

QString VisaSessionFactory::keyOf(const QString& name)
{
    // Upper case comes first because the suffix test is case-sensitive: " gpib0::3::instr" becomes
    // "GPIB0::3". Bind, unbind and lookup share this key, so such spellings meet in one entry.
    QString key = name.trimmed().toUpper();
    if (key.endsWith(QLatin1String("::INSTR")))
        key.chop(7);
    return key;
}

void VisaSessionFactory::bind(const QString& name, Maker make)
{
    mBindings.insert(keyOf(name), std::move(make));
}

void VisaSessionFactory::bind(const QString& name, std::shared_ptr<VisaTransport> transport)
{
    bind(name, [transport] { return transport; });
}

void VisaSessionFactory::bindSocket(const QString& name, int port)
{
    const QString target = QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(port);
    bind(name, [target] { return std::make_shared<RedirectTransport>(target); });
}

void VisaSessionFactory::unbind(const QString& name)
{
    mBindings.remove(keyOf(name));
}

std::shared_ptr<VisaTransport> VisaSessionFactory::transportFor(const QString& name) const
{
    const auto it = mBindings.constFind(keyOf(name));
    return it == mBindings.constEnd() ? nullptr : (*it)();
}

// ---------------------------------------------------------------- redirect

RedirectTransport::RedirectTransport(const QString& target)
    : mTarget(VisaResource::parse(target)), mInner(VisaSession::makeTransport(mTarget))
{
}

void RedirectTransport::open(const VisaResource&, const VisaIoSettings& settings, const Deadline& deadline)
{
    // The resource asked for is ignored: mInner was made for mTarget's kind of interface.
    mInner->open(mTarget, settings, deadline);
}

// ---------------------------------------------------------------- simulator

SimulatorTransport::SimulatorTransport(std::unique_ptr<SimStore> store) : mSim(std::make_unique<SimController>())
{
    mSim->beep = [] {};
    mSim->open(std::move(store));
}

SimulatorTransport::~SimulatorTransport() = default;

QString SimulatorTransport::ask(const QString& message)
{
    mSim->send(message, true);
    return mSim->replyPending() ? mSim->readReply() : QString();
}

void SimulatorTransport::open(const VisaResource&, const VisaIoSettings&, const Deadline&)
{
    mOpen = true;
    // Bytes left unread by an earlier session would otherwise answer the first read of this one.
    mOutput.clear();
    mSim->reset();
}

void SimulatorTransport::write(const QByteArray& data, bool end, const Deadline&)
{
    if (!mOpen)
        throw KivError(VisaErr::InvalidObject, QStringLiteral("Simulator"), QStringLiteral("The session is not open."));
    mSim->send(QString::fromLatin1(data), end);
    collect();
}

void SimulatorTransport::collect()
{
    if (mSim->replyPending())
        mOutput += mSim->readReply().toLatin1();
}

VisaChunk takePendingChunk(QByteArray& pending, qsizetype maxBytes)
{
    VisaChunk chunk;
    if (pending.isEmpty()) {
        chunk.status = VisaChunk::Status::Timeout;
        return chunk;
    }
    // With 10 bytes waiting and maxBytes 4, successive reads give 4, 4 and 2 bytes, and end is set
    // with the last 2.
    const qsizetype n = maxBytes > 0 ? std::min(maxBytes, pending.size()) : pending.size();
    chunk.data = pending.left(n);
    pending.remove(0, n);
    chunk.end = pending.isEmpty();
    return chunk;
}

VisaChunk SimulatorTransport::read(qsizetype maxBytes, const Deadline&)
{
    collect();
    return takePendingChunk(mOutput, maxBytes);
}

bool SimulatorTransport::deviceClear(const Deadline&)
{
    mOutput.clear();
    // A reply can wait in the simulator as well as in mOutput, so both places are emptied.
    if (mSim->replyPending())
        (void)mSim->readReply();
    return true;
}

std::optional<int> SimulatorTransport::serialPoll(const Deadline&)
{
    return mSim->statusByte();
}
