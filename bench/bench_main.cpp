// The one main() of every benchmark program: benchmarks run under a Qt event loop, as the app
// does, so the code they measure can use timers, sockets and coroutines.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "common/network_managers.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As at the app's exit: nothing may still be on the network while the statics go.
    tolvex::NetworkManagers::endAll();
    return 0;
}
