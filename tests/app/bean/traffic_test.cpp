#include "bean/traffic.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// The core sends bytes per second; the display takes a tenth of that in thousands, and in
// millions once that passes 1000.
TEST(TrafficTest, ScalesEachRateAndPicksItsUnit) {
    struct Case {
        const char* message;
        double up;
        const char* upUnit;
        double down;
        const char* downUnit;
    };
    const Case cases[] = {
        {R"({"up":0,"down":0})", 0, "kb/s", 0, "kb/s"},
        {R"({"up":5000,"down":12000000})", 0.5, "kb/s", 1.2, "mb/s"},
        // Exactly 1000 stays in the smaller unit; only above it switches.
        {R"({"up":10000000,"down":10000010})", 1000, "kb/s", 1.000001, "mb/s"},
        {R"({"up":1024,"down":4096.5})", 0.1024, "kb/s", 0.40965, "kb/s"},
        {R"({"down":25,"up":-20000000,"other":true})", -2000, "kb/s", 0.0025, "kb/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Traffic sample = Traffic::fromTrafficMessage(c.message);
        EXPECT_DOUBLE_EQ(sample.up, c.up);
        EXPECT_EQ(sample.upUnit, QString::fromLatin1(c.upUnit));
        EXPECT_DOUBLE_EQ(sample.down, c.down);
        EXPECT_EQ(sample.downUnit, QString::fromLatin1(c.downUnit));
    }
}

TEST(TrafficTest, RefusesMessagesWithoutTwoNumbers) {
    for (const char* message : {"not json", "[1,2]", "3", R"({"up":1})", R"({"up":"1","down":2})",
                                R"({"up":1,"down":null})", R"({"up":true,"down":2})", "{"}) {
        SCOPED_TRACE(message);
        EXPECT_THROW(Traffic::fromTrafficMessage(message), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tolvex
