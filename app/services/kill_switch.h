#pragma once

#include <chrono>
#include <memory>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/json.h"
#include "common/timer_source.h"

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

// The backend's switch that can block new connections. It keeps the decision of the latest
// fetch and polls the backend on a one-shot timer, re-armed after every poll and whenever its
// owner asks (at each connect). Only a connect acts on the decision, right after its own fetch;
// a running connection is never stopped by it. For the event loop's thread only.
class KillSwitch {
public:
    explicit KillSwitch(std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());
    ~KillSwitch();
    KillSwitch(const KillSwitch&) = delete;
    KillSwitch& operator=(const KillSwitch&) = delete;

    // Whichever fetch completed last.
    const KillSwitchDecision& decision() const { return _decision; }

    // Fetches the switch for a connect over `protocol` (empty for the polls) and stores what it
    // said. Never fails: a failed fetch is logged and stores the default decision, which blocks
    // nothing.
    QCoro::Task<> refresh(QString protocol = {});

    // Disarms the armed poll, if any, and arms one for the decision's interval. When it fires,
    // it fetches and then arms the next.
    void schedulePoll();
    // Disarms the poll for good: a poll whose fetch is under way arms nothing after it.
    void stopPolling();

private:
    QCoro::Task<> _poll();

    std::shared_ptr<TimerSource> _timers;
    KillSwitchDecision _decision;
    std::unique_ptr<ScheduledTimer> _pollTimer;
    bool _stopped = false;
    // Gone with the object, so that a fetch finishing later leaves it alone.
    QObject _lifetime;
};

}  // namespace tolvex
