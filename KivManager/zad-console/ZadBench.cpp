#include "ZadBench.h"

#include "KivError.h"
#include "SimController.h"
#include "SimDbBackend.h"
#include "SimStore.h"
#include "VisaSessionFactory.h"
#include "VisaTransport.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

// The bench multimeter behind a GPIB address: each message is answered at
// once, whole and with END; a message it does not know gets no reply, and a
// read then times out.
class BenchMeterTransport : public VisaTransport {
public:
    explicit BenchMeterTransport(MultimeterBench& bench) : mBench(bench) {}

    int interfaceType() const override { return 1; }
    bool isStream() const override { return false; }
    void open(const VisaResource&, const VisaIoSettings&, const Deadline&) override
    {
        mOpen = true;
        mOutput.clear();
    }
    void close() override { mOpen = false; }
    bool isOpen() const override { return mOpen; }
    void write(const QByteArray& data, bool, const Deadline&) override
    {
        if (!mOpen)
            throw KivError(KivErr::BadData, QStringLiteral("HP34401"), QStringLiteral("The session is not open."));
        QString message = QString::fromLatin1(data);
        while (message.endsWith(u'\n') || message.endsWith(u'\r'))
            message.chop(1);
        if (const std::optional<QString> reply = mBench.answer(message))
            mOutput += reply->toLatin1() + '\n';
    }
    VisaChunk read(qsizetype maxBytes, const Deadline&) override { return takePendingChunk(mOutput, maxBytes); }
    qsizetype bytesAvailable() override { return mOutput.size(); }
    void discardInput() override { mOutput.clear(); }
    bool deviceClear(const Deadline&) override
    {
        mOutput.clear();
        return true;
    }
    std::optional<int> serialPoll(const Deadline&) override { return 0; }

private:
    MultimeterBench& mBench;
    QByteArray mOutput;
    bool mOpen = false;
};

// The fixture's relays as the station wires them: a write of port 4 that
// closes a short relay (bits 3 to 5) shorts the controller's output, and
// one that opens the last lifts the short.
class ShortWiredBoard : public DigitalIoBoard {
public:
    ShortWiredBoard(SimulatedLoadFixture& load, std::function<SimController*()> controller)
        : mLoad(load), mController(std::move(controller))
    {
    }
    void setDirection(int port, int code) override { mLoad.setDirection(port, code); }
    void writePort(int port, int value) override
    {
        mLoad.writePort(port, value);
        if (port == 4)
            if (SimController* c = mController ? mController() : nullptr)
                c->setOutputShorted((value & 0x38) != 0);
    }
    int readPort(int port) override { return mLoad.readPort(port); }

private:
    SimulatedLoadFixture& mLoad;
    std::function<SimController*()> mController;
};

double benchSeconds()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

ZadBench::ZadBench(std::function<SimController*()> controller)
    : mLoad(&benchSeconds), mLoadBoard(std::make_unique<ShortWiredBoard>(mLoad, controller)),
      mDigitizer(nullptr, &mLoad, nullptr), mMeter(nullptr, &mLoad)
{
    mDigitizer.controllerOf = controller;
    mDigitizer.oscillatorOf = [this] { return oscillatorSimulator(); };
    mMeter.controllerOf = controller;
    mMeterTransport = std::make_shared<BenchMeterTransport>(mMeter);
}

ZadBench::~ZadBench() = default;

std::shared_ptr<SimulatorTransport> ZadBench::oscillator(const QString& simulationFile)
{
    if (mOsc && simulationFile == mOscFile)
        return mOsc;
    mOsc.reset();
    mOscFile.clear();
    if (!QFileInfo(simulationFile).isFile())
        return nullptr;
    try {
        mOsc = std::make_shared<SimulatorTransport>(
            std::make_unique<SimStore>(std::make_unique<SimDbBackend>(simulationFile)));
        mOscFile = simulationFile;
    } catch (const std::exception&) {
        mOsc.reset();
    }
    return mOsc;
}

SimController* ZadBench::oscillatorSimulator() const
{
    return mOsc ? &mOsc->simulator() : nullptr;
}
