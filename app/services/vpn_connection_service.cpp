/*
 * Runs the connection to a VPN node and publishes the core's status. onInit installs a status
 * listener that feeds each status to telemetry and then publishes it, loads the current status,
 * and sets up the kill switch and the core fault listener; onClose undoes the listener and stops
 * publishing. A connect goes through a kill-switch check, fetches the node's configuration,
 * injects a node credential when the text asks for one, transforms it, and starts the core, trying
 * TUN through the helper first and otherwise a copy with TUN switched off. Only one connect runs
 * at a time; disconnect calls it off through the shared CallOff, and every await in the connect
 * path is followed by a check of its token.
 */
#include "services/vpn_connection_service.h"

#include <exception>
#include <utility>

#include <QPointer>
#include <QScopeGuard>

#include "channel/clash_core_client.h"
#include "channel/core_start_failure.h"
#include "channel/mac_helper_client.h"
#include "common/app_logger.h"
#include "common/app_version.h"
#include "common/async.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "common/held_secrets.h"
#include "common/json_reader.h"
#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "http/app_api.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// The node-configuration request before the version stamp.
Json nodeConfigBody(const VpnNode& node, const Json& protocol) {
    Json body = Json::object();
    body["id"] = json::value(node.id);
    body["level"] = json::value(node.level);
    body["appType"] = "mac";
    body["osType"] = "macos";
    // "type" is copied only when the protocol is an object holding that key; for {"type":"vless"}
    // the body gets "vless", while a string or null protocol gives a null "type".
    const bool hasType = protocol.is_object() && protocol.contains("type");
    body["type"] = hasType ? protocol.at("type") : Json();
    return body;
}

// The top-level "tun" object of a configuration, or nullptr.
Json* tunSection(Json& config) {
    // The pointer points into `config`, so it is valid only while that document lives and is not
    // restructured; a "tun" that is not an object, such as "tun": true, counts as absent.
    if (!config.is_object()) {
        return nullptr;
    }
    const auto tun = config.find("tun");
    return tun != config.end() && tun->is_object() ? &*tun : nullptr;
}

// The parsed configuration when its top-level "tun" asks for "enable": true.
std::optional<Json> tunEnabledDocument(const QString& config) {
    // A configuration that cannot be parsed is logged and treated as having no TUN, so it is
    // started as it stands.
    try {
        Json document = readJson(config);
        const Json* tun = tunSection(document);
        if (tun == nullptr) {
            return std::nullopt;
        }
        const auto enable = tun->find("enable");
        // Only a real boolean true counts: "enable": "true" or "enable": 1 leaves TUN off.
        if (enable != tun->end() && enable->is_boolean() && enable->get<bool>()) {
            return document;
        }
        return std::nullopt;
    } catch (...) {
        AppLogger::vpnError(QStringLiteral("Failed to parse TUN config"),
                            errorText(std::current_exception()));
        return std::nullopt;
    }
}

// `document` (one tunEnabledDocument gave) with TUN off, as text; `config` when that fails.
QString disableTunConfig(Json document, const QString& config) {
    // The document must come from tunEnabledDocument, whose "tun" section is always an object, so
    // the pointer is not null here.
    try {
        (*tunSection(document))["enable"] = false;
        AppLogger::vpn(QStringLiteral("TUN disabled in config for fallback"), AppLogLevel::debug);
        return json::indentedText(document);
    } catch (...) {
        AppLogger::vpnError(QStringLiteral("Failed to disable TUN in config"),
                            errorText(std::current_exception()));
        // The unchanged text still asks for TUN, so the proxy start that follows receives that
        // text.
        return config;
    }
}

}  // namespace

VpnConnectionService::VpnConnectionService(ConfigTransformerService& transformer,
                                           std::shared_ptr<TimerSource> timers)
    : _transformer(transformer), _killSwitch(std::move(timers)) {}

