// The oscillator controller window's connect (identity check and settings
// query of program 0) on the built-in simulator behind its GPIB address,
// against the same command texts sent through the controller link alone,
// in interleaved pairs:
//   A  the window: frmKivOsc::Connect, shown in the main window area (the
//      caption, frames, table, field, boxes and both status bars updated,
//      the busy indicator and the window work in between);
//   B  the link alone: "*CLS;*IDN?", "*GTL;:STAT:OPER:ENAB 4096;*ESE 192",
//      ":PROG:NAME 0;:PROG:DEF?" and ":OUTP?" with their reads, on a
//      session opened the same way.
// Each pair's disconnect is outside the timing. Goal: the window adds at
// most one 60 Hz frame (16.7 ms) to the bare exchanges.

#include "OffscreenBenchMain.h"
#include "PairedRatio.h"

#include "AppSettings.h"
#include "SimDemoSource.h"
#include "SimStore.h"
#include "VisaSession.h"
#include "VisaSessionFactory.h"
#include "clsKiv.h"
#include "frmKivOsc.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString kAddress = QStringLiteral("GPIB0::3");

std::unique_ptr<SimStore> demoStore()
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/KIV-7.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    auto store = std::make_unique<SimStore>();
    SimDemoSource::build(QString::fromUtf8(f.readAll()), *store);
    return store;
}

PairedRatio::Side windowSide()
{
    auto sim = std::make_shared<SimulatorTransport>(demoStore());
    VisaSessionFactory::global().bind(kAddress, sim);
    auto w = std::shared_ptr<frmKivOsc>(new frmKivOsc, [](frmKivOsc* p) {
        p->setUnloading();
        delete p;
    });
    w->show();
    QCoreApplication::processEvents();
    return [w] {
        const PairedRatio::Times t = PairedRatio::timed([&] { w->Connect(); });
        if (!w->mConnected())
            qFatal("the window did not connect");
        w->Disconnect();
        QCoreApplication::processEvents();
        return t;
    };
}

PairedRatio::Side linkSide()
{
    auto sim = std::make_shared<SimulatorTransport>(demoStore());
    auto visa = std::make_shared<VisaSession>();
    auto kiv = std::make_shared<clsKiv>();
    kiv->Init(visa.get());
    return [sim, visa, kiv] {
        const PairedRatio::Times t = PairedRatio::timed([&] {
            kiv->rsrcName(kAddress);
            visa->setTransport(sim);
            kiv->OpenRsrc();
            kiv->Wr(QStringLiteral("*CLS;*IDN?"));
            if (!kiv->Rd().contains(QLatin1String("HLXC")))
                qFatal("no identity");
            kiv->Wr(QStringLiteral("*GTL;:STAT:OPER:ENAB 4096;*ESE 192"));
            kiv->Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
            (void)kiv->Rd();
            kiv->Wr(QStringLiteral(":OUTP?"));
            (void)kiv->Rd();
        });
        visa->Close();
        return t;
    };
}

const bool registered = [] {
    PairedRatio::add("oscillator connect and settings query", "window", "link alone", 40, windowSide, linkSide,
                     "the window adds at most 16.7 ms (one 60 Hz frame) to the link's exchanges");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
