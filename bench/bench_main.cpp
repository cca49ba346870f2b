// The one main() of every benchmark program: benchmarks run under a Qt event loop, as the app
// does, so the code they measure can use timers, sockets and coroutines.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
