#pragma once

// The main of a benchmark that builds windows or stores settings: the
// offscreen platform, an application object of type App, the settings in a
// file of the run's own (the user's stay untouched), then the benchmarks
// and their paired figures.

#include "AppSettings.h"
#include "PairedRatio.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

template <class App>
int RunOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    QTemporaryDir settings;
    AppSettings::setStoreFile(settings.filePath(QStringLiteral("settings.ini")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
