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

void require(bool reached, int cycle, const char* step) {
    if (!reached) {
        throw std::runtime_error("cycle " + std::to_string(cycle) + ": " + step);
    }
}

}  // namespace

RoadEnvironment::Options RoadSoak::environmentOptions() {
    RoadEnvironment::Options options;
    options.timing = fastCoreTiming();
    options.networkServices = {};
    return options;
}

RoadSoak::RoadSoak(RoadEnvironment& environment, RoadApp& app)
    : _environment(environment), _app(app) {
    _app.nodes().select(RoadBackend::firstNode());
}

std::vector<ProcessResources> RoadSoak::run(int cycles) {
    std::vector<ProcessResources> after;
    after.reserve(static_cast<std::size_t>(cycles));
    for (int number = 1; number <= cycles; ++number) {
        _cycle(number);
        after.push_back(ProcessResources::sample());
    }
    return after;
}

void RoadSoak::_cycle(int number) {
    RoadNodeController& controller = _app.nodes();
    FakeNetworksetup& networksetup = _environment.networksetup();
    controller.clearHistory();
    networksetup.clearCalls();
    _environment.backend().scriptNodeConfig(freeLoopbackPort());

    require(runTask(controller.start(kTcpProtocol)), number, "the connect failed");
    require(waitUntil(
                [&] {
                    return controller.status() == ClashCoreStatus::connected &&
                           controller.settled() && !controller.samples().empty();
                },
                kStepTimeout),
            number, "no live speed or system proxy once connected");
    require(!networksetup.calls().isEmpty(), number, "the system proxy was not applied");

    runTask(controller.stop());
    require(waitUntil(
                [&] {
                    return controller.status() == ClashCoreStatus::disconnected &&
                           controller.settled();
                },
                kStepTimeout),
            number, "not disconnected");
    require(networksetup.services() == _environment.userServices(), number,
            "the system proxy was not restored as the user had it");
}

}  // namespace tolvex::test
