// kiv_osc_demo: the oscillator controller window in the main window, to
// look at and use it under a real display before the ZAD console shows it.
//
//   kiv_osc_demo [sim|silent|none] [prot]
//
// sim: the window's GPIB address reaches the simulator of the demo KIV-7;
// with "prot", the controller reports a current protection at the first
// command after the connect (press Query to see the PROT panel light).
// silent: a controller on a loopback socket that answers its identity and
// nothing else (the wait bar; Escape ends a wait). none: the program's own
// GPIB, which this system lacks. The window's Error and ConnectState
// events are printed ("state 3", "error Query settings failed. | ...").

#include "DemoControllers.h"
#include "FocusMarker.h"
#include "GridKeys.h"
#include "LoopbackScpiServer.h"
#include "SimStore.h"
#include "VisaSessionFactory.h"
#include "WindowRegistry.h"
#include "frmKivOsc.h"
#include "frmMDI.h"

#include <QApplication>
#include <cstdio>

namespace {

// The simulator, with a current protection that trips once armed: the next
// status byte carries the operation summary, and the operation register
// then holds the current protection bit.
class TrippingSimulator : public VisaTransport {
public:
    std::shared_ptr<SimulatorTransport> sim =
        std::make_shared<SimulatorTransport>(DemoControllers::store(QStringLiteral("KIV-7")));
    bool armed = false;

    int interfaceType() const override { return sim->interfaceType(); }
    bool isStream() const override { return false; }
    void open(const VisaResource& r, const VisaIoSettings& s, const Deadline& d) override { sim->open(r, s, d); }
    void close() override { sim->close(); }
    bool isOpen() const override { return sim->isOpen(); }
    void write(const QByteArray& data, bool end, const Deadline& d) override
    {
        if (mTripped && data == ":STAT:OPER:EVEN?;:OUTP?") {
            mTripped = false;
            mOverride = "4096;" + sim->ask(QStringLiteral(":OUTP?")).trimmed().toLatin1();
            return;
        }
        sim->write(data, end, d);
        if (armed && data.endsWith("*STB?")) {
            const VisaChunk c = sim->read(0, d);
            mOverride = QByteArray::number(c.data.trimmed().toInt() | 128);
            armed = false;
            mTripped = true;
        }
    }
    VisaChunk read(qsizetype maxBytes, const Deadline& d) override
    {
        if (mOverride.isEmpty())
            return sim->read(maxBytes, d);
        VisaChunk c;
        c.data = mOverride;
        c.end = true;
        mOverride.clear();
        return c;
    }
    qsizetype bytesAvailable() override { return mOverride.size() + sim->bytesAvailable(); }
    void discardInput() override
    {
        mOverride.clear();
        sim->discardInput();
    }
    bool deviceClear(const Deadline& d) override { return sim->deviceClear(d); }

private:
    QByteArray mOverride;
    bool mTripped = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FocusMarker::install();
    GridKeys::installEverywhere();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sim");
    const bool prot = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("prot");

    frmMDI main;
    main.resize(1000, 700);
    main.show();

    auto* osc = new frmKivOsc;
    const QString name = QStringLiteral("GPIB%1::%2").arg(osc->controller().board).arg(osc->controller().address);
    std::unique_ptr<LoopbackScpiServer> server;
    auto tripping = std::make_shared<TrippingSimulator>();
    if (mode == QLatin1String("sim")) {
        VisaSessionFactory::global().bind(name, tripping);
    } else if (mode == QLatin1String("silent")) {
        server = std::make_unique<LoopbackScpiServer>([](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (line == "*CLS;*IDN?")
                a.reply = "HLXC,KIV-7,777,4.10\n";
            return a;
        });
        VisaSessionFactory::global().bindSocket(name, server->port());
    }
    QObject::connect(osc, &frmKivOsc::ConnectState, osc, [&](int state) {
        std::printf("state %d\n", state);
        std::fflush(stdout);
        if (state == 3 && prot)
            tripping->armed = true;
    });
    QObject::connect(osc, &frmKivOsc::Error, osc, [](const QString& text) {
        std::printf("error %s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
        std::fflush(stdout);
    });
    WindowRegistry::showAsChild(osc);
    const int rc = QApplication::exec();
    osc->setUnloading();
    delete osc;
    return rc;
}
