/*
 * Tests SharedResult, a single outcome that many coroutines can await. The first complete() wins,
 * and waiters resume only once the event loop runs, not inside complete(). Every waiter, late ones
 * included, gets the same value. A failure of the task passed to of() reaches each waiter as an
 * exception.
 */
#include "common/shared_result.h"

#include <QString>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

// Awaits the result and writes the outcome as text: the value, "none" for an empty optional, or
// "threw " plus the message. It takes a copy of result, and that copy still hears the completion
// made on the original.
QCoro::Task<> collect(SharedResult<std::optional<QString>> result, QStringList* into) {
    try {
        const std::optional<QString> value = co_await result.wait();
        into->append(value.value_or(QStringLiteral("none")));
    } catch (const std::exception& e) {
        into->append(QStringLiteral("threw ") + QString::fromUtf8(e.what()));
    }
}

TEST(SharedResult, EveryWaiterGetsTheFirstOutcomeAfterTheCompletingStep) {
    SharedResult<std::optional<QString>> result;
    QStringList heard;
    collect(result, &heard);
    collect(result, &heard);
    result.complete(QStringLiteral("first"));
    // The second complete() has no effect, so the early waiters hear "first".
    result.complete(QStringLiteral("second"));
    // Not inside complete(): the waiters hear of it once the loop runs.
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }));
    // Late waiters get the same value, not one moved away by an earlier waiter.
    collect(result, &heard);
    collect(result, &heard);
    // Four copies of "first": the late waiters get the value intact even after the early ones took
    // theirs.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("first"),
                                  QStringLiteral("first"), QStringLiteral("first")}));
}

TEST(SharedResult, AFailureReachesEveryWaiter) {
    auto failing = []() -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("no luck");
        // The co_return makes the lambda a coroutine, so the throw becomes the task's failure
        // instead of escaping the call.
        co_return std::nullopt;
    };
    const auto result = SharedResult<std::optional<QString>>::of(failing());
    QStringList heard;
    collect(result, &heard);
    collect(result, &heard);
    // Checked straight after the two calls, with no waitUntil, so both failures have already been
    // recorded by then.
    EXPECT_EQ(heard,
              (QStringList{QStringLiteral("threw no luck"), QStringLiteral("threw no luck")}));
}

}  // namespace
}  // namespace tolvex
