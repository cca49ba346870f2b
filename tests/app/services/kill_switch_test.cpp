/*
 * Tests KillSwitchDecision's reading of a server reply, and KillSwitch's polling against a
 * scripted backend with one-shot timers that fire only when the test says. refresh fetches a
 * decision, and schedulePoll arms a one-shot timer for the decision's interval. Firing that timer
 * fetches again and arms the next poll, and stopPolling keeps any further poll from being armed.
 */
#include "services/kill_switch.h"

#include <limits>

#include <gtest/gtest.h>

#include "common/app_version.h"
#include "support/manual_timers.h"
#include "support/single_backend_test_base.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// A default decision lets the new core be used, has empty texts, and polls again after 300
// seconds.
TEST(KillSwitchDecisionTest, DefaultDecisionBlocksNothingAndPollsAfterFiveMinutes) {
    const KillSwitchDecision decision;
    EXPECT_FALSE(decision.useLegacyCore());
    EXPECT_EQ(decision.reason(), QStringLiteral(""));
    EXPECT_EQ(decision.notice(), QStringLiteral(""));
    EXPECT_EQ(decision.pollInterval(), 300s);
}

// An array, a string, null, an envelope or an empty object all read as the default decision. Keys
// nested under "data" are not unwrapped.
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

// Booleans are taken as they are. Any nonzero number blocks, -2 and 0.5 included, while strings,
// null and arrays read as not blocking.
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

// Intervals under 30 seconds (29, 29.99, -40) give 300 rather than being raised to 30. Fractions
// are cut toward zero, so 45.9 becomes 45, and non-numbers give 300. Numbers above the qint64
// range are clamped to its maximum, while -1e30 gives 300.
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

// reason and notice are kept only when they are strings; a number or an object leaves them empty.
TEST(KillSwitchDecisionTest, KeepsReasonAndNoticeWhenTheyAreTexts) {
    const KillSwitchDecision decision = KillSwitchDecision::fromJson(
        {{"useLegacyCore", true}, {"reason", "maintenance"}, {"notice", "Back at 10:00"}});
    EXPECT_TRUE(decision.useLegacyCore());
    EXPECT_EQ(decision.reason(), QStringLiteral("maintenance"));
    EXPECT_EQ(decision.notice(), QStringLiteral("Back at 10:00"));

    const KillSwitchDecision wrong =
        KillSwitchDecision::fromJson({{"reason", 5}, {"notice", {{"text", "x"}}}});
    EXPECT_EQ(wrong.reason(), QStringLiteral(""));
    EXPECT_EQ(wrong.notice(), QStringLiteral(""));
}

// The kill switch against the stand-in backend, with timers that fire when the test says.
class KillSwitchPollTest : public test::SingleBackendTestBase {
protected:
    static constexpr char kPath[] = "/v1/killswitch/config";

    // A fixed version reader makes every request carry clientVersion "3.4.5". TearDown resets it
    // before the base teardown.
    void SetUp() override {
        SingleBackendTestBase::SetUp();
        AppVersion::setReaderForTesting([] { return QStringLiteral("3.4.5"); });
    }
    void TearDown() override {
        AppVersion::resetForTesting();
        SingleBackendTestBase::TearDown();
    }

    void answer(QList<test::ScriptedReply> replies) { _backend.route(kPath, std::move(replies)); }
    qsizetype fetches() const { return _backend.requestsTo(kPath).size(); }

    // The intervals of every poll armed so far, oldest first.
    std::vector<std::chrono::milliseconds> polls() const { return _timers->armed(kOneShot); }
    int armedPolls() const { return _timers->activeCount(kOneShot); }
    // Fires the armed poll and waits until its fetch has armed the next one.
    void firePoll() {
        const std::size_t before = polls().size();
        ASSERT_TRUE(_timers->fire(kOneShot));
        EXPECT_TRUE(test::waitUntil([&] { return polls().size() > before; }, 20s));
    }

    static constexpr auto kOneShot = test::ManualTimers::Kind::singleShot;
    std::shared_ptr<test::ManualTimers> _timers = std::make_shared<test::ManualTimers>();
};

