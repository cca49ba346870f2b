// The one main() of every benchmark program: benchmarks run under a Qt event loop, as the app
// does, so the code they measure can use timers, sockets and coroutines. Those of the screens
// get a widget application on the offscreen platform unless the environment names another.
#if defined(TOLVEX_BENCH_WIDGETS)
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "common/network_managers.h"
#include "no_installed_helper.h"

int main(int argc, char** argv) {
#if defined(TOLVEX_BENCH_WIDGETS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    BenchApplication app(argc, argv);
    const QTemporaryDir noHelper;
    tolvex::test::keepInstalledHelperAway(noHelper);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As at the app's exit: nothing may still be on the network while the statics go.
    tolvex::NetworkManagers::endAll();
    return 0;
}
