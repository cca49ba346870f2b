// Random presses and node taps at random moments, against the real connection road with a slow
// stand-in core: once the taps stop, the app must end where the last tap pointed, and the
// window, the core, the system proxy and the usage reports must all tell the same story.
#include <chrono>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "channel/clash_core_client.h"
#include "channel/clashrust_ffi.h"
#include "channel/process_listens_on.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "support/controllers/controller_test_base.h"
#include "support/free_port.h"
#include "support/stand_in_core.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using test::FakeService;
using test::ManualTimers;
using test::ScriptedReply;
using test::waitUntil;

constexpr char kNodeConfig[] = "/vpn/node/config/v5";
constexpr char kReport[] = "/v1/user/report_traffic";
constexpr int kSequencesPerSeed = 10;
constexpr int kLongestSequence = 6;
constexpr int kLongestGapMs = 80;
constexpr int kSlowestCoreMs = 150;
const QString kSecret = QStringLiteral("s3cret");

// One thing the user does, and what the model expects of it.
struct Action {
    enum Kind { press, tap } kind;
    qint64 node = 0;  // the tapped node's id
    int gapMs = 0;    // how long the user waits before doing it

    std::string text() const {
        return kind == press ? "press after " + std::to_string(gapMs) + " ms"
                             : "tap node " + std::to_string(node) + " after " +
                                   std::to_string(gapMs) + " ms";
    }
};

class NodeControllerPropertyTest : public test::ControllerTestBase,
                                   public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        // Waits cut for the test, but a slow core is waited for rather than given up on.
        ClashCoreClient::Timing timing;
        timing.preStartWait = 10ms;
        timing.readiness.probeInterval = 20ms;
        timing.ffiStopGrace = 5s;
        ClashCoreClient::setTimingForTesting(timing);
        _networksetup.setServices({_userService});
        _coreController = [] {
            return CoreController{ClashCoreClient::controllerBaseUri(),
                                  ClashCoreClient::controllerHeaders()};
        };
        // Signed in, so that usage records are made.
        GlobalData::appData().token = QStringLiteral("session-token");
        GlobalData::appData().userData.id = 77;

        Json list = Json::array();
        for (const auto& [id, area] : {std::pair{1, "de"}, {2, "gb"}, {3, "fr"}, {4, "us"}}) {
            VpnNode node;
            node.id = id;
            node.area = QString::fromLatin1(area);
            node.pingValue = 10 * id;
            list.push_back(node.toJson());
        }
        answer("/v2/vpn/node/list", {{"list", list}});
        _backend.route("/v1/killswitch/config", {ScriptedReply::json({{"useLegacyCore", false}})});
        answer(kReport, nullptr);
        answer("/v1/user/report_conn_telemetry", nullptr);
        _random.seed(static_cast<std::mt19937::result_type>(GetParam()));
        _controllerPort = test::freeLoopbackPort();
        // Each configuration the backend hands out is numbered, so that the one the core runs
        // tells which node's it is; the next one is put in place as each request comes in.
        _backend.route(kNodeConfig, {nextConfig()});
        QObject::connect(&_backend, &test::StandInBackend::requestReceived, &_backend,
                         [this](const test::RecordedRequest& request) {
                             if (request.pathWithoutQuery() == kNodeConfig) {
                                 _configFor.push_back(request.jsonBody()["id"].get<qint64>());
                                 _backend.route(kNodeConfig, {nextConfig()});
                             }
                         });
        putServices();
        _nodes = ServiceRegistry::instance().put(std::make_unique<NodeController>());
        ASSERT_TRUE(waitUntil([this] {
            return _nodes->sectionList().size() == 4 && settle() &&
                   _nodes->vpnStatus() == ClashCoreStatus::disconnected;
        }));
    }

    void TearDown() override {
        _nodes->stop();
        settle();
        ControllerTestBase::TearDown();
        ClashCoreClient::resetForTesting();
        ClashrustFfi::setLibraryDirForTesting({});
    }

    // The backend's next configuration: the stand-in core on the test's controller port,
    // slow by a random amount.
    ScriptedReply nextConfig() {
        ++_configsMade;
        const int readyAfter = std::uniform_int_distribution<int>(0, kSlowestCoreMs)(_random);
        return ScriptedReply::envelope(
            {{"config",
              {{"external-controller", "127.0.0.1:" + std::to_string(_controllerPort)},
               {"secret", kSecret.toStdString()},
               {"x-stand-in-core", {{"ready_after_ms", readyAfter}}},
               {"x-test-config", _configsMade}}}});
    }

    std::vector<Action> randomSequence() {
        std::vector<Action> actions(
            std::uniform_int_distribution<int>(1, kLongestSequence)(_random));
        for (Action& action : actions) {
            action.kind = std::bernoulli_distribution(0.5)(_random) ? Action::press : Action::tap;
            action.node = std::uniform_int_distribution<qint64>(1, 4)(_random);
            action.gapMs = std::uniform_int_distribution<int>(0, kLongestGapMs)(_random);
        }
        return actions;
    }

    // Does what the user does and gives the node the last of it wants connected, or none.
    std::optional<qint64> perform(const std::vector<Action>& actions,
                                  std::optional<qint64> wanted) {
        for (const Action& action : actions) {
            const std::chrono::milliseconds gap(action.gapMs);
            test::runTask(QCoro::sleepFor(gap));  // the user's pause, drawn by the seed
            if (action.kind == Action::tap) {
                for (const VpnNodeSection& section : _nodes->sectionList()) {
                    if (section.header->id == action.node) {
                        _nodes->selectVpnNode(section.header);
                    }
                }
                wanted = action.node;
                continue;
            }
            // The button does what its face says.
            const ClashCoreStatus shown = _nodes->vpnStatus();
            const bool starts = shown == ClashCoreStatus::disconnected ||
                                shown == ClashCoreStatus::none ||
                                shown == ClashCoreStatus::connectError;
            wanted = starts ? _nodes->selectNode()->id : std::nullopt;
            _nodes->startOrStop();
        }
        return wanted;
    }

    // Nothing the controller started is still running, and it stays so for a while: statuses
    // travel queued, and one on its way may start a step again.
    bool settle() {
        QElapsedTimer quiet;
        quiet.start();
        return waitUntil(
            [&] {
                if (!_nodes->settled()) {
                    quiet.restart();
                }
                return quiet.elapsed() >= 50;
            },
            60s);
    }

    // The node whose configuration the core runs: the number in the configuration written
    // for the latest in-process start.
    std::optional<qint64> nodeTheCoreRuns() const {
        const Json config =
            Json::parse(test::readFile(ClashCoreConst::configPath()).toStdString(), nullptr, false);
        if (!config.is_object() || !config.contains("x-test-config")) {
            return std::nullopt;
        }
        const auto number = config["x-test-config"].get<std::size_t>();
        return number >= 1 && number <= _configFor.size() ? std::optional(_configFor[number - 1])
                                                          : std::nullopt;
    }

    bool coreAnswers() const {
        const QUrl version = ClashCoreClient::controllerBaseUri().resolved(QUrl(QStringLiteral("/version")));
        return test::httpGet(version, "Bearer " + kSecret.toUtf8()).status == 200 &&
               processListensOn(QHostAddress::LocalHost, _controllerPort);
    }

    // Fires the usage report's tick until a report with a record goes out; the node it names.
    std::optional<qint64> nodeOfTheNextReport() {
        const qsizetype before = requestsTo(kReport).size();
        for (int tick = 0; tick < 20; ++tick) {
            _timers->fire(ManualTimers::Kind::periodic);
            if (waitUntil([&] { return requestsTo(kReport).size() > before; }, 500ms)) {
                return requestsTo(kReport).last().jsonBody()["nodeId"].get<qint64>();
            }
        }
        return std::nullopt;
    }

    std::string history(const std::vector<std::vector<Action>>& sequences) const {
        std::ostringstream out;
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            out << "sequence " << i << ":";
            for (const Action& action : sequences[i]) {
                out << " " << action.text() << ";";
            }
            out << "\n";
        }
        return out.str();
    }

    const FakeService _userService{
        .name = QStringLiteral("Wi-Fi"),
        .web = {.server = QStringLiteral("proxy.example"), .port = 3128},
        .secureWeb = {.enabled = true, .server = QStringLiteral("proxy.example"), .port = 3129},
        .socks = {.server = QStringLiteral("proxy.example"), .port = 1080}};
    std::mt19937 _random;
    quint16 _controllerPort = 0;
    qint64 _configsMade = 0;
    // The node id of each configuration request, in order.
    std::vector<qint64> _configFor;
    NodeController* _nodes = nullptr;
};

