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
// closes a short relay shorts the controller's output, and one that opens
// the last lifts the short.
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
        SimController* c = mController();
        if (c && port == 4)
            c->setOutputShorted(BenchLoad::of(mLoad).anyShort());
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
    : mController(std::move(controller)), mLoad(std::make_shared<SimulatedLoadFixture>(&benchSeconds)),
      mLoadBoard(std::make_unique<ShortWiredBoard>(*mLoad, [this] { return this->controller(); })),
      mDigitizer(nullptr, mLoad.get(), nullptr), mMeter(nullptr, mLoad.get())
{
    mDigitizer.controllerOf = [this] { return this->controller(); };
    mDigitizer.oscillatorOf = [this] { return oscillatorSimulator(); };
    // The meter may answer on another thread: it only reads the simulator.
    mMeter.controllerOf = mController;
    mMeterTransport = std::make_shared<BenchMeterTransport>(mMeter);
}

SimController* ZadBench::controller() const
{
    SimController* c = mController ? mController() : nullptr;
    if (c) {
        // The simulator may outlive the bench: then it has no load of ours.
        c->setLoad([fixture = std::weak_ptr<const SimulatedLoadFixture>(mLoad)](
                       int form, double hertz) -> std::optional<SimController::Admittances> {
            if (const auto l = fixture.lock())
                return BenchLoad::of(*l).admittances(form, hertz);
            return std::nullopt;
        });
        c->setOwnOhms(kOwnOhms);
    }
    return c;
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
