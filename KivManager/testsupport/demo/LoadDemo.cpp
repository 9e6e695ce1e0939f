// kiv_load_demo: the Load Controls window in the main window, on the
// simulated load fixture or on the absent board, to look at and use it
// under a real display before the ZAD console shows it.
//
//   kiv_load_demo fixture|absent [load]
//
// fixture: the simulated fixture, every load running and remote; with a
// load number (1, 2 or 3) that load is shut down. absent: no board, as the
// program has it today. The window's Error and ConnectState events are
// printed ("state 3", "error Load 2 shutdown").

#include "FocusMarker.h"
#include "GridKeys.h"
#include "Timing.h"
#include "WindowRegistry.h"
#include "frmLoad.h"
#include "frmMDI.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FocusMarker::install();
    GridKeys::installEverywhere();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("fixture");
    const int shutDown = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

    frmMDI main;
    main.resize(1100, 680);
    main.show();

    std::unique_ptr<DigitalIoBoard> board;
    if (mode == QLatin1String("fixture")) {
        auto fixture = std::make_unique<SimulatedLoadFixture>([] { return TimerSeconds(); });
        if (shutDown >= 1 && shutDown <= 3)
            fixture->setShutDown(shutDown, true);
        board = std::move(fixture);
    }
    auto* load = new frmLoad(std::move(board));
    QObject::connect(load, &frmLoad::ConnectState, load, [](int state) {
        std::printf("state %d\n", state);
        std::fflush(stdout);
    });
    QObject::connect(load, &frmLoad::Error, load, [](const QString& text) {
        std::printf("error %s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
        std::fflush(stdout);
    });
    WindowRegistry::showAsChild(load);
    const int rc = QApplication::exec();
    load->setUnloading();
    delete load;
    return rc;
}
