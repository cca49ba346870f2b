#include "common/async_mutex.h"

#include <QMetaObject>

namespace tolvex {

AsyncMutex::Lock::Lock(Lock&& other) noexcept : _owner(other._owner) {
    other._owner = nullptr;
}

AsyncMutex::Lock::~Lock() {
    if (_owner != nullptr) {
        _owner->_release();
    }
}

bool AsyncMutex::Awaiter::await_ready() noexcept {
    if (_owner->_locked) {
        return false;
    }
    _owner->_locked = true;
    return true;
}

void AsyncMutex::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    _owner->_waiters.push_back(waiter);
}

void AsyncMutex::_release() {
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // The lock passes to the next waiter without ever being free, so nobody can overtake it.
    const std::coroutine_handle<> next = _waiters.front();
    _waiters.pop_front();
    QMetaObject::invokeMethod(
        &_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace tolvex
