/*
 * Backs TimerSource with QTimer objects on the event loop. Each handed-out timer owns a parentless
 * QTimer through a guarded pointer and connects the callback to its timeout. When the handle is
 * cancelled or destroyed, it stops and disconnects the QTimer, and destruction also defers the
 * QTimer's deletion to the loop.
 */
#include "common/timer_source.h"

#include <QPointer>
#include <QTimer>

namespace tolvex {
namespace {

class LoopTimer final : public ScheduledTimer {
public:
    LoopTimer(std::chrono::milliseconds interval, bool singleShot, TimerSource::Callback callback)
        : _timer(new QTimer) {
        _timer->setSingleShot(singleShot);
        _timer->setInterval(interval);
        // The QTimer is the connection's context object, so the callback runs on its thread and
        // the connection ends when it is deleted.
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(callback));
        _timer->start();
    }

    ~LoopTimer() override {
        cancel();
        // The callback may be dropping this very timer from inside its own timeout signal.
        if (_timer) {
            _timer->deleteLater();
        }
    }

    // False once the QTimer is gone, stopped, or a one-shot has fired.
    bool isActive() const override { return _timer && _timer->isActive(); }

    void cancel() override {
        if (_timer) {
            _timer->stop();
            _timer->disconnect();
        }
    }

private:
    QPointer<QTimer> _timer;
};

class LoopTimerSource final : public TimerSource {
public:
    std::unique_ptr<ScheduledTimer> singleShot(std::chrono::milliseconds delay,
                                               Callback onFire) override {
        return std::make_unique<LoopTimer>(delay, true, std::move(onFire));
    }

    std::unique_ptr<ScheduledTimer> periodic(std::chrono::milliseconds interval,
                                             Callback onTick) override {
        return std::make_unique<LoopTimer>(interval, false, std::move(onTick));
    }
};

}  // namespace

std::shared_ptr<TimerSource> TimerSource::eventLoop() {
    return std::make_shared<LoopTimerSource>();
}

}  // namespace tolvex
