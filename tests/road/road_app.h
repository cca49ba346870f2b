#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "common/timer_source.h"
#include "road/road_environment.h"
#include "road/road_node_controller.h"
#include "road/user_controller_double.h"
#include "services/config_transformer_service.h"
#include "services/system_proxy_service.h"
#include "services/traffic_monitor_service.h"
#include "services/vpn_connection_service.h"

namespace tolvex::test {

// The app's engine as start-up builds it, without a window, in start-up's order: the stored
// state of an earlier run loaded, the endpoint race started without waiting, the core binding
// loaded, the registry's services (the connection service's set-up fetching the kill switch),
// then the double of the user controller and the node controller's glue. Toasts are recorded.
// Everything is closed and dropped in the reverse order when it goes.
class RoadApp {
public:
    // The earlier run left its session token (which the backend no longer accepts), the device
    // descriptor and this proxy port behind.
    static inline const QString kStoredProxyPort = QStringLiteral("17890");
    static inline const QString kDeviceUuid =
        QStringLiteral("5f0c7a3e-8d1b-4c52-9a6e-2b7d4e1f0a93");

    struct Options {
        // The usage reports' and the kill-switch poll's timers; the event loop's when none
        // are given.
        std::shared_ptr<TimerSource> timers;
    };

    struct ShownToast {
        QString text;
        std::chrono::milliseconds duration;
        bool operator==(const ShownToast&) const = default;
    };

    RoadApp(RoadEnvironment& environment, Options options);
    ~RoadApp();
    RoadApp(const RoadApp&) = delete;
    RoadApp& operator=(const RoadApp&) = delete;

    ConfigTransformerService& transformer() { return *_transformer; }
    SystemProxyService& systemProxy() { return *_systemProxy; }
    TrafficMonitorService& traffic() { return *_traffic; }
    VpnConnectionService& connection() { return *_connection; }
    UserControllerDouble& user() { return *_user; }
    RoadNodeController& nodes() { return *_nodes; }
    const std::vector<ShownToast>& toasts() const { return _toasts; }

private:
    static void _storeEarlierRun();

    std::unique_ptr<ConfigTransformerService> _transformer;
    std::unique_ptr<SystemProxyService> _systemProxy;
    std::unique_ptr<TrafficMonitorService> _traffic;
    std::unique_ptr<VpnConnectionService> _connection;
    std::unique_ptr<UserControllerDouble> _user;
    std::unique_ptr<RoadNodeController> _nodes;
    std::vector<ShownToast> _toasts;
};

void PrintTo(const RoadApp::ShownToast& toast, std::ostream* out);

}  // namespace tolvex::test
