/*
 * The returned pointer owns the QTimer, so dropping it deletes the timer and no timeout follows.
 */
#include "common/one_shot_timer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QTimer>

namespace tolvex {

std::unique_ptr<QObject> startOneShotTimer(std::chrono::milliseconds interval,
                                           std::function<void()> onTimeout) {
    constexpr std::chrono::milliseconds kLongest{std::numeric_limits<int>::max()};
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // With the timer as context, the connection ends with the timer.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onTimeout));
    // Negative waits become zero. A 30-day wait is cut to about 24.8 days, the int maximum in
    // milliseconds.
    timer->start(std::clamp(interval, std::chrono::milliseconds::zero(), kLongest));
    return timer;
}

}  // namespace tolvex