VpnConnectionService::~VpnConnectionService() {
    // The listener installed in onInit captures `this`, so it is cleared before the service goes
    // away.
    if (_faultListenerInstalled) {
        ClashCoreClient::setCoreFaultListener({});
    }
}

QString VpnConnectionService::wireProtocol(const std::optional<QString>& protocolType) {
    // Blank and missing types both become "auto"; " VLESS " becomes "vless".
    const QString protocol = protocolType.value_or(QString()).trimmed().toLower();
    return protocol.isEmpty() ? QStringLiteral("auto") : protocol;
}

void VpnConnectionService::onInit() {
    // The listener goes in before the current status is loaded, so no change is missed between the
    // two; the three loads run detached and their failures are only logged under the given texts.
    _initStatusListener();
    startDetached(_loadCurrentStatus(), QStringLiteral("loading the connection status failed"));
    startDetached(_initTelemetryDimensions(),
                  QStringLiteral("setting the telemetry dimensions failed"));
    startDetached(_initKillSwitch(), QStringLiteral("kill-switch set-up failed"));
    ClashCoreClient::setCoreFaultListener(
        [this](const CoreObservabilityEvent& event) { _onCoreFault(event); });
    _faultListenerInstalled = true;
}

void VpnConnectionService::onClose() {
    ClashCoreClient::setCoreFaultListener({});
    _faultListenerInstalled = false;
    _killSwitch.stopPolling();
    // From here _publish drops every status, including ones from loads still in flight.
    _streamClosed = true;
}

void VpnConnectionService::_initStatusListener() {
    // Telemetry sees each status before any flush it triggers, and both happen before listeners
    // hear it.
    ClashCoreClient::onStateChanged()->listen(&_lifetime, [this](ClashCoreStatus status) {
        _telemetryRecorder.onStatusChanged(status);
        _maybeFlushTelemetry(status);
        _publish(status);
    });
}

QCoro::Task<> VpnConnectionService::_loadCurrentStatus() {
    // `_lifetime` dies with the service, so a null QPointer after the await means the service is
    // gone and its members must not be touched.
    const QPointer<QObject> alive(&_lifetime);
    const ClashCoreStatus status = co_await ClashCoreClient::currentState();
    if (alive) {
        _publish(status);
    }
}

QCoro::Task<> VpnConnectionService::_initTelemetryDimensions() {
    const QPointer<QObject> alive(&_lifetime);
    const QString version = co_await AppVersion::current();
    if (!alive) {
        co_return;
    }
    _telemetry.setClientVersion(version);
    const AppData& data = GlobalData::appData();
    // The device id is set only when one is known; the install day is always set.
    const QString deviceId = data.userDevice.uuid.value_or(QString());
    if (!deviceId.isEmpty()) {
        _telemetry.setDeviceId(deviceId);
    }
    _telemetry.setInstallDay(data.installDay);
}

QCoro::Task<> VpnConnectionService::_initKillSwitch() {
    const QPointer<QObject> alive(&_lifetime);
    co_await _killSwitch.refresh();
    if (alive) {
        // Polling starts only after the first refresh has finished, and only if the service still
        // lives.
        _killSwitch.schedulePoll();
    }
}

void VpnConnectionService::_publish(ClashCoreStatus status) {
    if (!_streamClosed) {
        _statusStream.publish(status);
    }
}

