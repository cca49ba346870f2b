/*
 * Exercises the event-loop timers from TimerSource: a single-shot timer fires once, and a periodic
 * one ticks until it is cancelled or its owning handle is dropped. Each test polls with waitUntil
 * while the loop runs the callbacks.
 */
#include "common/timer_source.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

TEST(TimerSourceTest, AOneShotTimerFiresOnceAndMayDropItselfWhenItDoes) {
    const auto timers = TimerSource::eventLoop();
    int fired = 0;
    std::unique_ptr<ScheduledTimer> timer;
    // The callback resets the unique_ptr that owns this very timer, so a timer must tolerate being
    // destroyed from inside its own callback.
    timer = timers->singleShot(1ms, [&] {
        ++fired;
        timer.reset();
    });
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_EQ(timer, nullptr);

    auto kept = timers->singleShot(1ms, [&] { ++fired; });
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));
    // Once fired, a single-shot timer reports inactive even though its handle is still held.
    EXPECT_FALSE(kept->isActive());
}

TEST(TimerSourceTest, APeriodicTimerTicksUntilCancelledOrDropped) {
    const auto timers = TimerSource::eventLoop();
    int ticks = 0;
    auto periodic = timers->periodic(1ms, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(periodic->isActive());
    periodic->cancel();
    EXPECT_FALSE(periodic->isActive());

    // A cancelled or dropped timer stays silent while a later one proves the loop ran on.
    const int ticksWhenCancelled = ticks;
    bool dropped = false;
    timers->periodic(1ms, [&] { dropped = true; }).reset();
    bool later = false;
    // At 5 ms the marker leaves room for several 1 ms ticks of both stopped timers; when it fires,
    // neither counter may have moved.
    auto marker = timers->singleShot(5ms, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }));
    EXPECT_EQ(ticks, ticksWhenCancelled);
    EXPECT_FALSE(dropped);
}

}  // namespace
}  // namespace tolvex
