// A hundred connections in a row, in-process, against the same real processes as the road
// test: whatever a connection holds must be given back when it ends.
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "road/road_app.h"
#include "road/road_environment.h"
#include "road/road_soak.h"
#include "support/manual_timers.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

TEST(ConnectionSoakTest, AHundredConnectionsInARowHoldNoMoreThanTheTenthDid) {
    // The road test checks what the system proxy's apply and restore change; here they only
    // run.
    RoadEnvironment environment(RoadSoak::environmentOptions());
    RoadApp app(environment, {.timers = std::make_shared<ManualTimers>()});
    RoadSoak soak(environment, app);

    const std::vector<ProcessResources> after = soak.run(100);
    const ProcessResources& tenth = after.at(9);
    const ProcessResources& last = after.at(99);
    // A connection's last sockets and threads may still be closing when a cycle ends, and the
    // backend client keeps a few connections pooled: they come and go by one or two. A leak
    // of one per connection would show ninety; memory grows by some KiB over the run.
    EXPECT_LE(last.descriptors, tenth.descriptors + 4) << ::testing::PrintToString(after);
    EXPECT_LE(last.threads, tenth.threads + 2) << ::testing::PrintToString(after);
    if (ProcessResources::kResidentMemoryCounts) {
        EXPECT_LE(last.residentKiB, tenth.residentKiB + 8 * 1024)
            << ::testing::PrintToString(after);
    }
    std::cout << "cycle 10: " << ::testing::PrintToString(tenth)
              << "\ncycle 100: " << ::testing::PrintToString(last) << '\n';
}

}  // namespace
}  // namespace tolvex::test
