#include "services/kill_switch.h"

#include <limits>
#include <utility>

#include "model/json_fields.h"

namespace tolvex {
namespace {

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

}  // namespace tolvex
