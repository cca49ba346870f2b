#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/timer_source.h"
#include "controller/user_controller.h"
#include "services/networksetup_tool.h"
#include "services/node_ping_service.h"
#include "services/traffic_monitor_service.h"

namespace tolvex {

// What the engine's services are built with; the product's when left unset. Tests and the
// road give their own tool, timers and latency measurement.
struct ServiceSeams {
    std::optional<NetworksetupTool> networksetup;
    // The kill-switch poll's timers; the event loop's when unset.
    std::shared_ptr<TimerSource> timers;
    TrafficMonitorSeams traffic;
    NodePingService::Measure measure;
};

// Puts the engine's five services into ServiceRegistry::instance(), in this order: the
// configuration transformer (then awaits the copy of the built-in rule sets; a failed copy is
// logged and start-up goes on), the latency probe, the system proxy, the traffic monitor, and
// the connection service, which needs the transformer. Each one's set-up runs as it is put.
// Then stops a core that the daemon still runs for an earlier run of the app.
QCoro::Task<> initServices(ServiceSeams seams = {});

// Creates the three app-wide controllers and puts them into the registry in the order in which
// each may find those before it: user, node, common.
void putControllers(UserControllerSeams userSeams = {});

// Points the engine's hooks at the controllers: the backend client's answer to HTTP 401 signs
// in as a guest through the registry's UserController and completes once that sign-in has
// ended. Without a UserController the hook fails, which the backend client logs.
void installControllerHooks();

}  // namespace tolvex
