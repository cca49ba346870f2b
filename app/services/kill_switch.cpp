/*
 * Fetches the backend's kill switch and polls it on a timer. fromJson reads the reply leniently
 * through the helpers below. refresh sends the protocol, client version and platform, then stores
 * the decision, or the default one on any exception, only if the object still exists. _poll runs
 * refresh and then schedulePoll, which arms a one-shot timer that starts the next _poll detached.
 * _stopped and the _lifetime QObject keep a poll that finishes late from acting on a stopped or
 * destroyed switch.
 */
#include "services/kill_switch.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include <QPointer>

#include "common/app_logger.h"
#include "common/app_version.h"
#include "common/async.h"
#include "http/app_api.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// A boolean is taken as it is; a number blocks when not 0, so 1 and 0.5 block and 0 does not.
// Strings, null and a missing member never block.
bool blocksOf(const Json* value) {
    if (value == nullptr) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0;
    }
    return false;
}

QString textOrEmpty(const Json* value) {
    return value != nullptr && value->is_string() ? json::textOf(*value) : QString();
}

// Any value below kShortestPollSeconds falls back to the default. So 10 gives 300, 45 stays 45,
// and 1e30 gives the largest qint64. -1e30 gives 0 and so 300, and a non-number gives 300.
qint64 pollSecondsOf(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return KillSwitchDecision::kDefaultPollSeconds;
    }
    // A number beyond 64 bits is as long a wait as can be told, or a negative one.
    const qint64 seconds = json::fittingWholeNumber(*value).value_or(
        value->get<double>() > 0 ? std::numeric_limits<qint64>::max() : 0);
    return seconds < KillSwitchDecision::kShortestPollSeconds
               ? KillSwitchDecision::kDefaultPollSeconds
               : seconds;
}

}  // namespace

KillSwitchDecision::KillSwitchDecision(bool useLegacyCore, QString reason, QString notice,
                                       qint64 nextPollSeconds)
    : _useLegacyCore(useLegacyCore),
      _reason(std::move(reason)),
      _notice(std::move(notice)),
      _nextPollSeconds(nextPollSeconds) {}

KillSwitchDecision KillSwitchDecision::fromJson(const Json& value) {
    if (!value.is_object()) {
        return {};
    }
    return {blocksOf(json::field(value, "useLegacyCore")),
            textOrEmpty(json::field(value, "reason")), textOrEmpty(json::field(value, "notice")),
            pollSecondsOf(json::field(value, "nextPollSeconds"))};
}

KillSwitch::KillSwitch(std::shared_ptr<TimerSource> timers) : _timers(std::move(timers)) {}

KillSwitch::~KillSwitch() = default;

QCoro::Task<> KillSwitch::refresh(QString protocol) {
    // Taken before the first suspension; if the switch is destroyed while awaiting, _lifetime goes
    // with it and the pointer turns null, so the result is dropped.
    const QPointer<QObject> alive(&_lifetime);
    KillSwitchDecision decision;
    // Failures in either await, including the version lookup, land in the catch.
    try {
        Json body = Json::object();
        body["protocol"] = json::value(protocol);
        body["clientVersion"] = json::value(co_await AppVersion::current());
        body["platform"] = "macos";
        decision = KillSwitchDecision::fromJson(co_await AppApi::getKillSwitchConfig(body));
        if (decision.useLegacyCore()) {
            AppLogger::vpn(
                QStringLiteral("kill-switch ON: useLegacyCore (reason: %1)").arg(decision.reason()),
                AppLogLevel::warn);
        }
    } catch (const std::exception& e) {
        AppLogger::vpnError(QStringLiteral("kill-switch fetch failed (fail-open, keep new core)"),
                            QString::fromUtf8(e.what()));
        decision = KillSwitchDecision();
    }
    if (alive) {
        _decision = std::move(decision);
    }
}

void KillSwitch::schedulePoll() {
    if (_stopped) {
        return;
    }
    // The timer is told milliseconds; an interval beyond what they can count waits as long as
    // they can.
    constexpr auto kLongest =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds::max());
    // kLongest is milliseconds::max() in whole seconds, so a decision of the largest qint64
    // seconds is cut to it instead of overflowing in the timer's conversion.
    const auto interval = std::min(_decision.pollInterval(), kLongest);
    _pollTimer = _timers->singleShot(interval, [this] {
        // Reset before the next poll starts, so the schedulePoll that follows its fetch finds no
        // armed timer.
        _pollTimer.reset();
        startDetached(_poll(), QStringLiteral("kill-switch poll failed"));
    });
}

void KillSwitch::stopPolling() {
    // Also stops the schedulePoll that a poll already under way calls after its fetch.
    _stopped = true;
    _pollTimer.reset();
}

QCoro::Task<> KillSwitch::_poll() {
    const QPointer<QObject> alive(&_lifetime);
    // Called with no protocol, so polls send an empty one.
    co_await refresh();
    if (alive) {
        schedulePoll();
    }
}

}  // namespace tolvex
