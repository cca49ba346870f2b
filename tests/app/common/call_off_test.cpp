#include "common/call_off.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// A connect made of starts: a stop of the connect reaches every start, a stop of one start
// reaches neither the connect nor the start after it.
TEST(CallOff, ACallOffReachesTheWorkBelowButNotTheWorkAbove) {
    CallOff connect;
    CallOff firstStart(connect.token());
    const CallOffToken firstStartsSteps = firstStart.token();

    firstStart.callOff();
    EXPECT_TRUE(firstStartsSteps.calledOff());
    EXPECT_FALSE(connect.calledOff());

    const CallOff secondStart(connect.token());
    const CallOffToken secondStartsSteps = secondStart.token();
    EXPECT_FALSE(secondStartsSteps.calledOff());
    // A copy calls off the same work.
    CallOff heldByTheStop = connect;
    heldByTheStop.callOff();
    EXPECT_TRUE(connect.calledOff());
    EXPECT_TRUE(secondStartsSteps.calledOff());

    EXPECT_FALSE(CallOffToken().calledOff());
}

}  // namespace
}  // namespace tolvex
