#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "common/one_shot_timer.h"

namespace tolvex::test {

// One-shot timers that fire only when a test says so. Every timer ever armed is kept, in the
// order it was armed, so that a test can check the intervals asked for and which timers are
// still armed.
class ManualTimers {
public:
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> onTimeout;
        bool armed = true;
    };

    OneShotTimerFactory factory();

    const std::vector<std::shared_ptr<Timer>>& all() const { return _timers; }
    // The timers that are still armed.
    std::vector<std::shared_ptr<Timer>> armed() const;
    // The one armed timer; fails the test when there is not exactly one.
    std::shared_ptr<Timer> onlyArmed() const;
    // Fires an armed timer as the event loop would: it is spent and its callback runs.
    static void fire(const std::shared_ptr<Timer>& timer);

private:
    std::vector<std::shared_ptr<Timer>> _timers;
};

}  // namespace tolvex::test
