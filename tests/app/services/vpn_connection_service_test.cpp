/*
 * Runs VpnConnectionService against a scripted backend and an in-process test core, and checks
 * what it sends, publishes, shows and logs. Each test scripts replies on the four backend routes
 * and drives connect and disconnect to completion through runTask. It then compares the recorded
 * request bodies, the published status sequence, toasts caught by the presenter hook, log lines,
 * the saved core config and the telemetry uploads. SetUp leaves the service initialized, with
 * disconnected already published, one kill-switch poll armed on manual timers and the request
 * record cleared. Two derived fixtures add a real helper daemon or a scripted helper socket for
 * the TUN and stop paths.
 */
#include "services/vpn_connection_service.h"

#include <optional>
#include <vector>

#include <unistd.h>

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include "channel/clash_core_client.h"
#include "channel/clashrust_ffi.h"
#include "channel/mac_helper_client.h"
#include "common/app_version.h"
#include "common/async.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/localized_texts.h"
#include "common/log_text.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "generated/intl/message_catalogue.h"
#include "generated/l10n.h"
#include "generated/localization_scope.h"
#include "helper_test_support.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/manual_timers.h"
#include "support/port_squatter.h"
#include "support/scripted_helper.h"
#include "support/single_backend_test_base.h"
#include "support/stand_in_core.h"
#include "support/telemetry_events.h"

