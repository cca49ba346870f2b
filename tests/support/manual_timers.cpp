/*
 * A TimerSource for tests whose timers never fire by themselves. Each armed timer becomes a shared
 * Entry that stays in _entries in arming order, and the caller gets a ManualTimer handle that sees
 * only that entry's active flag. Tests read this record with armed() and activeCount() and drive
 * it with fire(), which runs the oldest active entry of a kind. Cancelling or destroying a handle
 * clears the flag, so fire() skips that entry, but its delay still shows in armed().
 */
#include "support/manual_timers.h"

#include <algorithm>

namespace tolvex::test {

// The active flag starts true. It is cleared by the handle's cancel() or destructor, or when a
// single-shot entry fires; a periodic entry stays active after firing.
struct ManualTimers::Entry {
    Kind kind;
    std::chrono::milliseconds delay;
    Callback callback;
    bool active = true;
};

namespace {

class ManualTimer final : public ScheduledTimer {
public:
    explicit ManualTimer(std::weak_ptr<bool> active) : _active(std::move(active)) {}
    // Dropping the handle stops the timer, as it would with a real timer.
    ~ManualTimer() override { cancel(); }

    bool isActive() const override {
        // The lock fails once the source and its entries are gone, so a handle that outlives the
        // source reports that it is inactive.
        const auto active = _active.lock();
        return active && *active;
    }
    void cancel() override {
        if (const auto active = _active.lock()) {
            *active = false;
        }
    }

private:
    std::weak_ptr<bool> _active;
};

}  // namespace

std::unique_ptr<ScheduledTimer> ManualTimers::singleShot(std::chrono::milliseconds delay,
                                                         Callback onFire) {
    return _arm(Kind::singleShot, delay, std::move(onFire));
}

std::unique_ptr<ScheduledTimer> ManualTimers::periodic(std::chrono::milliseconds interval,
                                                       Callback onTick) {
    return _arm(Kind::periodic, interval, std::move(onTick));
}

std::unique_ptr<ScheduledTimer> ManualTimers::_arm(Kind kind, std::chrono::milliseconds delay,
                                                   Callback callback) {
    auto entry = std::make_shared<Entry>(Entry{kind, delay, std::move(callback)});
    // Entries are never removed, which is why armed() still lists cancelled and fired timers.
    _entries.push_back(entry);
    // The handle sees the entry's flag only, so a handle that outlives this source is harmless.
    return std::make_unique<ManualTimer>(std::shared_ptr<bool>(entry, &entry->active));
}

// Example: arm one-shots of 1s and 2s, then cancel the first; this still returns {1s, 2s}.
std::vector<std::chrono::milliseconds> ManualTimers::armed(Kind kind) const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& entry : _entries) {
        if (entry->kind == kind) {
            delays.push_back(entry->delay);
        }
    }
    return delays;
}

int ManualTimers::activeCount(Kind kind) const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [kind](const auto& e) {
        return e->kind == kind && e->active;
    }));
}

// With two periodic timers A then B, every fire(Kind::periodic) runs A until A is cancelled, and
// only then B.
bool ManualTimers::fire(Kind kind) {
    const auto it = std::find_if(_entries.begin(), _entries.end(),
                                 [kind](const auto& e) { return e->kind == kind && e->active; });
    if (it == _entries.end()) {
        return false;
    }
    // Held here: the callback may drop its timer, and the source may arm new ones.
    const std::shared_ptr<Entry> entry = *it;
    if (kind == Kind::singleShot) {
        entry->active = false;
    }
    const Callback callback = entry->callback;
    callback();
    // The result is true even when the callback cancelled its own timer.
    return true;
}

}  // namespace tolvex::test
