#include "controller/node_controller.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include <QPointer>

#include "channel/clash_core_client.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/decimal_integer.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "controller/common_controller.h"
#include "controller/ui_shell.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "http/api_error.h"
#include "http/app_api.h"
#include "services/node_ping_service.h"
#include "services/system_proxy_service.h"
#include "services/traffic_monitor_service.h"
#include "services/vpn_connection_service.h"

namespace tolvex {
namespace {

template <typename T>
T* requireService(const char* name) {
    T* service = ServiceRegistry::instance().find<T>();
    if (!service) {
        throw std::logic_error(std::string("the node controller needs ") + name +
                               " in the registry; initServices puts it there first");
    }
    return service;
}

QCoro::Task<> counted(QCoro::Task<> task, std::shared_ptr<int> running) {
    struct Leave {
        std::shared_ptr<int> running;
        ~Leave() { --*running; }
    } leave{running};
    co_await std::move(task);
}

std::vector<SharedNode> shared(const std::vector<VpnNode>& nodes) {
    std::vector<SharedNode> list;
    list.reserve(nodes.size());
    for (const VpnNode& node : nodes) {
        list.push_back(std::make_shared<VpnNode>(node));
    }
    return list;
}

std::vector<VpnNode> copies(const std::vector<SharedNode>& nodes) {
    std::vector<VpnNode> list;
    list.reserve(nodes.size());
    for (const SharedNode& node : nodes) {
        list.push_back(*node);
    }
    return list;
}

qint64 userLevel() {
    return GlobalData::appData().userData.level;
}

bool isAnswerTooLarge(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.reason() == ApiError::Reason::answerTooLarge;
    } catch (...) {
        return false;
    }
}

}  // namespace

NodeController::NodeController() {
    const AppData& data = GlobalData::appData();
    _selectNode = std::make_shared<VpnNode>(data.selectNode);
    _nodeList = shared(data.nodeList);
    _protocol = data.protocol.value_or(Json::object());
    _bypasserType = data.bypasserType;
    _initServices();
    _initEventListeners();
    getData();
    _track(_loadInitialStatus(), QStringLiteral("loading the connection status failed"));
}

NodeController::~NodeController() = default;

void NodeController::_initServices() {
    _connectionService = requireService<VpnConnectionService>("VpnConnectionService");
    _proxyService = requireService<SystemProxyService>("SystemProxyService");
    _trafficService = requireService<TrafficMonitorService>("TrafficMonitorService");
    _pingService = requireService<NodePingService>("NodePingService");
    _configService = requireService<ConfigTransformerService>("ConfigTransformerService");
    _trafficService->currentNode = *_selectNode;
}

void NodeController::_initEventListeners() {
    _subscriptions = std::make_unique<QObject>();
    _connectionService->statusStream()->listen(
        _subscriptions.get(), [this](ClashCoreStatus status) { _onStatusChanged(status); });
    QObject::connect(_trafficService, &TrafficMonitorService::trafficStream, _subscriptions.get(),
                     [this](const Traffic&) { emit trafficChanged(); });
}

void NodeController::onClose() {
    _subscriptions.reset();
}

QCoro::Task<> NodeController::_loadInitialStatus() {
    const QPointer<NodeController> alive(this);
    const ClashCoreStatus status = co_await ClashCoreClient::currentState();
    if (!alive) {
        co_return;
    }
    setVpnStatus(status);
    if (status == ClashCoreStatus::connected) {
        _onConnected();
    }
}

void NodeController::getData() {
    _track(_fetchNodeList(), QStringLiteral("Failed to get node list"));
}

QCoro::Task<> NodeController::_fetchNodeList() {
    const QPointer<NodeController> alive(this);
    const Json body = {{"configVersion", 4}};
    std::vector<VpnNode> list;
    bool tooLarge = false;
    try {
        VpnNodeList reply = co_await AppApi::getNodeList(body);
        list = std::move(reply.list).value_or(std::vector<VpnNode>());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        AppLogger::vpnError(QStringLiteral("Failed to get node list"), errorText(failure));
        tooLarge = isAnswerTooLarge(failure);
        if (!tooLarge) {
            co_return;
        }
    }
    if (!alive) {
        co_return;
    }
    if (tooLarge) {
        _onNodeListTooLarge();
    } else {
        _onNodeList(std::move(list));
    }
}

