/*
 * Mirrors the shell's node controller around VpnConnectionService. select stores the node for
 * start and hands it to the traffic monitor, start connects, and each status the service publishes
 * goes through _onStatusChanged, which records it and starts or stops the traffic monitoring and
 * the system-proxy changes. These steps run detached through _startTracked, which raises a shared
 * counter that counted lowers when each step ends, so settled() tells when none is still running.
 * Both subscriptions are tied to _lifetime and end with this object.
 */
#include "road/road_node_controller.h"

#include "common/async.h"
#include "common/decimal_integer.h"
#include "common/global_data.h"
#include "services/config_transformer_service.h"

namespace tolvex::test {
namespace {

// Leave's destructor runs when the coroutine frame is destroyed, whether the task finished or
// threw, so each tracked step lowers the count exactly once; the shared_ptr keeps the counter
// alive if the controller goes first.
QCoro::Task<> counted(QCoro::Task<> task, std::shared_ptr<int> running) {
    struct Leave {
        std::shared_ptr<int> running;
        ~Leave() { --*running; }
    } leave{running};
    co_await std::move(task);
}

}  // namespace

RoadNodeController::RoadNodeController(VpnConnectionService& connection,
                                       SystemProxyService& systemProxy,
                                       TrafficMonitorService& traffic)
    : _connection(connection), _systemProxy(systemProxy), _traffic(traffic) {
    _connection.statusStream()->listen(
        &_lifetime, [this](ClashCoreStatus status) { _onStatusChanged(status); });
    QObject::connect(&_traffic, &TrafficMonitorService::trafficStream, &_lifetime,
                     [this](const Traffic& sample) { _samples.push_back(sample); });
}

RoadNodeController::~RoadNodeController() = default;

void RoadNodeController::select(VpnNode node) {
    // _selected keeps a copy for start(), and the traffic monitor gets the moved original.
    _selected = node;
    _traffic.currentNode = std::move(node);
}

QCoro::Task<bool> RoadNodeController::start(Json protocol) {
    // connecting is set before the service publishes anything; a false answer turns it into
    // connectError, but a status published later overwrites either.
    _status = ClashCoreStatus::connecting;
    const bool connected = co_await _connection.connect(_selected, std::move(protocol));
    if (!connected) {
        _status = ClashCoreStatus::connectError;
    }
    co_return connected;
}

QCoro::Task<> RoadNodeController::stop() {
    co_await _connection.disconnect();
    co_await _systemProxy.restoreSystemProxy();
}

void RoadNodeController::clearHistory() {
    _statuses.clear();
    _samples.clear();
}

void RoadNodeController::_onStatusChanged(ClashCoreStatus status) {
    _status = status;
    _statuses.push_back(status);
    if (status == ClashCoreStatus::connected) {
        _onConnected();
    } else {
        _onDisconnected(status);
    }
}

void RoadNodeController::_onConnected() {
    _startTracked(_traffic.startTrafficMonitoring(), QStringLiteral("startTrafficMonitoring"));
    _traffic.startTrafficReport();
    _startTracked(_systemProxy.applySystemProxy(_proxyPort()), QStringLiteral("applySystemProxy"));
}

// Any status other than connected stops monitoring and reports, but only disconnected and
// connectError restore the proxy; connecting, for example, leaves it as it is.
void RoadNodeController::_onDisconnected(ClashCoreStatus status) {
    _traffic.stopTrafficMonitoring();
    _traffic.stopTrafficReport();
    if (status == ClashCoreStatus::disconnected || status == ClashCoreStatus::connectError) {
        _startTracked(_systemProxy.restoreSystemProxy(), QStringLiteral("restoreSystemProxy"));
    }
}

void RoadNodeController::_startTracked(QCoro::Task<> task, QString what) {
    // The count is raised before the task starts, so settled() is false from this point, even if
    // the task ends at once.
    ++*_running;
    startDetached(counted(std::move(task), _running), std::move(what));
}

int RoadNodeController::_proxyPort() const {
    // The global proxy port is kept as text; "7890" gives 7890, and empty or unparsable text falls
    // back to kFallbackPort.
    const std::optional<qint64> port = parseDecimalInteger(GlobalData::appData().proxyPort);
    return static_cast<int>(port.value_or(ConfigTransformerService::kFallbackPort));
}

}  // namespace tolvex::test
