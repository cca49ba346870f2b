#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

namespace tolvex {

// Arms a timer that calls `onTimeout` once, on the event loop, after `interval`. Dropping the
// returned handle disarms it. Classes that wait this way take a factory of this type, so that
// tests can fire the wait themselves instead of sleeping through it.
using OneShotTimerFactory = std::function<std::unique_ptr<QObject>(
    std::chrono::milliseconds interval, std::function<void()> onTimeout)>;

// The product's factory: a QTimer. A wait longer than the timer can hold (about 24 days) is cut
// to the longest it can, rather than wrapping round to a wait of almost nothing.
std::unique_ptr<QObject> startOneShotTimer(std::chrono::milliseconds interval,
                                           std::function<void()> onTimeout);

}  // namespace tolvex
