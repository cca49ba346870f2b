#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "common/timer_source.h"

namespace tolvex::test {

// Timers that fire only when a test says so. Every timer ever armed is remembered in order,
// with its delay and whether it can still fire.
class ManualTimers final : public TimerSource {
public:
    enum class Kind { singleShot, periodic };

    std::unique_ptr<ScheduledTimer> singleShot(std::chrono::milliseconds delay,
                                               Callback onFire) override;
    std::unique_ptr<ScheduledTimer> periodic(std::chrono::milliseconds interval,
                                             Callback onTick) override;

    // The delays of all timers of one kind armed so far, oldest first.
    std::vector<std::chrono::milliseconds> armed(Kind kind) const;
    // How many timers of one kind can fire now.
    int activeCount(Kind kind) const;
    // Fires the oldest timer of the kind that can fire (a one-shot one is used up); false
    // when there is none.
    bool fire(Kind kind);

private:
    struct Entry;
    std::unique_ptr<ScheduledTimer> _arm(Kind kind, std::chrono::milliseconds delay,
                                         Callback callback);

    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace tolvex::test
