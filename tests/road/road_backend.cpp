#include "road/road_backend.h"

#include <chrono>
#include <stdexcept>

#include <QFile>

#include "fixture_paths.h"
#include "services/node_auth_credential.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

// A reply in the script's form.
StandInJson answer(StandInJson body, int status = 200) {
    return {{"json", std::move(body)}, {"status", status}};
}

// The backend's envelope around `data`.
StandInJson envelope(StandInJson data) {
    return answer({{"code", 0}, {"msg", "ok"}, {"data", std::move(data)}});
}

StandInJson route(const char* method, const char* path, StandInJson replies) {
    return {{"path", path}, {"method", method}, {"replies", std::move(replies)}};
}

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

StandInJson guestUser() {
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

StandInJson healthyScript() {
    using namespace road_paths;
    const StandInJson nodes = {{"list",
                                {node(RoadBackend::kNodeId, "Amsterdam 1", RoadBackend::kNodeServer,
                                      "nl", 0, RoadBackend::kNodeProtocolType),
                                 node(12, "Tokyo 1", QStringLiteral("198.51.100.12"), "jp", 1,
                                      QStringLiteral("hysteria2"))}}};
    return {
        {"routes",
         {route("GET", geoIp,
                {envelope(
                    {{"ip", "203.0.113.7"}, {"country", "Netherlands"}, {"countryCode", "NL"}})}),
          route("POST", login, {envelope(guestUser())}),
          route("GET", user, {envelope(guestUser())}),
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

RoadBackend::RoadBackend() {
    if (!_dir.isValid() || !_unreachable.isListening()) {
        throw std::runtime_error("the road's backend cannot be prepared");
    }
    const QString scriptPath = _dir.filePath(QStringLiteral("script.json"));
    const QString portFile = _dir.filePath(QStringLiteral("ports"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write(QByteArray::fromStdString(healthyScript().dump())) < 0) {
        throw std::runtime_error("the backend's script cannot be written");
    }
    script.close();

    _program.setStandardOutputFile(QProcess::nullDevice());
    _program.setStandardErrorFile(_dir.filePath(QStringLiteral("stderr")));
    _program.start(QString::fromUtf8(fixtures::standInBackend),
                   {QStringLiteral("--script"), scriptPath, QStringLiteral("--instances"),
                    QStringLiteral("2"), QStringLiteral("--port-file"), portFile});
    const bool started = waitUntil(
        [&] { return QFile::exists(portFile) || _program.state() == QProcess::NotRunning; }, 20s);
    const QList<QByteArray> ports = readFile(portFile).trimmed().split('\n');
    if (!started || ports.size() != 2) {
        throw std::runtime_error("the stand-in backend did not come up: " +
                                 readFile(_dir.filePath(QStringLiteral("stderr"))).toStdString());
    }
    _unhealthyPort = ports[0].toUShort();
    _healthyPort = ports[1].toUShort();
    // The first endpoint's health probe fails; it stays the endpoint of nothing.
    _control(_unhealthyPort, "script",
             {{"routes", {route("GET", road_paths::geoIp, {answer("busy", 503)})}}});
}

RoadBackend::~RoadBackend() {
    _program.kill();
    _program.waitForFinished();
}

VpnNode RoadBackend::firstNode() {
    VpnNode node;
    node.id = kNodeId;
    node.level = 0;
    node.protocolType = kNodeProtocolType;
    return node;
}

QString RoadBackend::_origin(quint16 port) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QStringList RoadBackend::candidates() const {
    return {_origin(_unhealthyPort), _origin(_healthyPort), _unreachable.origin()};
}

QString RoadBackend::healthyOrigin() const {
    return _origin(_healthyPort);
}

void RoadBackend::_control(quint16 port, const char* command, const StandInJson& body) const {
    const HttpAnswer reply =
        httpSend(QByteArrayLiteral("POST"),
                 QUrl(_origin(port) + QStringLiteral("/__stand-in/") + QLatin1String(command)),
                 QByteArray::fromStdString(body.dump()));
    if (reply.status != 200) {
        throw std::runtime_error("the stand-in backend refused /__stand-in/" +
                                 std::string(command) + ": " + reply.body.toStdString());
    }
}

StandInJson RoadBackend::nodeConfig(quint16 controllerPort) {
    return {{"mixed-port", 7890},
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
}

void RoadBackend::scriptNodeConfig(quint16 controllerPort) {
    _control(_healthyPort, "route",
             route("POST", road_paths::nodeConfig,
                   {envelope({{"config", nodeConfig(controllerPort)}})}));
}

QList<RecordedRequest> RoadBackend::_requestsOf(quint16 port) const {
    const HttpAnswer reply = httpGet(QUrl(_origin(port) + QStringLiteral("/__stand-in/requests")));
    const StandInJson log = StandInJson::parse(reply.body.toStdString(), nullptr, false);
    if (reply.status != 200 || !log.is_array()) {
        throw std::runtime_error("the stand-in backend's log cannot be read");
    }
    QList<RecordedRequest> requests;
    for (const StandInJson& entry : log) {
        requests.append(RecordedRequest::fromJson(entry));
    }
    return requests;
}

QList<RecordedRequest> RoadBackend::requestsTo(const QByteArray& path) const {
    QList<RecordedRequest> matching;
    for (RecordedRequest& request : _requestsOf(_healthyPort)) {
        if (request.pathWithoutQuery() == path) {
            matching.append(std::move(request));
        }
    }
    return matching;
}

QList<RecordedRequest> RoadBackend::unhealthyRequests() const {
    return _requestsOf(_unhealthyPort);
}

void RoadBackend::clearRequests() {
    _control(_unhealthyPort, "reset", StandInJson::object());
    _control(_healthyPort, "reset", StandInJson::object());
}

}  // namespace tolvex::test
