/*
 * Follows one connect attempt at a time and records its events into a shared ConnectionTelemetry.
 * beginConnect stores the node id, protocol and start time and begins a session. onStatusChanged
 * compares each status with the last one seen to choose the event, and recordCoreFault adds errors
 * in between. _connectStartedAt is set only by beginConnect and cleared when the attempt ends, so
 * only the first outcome gets a duration.
 */
#include "services/connection_telemetry_recorder.h"

#include <algorithm>
#include <utility>

namespace tolvex {

ConnectionTelemetryRecorder::ConnectionTelemetryRecorder(ConnectionTelemetry& telemetry)
    : _telemetry(telemetry) {}

void ConnectionTelemetryRecorder::beginConnect(qint64 nodeId, QString protocol) {
    _nodeId = nodeId;
    _protocol = std::move(protocol);
    // One reading serves both the start time and the attempt's timestamp, so the later duration is
    // measured from the recorded moment.
    const QDateTime now = _telemetry.now();
    _connectStartedAt = now;
    _telemetry.startSession();
    _lastStatus = ClashCoreStatus::connecting;
    _telemetry.record(ConnTelemetryEvent::connectAttempt(
        _telemetry.clientVersion(), _telemetry.installDay(), _nodeId, _protocol, now));
}

void ConnectionTelemetryRecorder::onStatusChanged(ClashCoreStatus status) {
    if (_lastStatus == status) {
        return;
    }
    // previous is empty before any beginConnect or status, so wasConnected is false then.
    const std::optional<ClashCoreStatus> previous = std::exchange(_lastStatus, status);
    const bool wasConnected = previous == ClashCoreStatus::connected;
    const QString& version = _telemetry.clientVersion();
    switch (status) {
        case ClashCoreStatus::connected:
            _telemetry.record(ConnTelemetryEvent::connectSuccess(version, _elapsedMs(),
                                                                 _telemetry.installDay(), _nodeId,
                                                                 _protocol, _telemetry.now()));
            // Cleared so that a later connected, for example after a reconnect, carries no
            // duration.
            _connectStartedAt.reset();
            break;
        case ClashCoreStatus::connectError:
            _telemetry.record(
                ConnTelemetryEvent::connectError(version, QStringLiteral("connect_error"), _nodeId,
                                                 _protocol, _elapsedMs(), _telemetry.now()));
            _connectStartedAt.reset();
            break;
        case ClashCoreStatus::connecting:
            if (wasConnected) {
                _telemetry.record(
                    ConnTelemetryEvent::reconnect(version, _nodeId, _protocol, _telemetry.now()));
            }
            break;
        case ClashCoreStatus::disconnected:
            if (wasConnected) {
                _telemetry.record(
                    ConnTelemetryEvent::disconnect(version, _nodeId, _protocol, _telemetry.now()));
            }
            break;
        case ClashCoreStatus::disconnecting:
        case ClashCoreStatus::none:
            break;
    }
}

void ConnectionTelemetryRecorder::recordCoreFault(const QString& code) {
    _telemetry.record(ConnTelemetryEvent::connectError(_telemetry.clientVersion(), code, _nodeId,
                                                       _protocol, std::nullopt, _telemetry.now()));
}

std::optional<qint64> ConnectionTelemetryRecorder::_elapsedMs() const {
    if (!_connectStartedAt) {
        return std::nullopt;
    }
    // Started at 10000 ms and now 10250 gives 250; a clock set back to 9000 gives 0.
    return std::max<qint64>(_connectStartedAt->msecsTo(_telemetry.now()), 0);
}

}  // namespace tolvex
