#include "refusal_log.h"

#include <gtest/gtest.h>

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;

struct Step {
    std::chrono::milliseconds at;
    bool refusal;  // else: the loop asks whether a count is due
    std::optional<uid_t> uid;
    std::optional<std::string> line;
};

// At most one line a second, and every refusal is in a line or a count.
TEST(RefusalLogTest, WritesALineASecondAndCountsTheRest) {
    const std::string uid5 = "client refused: uid 5 may not use the helper";
    const Step steps[] = {
        {0ms, true, 5, uid5},
        {100ms, true, 5, std::nullopt},
        {200ms, true, std::nullopt, std::nullopt},
        {999ms, false, {}, std::nullopt},
        // Due at 1 s: a refusal that comes then joins the count, which is written first.
        {1000ms, true, 5, std::nullopt},
        {1000ms, false, {}, "client refused: 3 more, left out of this log"},
        {1500ms, true, 7, std::nullopt},
        {2000ms, false, {}, "client refused: 1 more, left out of this log"},
        {3500ms, false, {}, std::nullopt},
        {3500ms, true, std::nullopt, "client refused: uid unknown may not use the helper"},
    };
    RefusalLog log;
    const RefusalLog::Clock::time_point start{};
    for (const Step& step : steps) {
        const auto now = start + step.at;
        const std::optional<std::string> line =
            step.refusal ? log.refused(step.uid, now) : log.left_out(now);
        EXPECT_EQ(line, step.line) << "at " << step.at.count() << " ms";
    }
}

TEST(RefusalLogTest, TheCountIsDueASecondAfterTheLastLine) {
    RefusalLog log;
    const RefusalLog::Clock::time_point start{};
    log.refused(1, start);
    EXPECT_EQ(log.left_out_due(), std::nullopt);
    log.refused(1, start + 300ms);
    EXPECT_EQ(log.left_out_due(), start + 1s);
    log.left_out(start + 1s);
    EXPECT_EQ(log.left_out_due(), std::nullopt);
}

}  // namespace
}  // namespace tolvex::helper
