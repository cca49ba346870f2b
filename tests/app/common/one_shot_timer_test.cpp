/*
 * Checks that the handle from startOneShotTimer keeps its timer alive, so the callback runs
 * exactly once, that a dropped handle stops the timer, and that a wait too long for QTimer's int
 * milliseconds is cut to the largest int.
 */
#include "common/one_shot_timer.h"

#include <limits>

#include <QTimer>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

TEST(OneShotTimerTest, FiresOnceAndNotAfterItsHandleIsDropped) {
    int fired = 0;
    const auto timer = startOneShotTimer(1ms, [&] { ++fired; });
    ASSERT_TRUE(test::waitUntil([&] { return fired == 1; }));
    int dropped = 0;
    // The handle is thrown away at once, so even a 0 ms timer must not call back.
    startOneShotTimer(0ms, [&] { ++dropped; });
    QCoreApplication::processEvents();
    // Turns the loop for 50 ms with a condition that never holds, so a late or repeated firing
    // would show up in the counts.
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(dropped, 0);
}

TEST(OneShotTimerTest, AWaitBeyondTheTimersRangeIsCutNotWrapped) {
    // A year is about 3.15e10 ms, far above int's 2147483647, so a plain cast would wrap into a
    // wrong interval.
    const auto handle = startOneShotTimer(std::chrono::hours(24 * 365), [] {});
    const auto* timer = qobject_cast<const QTimer*>(handle.get());
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace tolvex
