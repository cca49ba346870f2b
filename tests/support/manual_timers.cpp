#include "support/manual_timers.h"

#include <utility>

#include <gtest/gtest.h>

namespace tolvex::test {
namespace {

// The handle of one manual timer: dropping it disarms the timer.
class Handle : public QObject {
public:
    explicit Handle(std::shared_ptr<ManualTimers::Timer> timer) : _timer(std::move(timer)) {}
    ~Handle() override { _timer->armed = false; }

private:
    std::shared_ptr<ManualTimers::Timer> _timer;
};

}  // namespace

OneShotTimerFactory ManualTimers::factory() {
    return [this](std::chrono::milliseconds interval, std::function<void()> onTimeout) {
        auto timer = std::make_shared<Timer>(Timer{interval, std::move(onTimeout)});
        _timers.push_back(timer);
        return std::make_unique<Handle>(timer);
    };
}

std::vector<std::shared_ptr<ManualTimers::Timer>> ManualTimers::armed() const {
    std::vector<std::shared_ptr<Timer>> result;
    for (const auto& timer : _timers) {
        if (timer->armed) {
            result.push_back(timer);
        }
    }
    return result;
}

std::shared_ptr<ManualTimers::Timer> ManualTimers::onlyArmed() const {
    const auto timers = armed();
    EXPECT_EQ(timers.size(), 1u) << "armed timers";
    return timers.empty() ? nullptr : timers.front();
}

void ManualTimers::fire(const std::shared_ptr<Timer>& timer) {
    ASSERT_TRUE(timer && timer->armed) << "only an armed timer can fire";
    timer->armed = false;
    timer->onTimeout();
}

}  // namespace tolvex::test
