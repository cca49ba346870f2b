#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

namespace tolvex {

// The outcome of one piece of work that any number of coroutines may await: the first
// completion sticks, later ones are ignored. Waiters resume on the event loop after the step
// that completed it, never inside it; awaiting a completed result gives its outcome at once.
// Copies share the outcome. For the event loop's thread only.
template <typename T>
class SharedResult {
public:
    SharedResult() : _state(std::make_shared<State>()) {}

    // Starts `task` now; the result completes with whatever it yields or throws.
    static SharedResult of(QCoro::Task<T> task) {
        SharedResult result;
        drive(std::move(task), result);
        return result;
    }
    static SharedResult completed(T value) {
        SharedResult result;
        result.complete(std::move(value));
        return result;
    }

    bool isDone() const { return _state->done; }

    void complete(T value) {
        if (!_state->done) {
            _state->value.emplace(std::move(value));
            finish();
        }
    }
    void fail(std::exception_ptr error) {
        if (!_state->done) {
            _state->error = std::move(error);
            finish();
        }
    }

    // Yields the value, or throws what the work threw.
    QCoro::Task<T> wait() const {
        const std::shared_ptr<State> state = _state;
        // A named awaiter that owns nothing: g++ 12 mishandles temporaries with destructors in
        // a co_await expression.
        Awaiter awaiter{state.get()};
        co_await awaiter;
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would
        // empty the shared value for every later waiter.
        T value = *state->value;
        co_return value;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, SharedResult result) {
        try {
            result.complete(co_await std::move(task));
        } catch (...) {
            result.fail(std::current_exception());
        }
    }

    void finish() {
        _state->done = true;
        for (const std::coroutine_handle<> waiter : std::exchange(_state->waiters, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace tolvex
