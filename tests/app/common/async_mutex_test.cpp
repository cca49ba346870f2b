/*
 * Checks AsyncMutex, a lock taken with co_await whose Lock object holds it until that object goes
 * away. holdBriefly takes the lock, records that it entered, yields to the event loop for a
 * millisecond and records that it left. Tasks started together would therefore interleave unless
 * the mutex queues them. The tests check that waiters enter in the order they called lock(),
 * whatever order their tasks are then driven in, and that an exception thrown while the lock is
 * held still releases it.
 */
#include "common/async_mutex.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// Holds the lock across a turn of the event loop, so that later callers have to queue.
QCoro::Task<> holdBriefly(AsyncMutex* mutex, QStringList* order, QString name) {
    const AsyncMutex::Lock lock = co_await mutex->lock();
    order->append(name + QStringLiteral(" in"));
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(1ms);
    co_await pause;
    order->append(name + QStringLiteral(" out"));
}

TEST(AsyncMutexTest, CallersTakeTurnsInTheOrderTheyAsked) {
    AsyncMutex mutex;
    QStringList order;

    QCoro::Task<> first = holdBriefly(&mutex, &order, QStringLiteral("first"));
    QCoro::Task<> second = holdBriefly(&mutex, &order, QStringLiteral("second"));
    QCoro::Task<> third = holdBriefly(&mutex, &order, QStringLiteral("third"));
    // The tasks are driven out of order on purpose. The expected log still runs first, second,
    // third, because each QCoro task starts eagerly and calls lock() when it is created above.
    test::runTask(std::move(third));
    test::runTask(std::move(first));
    test::runTask(std::move(second));

    EXPECT_EQ(order, QStringList({QStringLiteral("first in"), QStringLiteral("first out"),
                                  QStringLiteral("second in"), QStringLiteral("second out"),
                                  QStringLiteral("third in"), QStringLiteral("third out")}));
    // After the last holder leaves nobody is waiting, so the mutex must end up unlocked.
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutexTest, ALockIsReleasedWhenItsHolderThrows) {
    AsyncMutex mutex;
    const auto failing = [](AsyncMutex* m) -> QCoro::Task<> {
        const AsyncMutex::Lock lock = co_await m->lock();
        throw std::runtime_error("failed while holding the lock");
    };
    // The exception must propagate out of the task, and the lock must still be released.
    EXPECT_THROW(test::runTask(failing(&mutex)), std::runtime_error);
    EXPECT_FALSE(mutex.isLocked());
}

}  // namespace
}  // namespace tolvex