namespace tolvex {

// Declared in the status type's namespace rather than the anonymous one so gtest finds it by
// argument-dependent lookup and failure messages name statuses instead of printing raw values.
inline void PrintTo(ClashCoreStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

namespace {

using namespace std::chrono_literals;
using S = ClashCoreStatus;
using Statuses = std::vector<ClashCoreStatus>;
using test::runTask;
using test::ScriptedReply;
using test::telemetryEventsOf;
using test::waitUntil;

// Backend routes the service calls; tests script replies per route and read the recorded bodies
// back through the same constants.
constexpr char kKillSwitch[] = "/v1/killswitch/config";
constexpr char kNodeConfig[] = "/vpn/node/config/v5";
constexpr char kNodeAuth[] = "/v1/vpn/node/auth";
constexpr char kTelemetry[] = "/v1/user/report_conn_telemetry";

// Recorded toast; defaulted equality lets whole Toasts vectors compare in EXPECT_EQ, and PrintTo
// makes a mismatch readable as text plus duration.
struct ShownToast {
    QString text;
    std::chrono::milliseconds duration;
    bool operator==(const ShownToast&) const = default;
    friend void PrintTo(const ShownToast& toast, std::ostream* out) {
        *out << '"' << toast.text.toStdString() << "\" for " << toast.duration.count() << " ms";
    }
};
using Toasts = std::vector<ShownToast>;

// A node's core configuration as the backend hands it out: the stand-in core's controller on a
// port of its own, and one proxy whose password is left to the node credential.
Json nodeConfig(const Json& faults = nullptr) {
    // Each call asks for a free loopback port, so configs built one after another get separate
    // controller addresses.
    Json config =
        Json::parse(test::standInConfig(
                        faults, {}, QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()))
                        .toStdString());
    // Replaces the proxies with a single one whose password is kNodeAuthPlaceholder; the service
    // swaps in the fetched credential before start, and the copy on disk shows kNodeAuthRedacted
    // instead.
    config["proxies"] = Json::array({{{"name", "edge-1"},
                                      {"type", "vless"},
                                      {"server", "203.0.113.5"},
                                      {"port", 443},
                                      {"password", kNodeAuthPlaceholder}}});
    return config;
}

// enable is a Json so tests can pass "true" or 1 instead of a boolean and check that those do not
// turn TUN on.
Json withTun(Json config, Json enable = true) {
    config["tun"] = {{"enable", std::move(enable)}, {"stack", "system"}};
    return config;
}

// Id 12 matches the nodeId in the scripted credential replies; the padded upper-case protocol is
// sent on the wire as "vless".
VpnNode vlessNode() {
    VpnNode node;
    node.id = 12;
    node.level = 1;
    node.protocolType = QStringLiteral(" VLESS ");
    return node;
}

// The protocol object passed to connect; its type 2 reaches the node-config request body as
// "type".
const Json kTcp = {{"type", 2}, {"title", "TCP"}};

// The service against the stand-in backend and the stand-in core run in-process, with the
// kill-switch poll on manual timers and toasts recorded.
class VpnConnectionServiceTest : public test::SingleBackendTestBase {
protected:
    void SetUp() override {
        SingleBackendTestBase::SetUp();
        // Pins the version so every clientVersion field in request bodies and telemetry reads
        // "3.4.5".
        AppVersion::setReaderForTesting([] { return QStringLiteral("3.4.5"); });
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        ClashCoreClient::setTimingForTesting(test::fastCoreTiming());
        // No helper answers unless a test starts one.
        test::useHelperAt(_home.home() + QStringLiteral("/no-helper.sock"));
        // Toasts are recorded in the order shown, so tests compare exact sequences.
        Toast::setPresenter([this](const QString& text, std::chrono::milliseconds duration) {
            _toasts.push_back({text, duration});
        });
        // These two values reappear as deviceId and installDay in the telemetry payloads.
        GlobalData::appData().userDevice.uuid = QStringLiteral("device-7");
        GlobalData::appData().installDay = QStringLiteral("2024-05-01");

        // Default replies: an empty kill-switch object that lets connects through, a node config,
        // a credential and an accepted telemetry upload. Tests override single routes.
        _backend.route(kKillSwitch, {ScriptedReply::json(Json::object())});
        serveConfig(nodeConfig());
        _backend.route(kNodeAuth, {ScriptedReply::json({{"nodeId", 12}, {"password", "pw-12"}})});
        _backend.route(kTelemetry, {ScriptedReply::envelope(nullptr)});

        // The transformer is built before the service, which is constructed from it; TearDown
        // resets them in the opposite order.
        _transformer.emplace();
        _service.emplace(*_transformer, _timers);
        // The listener is attached before onInit so the first published status is recorded too.
        _service->statusStream()->listen(&_listener,
                                         [this](ClashCoreStatus s) { _statuses.push_back(s); });
        _service->onInit();
        // Set up once the current status is out and the first fetch has armed the poll.
        ASSERT_TRUE(statusesBecome({S::disconnected}));
        // The poll is armed only after onInit's kill-switch fetch answers, so tests can count
        // armed timers from a known state of one.
        ASSERT_TRUE(waitUntil([this] { return armedPolls() == 1; }, 20s));
        // Clearing the record here makes index 0 of bodiesTo the test's own first request.
        _backend.clearRequests();
    }

    // The core is stopped while the service and its client are still alive; global hooks are then
    // reset so the next test starts without this one's presenter, providers or test directories.
    void TearDown() override {
        // No core may outlive the test: it would still be serving when the process ends.
        runTask(ClashCoreClient::stopVPN());
        _service->onClose();
        _service.reset();
        _transformer.reset();
        Toast::setPresenter({});
        NavigationRoot::setContextProvider({});
        ClashCoreClient::resetForTesting();
        MacHelperClient::resetForTesting();
        ClashrustFfi::setLibraryDirForTesting({});
        AppVersion::resetForTesting();
        SingleBackendTestBase::TearDown();
    }

    // Wraps the config in an envelope under "config" and replaces any earlier reply on that route.
    void serveConfig(const Json& config) {
        _backend.route(kNodeConfig, {ScriptedReply::envelope({{"config", config}})});
    }

    // Runs the connect coroutine to completion and gives its result, true only when the core came
    // up.
    bool connect(VpnNode node = vlessNode(), Json protocol = kTcp) {
        return runTask(_service->connect(std::move(node), std::move(protocol)));
    }

    // Waits up to 20 s for the exact sequence; on timeout EXPECT_EQ reports the difference, and
    // the returned flag lets callers ASSERT on it.
    bool statusesBecome(const Statuses& expected) {
        const bool reached = waitUntil([&] { return _statuses == expected; }, 20s);
        EXPECT_EQ(_statuses, expected);
        return reached;
    }

    // Parses each recorded request to the path as JSON, in arrival order.
    std::vector<Json> bodiesTo(const char* path) const {
        std::vector<Json> bodies;
        for (const test::RecordedRequest& request : _backend.requestsTo(path)) {
            bodies.push_back(request.jsonBody());
        }
        return bodies;
    }
    // Waits for `count` telemetry uploads and gives their events, one list per upload.
    std::vector<QStringList> uploadedEvents(std::size_t count) const {
        // The wait's result is ignored: after a timeout this gives whatever uploads arrived, and
        // callers check the count themselves.
        waitUntil([&] { return bodiesTo(kTelemetry).size() >= count; }, 20s);
        std::vector<QStringList> events;
        for (const Json& payload : bodiesTo(kTelemetry)) {
            events.push_back(telemetryEventsOf(payload));
        }
        return events;
    }
    // Reads the config file the service wrote before starting the core.
    Json savedConfig() const {
        return Json::parse(test::readFile(ClashCoreConst::configPath()).toStdString());
    }

    // The intervals of every kill-switch poll armed so far, oldest first.
    std::vector<std::chrono::milliseconds> polls() const { return _timers->armed(kOneShot); }
    // Counts only polls still pending, whereas polls() also keeps ones that fired or were
    // replaced.
    int armedPolls() const { return _timers->activeCount(kOneShot); }

    static constexpr auto kOneShot = test::ManualTimers::Kind::singleShot;
    // Created by the member initializer so it exists before SetUp hands it to the service.
    std::shared_ptr<test::ManualTimers> _timers = std::make_shared<test::ManualTimers>();
    std::optional<ConfigTransformerService> _transformer;
    std::optional<VpnConnectionService> _service;
    QObject _listener;
    Statuses _statuses;
    Toasts _toasts;
};

TEST_F(VpnConnectionServiceTest, ConnectsANodeWithTheRequestsTheBackendExpects) {
    // A credential distinct from the default, so the masking check below can only pass if this
    // reply was used.
    _backend.route(kNodeAuth, {ScriptedReply::json({{"nodeId", 12}, {"password", "pw-node-12"}})});
    ASSERT_TRUE(connect());
    // connecting is published twice before connected on this path.
    statusesBecome({S::disconnected, S::connecting, S::connecting, S::connected});

    // The kill-switch body carries the normalised protocol, the pinned version and the platform.
    EXPECT_EQ(
        bodiesTo(kKillSwitch).at(0).dump(),
        Json({{"protocol", "vless"}, {"clientVersion", "3.4.5"}, {"platform", "macos"}}).dump());
    EXPECT_EQ(bodiesTo(kNodeConfig).at(0).dump(), Json({{"id", 12},
                                                        {"level", 1},
                                                        {"appType", "mac"},
                                                        {"osType", "macos"},
                                                        {"type", 2},
                                                        {"clientVersion", "3.4.5"},
                                                        {"configVersion", 5},
                                                        {"version", 5}})
                                                      .dump());
    // The credential request names only the node.
    EXPECT_EQ(bodiesTo(kNodeAuth).at(0).dump(), Json({{"nodeId", 12}}).dump());
    // The core got the password; the copy on disk holds neither it nor the placeholder, and
    // the log masks it wherever it appears.
    EXPECT_EQ(savedConfig().at("proxies").at(0).at("password"), kNodeAuthRedacted);
    // After the credential is fetched, logSafeText masks it inside any text.
    EXPECT_EQ(logSafeText(QStringLiteral("echo pw-node-12")), QStringLiteral("echo ***"));
    EXPECT_TRUE(_toasts.empty());

    // One upload holds both the attempt and the success.
    ASSERT_EQ(uploadedEvents(1), (std::vector<QStringList>{{QStringLiteral("connect_attempt"),
                                                            QStringLiteral("connect_success")}}));
    const Json payload = bodiesTo(kTelemetry).at(0);
    EXPECT_EQ(payload.at("deviceId"), "device-7");
    EXPECT_EQ(payload.at("platform"), "macos");
    EXPECT_TRUE(QString::fromStdString(payload.at("sessionId").get<std::string>())
                    .startsWith(QStringLiteral("s-")));
    for (const Json& event : payload.at("events")) {
        EXPECT_EQ(event.at("protocol"), "vless");
        EXPECT_EQ(event.at("nodeId"), 12);
        EXPECT_EQ(event.at("clientVersion"), "3.4.5");
        EXPECT_EQ(event.at("installDay"), "2024-05-01");
    }
    // Only the success event, the second, is required to carry a duration.
    EXPECT_TRUE(payload.at("events").at(1).contains("durationMs"));

    // A stop through the in-process core passes disconnecting: no disconnect event, no upload.
    runTask(_service->disconnect());
    statusesBecome({S::disconnected, S::connecting, S::connecting, S::connected, S::disconnecting,
                    S::disconnected});
    // Still a single upload: the disconnect added no telemetry.
    EXPECT_EQ(bodiesTo(kTelemetry).size(), 1u);

    // The credential is kept for the next connect to the node.
    ASSERT_TRUE(connect());
    // The second connect sends no second credential request.
    EXPECT_EQ(bodiesTo(kNodeAuth).size(), 1u);
}

// A non-empty notice is shown verbatim; an empty one falls back to the generic unavailability
// text.
TEST_F(VpnConnectionServiceTest, AConnectTheKillSwitchBlocksShowsTheNoticeAndStartsNothing) {
    const struct {
        const char* notice;
        const char* shown;
    } cases[] = {
        {"Back at 10:00", "Back at 10:00"},
        {"", "Service temporarily unavailable. Please try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        _toasts.clear();
        // The blocking reply's reason is what the warning checked at the end of the test carries.
        _backend.route(kKillSwitch, {ScriptedReply::json({{"useLegacyCore", true},
                                                          {"reason", "maintenance"},
                                                          {"notice", c.notice}})});
        // Polls armed so far, so each case can see that exactly one more was armed.
        const std::size_t armedBefore = polls().size();

        EXPECT_FALSE(connect());
        EXPECT_EQ(_toasts, (Toasts{{QString::fromUtf8(c.shown), 5000ms}}));
        // The poll restarts from this fetch, with the reply's interval (none: the default).
        EXPECT_EQ(polls().size(), armedBefore + 1);
        // 300 s is the interval when the reply names none.
        EXPECT_EQ(polls().back(), 300s);
        EXPECT_EQ(armedPolls(), 1);
    }
    // Flushes queued events so any status published late would show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(_statuses, Statuses{S::disconnected});
    EXPECT_TRUE(bodiesTo(kNodeConfig).empty());
    EXPECT_TRUE(bodiesTo(kTelemetry).empty());
    // One warning per case, both with the reason from the reply.
    EXPECT_EQ(
        logLines(QStringLiteral("connect blocked")),
        QStringList(2, QStringLiteral("WARN [VPN] connect blocked by kill-switch: maintenance")));
}

TEST_F(VpnConnectionServiceTest, EveryConnectRestartsThePollFromItsOwnFetch) {
    _backend.route(kKillSwitch, {ScriptedReply::json({{"nextPollSeconds", 45}})});
    ASSERT_TRUE(connect());
    // The first 300 s poll came from SetUp; the connect's own fetch armed the 45 s one, and only
    // one stays active, so the older was dropped.
    EXPECT_EQ(polls(), (std::vector<std::chrono::milliseconds>{300s, 45s}));
    EXPECT_EQ(armedPolls(), 1);
}

TEST_F(VpnConnectionServiceTest, SetUpFetchesTheKillSwitchWithoutAProtocolAndPollsOnItsInterval) {
    // The set-up's fetch came before the requests were cleared; the poll sends the same body.
    _backend.route(kKillSwitch, {ScriptedReply::json({{"nextPollSeconds", 90}})});
    // Fires the armed poll; the resulting fetch is answered with 90 s and arms the next poll.
    ASSERT_TRUE(_timers->fire(kOneShot));
    ASSERT_TRUE(waitUntil([this] { return polls().size() == 2; }, 20s));
    EXPECT_EQ(polls(), (std::vector<std::chrono::milliseconds>{300s, 90s}));
    EXPECT_EQ(armedPolls(), 1);
    // The poll's body carries an empty protocol, as no connect has named one.
    EXPECT_EQ(bodiesTo(kKillSwitch).at(0).at("protocol"), "");
}

TEST_F(VpnConnectionServiceTest, ATunConfigurationWithoutTheHelperStartsWithoutTun) {
    // SetUp pointed the helper at a socket nobody serves, so TUN cannot be granted here.
    serveConfig(withTun(nodeConfig()));
    ASSERT_TRUE(connect());
    EXPECT_EQ(
        _toasts,
        (Toasts{{QStringLiteral("TUN unavailable, switched to system proxy mode."), 5000ms}}));
    // The saved config has TUN turned off, yet the connect still succeeds through the system
    // proxy.
    EXPECT_EQ(savedConfig().at("tun").at("enable"), false);
    EXPECT_EQ(
        logLines(QStringLiteral("TUN")).filter(QStringLiteral("[VPN]")),
        QStringList(
            {QStringLiteral("WARN [VPN] macOS helper not available, skip TUN"),
             QStringLiteral("WARN [VPN] TUN permission denied, fallback to system proxy mode")}));
    EXPECT_EQ(
        logLines(QStringLiteral("fallback mode")),
        QStringList({QStringLiteral("INFO [VPN] VPN started in fallback mode (system proxy)")}));
    statusesBecome({S::disconnected, S::connecting, S::connecting, S::connected});
}

TEST_F(VpnConnectionServiceTest, TheFallbackNoticeIsInTheInterfaceLanguageOnceTheRootExists) {
    // Resets the catalogue and installs text hooks so the German locale of the scope below
    // resolves the notice.
    intl::MessageCatalogue::resetForTesting();
    installLocalizedTextHooks();
    LocalizationScope scope;
    scope.setLocale(AppLocale(QStringLiteral("de")));
    NavigationRoot::setContextProvider([&scope] { return &scope; });
    serveConfig(withTun(nodeConfig()));

    ASSERT_TRUE(connect());
    EXPECT_EQ(_toasts,
              (Toasts{{QStringLiteral("TUN nicht verfügbar, auf Systemproxy-Modus umgeschaltet"),
                       5000ms}}));

    // A root without texts: the English notice, and the core stays up.
    QObject bare;
    // A root that is not a LocalizationScope yields the English notice rather than a failure.
    NavigationRoot::setContextProvider([&bare] { return &bare; });
    _toasts.clear();
    // Disconnects first so the reconnect starts a core again and shows the notice anew.
    runTask(_service->disconnect());
    ASSERT_TRUE(connect());
    EXPECT_EQ(
        _toasts,
        (Toasts{{QStringLiteral("TUN unavailable, switched to system proxy mode."), 5000ms}}));
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connected);

    // Restores the global text hooks so later tests see English from the default lookup.
    NavigationRoot::setContextProvider({});
    LocalizedTexts::setLookup({});
    LocalizedTexts::setLocaleProvider({});
    intl::MessageCatalogue::resetForTesting();
}

TEST_F(VpnConnectionServiceTest, OnlyATopLevelTunObjectEnabledByTrueAsksForTun) {
    // TUN nested under another key does not count; only the top-level object does.
    Json nested = nodeConfig();
    nested["profile"] = {{"tun", {{"enable", true}}}};
    // A string "true", the number 1 and the nested object each connect without asking for TUN,
    // hence no toast and no TUN log lines.
    for (const Json& config : {withTun(nodeConfig(), "true"), withTun(nodeConfig(), 1), nested}) {
        SCOPED_TRACE(config.dump());
        serveConfig(config);
        ASSERT_TRUE(connect());
        runTask(_service->disconnect());
    }
    EXPECT_TRUE(_toasts.empty());
    EXPECT_TRUE(logLines(QStringLiteral("TUN")).filter(QStringLiteral("[VPN]")).isEmpty());
}

TEST_F(VpnConnectionServiceTest, AStartThatFailsShowsItAndReportsTheError) {
    // The test core fails its start with this text when the fault is configured.
    serveConfig(nodeConfig({{"fail", "bind: address in use"}}));
    EXPECT_FALSE(connect());
    EXPECT_EQ(_toasts, (Toasts{{QStringLiteral("Failed to start VPN."), 2000ms}}));
    // connectError is published twice after the failed start.
    statusesBecome(
        {S::disconnected, S::connecting, S::connecting, S::connectError, S::connectError});
    // The core's own fault is uploaded at once, then the failed attempt.
    EXPECT_EQ(uploadedEvents(2),
              (std::vector<QStringList>{{QStringLiteral("connect_attempt"),
                                         QStringLiteral("connect_error:core.start.failure")},
                                        {QStringLiteral("connect_error:connect_error")}}));
}

// Another program on a port the core must listen on is something the user can mend: the toast
// says which port, in the interface language, and what to do; only the log said so before.
// The proxy port is the user's to change; the controller's is the configuration's.
TEST_F(VpnConnectionServiceTest, AStartAnotherProgramsPortKeepsFromSaysWhichPortAndWhatToDo) {
    intl::MessageCatalogue::resetForTesting();
    installLocalizedTextHooks();
    LocalizationScope scope;
    NavigationRoot::setContextProvider([&scope] { return &scope; });
    // The proxy port is set through the transformer; the controller port through the served
    // config.
    const quint16 proxyPort = test::freeLoopbackPort();
    const quint16 controllerPort = test::freeLoopbackPort();
    _transformer->setProxyPort(QString::number(proxyPort));
    Json config = nodeConfig();
    config["external-controller"] = QStringLiteral("127.0.0.1:%1").arg(controllerPort).toStdString();
    serveConfig(config);
    struct Case {
        const char* language;
        quint16 taken;
        QString toast;
    };
    // A taken proxy port points the user to Settings; a taken controller port tells them to close
    // the other program, as that port is not theirs to change.
    const Case cases[] = {
        {"en", proxyPort,
         QStringLiteral("Port used by another program: %1\nChoose another proxy port in Settings")
             .arg(proxyPort)},
        {"de", proxyPort,
         QStringLiteral("Port wird von einem anderen Programm verwendet: %1\nWählen Sie in den "
                        "Einstellungen einen anderen Proxy-Port")
             .arg(proxyPort)},
        {"ar", controllerPort,
         QStringLiteral("المنفذ مستخدم من برنامج آخر: %1\nأغلق البرنامج الذي يستخدمه ثم اتصل مجددًا")
             .arg(controllerPort)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        scope.setLocale(AppLocale(QString::fromLatin1(c.language)));
        _toasts.clear();
        // Holds the port for this iteration only; its destructor frees it before the next case.
        test::PortSquatter squatter({c.taken});
        ASSERT_TRUE(squatter.listening());
        EXPECT_FALSE(connect());
        EXPECT_EQ(_toasts, (Toasts{{c.toast, 2000ms}}));
        // The service must not have sent anything to whoever holds the port.
        EXPECT_EQ(squatter.requests(), QString()) << "the other program was asked";
    }
    // Free again: the next connect comes up, and a failure of another kind keeps its words.
    _toasts.clear();
    EXPECT_TRUE(connect());
    EXPECT_TRUE(_toasts.empty());
    runTask(_service->disconnect());
    // This fault reports address-in-use from the core without any port being held, and still gets
    // the generic start-failure text.
    serveConfig(nodeConfig({{"fail", "bind: address in use"}}));
    EXPECT_FALSE(connect());
    EXPECT_EQ(_toasts, (Toasts{{QStringLiteral("Failed to start VPN."), 2000ms}}));

    NavigationRoot::setContextProvider({});
    LocalizedTexts::setLookup({});
    LocalizedTexts::setLocaleProvider({});
    intl::MessageCatalogue::resetForTesting();
}

TEST_F(VpnConnectionServiceTest, AFailedNodeConfigurationIsShownAndStopsTheCore) {
    const struct {
        ScriptedReply reply;
        Toasts toasts;
        const char* logged;
    } cases[] = {
        {ScriptedReply::envelope(nullptr, 1, QStringLiteral("Node offline")),
         {{QStringLiteral("Node offline"), 2000ms}},
         "ERROR [VPN] Failed to start VPN: Node offline"},
        {ScriptedReply::envelope(nullptr, 0),
         {{QStringLiteral("Invalid node config response"), 2000ms}},
         "ERROR [VPN] Failed to start VPN: Invalid node config response"},
        // A failure without a text is logged but shows nothing.
        {ScriptedReply::json({{"code", 7}, {"data", nullptr}}),
         {},
         "ERROR [VPN] Failed to start VPN: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // Statuses are cleared per case, so the expected sequence starts at connecting and ends
        // with the core stopped.
        _statuses.clear();
        _toasts.clear();
        clearLog();
        _backend.route(kNodeConfig, {c.reply});
        EXPECT_FALSE(connect());
        EXPECT_EQ(_toasts, c.toasts);
        EXPECT_EQ(logLines(QStringLiteral("Failed to start VPN")),
                  QStringList{QString::fromUtf8(c.logged)});
        statusesBecome({S::connecting, S::disconnecting, S::disconnected});
    }
}

// Unpatched, a configuration would run without the app's controller secret and TUN routes: one
// too large to patch ends the connect, as any other answer too large to take does.
TEST_F(VpnConnectionServiceTest, AConfigurationTooLargeToPatchEndsTheConnectAndStartsNothing) {
    // Every element 500 levels down takes a line of a thousand blanks once indented.
    Json deep = Json::array();
    // 40,000 zeros wrapped in 499 more arrays lie 500 levels deep, so their indentation alone
    // comes to about 40,000 × 1,000 = 40 million blanks.
    for (int i = 0; i < 40'000; ++i) {
        deep.push_back(0);
    }
    for (int level = 1; level < 500; ++level) {
        Json around = Json::array();
        around.push_back(std::move(deep));
        deep = std::move(around);
    }
    Json config = nodeConfig();
    config["x-deep"] = std::move(deep);
    serveConfig(config);
    // Cleared so the expected sequence below starts at this connect.
    _statuses.clear();
    EXPECT_FALSE(connect());
    EXPECT_EQ(_toasts, (Toasts{{QStringLiteral("The server's configuration for this node is larger "
                                               "than the app can prepare, so nothing was started. "
                                               "Try another node."),
                                2000ms}}));
    const QStringList lines = logLines(QStringLiteral("too large to patch"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "ERROR [VPN] Config is too large to patch, not started: indenting it would add ")))
        << lines[0].toStdString();
    // Nothing is written to disk when patching is refused.
    EXPECT_FALSE(QFile::exists(ClashCoreConst::configPath()));
    statusesBecome({S::connecting, S::disconnecting, S::disconnected});
}

TEST_F(VpnConnectionServiceTest, ANodeWithoutIdAsksNoCredentialAndKeepsThePlaceholder) {
    VpnNode node = vlessNode();
    // Without an id no credential can be asked for; without a protocol the wire value is "auto".
    node.id.reset();
    node.protocolType.reset();
    // An empty protocol object leaves "type" null in the node-config body.
    ASSERT_TRUE(connect(node, Json::object()));

    const Json body = bodiesTo(kNodeConfig).at(0);
    EXPECT_TRUE(body.at("id").is_null());
    EXPECT_TRUE(body.at("type").is_null());
    EXPECT_EQ(bodiesTo(kKillSwitch).at(0).at("protocol"), "auto");
    EXPECT_TRUE(bodiesTo(kNodeAuth).empty());
    // The missing id is logged as node 0.
    EXPECT_EQ(logLines(QStringLiteral("node auth")),
              QStringList({QStringLiteral(
                  "WARN [VPN] node auth unavailable for node 0, leaving placeholder")}));
    EXPECT_EQ(savedConfig().at("proxies").at(0).at("password"), kNodeAuthRedacted);
    // Events from a node without an id carry no nodeId and report the protocol as "auto".
    ASSERT_EQ(uploadedEvents(1).size(), 1u);
    const Json payload = bodiesTo(kTelemetry).at(0);
    for (const Json& event : payload.at("events")) {
        EXPECT_FALSE(event.contains("nodeId"));
        EXPECT_EQ(event.at("protocol"), "auto");
    }
}

TEST_F(VpnConnectionServiceTest, WithoutACredentialTheStartGoesOnWithThePlaceholder) {
    const struct {
        ScriptedReply reply;
        QStringList logged;
    } cases[] = {
        {ScriptedReply::text("down", 500),
         {QStringLiteral("ERROR [VPN] node auth fetch failed for node 12: "),
          QStringLiteral("WARN [VPN] node auth unavailable for node 12, leaving placeholder")}},
        {ScriptedReply::json({{"nodeId", 12}, {"password", ""}}),
         {QStringLiteral("WARN [VPN] node auth unavailable for node 12, leaving placeholder")}},
        // An envelope is not read: the credential stands at the top of the answer.
        {ScriptedReply::envelope({{"nodeId", 12}, {"password", "pw"}}),
         {QStringLiteral("WARN [VPN] node auth unavailable for node 12, leaving placeholder")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged.join(u'|').toStdString());
        clearLog();
        _backend.route(kNodeAuth, {c.reply});
        ASSERT_TRUE(connect());
        QStringList logged = logLines(QStringLiteral("node auth"));
        // Counts must match, then only prefixes are compared, since the failure text after the
        // colon may vary.
        ASSERT_EQ(logged.size(), c.logged.size());
        for (qsizetype i = 0; i < logged.size(); ++i) {
            EXPECT_TRUE(logged[i].startsWith(c.logged[i])) << logged[i].toStdString();
        }
        // Disconnects so the next case starts from a stopped core.
        runTask(_service->disconnect());
    }
}

TEST_F(VpnConnectionServiceTest, ASecondConnectWhileOneIsUnderWayIsRefused) {
    // Delays the first connect at its kill-switch fetch so it is still under way when the second
    // one is called.
    _backend.route(kKillSwitch, {ScriptedReply::json(Json::object()).after(300ms)});
    QCoro::Task<bool> first = _service->connect(vlessNode(), kTcp);
    EXPECT_FALSE(connect());
    EXPECT_EQ(logLines(QStringLiteral("connect refused")),
              QStringList({QStringLiteral(
                  "WARN [VPN] connect refused: another connect is still under way")}));
    // The first connect still completes normally.
    EXPECT_TRUE(runTask(std::move(first)));
    // The refused connect sent no requests of its own.
    EXPECT_EQ(bodiesTo(kKillSwitch).size(), 1u);
    EXPECT_EQ(bodiesTo(kNodeConfig).size(), 1u);
    // Once it is over, the next connect runs.
    runTask(_service->disconnect());
    EXPECT_TRUE(connect());
}

TEST_F(VpnConnectionServiceTest, ADisconnectCallsOffAConnectAtWhicheverStepItHasReached) {
    struct Case {
        const char* name;
        const char* slowPath;  // the request that is still out when the disconnect comes
    };
    for (const Case& c : {Case{"asking the kill switch", kKillSwitch},
                          Case{"fetching the configuration", kNodeConfig},
                          Case{"fetching the credential", kNodeAuth}}) {
        SCOPED_TRACE(c.name);
        // Picks the normal reply for the slow route; a 500 ms delayed copy serves this case and
        // the plain reply is restored at the end.
        const auto reply = c.slowPath == kKillSwitch ? ScriptedReply::json(Json::object())
                           : c.slowPath == kNodeConfig
                               ? ScriptedReply::envelope({{"config", nodeConfig()}})
                               : ScriptedReply::json({{"nodeId", 12}, {"password", "pw-12"}});
        _backend.route(c.slowPath, {ScriptedReply(reply).after(500ms)});
        _backend.clearRequests();
        _statuses.clear();
        _toasts.clear();
        std::optional<bool> connected;
        // The coroutine writes its result into the optional so the test can wait for the connect
        // to end without blocking on it.
        startDetached(
            [](VpnConnectionService& service, std::optional<bool>* result) -> QCoro::Task<> {
                *result = co_await service.connect(vlessNode(), kTcp);
            }(*_service, &connected),
            QStringLiteral("the connect"));
        // Waits until the slow request has been sent, so the disconnect lands while the connect is
        // at that step.
        ASSERT_TRUE(waitUntil([&] { return !_backend.requestsTo(c.slowPath).isEmpty(); }));

        runTask(_service->disconnect());
        ASSERT_TRUE(waitUntil([&] { return connected.has_value(); }, 10s));
        EXPECT_FALSE(*connected);
        // Waits 700 ms, past the 500 ms delay, to be sure no toast arrives late.
        EXPECT_FALSE(waitUntil([&] { return !_toasts.empty(); }, 700ms)) << "a failure was shown";
        EXPECT_FALSE(logText().contains(QStringLiteral("Starting VPN: preparing")))
            << "a core was started after the stop";
        EXPECT_EQ(_statuses.back(), S::disconnected);
        EXPECT_EQ(std::count(_statuses.begin(), _statuses.end(), S::connected), 0);
        _backend.route(c.slowPath, {reply});
        // Empties the log so the next case's check on "Starting VPN" sees only its own lines.
        QFile(logFilePath()).resize(0);
    }
}

TEST_F(VpnConnectionServiceTest, AConnectTheUserMovedOnFromFailsWithoutSayingSo) {
    _backend.route(kKillSwitch, {ScriptedReply::json(Json::object()).after(300ms)});
    _backend.route(kNodeConfig,
                   {ScriptedReply::envelope(nullptr, 1, QStringLiteral("no such node"))});
    QCoro::Task<bool> superseded = _service->connect(vlessNode(), kTcp);
    // Set while the kill-switch fetch is still delayed, so the node-config failure that follows is
    // not shown.
    _service->setConnectSuperseded(true);
    EXPECT_FALSE(runTask(std::move(superseded)));
    EXPECT_TRUE(_toasts.empty());

    // Back on its node, the user hears of its failure again.
    QCoro::Task<bool> wanted = _service->connect(vlessNode(), kTcp);
    // The flag is read when the failure arrives: set and then cleared before that, the failure is
    // shown again.
    _service->setConnectSuperseded(true);
    _service->setConnectSuperseded(false);
    EXPECT_FALSE(runTask(std::move(wanted)));
    EXPECT_EQ(_toasts, (Toasts{{QStringLiteral("no such node"), 2000ms}}));
}

TEST_F(VpnConnectionServiceTest, ACoreThatDiesWhileConnectedIsUploadedAtOnce) {
    // The switch lets the test end the running core on demand.
    const test::CoreEndSwitch coreEnd;
    serveConfig(nodeConfig(coreEnd.knob()));
    ASSERT_TRUE(connect());
    coreEnd.end();
    // Asks for up to three uploads but requires only the first two.
    const auto events = uploadedEvents(3);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.at(0),
              QStringList({QStringLiteral("connect_attempt"), QStringLiteral("connect_success")}));
    EXPECT_EQ(events.at(1), QStringList({QStringLiteral("connect_error:core.died")}));
    const Json fault = bodiesTo(kTelemetry).at(1).at("events").at(0);
    // The core's fault event has no duration but still names the node.
    EXPECT_FALSE(fault.contains("durationMs"));
    EXPECT_EQ(fault.at("nodeId"), 12);
}

TEST_F(VpnConnectionServiceTest, AFailedUploadLosesItsBatchAndNothingElse) {
    // The first upload is rejected with 400 and later ones are accepted.
    _backend.route(kTelemetry,
                   {ScriptedReply::text("rejected", 400), ScriptedReply::envelope(nullptr)});
    ASSERT_TRUE(connect());
    ASSERT_TRUE(waitUntil(
        [this] { return !logLines(QStringLiteral("telemetry upload failed")).isEmpty(); }, 20s));
    EXPECT_TRUE(logLines(QStringLiteral("telemetry upload failed"))
                    .at(0)
                    .startsWith(QStringLiteral("ERROR [VPN] telemetry upload failed: ")));
    runTask(_service->disconnect());

    ASSERT_TRUE(connect());
    const auto events = uploadedEvents(2);
    // The rejected batch is not sent again: the second accepted upload holds only the second
    // connect's events.
    EXPECT_EQ(events, (std::vector<QStringList>{
                          {QStringLiteral("connect_attempt"), QStringLiteral("connect_success")},
                          {QStringLiteral("connect_attempt"), QStringLiteral("connect_success")}}));
    const auto uploads = bodiesTo(kTelemetry);
    // Each connect opens a session with its own id.
    EXPECT_NE(uploads.at(0).at("sessionId"), uploads.at(1).at("sessionId"));
}

TEST_F(VpnConnectionServiceTest, AfterCloseNoStatusIsPublishedAndNoPollArmed) {
    _service->onClose();
    // onClose cancels the pending poll.
    EXPECT_EQ(armedPolls(), 0);
    // Starts a core directly through the client, bypassing the service.
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(json::compactText(nodeConfig()))));
    // The telemetry still hears the core client; the closed stream carries nothing more.
    ASSERT_EQ(uploadedEvents(1).size(), 1u);
    EXPECT_EQ(_statuses, Statuses{S::disconnected});
}

// The real daemon, run as this user, with the stand-in core beside it.
class VpnConnectionServiceDaemonTest : public VpnConnectionServiceTest {
protected:
    void SetUp() override {
        VpnConnectionServiceTest::SetUp();
        // Runs the helper daemon with the test core installed in a temporary directory and
        // accepting only this user.
        _daemon.emplace(
            helper::test::TestDaemon::Options{.core_lib_dir = helper::test::install_core(_libs),
                                              .allowed_uid = ::getuid(),
                                              // answered once its core listens
                                              .start_wait = 20s});
        // The daemon's stderr is printed if it never starts listening.
        ASSERT_TRUE(_daemon->wait_listening()) << _daemon->stderr_text();
        test::useHelperAt(QString::fromStdString(_daemon->socket_path()));
    }

