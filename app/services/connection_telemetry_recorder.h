#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "channel/clash_core_status.h"
#include "services/connection_telemetry.h"

namespace tolvex {

// Turns connect attempts, connection statuses and core faults into telemetry events. Every
// event carries the node id and protocol of the latest attempt; the attempt's duration runs
// from beginConnect to the first connected or connectError after it.
class ConnectionTelemetryRecorder {
public:
    explicit ConnectionTelemetryRecorder(ConnectionTelemetry& telemetry);

    // Starts a new session and records connect_attempt. The status counts as connecting from
    // here, so the core client's own connecting that follows records nothing.
    void beginConnect(qint64 nodeId, QString protocol);
    // A status equal to the last one seen is ignored. connected and connectError end the
    // attempt (with its duration, when one runs); connecting after connected is a reconnect,
    // disconnected after connected a disconnect.
    void onStatusChanged(ClashCoreStatus status);
    // connect_error with the fault's code and no duration; the attempt goes on as it was.
    void recordCoreFault(const QString& code);

private:
    // Whole milliseconds since the attempt began (0 when the clock went back), or none outside
    // an attempt.
    std::optional<qint64> _elapsedMs() const;

    ConnectionTelemetry& _telemetry;
    QString _protocol;
    qint64 _nodeId = 0;
    std::optional<QDateTime> _connectStartedAt;
    std::optional<ClashCoreStatus> _lastStatus;
};

}  // namespace tolvex
