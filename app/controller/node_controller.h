#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "bean/traffic.h"
#include "bean/vpn_node_section.h"
#include "channel/clash_core_status.h"
#include "common/call_off.h"
#include "common/json.h"
#include "model/vpn_node_list.h"
#include "services/config_transformer_service.h"

namespace tolvex {

class NodePingService;
class SystemProxyService;
class TrafficMonitorService;
class VpnConnectionService;

// The app-wide controller of the node list and the connection: fetches the list and merges it
// into the nodes it holds, keeps the selection, measures latencies, groups the nodes into the
// home page's country sections, connects and disconnects, and on every connection status
// switches the live speed, the usage reports and the system proxy on or off. It also holds the
// user's protocol, split-tunnelling mode and proxy port. Every setter of a persisted choice
// writes the app state too and asks for its debounced save.
//
// Made once at start-up, after the engine's services are in the registry (it finds them
// there), and put into the registry; it lives until exit. For the event loop's thread only.
class NodeController : public QObject {
    Q_OBJECT

public:
    // Finds the services and starts the first node-list fetch and the status load. Throws
    // std::logic_error when a service is not in the registry.
    NodeController();
    ~NodeController() override;
    NodeController(const NodeController&) = delete;
    NodeController& operator=(const NodeController&) = delete;

    // The registry's close step: nothing more is heard from the status or the live speed.
    void onClose();

    // Asks the backend for the node list and merges the answer; a failure is logged.
    void getData();
    // Measures every node of the list, writing each latency into its node.
    QCoro::Task<> ping();
    // Rebuilds the sections from the list, all collapsed.
    void initSection();
    // Names the sections again in the interface language, each left open or closed.
    void renameSections();

    // Connects to the selected node, unless the premium dialog answers instead (a node of
    // level 2 or more for a free account). While a connect is under way this choice waits for
    // its end (the latest choice wins, earlier waiting ones are dropped); the task completes
    // once the connects it drove have ended.
    QCoro::Task<> start();
    // Calls off a connect under way and any waiting choice, starts the disconnect and the
    // system proxy's restore, and returns at once. A connection that was up shows as
    // disconnecting from here on, until the core client's status says how the stop ended
    // (it publishes one for a stop that fails too).
    void stop();
    // The connect button: start while disconnected, stopped or failed, else stop.
    void startOrStop();
    // A tap on a node row or a section header: the top-up page for a level-3 node when the
    // account is below level 2; otherwise selects the node, closes what lies above the main
    // page and connects.
    void selectVpnNode(SharedNode node);
    // Keeps the selection usable with protocol `type` (0 Auto, 1 UDP, 2 TCP): a node that
    // does not fit gives way to one of its level that does, of its area when there is one.
    void selectNodeCheck(qint64 type);
    // The "type" of a stored protocol choice; 0 (automatic) when it names none.
    static qint64 protocolTypeOf(const Json& protocol);
    // Types 0 and 1 fit nodes of type 0, 3 or 5; any other type fits nodes of type 0, 1, 2, 4.
    static bool fitsProtocol(qint64 protocolType, const VpnNode& node);

    const SharedNode& selectNode() const { return _selectNode; }
    void setSelectNode(SharedNode node);
    // The node the window names as the current server: while a connection is up (or going),
    // the one its core runs; while one is on its way, the latest choice it heads for;
    // otherwise the selection. A new list may leave the selection on its first node while the
    // core still runs a node that list no longer holds.
    const SharedNode& currentNode() const;
    // Whether the node a connection uses or heads for is one the node list no longer holds.
    bool currentNodeWithdrawn() const;
    const std::vector<SharedNode>& nodeList() const { return _nodeList; }
    void setNodeList(std::vector<SharedNode> nodes);
    const std::vector<VpnNodeSection>& sectionList() const { return _sectionList; }
    void setSectionList(std::vector<VpnNodeSection> sections);
    ClashCoreStatus vpnStatus() const { return _vpnStatus; }
    void setVpnStatus(ClashCoreStatus status);
    // {"type", "title"} and, from the protocol page, "desc" and "subTitle"; the next connect
    // sends it, the running one keeps its own.
    const Json& protocol() const { return _protocol; }
    void setProtocol(Json protocol);
    qint64 bypasserType() const { return _bypasserType; }
    void setBypasserType(qint64 type);
    // Applies from the next connection; the running system proxy keeps its port.
    const QString& proxyPort() const;
    void setProxyPort(const QString& port);
    // The latest live-speed sample.
    const Traffic& traffic() const;
    static std::vector<RuleSetRow> rawRuleSet() { return ConfigTransformerService::rawRuleSet(); }

    // Whether two nodes are the same node of the list (list merges replace the objects).
    static bool sameNode(const SharedNode& a, const SharedNode& b);

    // The port the system proxy is pointed at: the mixed port of the configuration the core
    // runs, which the start saw our core hold; for one that opens none, the proxy port when it
    // is a port number, else the one the configuration falls back to.
    int systemProxyPort() const;

    // Whether everything this controller started without awaiting it (fetches, latency passes,
    // connects, and what a status change or stop() began on the services) has run to its end:
    // until then the services must stay.
    bool settled() const { return *_running == 0; }

signals:
    // Any change of the list, the sections, the selection, the status or a choice.
    void changed();
    // The live speed changed: a new sample, or back to zero when the connection ends; the list
    // is not rebuilt for it.
    void trafficChanged();

private:
    void _initServices();
    void _initEventListeners();
    QCoro::Task<> _fetchNodeList();
    QCoro::Task<> _loadInitialStatus();
    // Connects the wanted node, and then each choice made while that connect ran, until the
    // latest one has had its connect or a stop ended them.
    QCoro::Task<> _connectWanted();
    void _onNodeList(std::vector<VpnNode> list);
    // A list beyond the reply's bound came: the last list stays, and the user hears of it.
    void _onNodeListTooLarge();
    void _onStatusChanged(ClashCoreStatus status);
    void _onConnected();
    void _onDisconnected(ClashCoreStatus status);
    // Starts a step that nobody awaits and counts it until it has ended.
    void _track(QCoro::Task<> task, QString what);
    // The app state's copies of the nodes, which the latency probe changed in place here.
    void _copyNodesIntoAppData() const;
    QString _languageCode() const;

    VpnConnectionService* _connectionService = nullptr;
    SystemProxyService* _proxyService = nullptr;
    TrafficMonitorService* _trafficService = nullptr;
    NodePingService* _pingService = nullptr;
    ConfigTransformerService* _configService = nullptr;

    std::vector<VpnNodeSection> _sectionList;
    bool _firstLoad = true;
    // Whether the user was told that the list is too large since the last list that came.
    // The list is asked for at every visit of the home page, and one toast is enough.
    bool _toldListTooLarge = false;
    SharedNode _selectNode;
    std::vector<SharedNode> _nodeList;
    ClashCoreStatus _vpnStatus = ClashCoreStatus::none;
    Json _protocol;
    qint64 _bypasserType = 0;
    // The node the latest tap wants connected; none once a stop was asked for.
    SharedNode _wanted;
    // The node of the connect under way; none between connects.
    SharedNode _attempt;
    // The node the running core was started for; none once the connection has ended.
    SharedNode _inUse;
    // Calls off the connect under way (or the last one, which has ended); a stop does.
    CallOff _attemptCallOff;
    // Shared with the steps under way, which may end after this object.
    std::shared_ptr<int> _running = std::make_shared<int>(0);
    // Cut by onClose(): the status and live-speed listeners live as long as it does.
    std::unique_ptr<QObject> _subscriptions;
};

}  // namespace tolvex