    // Declared before the daemon, so it is destroyed after it and the library directory outlives
    // the daemon.
    helper::test::TempDir _libs;
    std::optional<helper::test::TestDaemon> _daemon;
};

TEST_F(VpnConnectionServiceDaemonTest, AFailedTunStartIsFollowedByOneStartWithoutTun) {
    // The test core fails only when started with TUN, so the service's second start without TUN
    // succeeds.
    serveConfig(withTun(nodeConfig({{"fail_with_tun", "tun: cannot open utun"}})));
    ASSERT_TRUE(connect());
    EXPECT_EQ(
        _toasts,
        (Toasts{{QStringLiteral("TUN start failed, switched to system proxy mode."), 5000ms}}));
    EXPECT_EQ(
        logLines(QStringLiteral("fallback")).filter(QStringLiteral("[VPN]")),
        QStringList({QStringLiteral("WARN [VPN] TUN start failed, fallback to system proxy mode"),
                     QStringLiteral("INFO [VPN] VPN started in fallback mode (system proxy)")}));
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connected);

    // The failed attempt is uploaded when connectError passes, the success when connected does.
    const auto uploads = uploadedEvents(3);
    QStringList events;
    for (const QStringList& upload : uploads) {
        events += upload;
    }
    EXPECT_EQ(events, QStringList({QStringLiteral("connect_attempt"),
                                   QStringLiteral("connect_error:core.start.failure"),
                                   QStringLiteral("connect_error:connect_error"),
                                   QStringLiteral("connect_success")}));
    EXPECT_EQ(uploads.back(), QStringList({QStringLiteral("connect_success")}));
    // The success that follows a fallback has no duration, unlike a plain connect's.
    EXPECT_FALSE(bodiesTo(kTelemetry).back().at("events").at(0).contains("durationMs"));
}

