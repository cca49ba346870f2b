/*
 * Builds telemetry events for connect attempts and holds them until an upload. Each named
 * constructor of ConnTelemetryEvent fills the private constructor, which trims the protocol and
 * clamps a negative duration to 0. toJson writes an event, with wireName giving its type.
 * ConnectionTelemetry keeps events in a deque capped at kMaxEvents, along with the session id from
 * startSession and the values its setters store. buildUploadPayload drains that deque into one
 * JSON object, so events recorded after it wait for the next upload.
 */
#include "services/connection_telemetry.h"

#include <algorithm>
#include <random>
#include <utility>

#include "model/json_fields.h"

namespace tolvex {

// A value outside the five listed enumerators leaves the switch and gets an empty string.
QString wireName(ConnTelemetryEventType type) {
    switch (type) {
        case ConnTelemetryEventType::connectAttempt:
            return QStringLiteral("connect_attempt");
        case ConnTelemetryEventType::connectSuccess:
            return QStringLiteral("connect_success");
        case ConnTelemetryEventType::connectError:
            return QStringLiteral("connect_error");
        case ConnTelemetryEventType::reconnect:
            return QStringLiteral("reconnect");
        case ConnTelemetryEventType::disconnect:
            return QStringLiteral("disconnect");
    }
    return {};
}

// Only the protocol is trimmed; the other strings are stored as given. A duration of -15 becomes 0
// and 42 stays 42, while an absent duration stays absent, so toJson can tell "no duration" from
// "zero".
ConnTelemetryEvent::ConnTelemetryEvent(ConnTelemetryEventType type, QString protocol,
                                       QString clientVersion, qint64 nodeId,
                                       std::optional<qint64> durationMs, QString errorCode,
                                       QString installDay, QDateTime timestamp)
    : _type(type),
      _protocol(protocol.trimmed()),
      _clientVersion(std::move(clientVersion)),
      _nodeId(nodeId),
      _durationMs(durationMs ? std::optional<qint64>(std::max<qint64>(*durationMs, 0))
                             : std::nullopt),
      _errorCode(std::move(errorCode)),
      _installDay(std::move(installDay)),
      _timestamp(std::move(timestamp)) {}

// Carries the install day, as connect_success does; error, reconnect and disconnect events leave
// it empty.
ConnTelemetryEvent ConnTelemetryEvent::connectAttempt(QString clientVersion, QString installDay,
                                                      qint64 nodeId, QString protocol,
                                                      QDateTime timestamp) {
    return {ConnTelemetryEventType::connectAttempt,
            std::move(protocol),
            std::move(clientVersion),
            nodeId,
            std::nullopt,
            {},
            std::move(installDay),
            std::move(timestamp)};
}

// durationMs may be absent when nothing was timed; the constructor clamps it if present.
ConnTelemetryEvent ConnTelemetryEvent::connectSuccess(QString clientVersion,
                                                      std::optional<qint64> durationMs,
                                                      QString installDay, qint64 nodeId,
                                                      QString protocol, QDateTime timestamp) {
    return {ConnTelemetryEventType::connectSuccess,
            std::move(protocol),
            std::move(clientVersion),
            nodeId,
            durationMs,
            {},
            std::move(installDay),
            std::move(timestamp)};
}

// The install day is passed empty here, so toJson omits it for errors.
ConnTelemetryEvent ConnTelemetryEvent::connectError(QString clientVersion, QString errorCode,
                                                    qint64 nodeId, QString protocol,
                                                    std::optional<qint64> durationMs,
                                                    QDateTime timestamp) {
    return {ConnTelemetryEventType::connectError,
            std::move(protocol),
            std::move(clientVersion),
            nodeId,
            durationMs,
            std::move(errorCode),
            {},
            std::move(timestamp)};
}

// Shared by reconnect and disconnect, which differ only in type.
ConnTelemetryEvent ConnTelemetryEvent::_sessionChange(ConnTelemetryEventType type,
                                                      QString clientVersion, qint64 nodeId,
                                                      QString protocol, QDateTime timestamp) {
    return ConnTelemetryEvent(type, std::move(protocol), std::move(clientVersion), nodeId,
                              std::nullopt, QString(), QString(), std::move(timestamp));
}

ConnTelemetryEvent ConnTelemetryEvent::reconnect(QString clientVersion, qint64 nodeId,
                                                 QString protocol, QDateTime timestamp) {
    return _sessionChange(ConnTelemetryEventType::reconnect, std::move(clientVersion), nodeId,
                          std::move(protocol), std::move(timestamp));
}

ConnTelemetryEvent ConnTelemetryEvent::disconnect(QString clientVersion, qint64 nodeId,
                                                  QString protocol, QDateTime timestamp) {
    return _sessionChange(ConnTelemetryEventType::disconnect, std::move(clientVersion), nodeId,
                          std::move(protocol), std::move(timestamp));
}

Json ConnTelemetryEvent::toJson() const {
    Json object = Json::object();
    object["eventType"] = json::value(wireName(_type));
    object["protocol"] = json::value(_protocol);
    if (!_clientVersion.isEmpty()) {
        object["clientVersion"] = json::value(_clientVersion);
    }
    // A node id of 0 is treated as unset and gets no key.
    if (_nodeId != 0) {
        object["nodeId"] = _nodeId;
    }
    if (_durationMs) {
        object["durationMs"] = *_durationMs;
    }
    if (!_errorCode.isEmpty()) {
        object["errorCode"] = json::value(_errorCode);
    }
    if (!_installDay.isEmpty()) {
        object["installDay"] = json::value(_installDay);
    }
    // Written as milliseconds since the epoch, so the QDateTime's zone is not carried.
    object["timestamp"] = _timestamp.toMSecsSinceEpoch();
    return object;
}

ConnectionTelemetry::ConnectionTelemetry(Clock clock) : _clock(std::move(clock)) {}

// One event is added per call, so with the cap held the loop drops at most one: the 201st event
// pushes out the oldest and leaves 200.
void ConnectionTelemetry::record(ConnTelemetryEvent event) {
    _events.push_back(std::move(event));
    while (_events.size() > static_cast<std::size_t>(kMaxEvents)) {
        _events.pop_front();
    }
}

// A single generator shared by every instance, seeded once from random_device on the first call.
std::uint32_t ConnectionTelemetry::_nextRandom() {
    static std::mt19937 rng{std::random_device{}()};
    return static_cast<std::uint32_t>(rng());
}

// Field width 0 means no padding: a clock at 5000 ms and a random 255 give "s-5000-ff".
QString ConnectionTelemetry::startSession() {
    _sessionId = QStringLiteral("s-%1-%2")
                     .arg(now().toMSecsSinceEpoch())
                     .arg(static_cast<qulonglong>(_nextRandom()), 0, 16);
    return _sessionId;
}

// Moves each event out, then clears the moved-from shells, keeping oldest-first order.
std::vector<ConnTelemetryEvent> ConnectionTelemetry::drainBatch() {
    std::vector<ConnTelemetryEvent> batch(std::make_move_iterator(_events.begin()),
                                          std::make_move_iterator(_events.end()));
    _events.clear();
    return batch;
}

// Drains before building, so afterwards the events exist only in the returned payload. The session
// id is empty if startSession was never called, and reportedAt is read from the clock at build
// time.
Json ConnectionTelemetry::buildUploadPayload() {
    const std::vector<ConnTelemetryEvent> batch = drainBatch();
    Json events = Json::array();
    for (const ConnTelemetryEvent& event : batch) {
        events.push_back(event.toJson());
    }
    Json payload = Json::object();
    payload["deviceId"] = json::value(_deviceId);
    payload["platform"] = json::value(kPlatform);
    payload["sessionId"] = json::value(_sessionId);
    payload["reportedAt"] = now().toMSecsSinceEpoch();
    payload["events"] = std::move(events);
    return payload;
}

}  // namespace tolvex