QCoro::Task<bool> VpnConnectionService::connect(VpnNode node, Json protocol,
                                                CallOffToken calledOffAbove) {
    if (_connectUnderWay) {
        // Both would share one attempt's telemetry and race each other's core.
        AppLogger::vpn(QStringLiteral("connect refused: another connect is still under way"),
                       AppLogLevel::warn);
        co_return false;
    }
    const CallOff callOff(std::move(calledOffAbove));
    // The scope guard clears the slot on every exit, but only while it still holds this connect's
    // CallOff.
    _connectUnderWay = callOff;
    // The superseded flag starts fresh for every connect; setConnectSuperseded changes it only
    // while one is under way.
    _connectSuperseded = false;
    const auto done = qScopeGuard([this, callOff] {
        if (_connectUnderWay == callOff) {
            _connectUnderWay.reset();
        }
    });
    const CallOffToken token = callOff.token();

    const QString wire = wireProtocol(node.protocolType);
    const qint64 nodeId = node.id.value_or(0);
    // The refresh is awaited, so a stop may arrive meanwhile; that is why the token is checked
    // before the decision is read.
    co_await _killSwitch.refresh(wire);
    _killSwitch.schedulePoll();
    if (token.calledOff()) {
        co_return _calledOff();
    }
    const KillSwitchDecision decision = _killSwitch.decision();
    // A decision for the legacy core refuses the connect before any status is published; the
    // notice is the decision's own when it has one.
    if (decision.useLegacyCore()) {
        AppLogger::vpn(QStringLiteral("connect blocked by kill-switch: ") + decision.reason(),
                       AppLogLevel::warn);
        _reportFailure(token, decision.notice().isEmpty() ? kBlockedNotice : decision.notice(),
                       kNoticeDuration);
        co_return false;
    }

    // "connecting" is published first, then telemetry opens an attempt for this node and wire
    // protocol.
    _publish(ClashCoreStatus::connecting);
    _telemetryRecorder.beginConnect(nodeId, wire);
    ClashCoreClient::setActiveProtocol(wire);

    QString failure;
    try {
        // A normal return, true or false, leaves directly; a false from a failed core start has
        // already been reported by _startCore. Only exceptions reach the code below.
        co_return co_await _prepareAndStart(std::move(node), std::move(protocol), nodeId, token);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // An exception raised after a stop is the stop's doing and is neither toasted nor followed by
    // another disconnect.
    if (token.calledOff()) {
        co_return _calledOff();
    }
    AppLogger::vpnError(QStringLiteral("Failed to start VPN"), failure);
    // An exception without text is logged but shown to no one.
    if (!failure.isEmpty()) {
        _reportFailure(token, failure);
    }
    try {
        // The slot still holds this connect, so disconnect also calls off its own token before
        // stopping the core.
        co_await disconnect();
    } catch (...) {
        // The start already failed; a stop that fails too changes nothing about that answer.
        AppLogger::vpnError(QStringLiteral("Failed to stop VPN after a failed start"),
                            errorText(std::current_exception()));
    }
    co_return false;
}

void VpnConnectionService::setConnectSuperseded(bool superseded) {
    // Outside a connect the call has no effect.
    if (_connectUnderWay) {
        _connectSuperseded = superseded;
    }
}

// Always false, so callers return it as the connect's answer.
bool VpnConnectionService::_calledOff() {
    AppLogger::vpn(QStringLiteral("connect called off by a stop"));
    return false;
}

void VpnConnectionService::_reportFailure(const CallOffToken& token, const QString& text,
                                          std::chrono::milliseconds duration) const {
    // A stop speaks for itself; and when the user has moved on from this connect, telling them
    // it failed would speak of a choice they no longer hold.
    if (!token.calledOff() && !_connectSuperseded) {
        Toast::show(text, duration);
    }
}

QCoro::Task<bool> VpnConnectionService::_prepareAndStart(VpnNode node, Json protocol, qint64 nodeId,
                                                         CallOffToken token) {
    // The version stamps the request through withConfigVersionParams.
    const QString version = co_await AppVersion::current();
    const Json body = withConfigVersionParams(nodeConfigBody(node, protocol), version);
    // Each form of the configuration goes once the next is made: a configuration can be
    // megabytes long, and its parsed form costs some five times its text.
    QString config;
    {
        QString fetched;
        {
            // The parsed reply leaves scope right after it is turned into compact text.
            const Json nodeConfig = co_await AppApi::getNodeConfig(body);
            fetched = json::compactText(nodeConfig);
        }
        if (token.calledOff()) {
            co_return _calledOff();
        }
        // The fetched text is moved in, and a call-off is checked after each await because a stop
        // may land during it.
        const QString injected = co_await _injectNodeAuthIfNeeded(std::move(fetched), nodeId);
        if (token.calledOff()) {
            co_return _calledOff();
        }
        config = _transformer.transformConfig(injected);
    }
    AppLogger::vpn(QStringLiteral("VPN config prepared"), AppLogLevel::debug);

    // Read once: the same document is what a fallback switches TUN off in.
    std::optional<Json> tunDocument = tunEnabledDocument(config);
    // Without enabled TUN, including when parsing fails, the core starts once and _startCore
    // reports any failure.
    if (!tunDocument) {
        co_return co_await _startCore(std::move(config), token);
    }
    QString englishNotice;
    // Whether the helper is present decides if TUN is tried at all.
    const bool helperAvailable = co_await MacHelperClient::isAvailable();
    if (token.calledOff()) {
        co_return _calledOff();
    }
    if (helperAvailable) {
        // Its failure is no failure of the connect yet: the form without TUN comes next.
        const bool started = co_await ClashCoreClient::startVPN(config, token);
        // After a call-off the result is returned as is and no fallback start is made.
        if (started || token.calledOff()) {
            co_return started;
        }
        AppLogger::vpn(QStringLiteral("TUN start failed, fallback to system proxy mode"),
                       AppLogLevel::warn);
        englishNotice = QStringLiteral("TUN start failed, switched to system proxy mode.");
    } else {
        AppLogger::vpn(QStringLiteral("macOS helper not available, skip TUN"), AppLogLevel::warn);
        AppLogger::vpn(QStringLiteral("TUN permission denied, fallback to system proxy mode"),
                       AppLogLevel::warn);
        englishNotice = QStringLiteral("TUN unavailable, switched to system proxy mode.");
    }
    // Only the form without TUN runs from here on.
    const QString proxyConfig =
        disableTunConfig(std::move(*tunDocument), std::exchange(config, QString()));
    co_return co_await _startWithProxyFallback(proxyConfig, englishNotice, token);
}

QCoro::Task<QString> VpnConnectionService::_injectNodeAuthIfNeeded(QString config, qint64 nodeId) {
    // The secret is cleared on every preparation, so a credential for an earlier node never
    // outlives it.
    ClashCoreClient::setNodeAuthSecret(QString());
    if (!configContainsNodeAuthPlaceholder(config)) {
        co_return config;
    }
    const std::optional<NodeAuthCredential> credential = co_await _obtainNodeAuth(nodeId);
    // Without a credential the placeholder stays in the text and the connect carries on with it.
    if (!credential) {
        AppLogger::vpn(
            QStringLiteral("node auth unavailable for node %1, leaving placeholder").arg(nodeId),
            AppLogLevel::warn);
        co_return config;
    }
    AppLogger::vpn(QStringLiteral("node auth credential injected for node %1").arg(nodeId),
                   AppLogLevel::debug);
    ClashCoreClient::setNodeAuthSecret(credential->password);
    co_return injectNodeAuthToken(config, *credential);
}

QCoro::Task<std::optional<NodeAuthCredential>> VpnConnectionService::_obtainNodeAuth(
    qint64 nodeId) {
    // A node without an id reaches here as 0 and never triggers a request.
    if (nodeId < 1) {
        co_return std::nullopt;
    }
    // A usable stored credential is returned without any request.
    if (auto kept = _nodeAuthStore.getUsable(nodeId)) {
        co_return kept;
    }
    try {
        Json body = Json::object();
        body["nodeId"] = nodeId;
        const Json reply = co_await AppApi::getNodeAuth(std::move(body));
        const NodeAuthCredential credential = NodeAuthCredential::fromJson(reply);
        // An empty password counts as no credential and is neither remembered nor stored.
        if (credential.password.isEmpty()) {
            co_return std::nullopt;
        }
        HeldSecrets::remember(HeldSecrets::Kind::nodeCredential, credential.password);
        _nodeAuthStore.put(credential);
        co_return credential;
    } catch (...) {
        // A failed request is logged and yields no credential, so the placeholder stays.
        AppLogger::vpnError(QStringLiteral("node auth fetch failed for node %1").arg(nodeId),
                            errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> VpnConnectionService::_startWithProxyFallback(QString proxyConfig,
                                                                QString englishNotice,
                                                                CallOffToken token) {
    const bool started = co_await _startCore(std::move(proxyConfig), token);
    // A failed fallback start has already been reported by _startCore; the fallback notice is
    // shown only on success.
    if (!started) {
        co_return false;
    }
    QString notice = englishNotice;
    // The notice is translated only when a navigation context exists; otherwise the English text
    // is shown.
    if (QObject* context = NavigationRoot::context()) {
        try {
            notice = LocalizedTexts::tunFallbackNotice(context);
        } catch (...) {
            // The core runs; a notice without its translation must not take it down again.
            AppLogger::vpnError(QStringLiteral("TUN fallback notice not localised"),
                                errorText(std::current_exception()));
        }
    }
    Toast::show(notice, kNoticeDuration);
    AppLogger::vpn(QStringLiteral("VPN started in fallback mode (system proxy)"));
    co_return true;
}

QCoro::Task<bool> VpnConnectionService::_startCore(QString config, CallOffToken token) {
    const bool started = co_await ClashCoreClient::startVPN(std::move(config), token);
    if (!started) {
        _reportFailure(token, _startFailureText());
    }
    co_return started;
}

QString VpnConnectionService::_startFailureText() {
    // Another program on the port is something the user can mend; only the log said so.
    const std::optional<quint16> taken = portInUseIn(ClashCoreClient::lastStartFailure());
    QObject* context = NavigationRoot::context();
    if (!taken || context == nullptr) {
        return kStartFailed;
    }
    try {
        // The last argument says whether the taken port is the core's own mixed port.
        return LocalizedTexts::portInUseNotice(context, *taken,
                                               ClashCoreClient::mixedPort() == taken);
    } catch (...) {
        AppLogger::vpnError(QStringLiteral("port-in-use notice not localised"),
                            errorText(std::current_exception()));
    }
    return kStartFailed;
}

QCoro::Task<> VpnConnectionService::disconnect() {
    // The connect under way is called off first, so each of its checks after an await gives up
    // instead of starting the core again.
    if (_connectUnderWay) {
        _connectUnderWay->callOff();
    }
    co_await ClashCoreClient::stopVPN();
}

void VpnConnectionService::_onCoreFault(const CoreObservabilityEvent& event) {
    // A core fault is recorded and flushed at once, whatever the status.
    _telemetryRecorder.recordCoreFault(event.code());
    _flushTelemetry();
}

void VpnConnectionService::_maybeFlushTelemetry(ClashCoreStatus status) {
    // Only these three statuses flush; "connecting" keeps its events pending.
    if (status == ClashCoreStatus::connected || status == ClashCoreStatus::connectError ||
        status == ClashCoreStatus::disconnected) {
        _flushTelemetry();
    }
}

void VpnConnectionService::_flushTelemetry() {
    // When nothing is pending, no upload is made.
    if (!_telemetry.hasPending()) {
        return;
    }
    // Not awaited, so a flush never holds a status back; a failed batch is gone.
    startDetached(
        [](Json payload) -> QCoro::Task<> {
            try {
                co_await AppApi::reportConnTelemetry(std::move(payload));
            } catch (...) {
                AppLogger::vpnError(QStringLiteral("telemetry upload failed"),
                                    errorText(std::current_exception()));
            }
        }(_telemetry.buildUploadPayload()),
        QStringLiteral("telemetry upload failed"));
}

}  // namespace tolvex
