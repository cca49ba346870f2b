// The road of one connection, timed: from the node controller's connect to connected (kill
// switch, node configuration, credential, transform, start, readiness) in the app and through
// the test daemon, with the product's waits, beside the fixed waits a start is made of: the
// pause between stopping an earlier core and starting the next (500 ms), and the daemon's wait
// before it answers a start (1.5 s). Then the disconnect, to disconnected. The backend is the
// stand-in program on this machine, the network settings tool the fake one with the road
// test's services; the system proxy is applied and restored between the timed steps.
//
// The soak runs the road test's hundred cycles and gives what the process held after the
// tenth and the hundredth.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "road/road_app.h"
#include "road/road_environment.h"
#include "road/road_soak.h"
#include "support/free_port.h"
#include "support/manual_timers.h"
#include "support/test_support.h"

namespace {

using namespace tolvex;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

void measureRoad(benchmark::State& state, bool daemon) {
    std::optional<test::RoadEnvironment> environment;
    std::optional<test::RoadApp> app;
    try {
        environment.emplace(test::RoadEnvironment::Options{.daemon = daemon});
        app.emplace(*environment,
                    test::RoadApp::Options{.timers = std::make_shared<test::ManualTimers>()});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!app->waitForStartUp()) {
        state.SkipWithError("the app did not sign in and fetch its node list");
        return;
    }
    NodeController& controller = app->nodes();
    controller.setProtocol(test::kTcpProtocol);
    const ClashCoreClient::Timing product;
    // The pause before a start; the daemon answers a start once its core listens, so it adds no
    // wait of its own.
    const Milliseconds fixedWaits = product.preStartWait;

    double disconnectMs = 0;
    double fastest = 0;
    double slowest = 0;
    for (auto _ : state) {
        environment->backend().scriptNodeConfig(test::freeLoopbackPort());
        const Clock::time_point start = Clock::now();
        test::runTask(controller.start());
        if (controller.vpnStatus() == ClashCoreStatus::connectError) {
            state.SkipWithError("the connect failed");
            break;
        }
        const double took = Milliseconds(Clock::now() - start).count();
        state.SetIterationTime(took / 1000);
        fastest = fastest == 0 ? took : std::min(fastest, took);
        slowest = std::max(slowest, took);
        test::waitUntil([&] { return controller.settled(); }, 30s);

        const Clock::time_point stop = Clock::now();
        test::runTask(app->connection().disconnect());
        disconnectMs += Milliseconds(Clock::now() - stop).count();
        test::waitUntil(
            [&] {
                return controller.vpnStatus() == ClashCoreStatus::disconnected &&
                       controller.settled();
            },
            30s);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["fixed_waits_ms"] = fixedWaits.count();
    state.counters["fastest_ms"] = fastest;
    state.counters["slowest_ms"] = slowest;
    state.counters["disconnect_ms"] = runs > 0 ? disconnectMs / runs : 0;
}

void BM_ConnectInProcess(benchmark::State& state) {
    measureRoad(state, false);
}

void BM_ConnectThroughDaemon(benchmark::State& state) {
    measureRoad(state, true);
}

void BM_SoakInProcess(benchmark::State& state) {
    for (auto _ : state) {
        test::RoadEnvironment environment(test::RoadSoak::environmentOptions());
        test::RoadApp app(environment, {.timers = std::make_shared<test::ManualTimers>()});
        test::RoadSoak soak(environment, app);
        const std::vector<test::ProcessResources> after = soak.run(100);
        for (const int cycle : {10, 100}) {
            const test::ProcessResources& held = after.at(static_cast<std::size_t>(cycle - 1));
            const std::string suffix = "_" + std::to_string(cycle);
            state.counters["fds" + suffix] = held.descriptors;
            state.counters["threads" + suffix] = held.threads;
            state.counters["rss_kib" + suffix] = static_cast<double>(held.residentKiB);
        }
    }
}

BENCHMARK(BM_ConnectInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ConnectThroughDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SoakInProcess)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
