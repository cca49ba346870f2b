/*
 * Drives repeated connect and disconnect cycles through the app's NodeController. The constructor
 * waits for the app's start-up and picks TCP. run calls _cycle for each number and samples the
 * process resources after each cycle. A cycle clears the history and the tool's calls, scripts a
 * fresh controller port, connects, waits for connected, settled and a live sample, checks that the
 * tool was called, then stops and waits for disconnected and settled, and compares the services
 * with the user's. Any step not reached throws through require.
 */
#include "road/road_soak.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

// Generous: a cycle on a loaded machine can take many times what it takes on an idle one.
constexpr auto kStepTimeout = 30s;

// Example: cycle 3 failing to disconnect throws "cycle 3: not disconnected".
void require(bool reached, int cycle, const char* step) {
    if (!reached) {
        throw std::runtime_error("cycle " + std::to_string(cycle) + ": " + step);
    }
}

}  // namespace

RoadEnvironment::Options RoadSoak::environmentOptions() {
    RoadEnvironment::Options options;
    options.timing = fastCoreTiming();
    // With no services each tool run lists nothing, which keeps a cycle's cost down to the
    // engine's own.
    options.networkServices = {};
    return options;
}

RoadSoak::RoadSoak(RoadEnvironment& environment, RoadApp& app)
    : _environment(environment), _app(app) {
    if (!_app.waitForStartUp()) {
        throw std::runtime_error("the app did not sign in and fetch its node list");
    }
    // The list's first node is selected; TCP as the user picked it.
    _app.nodes().setProtocol(kTcpProtocol);
}

std::vector<ProcessResources> RoadSoak::run(int cycles) {
    std::vector<ProcessResources> after;
    after.reserve(static_cast<std::size_t>(cycles));
    // Each sample is taken after its cycle, so entry i-1 holds the resources after cycle i; zero
    // cycles gives an empty result.
    for (int number = 1; number <= cycles; ++number) {
        _cycle(number);
        after.push_back(ProcessResources::sample());
    }
    return after;
}

void RoadSoak::_cycle(int number) {
    NodeController& controller = _app.nodes();
    FakeNetworksetup& networksetup = _environment.networksetup();
    _app.clearHistory();
    networksetup.clearCalls();
    // Scripted before start, so this cycle's connect fetches a configuration with its own port.
    _environment.backend().scriptNodeConfig(freeLoopbackPort());

    runTask(controller.start());
    require(controller.vpnStatus() != ClashCoreStatus::connectError, number, "the connect failed");
    require(waitUntil(
                [&] {
                    return controller.vpnStatus() == ClashCoreStatus::connected &&
                           controller.settled() && !_app.samples().empty();
                },
                kStepTimeout),
            number, "no live speed or system proxy once connected");
    require(!networksetup.calls().isEmpty(), number, "the system proxy was not applied");

    // The stop is not awaited here; the wait below is what tells when it and the proxy restore are
    // done.
    controller.stop();
    require(waitUntil(
                [&] {
                    return controller.vpnStatus() == ClashCoreStatus::disconnected &&
                           controller.settled();
                },
                kStepTimeout),
            number, "not disconnected");
    // userServices holds what the environment recorded at set-up, so a proxy still applied shows
    // up as a mismatch.
    require(networksetup.services() == _environment.userServices(), number,
            "the system proxy was not restored as the user had it");
}

}  // namespace tolvex::test
