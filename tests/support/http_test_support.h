#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "http/http_failure.h"
#include "support/test_support.h"

namespace tolvex::test {

// The HttpFailure a request ends with, or none when it succeeds.
template <typename T>
QCoro::Task<std::optional<HttpFailure>> failureTask(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const HttpFailure& failure) {
        co_return failure;
    }
    co_return std::nullopt;
}

// The same, run to its end on a nested event loop.
template <typename T>
std::optional<HttpFailure> failureOf(QCoro::Task<T> task) {
    return runTask(failureTask(std::move(task)));
}

}  // namespace tolvex::test