void NodeController::_onNodeListTooLarge() {
    // The list kept from before, stored by an earlier run, is shown until one comes that fits,
    // whatever becomes of the toast.
    if (_sectionList.empty() && !_nodeList.empty()) {
        initSection();
    }
    if (_toldListTooLarge) {
        return;
    }
    // Before the window's texts exist (the first fetch at start-up) the user hears of it at a
    // later fetch, the next visit of the home page.
    if (const std::optional<S> texts = S::maybeOf(NavigationRoot::context())) {
        Toast::show(texts->serverListTooLarge());
        _toldListTooLarge = true;
    }
}

void NodeController::_onNodeList(std::vector<VpnNode> list) {
    _toldListTooLarge = false;
    const std::vector<SharedNode> newList = shared(list);
    bool selectionFound = false;
    for (const SharedNode& node : newList) {
        const qint64 delay = node->delay.value_or(0);
        if (delay > 0 && (node->pingValue == VpnNode::kNotMeasured || node->pingValue == 0)) {
            node->pingValue = delay;
        }
        if (node->id == _selectNode->id) {
            setSelectNode(node);
            selectionFound = true;
        }
        // What was measured before wins over the backend's delay until the next measurement.
        for (const SharedNode& old : _nodeList) {
            if (old->id == node->id) {
                node->pingValue = old->pingValue;
                break;
            }
        }
    }
    if (!selectionFound && !newList.empty()) {
        setSelectNode(newList.front());
    }
    setNodeList(newList);
    if (_firstLoad) {
        _firstLoad = false;
        if (GlobalData::appData().autoConnect) {
            _track(start(), QStringLiteral("auto-connect failed"));
        }
    }
    initSection();
    if (_vpnStatus != ClashCoreStatus::connected) {
        _track(ping(), QStringLiteral("ping failed"));
    }
}

QCoro::Task<> NodeController::ping() {
    const QPointer<NodeController> alive(this);
    // The nodes themselves stay alive with this list, even when a newer list replaces them
    // while the measurement runs: the latencies land where the sections and rows read them.
    const std::vector<SharedNode> nodes = _nodeList;
    const std::vector<VpnNode> measured = co_await _pingService->pingAllNodes(copies(nodes));
    for (std::size_t i = 0; i < nodes.size() && i < measured.size(); ++i) {
        nodes[i]->pingValue = measured[i].pingValue;
    }
    if (!alive) {
        co_return;
    }
    _copyNodesIntoAppData();
    emit changed();
}

void NodeController::_copyNodesIntoAppData() const {
    AppData& data = GlobalData::appData();
    data.nodeList = copies(_nodeList);
    data.selectNode = *_selectNode;
}

void NodeController::initSection() {
    setSectionList(VpnNodeSection::group(_nodeList, userLevel(), _languageCode()));
}

void NodeController::renameSections() {
    const QString languageCode = _languageCode();
    bool renamed = false;
    for (VpnNodeSection& section : _sectionList) {
        QString name = VpnNodeSection::nameOf(*section.header, languageCode);
        if (name != section.name) {
            section.name = std::move(name);
            renamed = true;
        }
    }
    if (renamed) {
        emit changed();
    }
}

QString NodeController::_languageCode() const {
    const auto* common = ServiceRegistry::instance().find<CommonController>();
    return common ? common->locale().languageCode() : QStringLiteral("en");
}

QCoro::Task<> NodeController::start() {
    if (_selectNode->level >= 2 && userLevel() <= 0) {
        UiShell::instance().showPremiumDialog();
        co_return;
    }
    _wanted = _selectNode;
    setVpnStatus(ClashCoreStatus::connecting);
    if (_attempt) {
        // Two connects at once would race each other's core: this choice waits for the one
        // under way to end, and replaces any choice that waited before it.
        _connectionService->setConnectSuperseded(!sameNode(_attempt, _wanted));
        AppLogger::vpn(QStringLiteral("connect queued: it follows the connect under way"));
        co_return;
    }
    co_await _connectWanted();
}

QCoro::Task<> NodeController::_connectWanted() {
    const QPointer<NodeController> alive(this);
    SharedNode node = _wanted;
    while (node) {
        const CallOff callOff;
        _attempt = node;
        _attemptCallOff = callOff;
        // The usage records carry the node the core runs, whatever is selected later.
        _trafficService->currentNode = *node;
        // The service reports its own failures (log, toast, the core stopped) and never throws.
        const CallOffToken token = callOff.token();
        const bool connected = co_await _connectionService->connect(*node, _protocol, token);
        if (!alive) {
            co_return;
        }
        _attempt = nullptr;
        if (callOff.calledOff() || !sameNode(_wanted, node)) {
            // A stop called this connect off, or the user chose another node meanwhile: the
            // latest choice, when there is one, is what connects now, and this connect's
            // outcome is not the user's to see.
            node = _wanted;
            continue;
        }
        if (!connected) {
            setVpnStatus(ClashCoreStatus::connectError);
        }
        co_return;
    }
}