TEST_P(NodeControllerPropertyTest, OnceTheTapsStopEverythingShowsAndDoesWhatTheLastTapAsked) {
    const FakeProxy pointedAtTheCore{
        .enabled = true, .server = QStringLiteral("127.0.0.1"), .port = 20080};
    std::vector<std::vector<Action>> done;
    std::optional<qint64> wanted;
    for (int sequence = 0; sequence < kSequencesPerSeed; ++sequence) {
        done.push_back(randomSequence());
        wanted = perform(done.back(), wanted);
        ASSERT_TRUE(settle()) << history(done);
        SCOPED_TRACE(history(done));

        const ClashCoreStatus shown = _nodes->vpnStatus();
        ASSERT_EQ(test::runTask(ClashCoreClient::currentState()), shown);
        const FakeService service = _networksetup.service(_userService.name);
        if (!wanted) {
            ASSERT_EQ(shown, ClashCoreStatus::disconnected);
            ASSERT_FALSE(coreAnswers());
            ASSERT_EQ(service, _userService);
            continue;
        }
        ASSERT_EQ(shown, ClashCoreStatus::connected);
        ASSERT_TRUE(coreAnswers());
        ASSERT_EQ(service.web, pointedAtTheCore);
        ASSERT_EQ(service.secureWeb, pointedAtTheCore);
        ASSERT_EQ(service.socks, pointedAtTheCore);
        ASSERT_EQ(_nodes->selectNode()->id, wanted);
        ASSERT_EQ(nodeTheCoreRuns(), wanted);
        ASSERT_EQ(nodeOfTheNextReport(), wanted);
    }
}

// Thirty seeds of ten sequences: three hundred sequences, in processes of their own, each
// short enough for a busy machine.
INSTANTIATE_TEST_SUITE_P(Seeds, NodeControllerPropertyTest, ::testing::Range(1, 31));

}  // namespace
}  // namespace tolvex
