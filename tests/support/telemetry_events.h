#pragma once

#include <QStringList>

#include "common/json.h"

namespace tolvex::test {

// The events of one telemetry upload as "eventType" or "eventType:errorCode", in order:
// "connect_attempt", "connect_error:core.died", ...
QStringList telemetryEventsOf(const Json& payload);

}  // namespace tolvex::test