// A daemon that answers every request alike, as the test scripts it.
class VpnConnectionServiceScriptedHelperTest : public VpnConnectionServiceTest {
protected:
    void SetUp() override {
        VpnConnectionServiceTest::SetUp();
        ASSERT_TRUE(_helper.listen());
        // Frozen: one availability answer serves the whole test.
        const auto now = std::chrono::steady_clock::now();
        // useHelperAt is given a clock that always returns this instant.
        test::useHelperAt(_helper.socketPath(), [now] { return now; });
    }
    void TearDown() override {
        // Scripts an ok answer so the stopVPN in the base TearDown succeeds whatever the test left
        // scripted.
        _helper.setScript(answering(R"({"ok":true})"));
        VpnConnectionServiceTest::TearDown();
    }

    // Builds a script that writes the given reply as one line to each request.
    static test::HelperScript answering(const QByteArray& reply) {
        return {.writes = {test::ScriptedHelper::line(reply)}};
    }

    test::ScriptedHelper _helper{answering(R"({"ok":true})")};
};

TEST_F(VpnConnectionServiceScriptedHelperTest, AStopRefusedAfterAFailedStartStillAnswersFalse) {
    // Makes the helper count as available before the stop starts failing.
    ASSERT_TRUE(runTask(MacHelperClient::isAvailable()));
    // Every later helper request, including the stop after the failed start, is answered with this
    // refusal.
    _helper.setScript(answering(R"({"ok":false,"error":"stop refused"})"));
    _backend.route(kNodeConfig,
                   {ScriptedReply::envelope(nullptr, 1, QStringLiteral("Node offline"))});

    EXPECT_FALSE(connect());
    EXPECT_EQ(_toasts, (Toasts{{QStringLiteral("Node offline"), 2000ms}}));
    // The failed start and the refused stop are both logged; the connect still returns false.
    EXPECT_EQ(
        logLines(QStringLiteral("Failed to st")),
        QStringList(
            {QStringLiteral("ERROR [VPN] Failed to start VPN: Node offline"),
             QStringLiteral(
                 "ERROR [VPN] Failed to stop VPN after a failed start: Exception: stop refused")}));
}

TEST(VpnConnectionServiceWireProtocolTest, IsTrimmedLowerCaseOrAuto) {
    // wireProtocol trims and lower-cases the name; blank, null QString and nullopt all become
    // "auto".
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral(" Hysteria2 "), QStringLiteral("hysteria2")},
        {QStringLiteral("VLESS"), QStringLiteral("vless")},
        {QStringLiteral("   "), QStringLiteral("auto")},
        {QString(), QStringLiteral("auto")},
        {std::nullopt, QStringLiteral("auto")},
    };
    for (const auto& [given, wire] : cases) {
        EXPECT_EQ(VpnConnectionService::wireProtocol(given), wire)
            << given.value_or(QStringLiteral("<none>")).toStdString();
    }
}

}  // namespace
}  // namespace tolvex
