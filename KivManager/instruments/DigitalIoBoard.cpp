/*
 * Applies the port rules of the load fixture in memory, and refuses every call on the absent
 * board. setDirection has to come before writePort, which keeps the value of each output port and
 * logs the write with its time. readPort works out the status ports from those kept values and
 * then lays the bits set by forceBits and setShutDown over them, so a relay write shows in the
 * next status read.
 */
#include "DigitalIoBoard.h"

#include "KivError.h"

namespace {

const QString kSource = QStringLiteral("DIO");

void checkPort(int port)
{
    if (port < 0 || port > 7)
        throw KivError(KivErr::BadData, kSource, QStringLiteral("There is no digital I/O port %1.").arg(port));
}

} // namespace

// ---------------------------------------------------------------- absent board

QString AbsentDigitalIoBoard::reason()
{
    return QStringLiteral("No digital I/O board is installed for the load fixture.");
}

void AbsentDigitalIoBoard::setDirection(int, int)
{
    throw KivError(KivErr::BadData, kSource, reason());
}

void AbsentDigitalIoBoard::writePort(int, int)
{
    throw KivError(KivErr::BadData, kSource, reason());
}

int AbsentDigitalIoBoard::readPort(int)
{
    throw KivError(KivErr::BadData, kSource, reason());
}

// ---------------------------------------------------------------- simulated fixture

SimulatedLoadFixture::SimulatedLoadFixture(std::function<double()> clock) : mClock(std::move(clock)) {}

void SimulatedLoadFixture::setDirection(int port, int code)
{
    checkPort(port);
    if (code != kInput && code != kOutput)
        throw KivError(KivErr::BadData, kSource, QStringLiteral("Direction code %1 is not known.").arg(code));
    // The fixture's wiring: the relays hang on ports 0 to 5, the status
    // lines on 6 and 7.
    if ((port < 6) != (code == kOutput))
        throw KivError(KivErr::BadData, kSource,
                       QStringLiteral("Port %1 of the load fixture cannot be an %2 port.")
                           .arg(port)
                           .arg(code == kOutput ? QStringLiteral("output") : QStringLiteral("input")));
    // Only ports 0 to 5 get here as outputs, which keeps the index writePort uses inside the six
    // entries of mOutputs.
    mDirections[size_t(port)] = code;
}

void SimulatedLoadFixture::writePort(int port, int value)
{
    checkPort(port);
    if (mDirections[size_t(port)] != kOutput)
        throw KivError(KivErr::BadData, kSource, QStringLiteral("Port %1 is not an output port.").arg(port));
    mOutputs[size_t(port)] = value & 0xFF;
    mWrites.append({mClock ? mClock() : 0.0, port, value & 0xFF});
}

int SimulatedLoadFixture::readPort(int port)
{
    checkPort(port);
    if (!mReadFailure.isEmpty())
        throw KivError(KivErr::BadData, kSource, mReadFailure);
    // A failing read has thrown by now, so reads() counts only reads that gave a value.
    ++mReads;
    if (port < 6)
        return mOutputs[size_t(port)];
    const int i = port - 6;
    // Masked bits come from the forced value, the rest from the fixture: status 9 with mask 1 and
    // value 0 reads as 8.
    return (statusPort(port) & ~mForcedMask[size_t(i)]) | (mForcedValue[size_t(i)] & mForcedMask[size_t(i)]);
}

int SimulatedLoadFixture::statusPort(int port) const
{
    // A bank's range relay at Low (bit 7 set) keeps its load in the 150 V
    // range; at High the load senses 300 V.
    const auto high = [this](int bank) { return (mOutputs[size_t(bank)] & 128) == 0; };
    // With nothing written both banks are at High and this gives 1 + 4 + 8 + 16 = 29; bit 7 set on
    // port 0 makes it 25.
    if (port == 7)
        return 1 | (high(0) ? 4 : 0) | 8 | (high(1) ? 16 : 0);
    return 1 | (high(2) ? 4 : 0);
}

QList<int> SimulatedLoadFixture::writesTo(int port) const
{
    QList<int> out;
    for (const Write& w : mWrites)
        if (w.port == port)
            out.append(w.value);
    return out;
}

int SimulatedLoadFixture::output(int port) const
{
    return port >= 0 && port < 6 ? mOutputs[size_t(port)] : 0;
}

int SimulatedLoadFixture::direction(int port) const
{
    // 0 is neither direction code: it stands for a port not yet set as well as for a number out of
    // range.
    return port >= 0 && port < 8 ? mDirections[size_t(port)] : 0;
}

void SimulatedLoadFixture::forceBits(int port, int mask, int value)
{
    checkPort(port);
    if (port < 6)
        return;
    const int i = port - 6;
    // The whole mask is replaced, so a shutdown set earlier on the same port is lost unless `mask`
    // and `value` include it.
    mForcedMask[size_t(i)] = mask & 0xFF;
    mForcedValue[size_t(i)] = value & 0xFF;
}

void SimulatedLoadFixture::setShutDown(int load, bool down)
{
    // Running bits: load 1 port 7 bit 0, load 2 port 7 bit 3, load 3 port 6 bit 0.
    const int port = load == 3 ? 6 : 7;
    const int bit = load == 2 ? 8 : 1;
    const int i = port - 6;
    int& mask = mForcedMask[size_t(i)];
    int& value = mForcedValue[size_t(i)];
    if (down) {
        mask |= bit;
        value &= ~bit;
    } else {
        // The bit left in `value` has no effect once its mask bit is clear.
        mask &= ~bit;
    }
}

void SimulatedLoadFixture::failReads(const QString& reason)
{
    mReadFailure = reason;
}
