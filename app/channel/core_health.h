#pragma once

#include <QString>

#include "channel/clash_start_result.h"

namespace tolvex {

enum class CoreHealthState { stopped, running, failed, died };

// "stopped", "running", ...: the bare name that events carry.
QString name(CoreHealthState state);
// "CoreHealthState.stopped", ...
QString toString(CoreHealthState state);

// The in-process core's health. Nothing restarts the core: the budget of attempts only decides
// whether a run that ended badly after an unexpected exit counts as `died` (another attempt
// would be worth it) or as `failed`.
class CoreHealthMonitor {
public:
    static constexpr int maxRestarts = 3;

    CoreHealthState state() const { return _state; }
    const QString& lastError() const { return _lastError; }
    int restartAttempts() const { return _restartAttempts; }
    bool restartPending() const { return _restartPending; }

    void onStartResult(const ClashStartResult& result);
    // `userInitiated`: the stop was asked for; otherwise the core went away by itself.
    void onCoreExited(bool userInitiated);

private:
    void _markDied();

    CoreHealthState _state = CoreHealthState::stopped;
    QString _lastError;
    int _restartAttempts = 0;
    bool _restartPending = false;
};

}  // namespace tolvex
