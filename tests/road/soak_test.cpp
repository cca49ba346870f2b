// A hundred connections in a row, in-process, against the same real processes as the road
// test: whatever a connection holds must be given back when it ends.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "road/road_app.h"
#include "road/road_environment.h"
#include "road/road_soak.h"
#include "support/manual_timers.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

// Short waits, so that a cycle costs what the engine does rather than what it waits for.
ClashCoreClient::Timing shortWaits() {
    ClashCoreClient::Timing timing;
    timing.preStartWait = 10ms;
    timing.readiness.probeInterval = 20ms;
    return timing;
}

TEST(ConnectionSoakTest, AHundredConnectionsInARowHoldNoMoreThanTheTenthDid) {
    // No network service: the system proxy's apply still runs the tool (to list the services),
    // and the road test checks what apply and restore change.
    RoadEnvironment environment({.timing = shortWaits(), .networkServices = {}});
    RoadApp app(environment, {.timers = std::make_shared<ManualTimers>()});
    RoadSoak soak(environment, app);

    const std::vector<ProcessResources> after = soak.run(100);
    const ProcessResources& tenth = after.at(9);
    const ProcessResources& last = after.at(99);
    // A connection's last sockets and threads may still be closing when a cycle ends, and the
    // backend client keeps a few connections pooled: they come and go by one or two. A leak
    // of one per connection would show ninety.
    EXPECT_LE(last.descriptors, tenth.descriptors + 4) << ::testing::PrintToString(after);
    EXPECT_LE(last.threads, tenth.threads + 2) << ::testing::PrintToString(after);
    EXPECT_LE(last.residentKiB, tenth.residentKiB + 16 * 1024) << ::testing::PrintToString(after);
    std::cout << "cycle 10: " << ::testing::PrintToString(tenth)
              << "\ncycle 100: " << ::testing::PrintToString(last) << '\n';
}

}  // namespace
}  // namespace tolvex::test
