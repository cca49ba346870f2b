#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "bean/traffic.h"
#include "channel/clash_core_status.h"
#include "model/vpn_node_list.h"
#include "services/system_proxy_service.h"
#include "services/traffic_monitor_service.h"
#include "services/vpn_connection_service.h"

namespace tolvex::test {

// The protocol a connect asks for when the user picked TCP.
inline const Json kTcpProtocol = {{"type", 2}, {"title", "TCP"}};

// The glue the app shell's node controller puts around a connection, and no more: it hands
// the selected node to the traffic monitor, connects through the connection service, and
// follows the statuses the service publishes. On connected it opens the live speed, starts
// the usage reports and points the system proxy at the proxy port; on any other status it
// stops both, and on disconnected or connectError it restores the system proxy. None of these
// is awaited, as in the shell; `settled()` tells when they have all run.
//
// Unlike the shell's stop, `stop()` awaits the disconnect, so that a caller can time it.
class RoadNodeController {
public:
    RoadNodeController(VpnConnectionService& connection, SystemProxyService& systemProxy,
                       TrafficMonitorService& traffic);
    ~RoadNodeController();
    RoadNodeController(const RoadNodeController&) = delete;
    RoadNodeController& operator=(const RoadNodeController&) = delete;

    void select(VpnNode node);
    // The connection service's answer; connectError when it is false.
    QCoro::Task<bool> start(Json protocol);
    // Disconnects, then restores the system proxy.
    QCoro::Task<> stop();

    ClashCoreStatus status() const { return _status; }
    // Every status heard, in order.
    const std::vector<ClashCoreStatus>& statuses() const { return _statuses; }
    // Every live-speed sample heard, in order.
    const std::vector<Traffic>& samples() const { return _samples; }
    // Whether no proxy change and no traffic start that a status began is still running.
    bool settled() const { return *_running == 0; }

    void clearHistory();

private:
    void _onStatusChanged(ClashCoreStatus status);
    void _onConnected();
    void _onDisconnected(ClashCoreStatus status);
    void _startTracked(QCoro::Task<> task, QString what);
    int _proxyPort() const;

    VpnConnectionService& _connection;
    SystemProxyService& _systemProxy;
    TrafficMonitorService& _traffic;
    VpnNode _selected;
    ClashCoreStatus _status = ClashCoreStatus::none;
    std::vector<ClashCoreStatus> _statuses;
    std::vector<Traffic> _samples;
    // Shared with the steps under way, which may end after this object.
    std::shared_ptr<int> _running = std::make_shared<int>(0);
    QObject _lifetime;
};

}  // namespace tolvex::test
