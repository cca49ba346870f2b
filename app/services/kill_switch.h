#pragma once

#include <chrono>

#include <QString>

#include "common/json.h"

namespace tolvex {

// What the backend's kill switch said at its latest fetch. Immutable.
class KillSwitchDecision {
public:
    static constexpr qint64 kDefaultPollSeconds = 300;
    // A shorter interval asked by the server gives way to the default.
    static constexpr qint64 kShortestPollSeconds = 30;

    // Nothing blocked, next poll after the default interval.
    KillSwitchDecision() = default;
    KillSwitchDecision(bool useLegacyCore, QString reason, QString notice, qint64 nextPollSeconds);

    // Reads the reply body as it came, without an envelope. Never fails: a value that is not an
    // object gives the default decision, and each member of the wrong type its default.
    static KillSwitchDecision fromJson(const Json& value);

    // True blocks new connections.
    bool useLegacyCore() const { return _useLegacyCore; }
    // For log lines only.
    const QString& reason() const { return _reason; }
    // What the user is shown when a connect is blocked.
    const QString& notice() const { return _notice; }
    qint64 nextPollSeconds() const { return _nextPollSeconds; }
    std::chrono::seconds pollInterval() const { return std::chrono::seconds(_nextPollSeconds); }

private:
    bool _useLegacyCore = false;
    QString _reason;
    QString _notice;
    qint64 _nextPollSeconds = kDefaultPollSeconds;
};

}  // namespace tolvex
