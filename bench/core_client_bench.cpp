// From startVPN to connected with a stand-in core whose controller answers as soon as it runs,
// in the app and through the test daemon, beside the fixed waits a start is made of: the pause
// between stopping an earlier core and starting the next, and the daemon's wait before it
// answers a start. What is left over is the client's own cost: the files, the worker, the
// probe. A core that is not yet listening when the first probe goes out costs one probe
// interval more; those runs are counted apart.
#include <chrono>

#include <unistd.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "channel/clash_core_client.h"
#include "channel/clashrust_ffi.h"
#include "channel/mac_helper_client.h"
#include "common/app_logger.h"
#include "fixture_paths.h"
#include "helper_test_support.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace {

using namespace tolvex;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The product's waits (range 1), or the same with the fixed waits taken out (range 0), which
// leaves the client's own cost without the timer's coarseness around it.
ClashCoreClient::Timing timingOf(const benchmark::State& state) {
    ClashCoreClient::Timing timing;
    if (state.range(0) == 0) {
        timing.preStartWait = std::chrono::milliseconds(0);
    }
    return timing;
}

// Runs startVPN to connected and stopVPN once per iteration; only the start is timed.
void measureStarts(benchmark::State& state, const ClashCoreClient::Timing& timing,
                   Milliseconds fixedWaits) {
    double firstProbeRuns = 0;
    double firstProbeAbove = 0;
    for (auto _ : state) {
        const QString config = test::standInConfig(
            nullptr, {}, QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()));
        const Clock::time_point start = Clock::now();
        if (!test::runTask(ClashCoreClient::startVPN(config))) {
            state.SkipWithError("the core did not come up");
            break;
        }
        const Milliseconds took = Clock::now() - start;
        state.SetIterationTime(took.count() / 1000);
        // Half an interval: the loop's timers may fire a little early.
        if (took - fixedWaits < timing.readiness.probeInterval / 2) {
            ++firstProbeRuns;
            firstProbeAbove += (took - fixedWaits).count();
        }
        test::runTask(ClashCoreClient::stopVPN());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["fixed_waits_ms"] = fixedWaits.count();
    state.counters["above_fixed_waits_ms"] =
        firstProbeRuns > 0 ? firstProbeAbove / firstProbeRuns : 0;
    state.counters["later_probe_share"] = runs > 0 ? (runs - firstProbeRuns) / runs : 0;
}

// A runtime folder, the app log and the stand-in core for the app; `socketPath` is where the
// daemon answers, or a path where none does.
class BenchSetup {
public:
    explicit BenchSetup(const QString& socketPath) {
        _home.useAsRuntimeDir();
        AppLogger::init();
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        test::useHelperAt(socketPath);
    }
    ~BenchSetup() {
        MacHelperClient::resetForTesting();
        ClashrustFfi::setLibraryDirForTesting({});
        AppLogger::closeForTesting();
    }

    QString home() const { return _home.home(); }

private:
    test::TempHome _home;
};

void BM_StartVpnInProcess(benchmark::State& state) {
    QTemporaryDir noDaemon;
    BenchSetup setup(noDaemon.filePath(QStringLiteral("helper.sock")));
    const ClashCoreClient::Timing timing = timingOf(state);
    ClashCoreClient::setTimingForTesting(timing);
    measureStarts(state, timing, timing.preStartWait);
}

void BM_StartVpnThroughDaemon(benchmark::State& state) {
    // The daemon's wait before it answers a start is the product's, 1.5 s.
    const helper::test::TempDir libraries;
    helper::test::TestDaemon daemon(
        {.core_lib_dir = helper::test::install_core(libraries), .allowed_uid = ::getuid()});
    if (!daemon.wait_listening()) {
        state.SkipWithError("the test daemon did not start");
        return;
    }
    BenchSetup setup(QString::fromStdString(daemon.socket_path().string()));
    const ClashCoreClient::Timing timing = timingOf(state);
    ClashCoreClient::setTimingForTesting(timing);
    measureStarts(state, timing, timing.preStartWait + std::chrono::milliseconds(1500));
}
BENCHMARK(BM_StartVpnInProcess)
    ->ArgName("fixed_waits")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_StartVpnThroughDaemon)
    ->ArgName("fixed_waits")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
