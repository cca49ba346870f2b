#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "common/json.h"

namespace tolvex {

enum class ConnTelemetryEventType {
    connectAttempt,
    connectSuccess,
    connectError,
    reconnect,
    disconnect
};

// "connect_attempt", "connect_success", "connect_error", "reconnect", "disconnect": what the
// backend calls each type.
QString wireName(ConnTelemetryEventType type);

// One thing that happened to a connect attempt, as the backend receives it. Immutable; made
// through the named constructors, which leave every value they do not take empty.
class ConnTelemetryEvent {
public:
    static ConnTelemetryEvent connectAttempt(QString clientVersion, QString installDay,
                                             qint64 nodeId, QString protocol,
                                             QDateTime timestamp = QDateTime::currentDateTime());
    static ConnTelemetryEvent connectSuccess(QString clientVersion,
                                             std::optional<qint64> durationMs, QString installDay,
                                             qint64 nodeId, QString protocol,
                                             QDateTime timestamp = QDateTime::currentDateTime());
    static ConnTelemetryEvent connectError(QString clientVersion, QString errorCode, qint64 nodeId,
                                           QString protocol,
                                           std::optional<qint64> durationMs = std::nullopt,
                                           QDateTime timestamp = QDateTime::currentDateTime());
    static ConnTelemetryEvent reconnect(QString clientVersion, qint64 nodeId, QString protocol,
                                        QDateTime timestamp = QDateTime::currentDateTime());
    static ConnTelemetryEvent disconnect(QString clientVersion, qint64 nodeId, QString protocol,
                                         QDateTime timestamp = QDateTime::currentDateTime());

    ConnTelemetryEventType type() const { return _type; }
    const QString& protocol() const { return _protocol; }
    const QString& clientVersion() const { return _clientVersion; }
    qint64 nodeId() const { return _nodeId; }
    const std::optional<qint64>& durationMs() const { return _durationMs; }
    const QString& errorCode() const { return _errorCode; }
    const QString& installDay() const { return _installDay; }
    const QDateTime& timestamp() const { return _timestamp; }

    // "eventType", "protocol" and "timestamp" (milliseconds since the epoch) always; the other
    // values only when set: a client version, error code or install day that is not empty, a
    // node id other than 0, a duration that is present.
    Json toJson() const;

private:
    ConnTelemetryEvent(ConnTelemetryEventType type, QString protocol, QString clientVersion,
                       qint64 nodeId, std::optional<qint64> durationMs, QString errorCode,
                       QString installDay, QDateTime timestamp);
    // A connection that dropped back or ended: no duration, error code or install day.
    static ConnTelemetryEvent _sessionChange(ConnTelemetryEventType type, QString clientVersion,
                                             qint64 nodeId, QString protocol, QDateTime timestamp);

    ConnTelemetryEventType _type;
    QString _protocol;
    QString _clientVersion;
    qint64 _nodeId;
    std::optional<qint64> _durationMs;
    QString _errorCode;
    QString _installDay;
    QDateTime _timestamp;
};

// The events of connect attempts waiting for their upload, with the values every upload
// carries. Holds at most kMaxEvents; beyond that the oldest go first. For the event loop's
// thread only.
class ConnectionTelemetry {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kMaxEvents = 200;
    static inline const QString kPlatform = QStringLiteral("macos");

    // `clock` gives the local time of events, session ids and uploads; tests fix it.
    explicit ConnectionTelemetry(Clock clock = &QDateTime::currentDateTime);

    const QString& clientVersion() const { return _clientVersion; }
    void setClientVersion(QString version) { _clientVersion = std::move(version); }
    const QString& deviceId() const { return _deviceId; }
    void setDeviceId(QString id) { _deviceId = std::move(id); }
    const QString& installDay() const { return _installDay; }
    void setInstallDay(QString day) { _installDay = std::move(day); }
    // That of the latest attempt; empty before the first.
    const QString& sessionId() const { return _sessionId; }

    QDateTime now() const { return _clock(); }

    void record(ConnTelemetryEvent event);
    // "s-<milliseconds since the epoch>-<a random 32-bit number in lower-case hex>"; becomes
    // the session id and is returned.
    QString startSession();
    bool hasPending() const { return !_events.empty(); }
    // Every buffered event, oldest first; the buffer is left empty.
    std::vector<ConnTelemetryEvent> drainBatch();
    // {"deviceId", "platform", "sessionId", "reportedAt", "events"} with the drained events; the
    // buffer is left empty.
    Json buildUploadPayload();

private:
    // Not for secrets: it only keeps session ids of the same millisecond apart.
    static std::uint32_t _nextRandom();

    Clock _clock;
    QString _clientVersion;
    QString _deviceId;
    QString _installDay;
    std::deque<ConnTelemetryEvent> _events;
    QString _sessionId;
};

}  // namespace tolvex
