#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tolvex {

// A timer handed out by a TimerSource. It never fires once cancelled or dropped.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
    // Whether it can still fire: a one-shot timer that has fired is no longer active.
    virtual bool isActive() const = 0;
    virtual void cancel() = 0;
};

// Where services get their timers, so that tests can fire them instead of waiting.
class TimerSource {
public:
    using Callback = std::function<void()>;

    virtual ~TimerSource() = default;

    virtual std::unique_ptr<ScheduledTimer> singleShot(std::chrono::milliseconds delay,
                                                       Callback onFire) = 0;
    virtual std::unique_ptr<ScheduledTimer> periodic(std::chrono::milliseconds interval,
                                                     Callback onTick) = 0;

    // Timers of the calling thread's event loop. A callback may drop its own timer.
    static std::shared_ptr<TimerSource> eventLoop();
};

}  // namespace tolvex
