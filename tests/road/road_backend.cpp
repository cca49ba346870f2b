/*
 * Builds the scripted backend that road tests connect to. healthyScript puts every route a
 * connection needs into one script. The constructor starts a StandInProgram with two endpoints on
 * that script, then rescripts the first endpoint so that its geoIp probe answers 503, which leaves
 * the second as the only healthy one. All later calls reach an endpoint through the ports saved in
 * the constructor: scriptNodeConfig, replaceRoute, requestsTo and clearRequests use the healthy
 * one, and unhealthyRequests and clearRequests use the failing one.
 */
#include "road/road_backend.h"

#include <stdexcept>

#include "services/node_auth_credential.h"

namespace tolvex::test {
namespace {

using stand_in_script::answer;
using stand_in_script::envelope;
using stand_in_script::route;

// Builds one entry of the node list in the backend's field names; only id, name, server, area,
// level and protocol type vary, and the port, SNI and delay fields are the same for every node.
StandInJson node(qint64 id, const char* name, const QString& server, const char* area, qint64 level,
                 const QString& protocolType) {
    return {{"id", id},
            {"name", name},
            {"connAddress", server.toStdString()},
            {"connPort", 443},
            {"connSni", "edge.example"},
            {"middleDelay", 0},
            {"delay", 0},
            {"area", area},
            {"desc", ""},
            {"portrait", ""},
            {"level", level},
            {"pingValue", 10000},
            {"type", 1},
            {"protocolType", protocolType.toStdString()}};
}

StandInJson healthyScript() {
    using namespace road_paths;
    // Two nodes: the one firstNode() describes, at kNodeServer with kNodeProtocolType spelled with
    // its spaces and capitals, and a second at level 1 with another protocol and server.
    const StandInJson nodes = {{"list",
                                {node(RoadBackend::kNodeId, "Amsterdam 1", RoadBackend::kNodeServer,
                                      "nl", 0, RoadBackend::kNodeProtocolType),
                                 node(12, "Tokyo 1", QStringLiteral("198.51.100.12"), "jp", 1,
                                      QStringLiteral("hysteria2"))}}};
    // Routes are matched by method and path; replies built with envelope share one wrapping, while
    // answer sends its body as given, with an HTTP status when a second argument is passed, as for
    // the node list's 401.
    return {
        {"routes",
         {route("GET", geoIp,
                {envelope(
                    {{"ip", "203.0.113.7"}, {"country", "Netherlands"}, {"countryCode", "NL"}})}),
          route("POST", login, {envelope(RoadBackend::guestUser())}),
          route("GET", user, {envelope(RoadBackend::guestUser())}),
          // The session stored by an earlier run has expired: the first list is refused.
          route("POST", nodeList,
                {answer({{"code", 401}, {"msg", "token expired"}}, 401), envelope(nodes)}),
          route("POST", killSwitch,
                {answer({{"useLegacyCore", false},
                         {"reason", ""},
                         {"notice", ""},
                         {"nextPollSeconds", 300}})}),
          // Far in the future: the credential is fetched once and then reused.
          route("POST", nodeAuth,
                {answer({{"code", 0},
                         {"msg", "ok"},
                         {"nodeId", RoadBackend::kNodeId},
                         {"username", "road"},
                         {"password", RoadBackend::kNodePassword.toStdString()},
                         {"expireTime", 4102444800000}})}),
          route("POST", usageReport, {envelope(nullptr)}),
          route("POST", telemetry, {answer({{"code", 0}, {"msg", "ok"}})})}}};
}

}  // namespace

// Both endpoints start on the same healthy script, so the failing one differs only by what the
// body below rescripts.
RoadBackend::RoadBackend() : _program(healthyScript(), 2) {
    // Every member is already built here; a listener that is not listening throws before any port
    // is read or rescripted, and no RoadBackend comes into being.
    if (!_unreachable.isListening()) {
        throw std::runtime_error("the road's unreachable endpoint cannot be prepared");
    }
    // Index 0 becomes the failing endpoint and index 1 the healthy one; candidates() keeps this
    // order, so the failing one comes first.
    _unhealthyPort = _program.ports()[0];
    _healthyPort = _program.ports()[1];
    // The first endpoint's health probe fails; it stays the endpoint of nothing.
    _program.control(_unhealthyPort, "script",
                     {{"routes", {route("GET", road_paths::geoIp, {answer("busy", 503)})}}});
}

RoadBackend::~RoadBackend() = default;

// The login and user routes both serve this record, so tests can compare against kGuestToken and
// kUserId.
StandInJson RoadBackend::guestUser() {
    return {{"token", RoadBackend::kGuestToken.toStdString()},
            {"id", RoadBackend::kUserId},
            {"eid", 9001},
            {"userNumber", 123456},
            {"role", "guest"},
            {"level", 0},
            {"expireTime", 0},
            {"agentNum", 0},
            {"freeTime", 0},
            {"earn", 0.0}};
}

// Only id, level and protocol type are set, the same values as the first scripted node; the
// protocol keeps the backend's spacing.
VpnNode RoadBackend::firstNode() {
    VpnNode node;
    node.id = kNodeId;
    node.level = 0;
    node.protocolType = kNodeProtocolType;
    return node;
}

QStringList RoadBackend::candidates() const {
    return {StandInProgram::origin(_unhealthyPort), StandInProgram::origin(_healthyPort),
            _unreachable.origin()};
}

QString RoadBackend::healthyOrigin() const {
    return StandInProgram::origin(_healthyPort);
}

StandInJson RoadBackend::nodeConfig(quint16 controllerPort, const StandInJson& faults) {
    StandInJson config = {{"mixed-port", 7890},
            {"mode", "rule"},
            {"log-level", "info"},
            {"external-controller", "127.0.0.1:" + std::to_string(controllerPort)},
            {"secret", kControllerSecret.toStdString()},
            {"tun", {{"enable", true}, {"stack", "system"}, {"auto-route", true}}},
            {"proxies",
             {{{"name", "Amsterdam 1"},
               {"type", "vless"},
               {"server", kNodeServer.toStdString()},
               {"port", 443},
               {"uuid", kNodeAuthPlaceholder}}}},
            {"rules", {"MATCH,Amsterdam 1"}}};
    // With null faults, which is the default, the key is left out; any other JSON, an empty object
    // included, is added as it is.
    if (!faults.is_null()) {
        config["x-stand-in-core"] = faults;
    }
    return config;
}

void RoadBackend::scriptNodeConfig(quint16 controllerPort, const StandInJson& faults) {
    // Replaces the healthy endpoint's node-configuration route, so each later request gets this
    // configuration until the next call.
    _program.route(_healthyPort,
                   route("POST", road_paths::nodeConfig,
                         {envelope({{"config", nodeConfig(controllerPort, faults)}})}));
}

// Reads only the healthy endpoint's log; requests to the failing endpoint come through
// unhealthyRequests.
QList<RecordedRequest> RoadBackend::requestsTo(const QByteArray& path) const {
    return _program.requestsTo(_healthyPort, path);
}

QList<RecordedRequest> RoadBackend::unhealthyRequests() const {
    return _program.requests(_unhealthyPort);
}

// The silent listener keeps no log, so only the two program endpoints are reset.
void RoadBackend::clearRequests() {
    _program.control(_unhealthyPort, "reset", StandInJson::object());
    _program.control(_healthyPort, "reset", StandInJson::object());
}

}  // namespace tolvex::test
