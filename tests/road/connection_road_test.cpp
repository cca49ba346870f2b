// The road of one connection through the whole engine, headless, against real processes on
// this machine: the stand-in backend program's endpoints, the test daemon with the stand-in core
// (or no daemon, and the stand-in core in this process), the fake network settings tool.
#include <chrono>
#include <memory>
#include <vector>

#include <QFile>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

#include "channel/clash_core_client.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "road/road_app.h"
#include "road/road_environment.h"
#include "services/api_endpoint_resolver.h"
#include "services/node_auth_credential.h"
#include "support/free_port.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/stand_in_core.h"
#include "support/telemetry_events.h"
#include "support/test_support.h"

namespace tolvex {

inline void PrintTo(ClashCoreStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

namespace test {
namespace {

using namespace std::chrono_literals;
using S = ClashCoreStatus;

enum class Road { daemon, inProcess };

// What the backend checks a usage record against: HMAC-SHA256 keyed with the session token
// over "userId|nodeId|upload|download|uptime|timestamp|nonce|seq", in lower-case hex.
QByteArray expectedSignature(const StandInJson& record) {
    const QByteArray message = QByteArray::number(RoadBackend::kUserId) + '|' +
                               QByteArray::number(record.at("nodeId").get<qint64>()) + '|' +
                               QByteArray::number(record.at("upload").get<qint64>()) + '|' +
                               QByteArray::number(record.at("download").get<qint64>()) + '|' +
                               QByteArray::number(record.at("uptime").get<qint64>()) + '|' +
                               QByteArray::number(record.at("timestamp").get<qint64>()) + '|' +
                               QByteArray::fromStdString(record.at("nonce").get<std::string>()) +
                               '|' + QByteArray::number(record.at("seq").get<qint64>());
    return QMessageAuthenticationCode::hash(message, RoadBackend::kGuestToken.toUtf8(),
                                            QCryptographicHash::Sha256)
        .toHex();
}

class ConnectionRoadTest : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override {
        RoadEnvironment::Options options;
        options.daemon = daemonRoad();
        _environment = std::make_unique<RoadEnvironment>(std::move(options));
        _app = std::make_unique<RoadApp>(*_environment, RoadApp::Options{.timers = _timers});
    }

    void TearDown() override {
        _app.reset();
        _environment.reset();
    }

    bool daemonRoad() const { return GetParam() == Road::daemon; }
    RoadBackend& backend() { return _environment->backend(); }
    NodeController& controller() { return _app->nodes(); }

    std::vector<StandInJson> bodiesTo(const char* path) const {
        std::vector<StandInJson> bodies;
        for (const RecordedRequest& request : _environment->backend().requestsTo(path)) {
            bodies.push_back(request.jsonBody());
        }
        return bodies;
    }

    // The telemetry uploads so far, once there are at least `count`.
    std::vector<QStringList> telemetryEvents(std::size_t count) const {
        std::vector<StandInJson> uploads;
        waitUntil(
            [&] {
                uploads = bodiesTo(road_paths::telemetry);
                return uploads.size() >= count;
            },
            20s);
        std::vector<QStringList> events;
        for (const StandInJson& payload : uploads) {
            events.push_back(telemetryEventsOf(payload));
        }
        return events;
    }

    int coreReadingsOfTotals() const {
        return QString::fromUtf8(readFile(_environment->coreLogPath()))
            .count(QStringLiteral("GET /connections"));
    }

    // The services as the user had them, with every enabled one pointed at the core.
    static std::vector<FakeService> pointedAtTheCore(int port) {
        std::vector<FakeService> services = RoadEnvironment::defaultNetworkServices();
        for (FakeService& service : services) {
            if (service.enabled) {
                const FakeProxy core{
                    .enabled = true, .server = QStringLiteral("127.0.0.1"), .port = port};
                service.web = service.secureWeb = service.socks = core;
                service.autoProxyEnabled = false;
            }
        }
        return services;
    }

    std::shared_ptr<ManualTimers> _timers = std::make_shared<ManualTimers>();
    std::unique_ptr<RoadEnvironment> _environment;
    std::unique_ptr<RoadApp> _app;
};

TEST_P(ConnectionRoadTest, OneConnectionFromSignInToDisconnect) {
    // Endpoint race: the first candidate fails its probe, the third never answers; the healthy
    // one is adopted and every later request goes there.
    ASSERT_TRUE(waitUntil(
        [this] { return ApiEndpointResolver::current() == backend().healthyOrigin(); }, 20s));
    // The set-up's kill-switch fetch, sent before the race was decided, went to the first
    // candidate; once it is over, it arms the poll.
    ASSERT_TRUE(waitUntil(
        [this] { return _timers->activeCount(ManualTimers::Kind::singleShot) == 1; }, 20s));

    // Start-up: the node list refuses the session the earlier run left, the 401 hook signs in
    // as a guest through the user controller, and the list comes with the new session once
    // the public address is known.
    ASSERT_TRUE(_app->waitForStartUp());
    const std::vector<SharedNode> nodes = controller().nodeList();
    EXPECT_EQ(nodes[0]->id, RoadBackend::kNodeId);
    EXPECT_EQ(controller().selectNode(), nodes[0]);
    // The guest's account is fetched beside the node list, so it may come after it.
    EXPECT_TRUE(
        waitUntil([] { return GlobalData::appData().userData.id == RoadBackend::kUserId; }, 20s))
        << "the guest's account never came";

    const QList<RecordedRequest> lists = backend().requestsTo(road_paths::nodeList);
    ASSERT_GE(lists.size(), 2);
    EXPECT_EQ(lists[0].header("Authorization"), "Bearer " + RoadBackend::kStaleToken.toUtf8());
    const QList<RecordedRequest> logins = backend().requestsTo(road_paths::login);
    ASSERT_EQ(logins.size(), 1);
    const StandInJson login = logins[0].jsonBody();
    EXPECT_EQ(login["loginType"], "guest");
    EXPECT_EQ(login["account"], RoadApp::kDeviceUuid.toStdString());
    EXPECT_EQ(login["referrer"], "Macos");
    EXPECT_EQ(login["device"]["uuid"], RoadApp::kDeviceUuid.toStdString());

    // The list as the home page asks for it: the guest session and the device descriptor,
    // with the public address in it.
    backend().clearRequests();
    controller().getData();
    ASSERT_TRUE(
        waitUntil([this] { return backend().requestsTo(road_paths::nodeList).size() == 1; }, 20s));
    const RecordedRequest list = backend().requestsTo(road_paths::nodeList)[0];
    EXPECT_EQ(list.header("Authorization"), "Bearer " + RoadBackend::kGuestToken.toUtf8());
    const StandInJson device =
        StandInJson::parse(QByteArray::fromBase64(list.header("device").value_or(QByteArray())));
    EXPECT_EQ(device["ipAddress"], RoadApp::kPublicAddress.toStdString());
    ASSERT_TRUE(waitUntil([this] { return controller().settled(); }, 20s));
    backend().clearRequests();

    // Connect to the first node: kill switch, node configuration, credential, transform,
    // start, readiness.
    const quint16 controllerPort = freeLoopbackPort();
    backend().scriptNodeConfig(controllerPort);
    controller().setProtocol(kTcpProtocol);
    _app->clearHistory();
    runTask(controller().start());
    ASSERT_NE(controller().vpnStatus(), S::connectError);
    ASSERT_TRUE(waitUntil([this] { return controller().vpnStatus() == S::connected; }, 20s));
    // The service's own connecting once the kill switch let it pass, the core client's, then
    // connected.
    EXPECT_EQ(_app->statuses(),
              (std::vector<ClashCoreStatus>{S::connecting, S::connecting, S::connected}));

    const std::vector<StandInJson> killSwitch = bodiesTo(road_paths::killSwitch);
    ASSERT_EQ(killSwitch.size(), 1u);
    EXPECT_EQ(killSwitch[0]["protocol"], RoadBackend::kWireProtocol.toStdString());
    const std::vector<StandInJson> configs = bodiesTo(road_paths::nodeConfig);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0]["id"], RoadBackend::kNodeId);
    EXPECT_EQ(configs[0]["type"], 2);
    ASSERT_EQ(bodiesTo(road_paths::nodeAuth).size(), 1u);
    EXPECT_EQ(bodiesTo(road_paths::nodeAuth)[0]["nodeId"], RoadBackend::kNodeId);
    for (const RecordedRequest& request : backend().requestsTo(road_paths::nodeConfig)) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + RoadBackend::kGuestToken.toUtf8());
    }
    EXPECT_EQ(ClashCoreClient::nodeAuthSecret(), RoadBackend::kNodePassword);

    if (daemonRoad()) {
        // The daemon got the configuration itself, TUN and all; the app wrote no file.
        EXPECT_TRUE(_app->toasts().empty());
        EXPECT_FALSE(QFile::exists(ClashCoreConst::configPath()));
        EXPECT_NE(
            _environment->daemon()->request(R"({"action":"status"})").find("\"running\":true"),
            std::string::npos);
    } else {
        // Without the daemon TUN cannot be had: the core runs without it, and says so.
        EXPECT_EQ(
            _app->toasts(),
            (std::vector<RoadApp::ShownToast>{
                {QStringLiteral("TUN unavailable, switched to system proxy mode."), 5000ms}}));
        const Json saved = Json::parse(readFile(ClashCoreConst::configPath()).toStdString());
        EXPECT_EQ(saved["tun"]["enable"], false);
        EXPECT_EQ(saved["proxies"][0]["uuid"], kNodeAuthRedacted);
        EXPECT_EQ(saved["mixed-port"], RoadApp::kStoredProxyPort.toInt());
        EXPECT_EQ(
            readFile(ClashCoreConst::configPath()).indexOf(RoadBackend::kNodePassword.toUtf8()),
            -1);
    }

    // The core's controller answers with the secret of the node's configuration.
    const QUrl version = QUrl(QStringLiteral("http://127.0.0.1:%1/version").arg(controllerPort));
    EXPECT_EQ(httpGet(version, "Bearer " + RoadBackend::kControllerSecret.toUtf8()).status, 200);

    // Connected: the system proxy points at the proxy port, live speed flows (the core sends a
    // frame at once and one a second).
    ASSERT_TRUE(
        waitUntil([this] { return controller().settled() && _app->samples().size() >= 2; }, 20s));
    EXPECT_EQ(_environment->networksetup().services(),
              pointedAtTheCore(RoadApp::kStoredProxyPort.toInt()));
    EXPECT_EQ(_app->samples().at(0), Traffic::fromTrafficMessage(R"({"up":1024,"down":4096})"));
    EXPECT_EQ(_app->samples().at(1), Traffic::fromTrafficMessage(R"({"up":2048,"down":8192})"));

    // The attempt's telemetry is uploaded once connected.
    ASSERT_EQ(telemetryEvents(1).front(),
              QStringList({QStringLiteral("connect_attempt"), QStringLiteral("connect_success")}));
    const StandInJson telemetry = bodiesTo(road_paths::telemetry).front();
    EXPECT_EQ(telemetry["deviceId"], RoadApp::kDeviceUuid.toStdString());
    for (const StandInJson& event : telemetry["events"]) {
        EXPECT_EQ(event["nodeId"], RoadBackend::kNodeId);
        EXPECT_EQ(event["protocol"], RoadBackend::kWireProtocol.toStdString());
    }

    // One usage report: the first reading of the core's totals is the base, the tick's reading
    // adds 1024 up and 4096 down, and that increase is signed and posted.
    ASSERT_TRUE(waitUntil([this] { return coreReadingsOfTotals() == 1; }, 20s));
    ASSERT_TRUE(_timers->fire(ManualTimers::Kind::periodic));
    std::vector<StandInJson> reports;
    ASSERT_TRUE(waitUntil(
        [&] {
            reports = bodiesTo(road_paths::usageReport);
            return !reports.empty();
        },
        20s));
    ASSERT_EQ(reports.size(), 1u);
    const StandInJson& report = reports[0];
    EXPECT_EQ(report["nodeId"], RoadBackend::kNodeId);
    EXPECT_EQ(report["upload"], 1024);
    EXPECT_EQ(report["download"], 4096);
    EXPECT_EQ(report["seq"], 1);
    EXPECT_FALSE(report.contains("userId"));
    EXPECT_EQ(QByteArray::fromStdString(report["sign"].get<std::string>()),
              expectedSignature(report));

    // Disconnect: the core stops, the live speed ends, and the system proxy is back exactly as
    // the user had it.
    const std::size_t uploadsBefore = bodiesTo(road_paths::telemetry).size();
    controller().stop();
    ASSERT_TRUE(waitUntil(
        [this] { return controller().vpnStatus() == S::disconnected && controller().settled(); },
        20s));
    EXPECT_EQ(_environment->networksetup().services(), RoadEnvironment::defaultNetworkServices());
    EXPECT_EQ(_app->traffic().latestTraffic(), Traffic());
    EXPECT_NE(httpGet(version, "Bearer " + RoadBackend::kControllerSecret.toUtf8()).status, 200);

    if (daemonRoad()) {
        // The daemon's stop is reported as disconnected at once, which closes the session.
        EXPECT_EQ(telemetryEvents(uploadsBefore + 1).back(),
                  QStringList({QStringLiteral("disconnect")}));
    } else {
        EXPECT_EQ(bodiesTo(road_paths::telemetry).size(), uploadsBefore);
    }

    // Once the race was decided, the failing candidate saw nothing but health probes.
    for (const RecordedRequest& request : backend().unhealthyRequests()) {
        EXPECT_EQ(request.path, road_paths::geoIp);
    }
}

