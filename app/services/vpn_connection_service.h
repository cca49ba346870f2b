#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "channel/clash_core_status.h"
#include "channel/clash_core_status_stream.h"
#include "channel/core_observability.h"
#include "common/call_off.h"
#include "common/json.h"
#include "common/timer_source.h"
#include "common/toast.h"
#include "model/vpn_node_list.h"
#include "services/config_transformer_service.h"
#include "services/connection_telemetry.h"
#include "services/connection_telemetry_recorder.h"
#include "services/kill_switch.h"
#include "services/node_auth_store.h"

namespace tolvex {

// Turns a request to connect to a node into a running proxy core: asks the backend's kill
// switch, fetches the node's configuration, puts the node's credential into it, has it adapted
// to this machine and starts the core, in TUN mode through the privileged helper when the
// configuration asks for it and in system-proxy mode otherwise or when TUN cannot be had. It
// relays the core client's statuses on a stream of its own and feeds connection telemetry,
// uploading it after every decisive status and every core fault.
//
// The shell makes one at start-up, after the configuration transformer, calls onInit() at once
// and onClose() at exit; it lives until then. For the event loop's thread only.
class VpnConnectionService {
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{5000};
    static inline const QString kBlockedNotice =
        QStringLiteral("Service temporarily unavailable. Please try again later.");
    static inline const QString kStartFailed = QStringLiteral("Failed to start VPN.");

    // `timers` arms the kill-switch poll; tests fire it themselves.
    explicit VpnConnectionService(ConfigTransformerService& transformer,
                                  std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());
    ~VpnConnectionService();
    VpnConnectionService(const VpnConnectionService&) = delete;
    VpnConnectionService& operator=(const VpnConnectionService&) = delete;

    // Starts relaying the core client's statuses, publishes the current one, fills the
    // telemetry's dimensions, fetches the kill switch and arms its poll, and hears core faults.
    // Nothing here is awaited: each step goes on by itself.
    void onInit();
    // Stops the poll and the fault listener and closes the status stream. Statuses still reach
    // the telemetry.
    void onClose();

    // True once a core runs and answered its readiness probe. False when the kill switch
    // blocks (with its notice), when the start failed (with a toast), when another connect is
    // still under way (that one goes on), and when a disconnect or `calledOffAbove` (the
    // caller's own stop) called it off (quietly: the stop speaks for itself). A failure on the
    // way is logged, shown, and the core stopped again; it does not throw.
    QCoro::Task<bool> connect(VpnNode node, Json protocol, CallOffToken calledOffAbove = {});
    // The user has chosen another node while a connect runs (true), or come back to its node
    // (false): the connect goes on to its end, but a failure of it is no longer shown.
    void setConnectSuperseded(bool superseded);
    // Calls off a connect under way (it starts nothing more and stops what it started) and
    // stops the core; fails as the core client's stop fails.
    QCoro::Task<> disconnect();

    // Every status of the core client, the current one once after onInit(), and connecting
    // when a connect that passed the kill switch begins.
    ClashCoreStatusStream* statusStream() { return &_statusStream; }

    // The node's protocol as the backend and the core's events name it: trimmed, lower case,
    // "auto" when absent or blank.
    static QString wireProtocol(const std::optional<QString>& protocolType);

private:
    void _initStatusListener();
    QCoro::Task<> _loadCurrentStatus();
    QCoro::Task<> _initTelemetryDimensions();
    QCoro::Task<> _initKillSwitch();
    void _publish(ClashCoreStatus status);

    QCoro::Task<bool> _prepareAndStart(VpnNode node, Json protocol, qint64 nodeId,
                                       CallOffToken token);
    // Logs that a disconnect called the connect off; its answer, false.
    static bool _calledOff();
    // A toast about the connect's failure, unless it was called off or the user has moved on
    // from it.
    void _reportFailure(const CallOffToken& token, const QString& text,
                        std::chrono::milliseconds duration = Toast::kDefaultDuration) const;
    QCoro::Task<QString> _injectNodeAuthIfNeeded(QString config, qint64 nodeId);
    QCoro::Task<std::optional<NodeAuthCredential>> _obtainNodeAuth(qint64 nodeId);
    // Starts the core on `config`, with the failure toast when it does not come up.
    QCoro::Task<bool> _startCore(QString config, CallOffToken token);
    // The toast of a start that did not come up: the port another program holds, in the
    // interface language, when the core said so; else kStartFailed.
    static QString _startFailureText();
    // Starts the core on a configuration that has TUN off already.
    QCoro::Task<bool> _startWithProxyFallback(QString proxyConfig, QString englishNotice,
                                              CallOffToken token);

    void _onCoreFault(const CoreObservabilityEvent& event);
    void _maybeFlushTelemetry(ClashCoreStatus status);
    void _flushTelemetry();

    ConfigTransformerService& _transformer;
    ClashCoreStatusStream _statusStream;
    bool _streamClosed = false;
    ConnectionTelemetry _telemetry;
    ConnectionTelemetryRecorder _telemetryRecorder{_telemetry};
    KillSwitch _killSwitch;
    NodeAuthStore _nodeAuthStore;
    bool _faultListenerInstalled = false;
    // The connect under way, if any; a disconnect calls it off.
    std::optional<CallOff> _connectUnderWay;
    // The user has moved on from the connect under way: it runs to its end, but its failure
    // is not shown.
    bool _connectSuperseded = false;
    // Gone with the service: listeners and steps still under way leave it alone afterwards.
    QObject _lifetime;
};

}  // namespace tolvex
