/*
 * Names health states for events and moves CoreHealthMonitor between them on start results and
 * core exits. An unexpected exit sets a restart as pending while fewer than maxRestarts attempts
 * were counted; each failed start while pending uses one attempt and keeps the state at died until
 * the budget is spent, then failed. A successful start or a stop that was asked for clears the
 * attempts and the pending flag.
 */
#include "channel/core_health.h"

namespace tolvex {

QString name(CoreHealthState state) {
    switch (state) {
        case CoreHealthState::stopped:
            return QStringLiteral("stopped");
        case CoreHealthState::running:
            return QStringLiteral("running");
        case CoreHealthState::failed:
            return QStringLiteral("failed");
        case CoreHealthState::died:
            return QStringLiteral("died");
    }
    return QStringLiteral("failed");
}

QString toString(CoreHealthState state) {
    return QStringLiteral("CoreHealthState.") + name(state);
}

void CoreHealthMonitor::onStartResult(const ClashStartResult& result) {
    if (result.kind == ClashStartResultKind::success) {
        _state = CoreHealthState::running;
        _lastError.clear();
        _restartPending = false;
        _restartAttempts = 0;
        return;
    }
    _lastError = result.message;
    if (_restartPending) {
        ++_restartAttempts;
        // With maxRestarts 3, failed starts while pending count attempts 1 and 2 as died; the
        // third ends as failed.
        if (_restartAttempts < maxRestarts) {
            _state = CoreHealthState::died;
            return;
        }
        _restartPending = false;
    }
    _state = CoreHealthState::failed;
}

void CoreHealthMonitor::onCoreExited(bool userInitiated) {
    if (!userInitiated) {
        _markDied();
        return;
    }
    _state = CoreHealthState::stopped;
    _restartPending = false;
    _restartAttempts = 0;
}

void CoreHealthMonitor::_markDied() {
    _state = CoreHealthState::died;
    _lastError = QStringLiteral("clash core exited unexpectedly");
    _restartPending = _restartAttempts < maxRestarts;
    if (!_restartPending) {
        _state = CoreHealthState::failed;
    }
}

}  // namespace tolvex
