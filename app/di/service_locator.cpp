/*
 * Builds the app's object graph in ServiceRegistry: the engine's services, then the app-wide
 * controllers, then the hook that links the HTTP layer back to the user controller. initServices
 * is a coroutine because the rule-set copy and the stop of a leftover daemon core are awaited. The
 * three functions are meant to run in this order, since later objects look up earlier ones in the
 * registry.
 */
#include "di/service_locator.h"

#include <stdexcept>

#include "channel/clash_core_client.h"
#include "common/app_logger.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "http/auth_interceptor.h"
#include "services/config_transformer_service.h"
#include "services/system_proxy_service.h"
#include "services/vpn_connection_service.h"

namespace tolvex {

QCoro::Task<> initServices(ServiceSeams seams) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    // put returns the registry's object, so if a transformer was already there, that one is used
    // and the new one is dropped.
    ConfigTransformerService* transformer =
        registry.put(std::make_unique<ConfigTransformerService>());
    try {
        co_await transformer->initSrs();
    } catch (const RuleSetCopyError& error) {
        AppLogger::vpnError(QStringLiteral("initSrs failed; continuing without bundled rule-sets"),
                            QString::fromUtf8(error.what()));
    }
    registry.put(std::make_unique<NodePingService>(NodePingService::kDefaultMaxInFlight,
                                                   std::move(seams.measure)));
    // The seam's tool when given, otherwise the service's default construction.
    registry.put(seams.networksetup ? std::make_unique<SystemProxyService>(*seams.networksetup)
                                    : std::make_unique<SystemProxyService>());
    registry.put(std::make_unique<TrafficMonitorService>(std::move(seams.traffic)));
    std::shared_ptr<TimerSource> timers =
        seams.timers ? std::move(seams.timers) : TimerSource::eventLoop();
    // Takes the transformer by reference, so it must be put after it.
    registry.put(std::make_unique<VpnConnectionService>(*transformer, std::move(timers)));
    // Before the leftover system proxy is looked at (its core would keep it applied) and before
    // any connect: a core an earlier run left in the daemon runs while the window says
    // disconnected.
    co_await ClashCoreClient::stopLeftoverDaemonCore();
}

// Each put runs the controller's onInit when it has one; a type already present keeps its object,
// and the new one is dropped.
void putControllers(UserControllerSeams userSeams) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<UserController>(std::move(userSeams)));
    registry.put(std::make_unique<NodeController>());
    registry.put(std::make_unique<CommonController>());
}

void installControllerHooks() {
    // The controller is looked up on each call, not once here. The throw happens as soon as the
    // hook is called, before any task exists.
    AuthInterceptor::setGuestSignIn([]() -> QCoro::Task<> {
        auto* user = ServiceRegistry::instance().find<UserController>();
        if (!user) {
            throw std::logic_error("no UserController is registered yet");
        }
        return user->loginGuestAndWait();
    });
}

}  // namespace tolvex