bool NodeController::sameNode(const SharedNode& a, const SharedNode& b) {
    return a && b && a->id == b->id;
}

void NodeController::stop() {
    _wanted = nullptr;
    _attemptCallOff.callOff();
    if (_vpnStatus == ClashCoreStatus::connected) {
        // The daemon answers a stop once its core has ended, seconds later for a core slow to
        // let go, and the core client says nothing before: until then the window said
        // connected and the live speed ran on while the system proxy was already put back.
        _onStatusChanged(ClashCoreStatus::disconnecting);
    }
    // A stop that fails has published the status it leaves too (the core client says what the
    // daemon's core does), which replaces the guess above in the order statuses come.
    _track(_connectionService->disconnect(), QStringLiteral("Failed to stop VPN"));
    _track(_proxyService->restoreSystemProxy(), QStringLiteral("Failed to restore system proxy"));
}

void NodeController::startOrStop() {
    switch (_vpnStatus) {
        case ClashCoreStatus::disconnected:
        case ClashCoreStatus::none:
        case ClashCoreStatus::connectError:
            _track(start(), QStringLiteral("connect failed"));
            return;
        case ClashCoreStatus::connecting:
        case ClashCoreStatus::connected:
        case ClashCoreStatus::disconnecting:
            stop();
            return;
    }
}

void NodeController::selectVpnNode(SharedNode node) {
    if (userLevel() < 2 && node->level == 3) {
        if (auto* user = ServiceRegistry::instance().find<UserController>()) {
            user->toRecharge();
        }
        return;
    }
    setSelectNode(std::move(node));
    UiShell::instance().popRootIfCan();
    _track(start(), QStringLiteral("connect failed"));
}

qint64 NodeController::protocolTypeOf(const Json& protocol) {
    if (protocol.is_object() && protocol.contains("type") && protocol.at("type").is_number()) {
        return protocol.at("type").get<qint64>();
    }
    return 0;
}

bool NodeController::fitsProtocol(qint64 protocolType, const VpnNode& node) {
    if (protocolType == 0 || protocolType == 1) {
        return node.type == 0 || node.type == 3 || node.type == 5;
    }
    return node.type == 0 || node.type == 1 || node.type == 2 || node.type == 4;
}

void NodeController::selectNodeCheck(qint64 type) {
    if (fitsProtocol(type, *_selectNode)) {
        return;
    }
    std::vector<SharedNode> candidates;
    for (const SharedNode& node : _nodeList) {
        if (node->level == _selectNode->level) {
            candidates.push_back(node);
        }
    }
    if (candidates.empty()) {
        if (!_nodeList.empty()) {
            setSelectNode(_nodeList.front());
        }
        return;
    }
    std::vector<SharedNode> fitting;
    for (const SharedNode& node : candidates) {
        if (fitsProtocol(type, *node)) {
            fitting.push_back(node);
        }
    }
    if (fitting.empty()) {
        setSelectNode(candidates.front());
        return;
    }
    for (const SharedNode& node : fitting) {
        if (node->area == _selectNode->area) {
            setSelectNode(node);
            return;
        }
    }
    setSelectNode(fitting.front());
}

const SharedNode& NodeController::currentNode() const {
    switch (_vpnStatus) {
        case ClashCoreStatus::connecting:
            return _wanted ? _wanted : _selectNode;
        case ClashCoreStatus::connected:
        case ClashCoreStatus::disconnecting:
            return _inUse ? _inUse : _selectNode;
        case ClashCoreStatus::none:
        case ClashCoreStatus::disconnected:
        case ClashCoreStatus::connectError:
            break;
    }
    return _selectNode;
}

bool NodeController::currentNodeWithdrawn() const {
    // Without a connection the current node is the selection, which stands for the list's own;
    // and the list stored by an earlier run says nothing of what the backend offers now.
    if (_firstLoad ||
        (_vpnStatus != ClashCoreStatus::connecting && _vpnStatus != ClashCoreStatus::connected &&
         _vpnStatus != ClashCoreStatus::disconnecting)) {
        return false;
    }
    const SharedNode& current = currentNode();
    return std::none_of(_nodeList.begin(), _nodeList.end(),
                        [&current](const SharedNode& node) { return sameNode(node, current); });
}

