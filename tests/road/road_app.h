#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QObject>

#include "bean/traffic.h"
#include "channel/clash_core_status.h"
#include "common/json.h"
#include "common/timer_source.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "road/road_environment.h"
#include "services/config_transformer_service.h"
#include "services/system_proxy_service.h"
#include "services/traffic_monitor_service.h"
#include "services/vpn_connection_service.h"
#include "support/controllers/fake_platform.h"

namespace tolvex::test {

// The protocol a connect asks for when the user picked TCP.
inline const Json kTcpProtocol = {{"type", 2}, {"title", "TCP"}};

// The app without a window, built in start-up's order: the stored state of an earlier run
// loaded, the endpoint race started without waiting, the core binding loaded, initServices
// (the connection service's set-up fetching the kill switch), the controller hooks, and, once
// the race is decided, the three app-wide controllers. The platform is the recording fake with
// the earlier run's device; toasts, statuses and live-speed samples are recorded. Everything is
// closed and dropped in the reverse order when it goes.
class RoadApp {
public:
    // The earlier run left its session token (which the backend no longer accepts), the device
    // descriptor and this proxy port behind.
    static inline const QString kStoredProxyPort = QStringLiteral("17890");
    static inline const QString kDeviceUuid =
        QStringLiteral("5f0c7a3e-8d1b-4c52-9a6e-2b7d4e1f0a93");
    // What the public IP lookup finds (the backend's answer; the public services refuse).
    static inline const QString kPublicAddress = QStringLiteral("203.0.113.7");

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

    // What the controllers do at start-up has come about: the refused session was replaced by
    // a guest sign-in, the public address is known, and the node list is in.
    bool waitForStartUp();

    ConfigTransformerService& transformer();
    SystemProxyService& systemProxy();
    TrafficMonitorService& traffic();
    VpnConnectionService& connection();
    UserController& user();
    NodeController& nodes();
    FakePlatform& platform() { return _platform; }

    const std::vector<ShownToast>& toasts() const { return _toasts; }
    // Every status the connection service published, in order.
    const std::vector<ClashCoreStatus>& statuses() const { return _statuses; }
    // Every live-speed sample, in order.
    const std::vector<Traffic>& samples() const { return _samples; }
    void clearHistory();

private:
    static void _storeEarlierRun();

    FakePlatform _platform;
    std::vector<ShownToast> _toasts;
    std::vector<ClashCoreStatus> _statuses;
    std::vector<Traffic> _samples;
    QObject _recording;
};

void PrintTo(const RoadApp::ShownToast& toast, std::ostream* out);

}  // namespace tolvex::test
