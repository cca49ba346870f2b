#include "common/off_loop.h"

#include <atomic>
#include <stdexcept>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

TEST(OffLoop, TheWorkRunsOnThePoolsThreadWhileTheLoopTurns) {
    QThreadPool pool;
    std::atomic<QThread*> ranOn = nullptr;
    std::atomic<bool> release = false;
    int turns = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // The work waits until the loop has turned a few times, so it can only end if the
        // loop was free meanwhile.
        if (++turns == 3) {
            release = true;
        }
    });
    ticks.start(1);
    const QString result = test::runTask(runOffLoop(&pool, [&] {
        ranOn = QThread::currentThread();
        while (!release) {
            QThread::msleep(1);  // the worker's pause until the loop lets it go
        }
        return QStringLiteral("drawn");
    }));
    EXPECT_EQ(result, QStringLiteral("drawn"));
    EXPECT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QCoreApplication::instance()->thread());
    EXPECT_GE(turns, 3);
}

TEST(OffLoop, WhatTheWorkThrowsReachesTheAwaiterOnTheLoop) {
    QThreadPool pool;
    const auto awaiting = [&pool]() -> QCoro::Task<QString> {
        try {
            co_await runOffLoop(&pool, []() -> int {
                throw std::runtime_error("the documents folder cannot be written");
            });
        } catch (const std::runtime_error& e) {
            co_return QThread::currentThread() == QCoreApplication::instance()->thread()
                ? QString::fromUtf8(e.what())
                : QStringLiteral("caught off the loop");
        }
        co_return QStringLiteral("nothing thrown");
    };
    EXPECT_EQ(test::runTask(awaiting()), QStringLiteral("the documents folder cannot be written"));
}

}  // namespace
}  // namespace tolvex