void NodeController::setSelectNode(SharedNode node) {
    _selectNode = std::move(node);
    GlobalData::appData().selectNode = *_selectNode;
    GlobalData::saveAppData();
    emit changed();
}

void NodeController::setNodeList(std::vector<SharedNode> nodes) {
    _nodeList = std::move(nodes);
    GlobalData::appData().nodeList = copies(_nodeList);
    GlobalData::saveAppData();
    emit changed();
}

void NodeController::setSectionList(std::vector<VpnNodeSection> sections) {
    _sectionList = std::move(sections);
    emit changed();
}

void NodeController::setVpnStatus(ClashCoreStatus status) {
    _vpnStatus = status;
    emit changed();
}

void NodeController::setProtocol(Json protocol) {
    _protocol = std::move(protocol);
    GlobalData::appData().protocol = _protocol;
    GlobalData::saveAppData();
    selectNodeCheck(protocolTypeOf(_protocol));
    emit changed();
}

void NodeController::setBypasserType(qint64 type) {
    _bypasserType = type;
    GlobalData::appData().bypasserType = type;
    GlobalData::saveAppData();
    emit changed();
}

const QString& NodeController::proxyPort() const {
    return _configService->proxyPort();
}

void NodeController::setProxyPort(const QString& port) {
    // The transformer writes the app state and asks for the save.
    _configService->setProxyPort(port);
    emit changed();
}

const Traffic& NodeController::traffic() const {
    return _trafficService->latestTraffic();
}

int NodeController::systemProxyPort() const {
    // A proxy port typed since the core's configuration was made applies from the next
    // connection; pointed at now, the system proxy would lead to a port nobody of ours holds.
    if (const std::optional<quint16> core = ClashCoreClient::mixedPort()) {
        return *core;
    }
    const std::optional<qint64> port = parseDecimalInteger(proxyPort());
    return port && *port >= 1 && *port <= 65535
               ? static_cast<int>(*port)
               : static_cast<int>(ConfigTransformerService::kFallbackPort);
}

void NodeController::_onStatusChanged(ClashCoreStatus status) {
    // While a connect is under way for the node the user wants, the connection is on its way
    // there, whatever an attempt or a stop before it reports meanwhile. What the statuses
    // switch below follows them all: it is what the machine does.
    switch (status) {
        case ClashCoreStatus::connecting:
            // A core starts in place of the one that ran, for the connect under way.
            _inUse = _attempt;
            break;
        case ClashCoreStatus::connected:
            // The connect under way is what brought this core up, and its status may come
            // after it has ended; without either (a core left running by an earlier run, or
            // found at start-up) it runs what was selected then.
            _inUse = _attempt ? _attempt : _inUse ? _inUse : _selectNode;
            break;
        case ClashCoreStatus::disconnecting:
            break;
        case ClashCoreStatus::none:
        case ClashCoreStatus::disconnected:
        case ClashCoreStatus::connectError:
            _inUse = nullptr;
            break;
    }
    setVpnStatus(_wanted && _attempt ? ClashCoreStatus::connecting : status);
    if (status == ClashCoreStatus::connected) {
        _onConnected();
    } else {
        _onDisconnected(status);
    }
}

void NodeController::_onConnected() {
    _track(_trafficService->startTrafficMonitoring(),
           QStringLiteral("Failed to start traffic monitoring"));
    _trafficService->startTrafficReport();
    _track(_proxyService->applySystemProxy(systemProxyPort()),
           QStringLiteral("Failed to apply system proxy"));
}

void NodeController::_onDisconnected(ClashCoreStatus status) {
    _trafficService->stopTrafficMonitoring();
    // The stop put the live speed back to zero after the status change was announced: views of
    // the speed hear of it as of any sample.
    emit trafficChanged();
    _trafficService->stopTrafficReport();
    if (status == ClashCoreStatus::disconnected || status == ClashCoreStatus::connectError) {
        _track(_proxyService->restoreSystemProxy(),
               QStringLiteral("Failed to restore system proxy"));
    }
}

void NodeController::_track(QCoro::Task<> task, QString what) {
    ++*_running;
    startDetached(counted(std::move(task), _running), std::move(what));
}

}  // namespace tolvex