// 45 arms 45 s. The next reply, 29, is below the floor and arms 300 s, and the third, 30, arms 30
// s. Each fetch made without a protocol sends protocol "".
TEST_F(KillSwitchPollTest, EachPollWaitsTheIntervalTheServerGaveLast) {
    answer({test::ScriptedReply::json({{"nextPollSeconds", 45}}),
            test::ScriptedReply::json({{"nextPollSeconds", 29}}),
            test::ScriptedReply::json({{"nextPollSeconds", 30}})});
    KillSwitch killSwitch(_timers);
    test::runTask(killSwitch.refresh());
    killSwitch.schedulePoll();
    firePoll();
    firePoll();
    EXPECT_EQ(polls(), (std::vector<std::chrono::milliseconds>{45s, 300s, 30s}));
    EXPECT_EQ(armedPolls(), 1);
    EXPECT_EQ(fetches(), 3);
    for (const test::RecordedRequest& request : _backend.requestsTo(kPath)) {
        EXPECT_EQ(
            request.jsonBody().dump(),
            Json({{"protocol", ""}, {"clientVersion", "3.4.5"}, {"platform", "macos"}}).dump());
    }
}

// The poll armed before any fetch uses the default 300 s. The second schedulePoll arms 60 s from
// the new decision and replaces it, leaving one armed poll. Replying 1 blocks the new core and
// writes one warning with the reason.
TEST_F(KillSwitchPollTest, AConnectsFetchNamesItsProtocolAndRearmsThePoll) {
    answer({test::ScriptedReply::json(
        {{"useLegacyCore", 1}, {"reason", "old core only"}, {"nextPollSeconds", 60}})});
    KillSwitch killSwitch(_timers);
    killSwitch.schedulePoll();
    test::runTask(killSwitch.refresh(QStringLiteral("hysteria2")));
    killSwitch.schedulePoll();
    // The first poll gave way to one armed from the new fetch.
    EXPECT_EQ(polls(), (std::vector<std::chrono::milliseconds>{300s, 60s}));
    EXPECT_EQ(armedPolls(), 1);
    EXPECT_TRUE(killSwitch.decision().useLegacyCore());
    EXPECT_EQ(_backend.requestsTo(kPath).at(0).jsonBody().at("protocol"), "hysteria2");
    EXPECT_EQ(logLines(QStringLiteral("kill-switch")),
              QStringList({QStringLiteral(
                  "WARN [VPN] kill-switch ON: useLegacyCore (reason: old core only)")}));
}

// The 500 reply does not keep the earlier blocking decision: the decision falls back to the
// default, and the next poll is 300 s.
TEST_F(KillSwitchPollTest, AFailedFetchBlocksNothingAndPollsAfterTheDefault) {
    answer({test::ScriptedReply::json({{"useLegacyCore", true}, {"nextPollSeconds", 40}}),
            test::ScriptedReply::text("unavailable", 500)});
    KillSwitch killSwitch(_timers);
    test::runTask(killSwitch.refresh());
    ASSERT_TRUE(killSwitch.decision().useLegacyCore());

    test::runTask(killSwitch.refresh());
    EXPECT_FALSE(killSwitch.decision().useLegacyCore());
    killSwitch.schedulePoll();
    EXPECT_EQ(polls(), (std::vector<std::chrono::milliseconds>{300s}));
    const QStringList failures = logLines(QStringLiteral("kill-switch fetch failed"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(
        QStringLiteral("ERROR [VPN] kill-switch fetch failed (fail-open, keep new core): ")))
        << failures[0].toStdString();
}

// The reply is delayed 300 ms, so the fetch is still under way when polling stops. The
// schedulePoll after the stop arms nothing, and the late reply updates the decision to 30 without
// arming a timer.
TEST_F(KillSwitchPollTest, StoppedPollingArmsNothingMoreEvenAfterAPollUnderWay) {
    answer({test::ScriptedReply::json({{"nextPollSeconds", 30}}).after(300ms)});
    KillSwitch killSwitch(_timers);
    killSwitch.schedulePoll();
    ASSERT_TRUE(_timers->fire(kOneShot));
    ASSERT_TRUE(test::waitUntil([&] { return fetches() == 1; }));
    killSwitch.stopPolling();
    killSwitch.schedulePoll();

    // The poll's fetch ends after the stop; the decision still counts, the timer does not.
    ASSERT_TRUE(test::waitUntil([&] { return killSwitch.decision().nextPollSeconds() == 30; }));
    EXPECT_EQ(polls().size(), 1u);
    EXPECT_EQ(armedPolls(), 0);
}

}  // namespace
}  // namespace tolvex
