// kiv_hp_demo: the multimeter window in the main window, to look at and use
// it under a real display before the ZAD console shows it.
//
//   kiv_hp_demo [bench|silent|gpib]
//
// bench: the simulated bench on a loopback socket behind the window's GPIB
// name: the demo KIV-7 with its output on (three phases of 120 V, 60 Hz),
// the DC offset relay closed. silent: a meter on a loopback socket that
// answers its identity and set-up and nothing else (the wait bar; Escape
// ends a wait). gpib: the program's own GPIB, which this system lacks. The
// window's Error, ConnectState and StatusMessage events are printed.

#include "DemoControllers.h"
#include "DigitalIoBoard.h"
#include "FocusMarker.h"
#include "LoopbackScpiServer.h"
#include "MultimeterBench.h"
#include "SimController.h"
#include "VisaSessionFactory.h"
#include "WindowRegistry.h"
#include "frmHp34401.h"
#include "frmMDI.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

void print(const char* what, const QString& text)
{
    std::printf("%s %s\n", what, qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FocusMarker::install();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench");

    frmMDI main;
    main.resize(1000, 680);
    main.show();

    SimController controller;
    SimulatedLoadFixture load([] { return 0.0; });
    controller.open(DemoControllers::store(QStringLiteral("KIV-7")));
    controller.send(QStringLiteral(":OUTP 1"));
    for (int port = 0; port < 6; ++port)
        load.setDirection(port, DigitalIoBoard::kOutput);
    load.writePort(3, 64);
    MultimeterBench bench(&controller, &load);
    const bool silent = mode == QLatin1String("silent");
    std::unique_ptr<LoopbackScpiServer> server;
    if (mode != QLatin1String("gpib")) {
        server = std::make_unique<LoopbackScpiServer>([&bench, silent](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent && line.contains("FETCH?"))
                return a;
            if (const std::optional<QString> reply = bench.answer(QString::fromLatin1(line)))
                a.reply = LoopbackScpiServer::replyLine(*reply);
            return a;
        });
        VisaSessionFactory::global().bindSocket(QStringLiteral("GPIB0::8::INSTR"), server->port());
        std::printf("bench on TCPIP0::127.0.0.1::%d::SOCKET, bound to GPIB0::8::INSTR\n", server->port());
        std::fflush(stdout);
    }

    auto* meter = new frmHp34401;
    QObject::connect(meter, &frmHp34401::ConnectState, meter, [](int state) {
        std::printf("state %d\n", state);
        std::fflush(stdout);
    });
    QObject::connect(meter, &frmHp34401::Error, meter, [](const QString& text) { print("error", text); });
    QObject::connect(meter, &frmHp34401::StatusMessage, meter, [](const QString& text) { print("status", text); });
    WindowRegistry::showAsChild(meter);
    const int rc = QApplication::exec();
    meter->setUnloading();
    delete meter;
    return rc;
}