// The core ends by itself once connected: whichever way it ran, the window hears of it and the
// system proxy goes back to the user's settings.
TEST_P(ConnectionRoadTest, ACoreThatEndsByItselfIsReportedAndTheSystemProxyRestored) {
    ASSERT_TRUE(_app->waitForStartUp());
    const CoreEndSwitch coreEnd;
    backend().scriptNodeConfig(freeLoopbackPort(), coreEnd.knob());
    controller().setProtocol(kTcpProtocol);
    runTask(controller().start());
    ASSERT_TRUE(waitUntil(
        [this] { return controller().vpnStatus() == S::connected && controller().settled(); },
        20s));
    ASSERT_EQ(_environment->networksetup().services(),
              pointedAtTheCore(RoadApp::kStoredProxyPort.toInt()));

    coreEnd.end();
    ASSERT_TRUE(waitUntil(
        [this] { return controller().vpnStatus() == S::connectError && controller().settled(); },
        20s));
    EXPECT_EQ(_environment->networksetup().services(), RoadEnvironment::defaultNetworkServices());
    EXPECT_EQ(_app->statuses().back(), S::connectError);
}

INSTANTIATE_TEST_SUITE_P(Roads, ConnectionRoadTest,
                         ::testing::Values(Road::daemon, Road::inProcess), [](const auto& info) {
                             return info.param == Road::daemon ? "ThroughTheDaemon" : "InProcess";
                         });

}  // namespace
}  // namespace test
}  // namespace tolvex
