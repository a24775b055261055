#pragma once
// The main of a benchmark that needs the application object: offscreen unless told otherwise, the
// settings in a folder of the run's own when asked, `before` once the application exists, `after`
// (freeing what the cases kept) before the application goes.
#include "BenchKept.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace kvbench {

inline int RunGuiBenchmarks(int argc, char **argv, bool ownSettings = false, const std::function<void()> &before = {},
                            const std::function<void()> &after = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (ownSettings)
        qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv); // Qt SQL drivers and the widgets need the application object
    if (before)
        before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (after)
        after();
    FreeKept();
    benchmark::Shutdown();
    return 0;
}

} // namespace kvbench
