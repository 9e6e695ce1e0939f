// kiv_daq_demo: the digitizer window and its meter in the main window, to
// look at and use them under a real display before the ZAD console shows
// them.
//
//   kiv_daq_demo [bench|absent] [thd]
//
// bench: the simulated bench: the demo KIV-7 with its output on (three
// phases of 120 V, 60 Hz), each load bank at about 83 ohms with its power
// on, the oscillator idle; with a number, that much third harmonic in
// percent. absent: no board, as the program has it today. The window's
// Error and ConnectState events are printed ("state 3", "error ...").

#include "DemoControllers.h"
#include "DigitalIoBoard.h"
#include "DigitizerBench.h"
#include "FocusMarker.h"
#include "GridKeys.h"
#include "SimController.h"
#include "WindowRegistry.h"
#include "frmDaq6133.h"
#include "frmMDI.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FocusMarker::install();
    GridKeys::installEverywhere();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench");
    const double thd = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 0.0;

    frmMDI main;
    main.resize(1100, 720);
    main.show();

    SimController controller;
    SimController oscillator;
    SimulatedLoadFixture load([] { return 0.0; });
    std::unique_ptr<Digitizer> board;
    if (mode == QLatin1String("bench")) {
        controller.open(DemoControllers::store(QStringLiteral("KIV-7")));
        oscillator.open(DemoControllers::store(QStringLiteral("KIV-7")));
        controller.send(QStringLiteral(":OUTP 1"));
        for (int port = 0; port < 6; ++port)
            load.setDirection(port, DigitalIoBoard::kOutput);
        for (int b = 0; b < 3; ++b)
            load.writePort(b, 128 | 2 | 4);
        load.writePort(3, 32);
        auto bench = std::make_unique<DigitizerBench>(&controller, &load, &oscillator);
        bench->settings.thdPercent = thd;
        board = std::move(bench);
    }
    auto* daq = new frmDaq6133(std::move(board));
    QObject::connect(daq, &frmDaq6133::ConnectState, daq, [](int state) {
        std::printf("state %d\n", state);
        std::fflush(stdout);
    });
    QObject::connect(daq, &frmDaq6133::Error, daq, [](const QString& text) {
        std::printf("error %s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
        std::fflush(stdout);
    });
    WindowRegistry::showAsChild(daq);
    const int rc = QApplication::exec();
    daq->setUnloading();
    delete daq;
    return rc;
}
