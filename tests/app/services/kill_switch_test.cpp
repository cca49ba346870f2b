#include "services/kill_switch.h"

#include <limits>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

using namespace std::chrono_literals;

TEST(KillSwitchDecisionTest, DefaultDecisionBlocksNothingAndPollsAfterFiveMinutes) {
    const KillSwitchDecision decision;
    EXPECT_FALSE(decision.useLegacyCore());
    EXPECT_EQ(decision.reason(), "");
    EXPECT_EQ(decision.notice(), "");
    EXPECT_EQ(decision.pollInterval(), 300s);
}

TEST(KillSwitchDecisionTest, RepliesThatAreNotADecisionGiveTheDefault) {
    const Json replies[] = {
        Json::array({{{"useLegacyCore", true}}}),
        "useLegacyCore",
        nullptr,
        // An envelope: the keys are read at the top level only.
        {{"code", 0}, {"data", {{"useLegacyCore", true}, {"nextPollSeconds", 60}}}},
        Json::object(),
    };
    for (const Json& reply : replies) {
        const KillSwitchDecision decision = KillSwitchDecision::fromJson(reply);
        EXPECT_FALSE(decision.useLegacyCore()) << reply.dump();
        EXPECT_EQ(decision.nextPollSeconds(), 300) << reply.dump();
    }
}

TEST(KillSwitchDecisionTest, ReadsWhetherConnectsAreBlocked) {
    const std::pair<Json, bool> cases[] = {
        {true, true}, {false, false}, {1, true},       {0, false},       {-2, true},
        {0.0, false}, {0.5, true},    {"true", false}, {nullptr, false}, {Json::array(), false},
    };
    for (const auto& [value, blocks] : cases) {
        EXPECT_EQ(KillSwitchDecision::fromJson({{"useLegacyCore", value}}).useLegacyCore(), blocks)
            << value.dump();
    }
}

TEST(KillSwitchDecisionTest, ReadsThePollIntervalWithItsFloor) {
    const std::pair<Json, qint64> cases[] = {
        {29, 300},
        {30, 30},
        {45.9, 45},
        {"60", 300},
        {-40, 300},
        {29.99, 300},
        {86400, 86400},
        {nullptr, 300},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<qint64>::max()},
        {1e30, std::numeric_limits<qint64>::max()},
        {-1e30, 300},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(KillSwitchDecision::fromJson({{"nextPollSeconds", value}}).nextPollSeconds(),
                  seconds)
            << value.dump();
    }
}

TEST(KillSwitchDecisionTest, KeepsReasonAndNoticeWhenTheyAreTexts) {
    const KillSwitchDecision decision = KillSwitchDecision::fromJson(
        {{"useLegacyCore", true}, {"reason", "maintenance"}, {"notice", "Back at 10:00"}});
    EXPECT_TRUE(decision.useLegacyCore());
    EXPECT_EQ(decision.reason(), "maintenance");
    EXPECT_EQ(decision.notice(), "Back at 10:00");

    const KillSwitchDecision wrong =
        KillSwitchDecision::fromJson({{"reason", 5}, {"notice", {{"text", "x"}}}});
    EXPECT_EQ(wrong.reason(), "");
    EXPECT_EQ(wrong.notice(), "");
}

}  // namespace
}  // namespace tolvex
