// The meter's cost per refresh on the simulated KIV-74 against the bare
// exchanges it makes, in interleaved pairs:
//
//   A: one REFRESH of the volts-and-amps view: program 0's definition read
//      for the output form, the grid laid out, every function of the All
//      template read with one ":MEAS" query, the grid filled and stamped.
//   B: the same two exchanges bare: the definition query and the ":MEAS"
//      query written and their replies read through the same session.
//
// A second figure leaves the form read out of both sides (a refresh during
// a data log): the reading alone against the bare ":MEAS" exchange.
//
// A third: a REFRESH of the volt harmonics in % of the fundamental, three
// phases of 51 harmonics (definition, then per phase the magnitudes with the
// RMS, the phases and the distortion figures: ten exchanges), the grid
// filled, the bars drawn and judged against a limits file of every
// harmonic, against the same ten exchanges bare.

#include "AppInfo.h"
#include "Database.h"
#include "KivSessionLink.h"
#include "MeterEngine.h"
#include "PairedRatio.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimLink.h"
#include "SimStore.h"
#include "VisaSession.h"
#include "VoltsAmps.h"
#include "clsKiv.h"
#include "Harmonics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString demoFile(const QTemporaryDir& dir)
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/KIV-74.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    const QString path = dir.filePath(QStringLiteral("KIV-74.mdb"));
    Database::create(path).close();
    SimStore store(std::make_unique<SimDbBackend>(path));
    SimDemoSource::build(QString::fromUtf8(f.readAll()), store);
    store.close();
    return path;
}

struct Session {
    QTemporaryDir dir;
    VisaSession visa;
    clsKiv kiv;
    std::unique_ptr<KivSessionLink> link;
    MeterEngine meter;
    QString query;

    Session()
    {
        AppInfo::setProgramFolder(dir.path());
        kiv.Init(&visa);
        kiv.rsrcName(demoFile(dir));
        kiv.OpenRsrc();
        SimLink::of(kiv)->beep = [] {};
        kiv.Wr(QStringLiteral(":OUTP 1"));
        link = std::make_unique<KivSessionLink>(kiv);
        meter.setLink(link.get());
        meter.setResourceName(kiv.ResourceName());
        meter.LoadVITemplates(QStringLiteral("Default"));
        query = VI::measureQuery(meter.mVIEnabled, 3);
        meter.setModel(QStringLiteral("KIV-74"));
        meter.harmFund = true;
        meter.harmBars = true;
        QDir().mkpath(Harm::limitsFolder());
        QFile limits(QDir(Harm::limitsFolder()).filePath(QStringLiteral("All.csv")));
        if (!limits.open(QIODevice::WriteOnly))
            qFatal("cannot write the limits file");
        limits.write("Desc,V,A,V,A\r\nTHD,5,5,5,5\r\n");
        for (int h = 1; h <= 51; ++h)
            limits.write(QByteArray::number(h) + (h == 1 ? ",100,100,200,200\r\n" : ",3,3,3,3\r\n"));
        limits.close();
        meter.FillLimitsList(QStringLiteral("All"));
    }
};

Session& session()
{
    static Session s;
    return s;
}

void check(const MeterEngine& m)
{
    if (m.grid().cell(1, 1) != QLatin1String("120.000") || m.grid().cell(3, 1) != QLatin1String("20.000"))
        qFatal("unexpected reading: %s", qPrintable(m.mVIData));
}

PairedRatio::Times meterRefresh()
{
    Session& s = session();
    const PairedRatio::Times t = PairedRatio::timed([&] { s.meter.RefreshVoltsAmps(true); });
    check(s.meter);
    return t;
}

PairedRatio::Times meterReading()
{
    Session& s = session();
    const PairedRatio::Times t = PairedRatio::timed([&] { s.meter.RefreshVoltsAmps(false); });
    check(s.meter);
    return t;
}

PairedRatio::Times bareExchanges(bool withForm)
{
    Session& s = session();
    QString reply;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        if (withForm) {
            s.kiv.Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
            reply = s.kiv.Rd();
        }
        s.kiv.Wr(s.query);
        reply = s.kiv.Rd();
    });
    if (!reply.startsWith(QLatin1String("120.000;")))
        qFatal("unexpected reply: %s", qPrintable(reply));
    return t;
}

PairedRatio::Times harmonicRefresh()
{
    Session& s = session();
    const PairedRatio::Times t = PairedRatio::timed([&] { s.meter.RefreshHarmonics(0); });
    const MeterEngine::HarmonicView& v = s.meter.harmonicView(0);
    if (v.grid.harmonicCount() != 51 || v.grid.cell(4, 5) != QLatin1String("100.000") || !v.graph.plot(QStringLiteral("Failed")) ||
        s.meter.passState() != 1)
        qFatal("unexpected harmonics: %s", qPrintable(v.grid.cell(4, 5)));
    return t;
}

PairedRatio::Times bareHarmonicExchanges()
{
    Session& s = session();
    QString reply;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        s.kiv.Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        reply = s.kiv.Rd();
        for (int n = 1; n <= 3; ++n) {
            s.kiv.Wr(Harm::magnitudeQuery(n, false, true));
            reply = s.kiv.Rd();
            s.kiv.Wr(Harm::phaseQuery());
            reply = s.kiv.Rd();
            s.kiv.Wr(Harm::distortionQuery());
            reply = s.kiv.Rd();
        }
    });
    if (reply.count(u';') != 2)
        qFatal("unexpected reply: %s", qPrintable(reply));
    return t;
}

const bool registered = [] {
    PairedRatio::add("volts and amps of three phases, All template", "meter REFRESH",
                     "bare definition and :MEAS exchanges", 41, [] { return PairedRatio::Side(meterRefresh); },
                     [] { return PairedRatio::Side([] { return bareExchanges(true); }); }, "");
    PairedRatio::add("volts and amps of three phases, form known (data log)", "meter reading",
                     "bare :MEAS exchange", 41, [] { return PairedRatio::Side(meterReading); },
                     [] { return PairedRatio::Side([] { return bareExchanges(false); }); }, "");
    PairedRatio::add("volt harmonics of three phases, 51 harmonics judged", "meter harmonic REFRESH",
                     "bare definition and spectrum exchanges", 21, [] { return PairedRatio::Side(harmonicRefresh); },
                     [] { return PairedRatio::Side(bareHarmonicExchanges); }, "");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
