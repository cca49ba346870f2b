/*
 * Latches the first fire(). wait() returns at once once latched, or else awaits the signal or the
 * timeout and reports the latch.
 */
#include "common/once_event.h"

#include <qcoro/qcorosignal.h>

namespace tolvex {

void OnceEvent::fire() {
    if (!_fired) {
        _fired = true;
        emit fired();
    }
}

QCoro::Task<bool> OnceEvent::wait(std::chrono::milliseconds timeout) {
    if (!_fired) {
        co_await qCoro(this, &OnceEvent::fired, timeout);
    }
    co_return _fired;
}

}  // namespace tolvex
