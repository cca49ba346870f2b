#include "services/traffic_monitor_service.h"

#include <limits>

#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include "channel/clash_core_client.h"
#include "channel/clashrust_ffi.h"
#include "common/async.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "fixture_paths.h"
#include "model/json_fields.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/manual_timers.h"
#include "support/silent_web_socket_peer.h"
#include "support/single_backend_test_base.h"
#include "support/stand_in_core.h"

namespace tolvex {

// Reaches the steps that the timers and the socket drive, so that a test can run one of them
// to its end instead of waiting for a tick.
struct TrafficMonitorTestAccess {
    // Runs one reading of the core's totals, the step that the periodic report timer drives, so a
    // test can await its upload.
    static QCoro::Task<> collect(TrafficMonitorService& service) {
        return service._collectAndReportTraffic();
    }
    // Runs one upload pass over the queue; any back-off still running is honoured, as
    // FailedUploadsAreRetriedAfterADoublingBackOff relies on.
    static QCoro::Task<> flush(TrafficMonitorService& service) {
        return service._flushTrafficQueue();
    }
    // Whether a reading since the start has set the base of the next one.
    static bool hasBase(const TrafficMonitorService& service) {
        return service._lastTotals.has_value();
    }
    // Hands values straight to the record-making step, skipping the reading of totals, so the
    // tests can check which sign-in and node states let a record be stored.
    static void enqueue(TrafficMonitorService& service, qint64 upload, qint64 download,
                        qint64 uptime) {
        service._enqueueTraffic(upload, download, uptime);
    }
};

namespace {

using namespace std::chrono_literals;
using Access = TrafficMonitorTestAccess;
using Kind = test::ManualTimers::Kind;
using test::runTask;
using test::ScriptedReply;
using test::StandInBackend;
using test::waitUntil;

const QByteArray kReportPath = "/v1/user/report_traffic";
const QString kSessionToken = QStringLiteral("tök-en");
constexpr qint64 kUserId = 42;
constexpr qint64 kNodeId = 7;
// 2025-01-01T00:00:00Z.
const auto kMonitorStart = std::chrono::system_clock::time_point(1735689600000ms);

// Only the id is set, which is all the record checks look at: the tests pass none, 0 or kNodeId.
VpnNode nodeWithId(std::optional<qint64> id) {
    VpnNode node;
    node.id = id;
    return node;
}

CoreController controllerAt(const QString& origin, const QByteArray& secret = {}) {
    CoreController controller{QUrl(origin), {}};
    if (!secret.isEmpty()) {
        controller.headers.insert("Authorization", "Bearer " + secret);
    }
    return controller;
}

// A WebSocket peer whose frames the test writes.
class ScriptedPeer {
public:
    // Port 0 lets the system pick a free port, read back in origin(). Every accepted connection is
    // appended, so the newest one is last.
    ScriptedPeer() : _server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode) {
        QObject::connect(&_server, &QWebSocketServer::newConnection, &_server,
                         [this] { _clients.append(_server.nextPendingConnection()); });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    // The server hands its clients over: they are ours to delete.
    ~ScriptedPeer() { qDeleteAll(_clients); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    QString origin() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
    }
    // Reconnect tests pass a count above one to wait for the n-th connection; it gives up after 20
    // s.
    bool waitForClient(int count = 1) {
        return waitUntil([&] { return _clients.size() >= count; }, 20s);
    }
    // QList::value gives nullptr when no client has connected yet, so callers wait with
    // waitForClient first.
    QWebSocket* client() const { return _clients.value(_clients.size() - 1); }

private:
    QWebSocketServer _server;
    QList<QWebSocket*> _clients;
};

class TrafficMonitorServiceTest : public test::SingleBackendTestBase {
protected:
    // By default the report path answers with an envelope without an error, which the service
    // takes as a success; tests that want failures route it again.
    void SetUp() override {
        SingleBackendTestBase::SetUp();
        ASSERT_TRUE(_controllerServer.listen());
        _controller = controllerAt(_controllerServer.origin());
        _backend.route(kReportPath, {ScriptedReply::envelope(nullptr)});
    }
    void TearDown() override {
        // The service is destroyed first, so its socket and timers are gone before the core they
        // talk to is stopped.
        _service.reset();
        if (_coreStarted) {
            // No core may outlive the test: it would still be serving when the process ends.
            runTask(ClashCoreClient::stopVPN());
            ClashCoreClient::resetForTesting();
            ClashrustFfi::setLibraryDirForTesting({});
        }
        SingleBackendTestBase::TearDown();
    }

    // Starts the stand-in core through the core client, whose controller the service then
    // uses as it does in the app. The stand-in wants the secret.
    void startCore() {
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        ClashCoreClient::setTimingForTesting(test::fastCoreTiming());
        _coreStarted = true;
        const QString config =
            test::standInConfig(nullptr, QStringLiteral("s3cret"),
                                QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()));
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config)));
        // With _controller cleared, service() leaves the controller seam empty and the service
        // asks the core client for the controller that startVPN set up.
        _controller.reset();
    }
    static QString coreLog() {
        return QString::fromUtf8(test::readFile(ClashCoreConst::coreLogPath()));
    }

    // Each call replaces the previous service and runs onInit, which loads and prunes the stored
    // queue. totalsTimeout bounds one reading of the controller; pingInterval sets how often the
    // live socket is probed.
    TrafficMonitorService& service(std::chrono::milliseconds totalsTimeout = 10s,
                                   std::chrono::milliseconds pingInterval = 10s) {
        TrafficMonitorSeams::ControllerSource controller;
        // An empty ControllerSource makes the service fall back to the core client's controller.
        if (_controller) {
            controller = [this] { return _controller.value(); };
        }
        _service = std::make_unique<TrafficMonitorService>(
            TrafficMonitorSeams{.controller = controller,
                                .timers = _timers,
                                .clock = [this] { return _now; },
                                .pingInterval = pingInterval,
                                .totalsTimeout = totalsTimeout});
        _service->onInit();
        return *_service;
    }

    // Passing std::nullopt for either value signs that part out, which the record checks treat as
    // not signed in.
    void signIn(std::optional<QString> token = kSessionToken,
                std::optional<qint64> userId = kUserId) {
        GlobalData::appData().token = std::move(token);
        GlobalData::appData().userData.id = userId;
    }

    // The service, signed in and on a node, ready to make records.
    TrafficMonitorService& reportingService(std::chrono::milliseconds totalsTimeout = 10s) {
        signIn();
        TrafficMonitorService& monitor = service(totalsTimeout);
        monitor.currentNode = nodeWithId(kNodeId);
        return monitor;
    }

    // The replies answer successive /connections requests in order, one reading each.
    void scriptReadings(const std::vector<Json>& totals) {
        QList<ScriptedReply> replies;
        for (const Json& reading : totals) {
            replies.append(ScriptedReply::json(reading));
        }
        _controllerServer.route("/connections", replies);
    }

    // Every recorded request to the report path is parsed, so the list grows with each attempt,
    // failed or not.
    QList<Json> uploads() const {
        QList<Json> bodies;
        for (const test::RecordedRequest& request : _backend.requestsTo(kReportPath)) {
            bodies.append(Json::parse(request.body.toStdString()));
        }
        return bodies;
    }

    // A missing key gives a null Json, so comparing with Json() checks that nothing was ever
    // written.
    Json storedQueue() const {
        const auto text = PreferencesStore::instance().getString(TrafficMonitorService::kQueueKey);
        return text ? readJson(*text) : Json();
    }
    std::optional<qint64> storedSeq() const {
        return PreferencesStore::instance().getInt(TrafficMonitorService::kSeqKey);
    }
    // The sequence is written only when given, so a test can leave a stored count out.
    void storeQueue(const Json& queue, std::optional<qint64> seq = std::nullopt) {
        PreferencesStore::instance().setString(TrafficMonitorService::kQueueKey,
                                               json::compactText(queue));
        if (seq) {
            PreferencesStore::instance().setInt(TrafficMonitorService::kSeqKey, *seq);
        }
    }

    qint64 nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(_now.time_since_epoch())
            .count();
    }
    // Fixed upload 1, download 2 and uptime 3, with a nonce derived from seq so each record is
    // distinct.
    Json recordAt(qint64 timestamp, qint64 seq) const {
        return {{"nodeId", kNodeId},
                {"upload", 1},
                {"download", 2},
                {"uptime", 3},
                {"timestamp", timestamp},
                {"nonce", "n" + std::to_string(seq)},
                {"seq", seq}};
    }

    // Runs the queued deliveries of the loop up to now.
    static void drainLoop() {
        // Queued calls run in the order they were posted, so when this one has run, everything
        // posted before it has been delivered too.
        bool reached = false;
        QMetaObject::invokeMethod(
            qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        waitUntil([&reached] { return reached; });
    }

    StandInBackend _controllerServer;
    // The core client's controller when none.
    std::optional<CoreController> _controller;
    bool _coreStarted = false;
    // Shared with the service through the seams, so a test can read the durations armed so far and
    // fire them by hand.
    std::shared_ptr<test::ManualTimers> _timers = std::make_shared<test::ManualTimers>();
    // The only clock the service reads; tests move it to pass a back-off or to set a report's
    // uptime and timestamp.
    std::chrono::system_clock::time_point _now = kMonitorStart;
    std::unique_ptr<TrafficMonitorService> _service;
};

// Live speed.

TEST_F(TrafficMonitorServiceTest, LiveSpeedComesFromTheCoresFramesUntilItStops) {
    startCore();
    TrafficMonitorService& monitor = service();
    QList<Traffic> heard;
    QObject::connect(&monitor, &TrafficMonitorService::trafficStream,
                     [&heard](const Traffic& sample) { heard.append(sample); });

    runTask(monitor.startTrafficMonitoring());
    runTask(monitor.startTrafficMonitoring());  // already on: no second socket
    // Two samples show the frames arrive one after another; the captured log is printed if they
    // never come.
    ASSERT_TRUE(waitUntil([&heard] { return heard.size() >= 2; }, 20s)) << logText().toStdString();

    // The i-th frame of the stand-in is {"up":1024*i,"down":4096*i}.
    EXPECT_EQ(heard[0], (Traffic{0.1024, 0.4096, Traffic::kKbPerSecond, Traffic::kKbPerSecond}));
    EXPECT_EQ(heard[1], (Traffic{0.2048, 0.8192, Traffic::kKbPerSecond, Traffic::kKbPerSecond}));
    EXPECT_EQ(monitor.latestTraffic(), heard.last());
    // One upgrade in the core's log shows the second start did not open another socket.
    EXPECT_EQ(coreLog().count(QStringLiteral("GET /traffic 101")), 1);

    monitor.stopTrafficMonitoring();
    EXPECT_EQ(monitor.latestTraffic(), Traffic{});
    const qsizetype heardAtStop = heard.size();
    // Lets any sample already posted arrive, so the count below would catch a late publication.
    drainLoop();
    // The zero sample is never published: listeners keep the last one they heard.
    EXPECT_EQ(heard.size(), heardAtStop);
    EXPECT_NE(heard.last(), Traffic{});
    // A deliberate stop arms no reconnect and logs nothing.
    EXPECT_EQ(_timers->activeCount(Kind::singleShot), 0);
    EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")), QStringList());
}

TEST_F(TrafficMonitorServiceTest, AConnectThatFailsIsLoggedAndRetriedAfterOneSecond) {
    startCore();
    struct Case {
        const char* name;
        CoreController controller;
        const char* reason;
    };
    // Each case fails at a different point: before any connection, at TCP connect, and at the
    // WebSocket handshake.
    const Case cases[] = {
        {"no controller address", CoreController{}, "no usable controller address"},
        {"nothing listens", controllerAt(test::refusedOrigin()), "refused"},
        {"the handshake is refused without the secret",
         CoreController{ClashCoreClient::controllerBaseUri(), {}}, "401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        // Fresh timers per case, so the armed list holds only this case's retry.
        _timers = std::make_shared<test::ManualTimers>();
        _controller = c.controller;
        TrafficMonitorService& monitor = service();

        runTask(monitor.startTrafficMonitoring());

        const QStringList lines = logLines(QStringLiteral("[TRAFFIC]"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(
            QStringLiteral("ERROR [TRAFFIC] Failed to start traffic monitoring: ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
            << lines[0].toStdString();
        // The first failure is attempt 0, which waits 1 s.
        EXPECT_EQ(_timers->armed(Kind::singleShot), std::vector{std::chrono::milliseconds(1s)});
        EXPECT_EQ(_timers->activeCount(Kind::singleShot), 1);
    }
}

TEST_F(TrafficMonitorServiceTest, ReconnectsWaitLongerEachTimeUntilAConnectSucceeds) {
    _controller = controllerAt(test::refusedOrigin());
    TrafficMonitorService& monitor = service();
    runTask(monitor.startTrafficMonitoring());

    // Attempts 0 to 7 double from 1 s; attempt 6 would be 64 s and is held at 60 s, as is every
    // later one.
    const std::vector<std::chrono::milliseconds> expected = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    // Each fire runs a reconnect that fails again and arms the next delay; the loop waits for that
    // before firing once more.
    while (_timers->armed(Kind::singleShot).size() < expected.size()) {
        const std::size_t armed = _timers->armed(Kind::singleShot).size();
        ASSERT_TRUE(_timers->fire(Kind::singleShot));
        ASSERT_TRUE(
            waitUntil([&] { return _timers->armed(Kind::singleShot).size() > armed; }, 20s));
    }
    EXPECT_EQ(_timers->armed(Kind::singleShot), expected);

    // Once a connect succeeds the count starts again: the end of that stream waits 1 s.
    ScriptedPeer peer;
    _controller = controllerAt(peer.origin());
    // The pending reconnect now reaches the peer and succeeds.
    ASSERT_TRUE(_timers->fire(Kind::singleShot));
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(
        waitUntil([&] { return peer.client()->state() == QAbstractSocket::ConnectedState; }));
    // Once connected, no reconnect stays armed.
    drainLoop();
    EXPECT_EQ(_timers->activeCount(Kind::singleShot), 0);
    peer.client()->close();
    ASSERT_TRUE(waitUntil([&] { return _timers->activeCount(Kind::singleShot) == 1; }, 20s));
    // The close after a success arms 1 s again, not the 60 s the attempts had reached.
    EXPECT_EQ(_timers->armed(Kind::singleShot).back(), std::chrono::milliseconds(1s));

    // A stop forgets the pending reconnect.
    monitor.stopTrafficMonitoring();
    EXPECT_EQ(_timers->activeCount(Kind::singleShot), 0);
}

TEST_F(TrafficMonitorServiceTest, TheReconnectDelayDoublesUpToAMinute) {
    // Attempts at or below 0 give 1 s, attempt n gives 2^n seconds until 64 s would pass the 60 s
    // cap, and even the largest qint64 still yields 60.
    const std::pair<qint64, qint64> cases[] = {
        {-5, 1}, {0, 1},  {1, 2},   {2, 4},   {5, 32},
        {6, 60}, {7, 60}, {63, 60}, {64, 60}, {std::numeric_limits<qint64>::max(), 60},
    };
    for (const auto& [attempt, seconds] : cases) {
        EXPECT_EQ(TrafficMonitorService::computeReconnectDelay(attempt).count(), seconds)
            << "attempt " << attempt;
    }
}

TEST_F(TrafficMonitorServiceTest, AnErrorFollowedByTheEndOfTheStreamSchedulesOneReconnect) {
    ScriptedPeer peer;
    _controller = controllerAt(peer.origin());
    TrafficMonitorService& monitor = service();
    runTask(monitor.startTrafficMonitoring());
    ASSERT_TRUE(peer.waitForClient());

    peer.client()->abort();  // the connection breaks without a close frame

    // An abort reports both an error and the end of the stream; only one reconnect is armed and
    // only one error is logged.
    ASSERT_TRUE(waitUntil([&] { return _timers->activeCount(Kind::singleShot) == 1; }, 20s));
    drainLoop();
    EXPECT_EQ(_timers->armed(Kind::singleShot).size(), 1u);
    EXPECT_EQ(logLines(QStringLiteral("Traffic stream error")).size(), 1);
}

TEST_F(TrafficMonitorServiceTest, MessagesThatAreNoSampleAreSkippedAndTheStreamStaysOpen) {
    ScriptedPeer peer;
    _controller = controllerAt(peer.origin(), "s3cret");
    TrafficMonitorService& monitor = service();
    QList<Traffic> heard;
    QObject::connect(&monitor, &TrafficMonitorService::trafficStream,
                     [&heard](const Traffic& sample) { heard.append(sample); });
    runTask(monitor.startTrafficMonitoring());
    ASSERT_TRUE(peer.waitForClient());
    // The secret from the controller's headers reaches the handshake as a Bearer token.
    EXPECT_EQ(peer.client()->request().rawHeader("Authorization"), "Bearer s3cret");

    QWebSocket* client = peer.client();
    // The first four messages are no sample: not JSON, empty, missing "down", and bytes that are
    // no UTF-8. The last two are samples, one of them arriving as a binary frame.
    client->sendTextMessage(QStringLiteral("not json"));
    client->sendTextMessage(QString());
    client->sendTextMessage(QStringLiteral(R"({"up":1})"));
    client->sendBinaryMessage(QByteArray("\xff\xfe{}", 4));
    client->sendBinaryMessage(QByteArray(R"({"up":5000,"down":0})"));
    client->sendTextMessage(QStringLiteral(R"({"up":12000000,"down":10000000})"));

    ASSERT_TRUE(waitUntil([&heard] { return heard.size() >= 2; }, 20s));
    // 5000 up shows as 0.5 in kKbPerSecond.
    EXPECT_EQ(heard[0], (Traffic{0.5, 0, Traffic::kKbPerSecond, Traffic::kKbPerSecond}));
    // 12000000 shows as 1.2 in kMbPerSecond while 10000000 stays 1000 in kKbPerSecond, so the
    // switch to the larger unit lies above 1000 of the smaller one.
    EXPECT_EQ(heard[1], (Traffic{1.2, 1000, Traffic::kMbPerSecond, Traffic::kKbPerSecond}));
    EXPECT_EQ(monitor.latestTraffic(), heard[1]);

    const QStringList parseErrors = logLines(QStringLiteral("Traffic parse error"));
    // Two text messages are logged as parse errors; the invalid UTF-8 goes to the generic handler
    // instead, as the next check shows.
    ASSERT_EQ(parseErrors.size(), 2);
    EXPECT_TRUE(parseErrors[0].startsWith(QStringLiteral("ERROR [TRAFFIC] Traffic parse error: ")));
    // Bytes that are no text at all are not the stream's to explain.
    EXPECT_EQ(logLines(QStringLiteral("Unhandled exception")),
              QStringList(QStringLiteral(
                  "ERROR Unhandled exception: a binary traffic message is not valid UTF-8")));
    // Bad messages leave the socket open and arm no reconnect.
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(_timers->armed(Kind::singleShot).size(), 0u);
}

TEST_F(TrafficMonitorServiceTest, AStopWhileConnectingLetsTheSocketGo) {
    test::SilentWebSocketPeer peer;
    _controller = controllerAt(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
    TrafficMonitorService& monitor = service();
    bool started = false;
    // The wrapper records when start returns, because start is still awaiting the handshake when
    // the stop comes.
    [](QCoro::Task<> start, bool* done) -> QCoro::Task<> {
        co_await std::move(start);
        *done = true;
    }(monitor.startTrafficMonitoring(), &started);
    // The peer has the upgrade request but has not answered it yet.
    ASSERT_TRUE(waitUntil([&] { return peer.hasRequest(); }, 20s));

    monitor.stopTrafficMonitoring();
    peer.acceptHandshake();  // too late: nobody wants the socket any more

    // Start still finishes, the late socket is closed, nothing is armed and nothing is logged.
    EXPECT_TRUE(waitUntil([&] { return started; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return peer.clientGone(); }, 20s));
    EXPECT_EQ(_timers->activeCount(Kind::singleShot), 0);
    EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")), QStringList());
}

TEST_F(TrafficMonitorServiceTest, APeerThatStopsAnsweringPingsIsDroppedAndReconnected) {
    test::SilentWebSocketPeer peer;
    _controller = controllerAt(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
    // A 20 ms ping interval lets the unanswered probes run out quickly.
    TrafficMonitorService& monitor = service(10s, 20ms);
    // Detached, because the handshake is accepted only after the request arrives.
    startDetached(monitor.startTrafficMonitoring(), QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return peer.hasRequest(); }, 20s));
    peer.acceptHandshake();

    ASSERT_TRUE(waitUntil([&] { return peer.clientGone(); }, 20s));
    // The peer saw bytes after the handshake, so probes were sent before the service gave up and
    // dropped it.
    EXPECT_GT(peer.bytesAfterHandshake(), 0);
    EXPECT_TRUE(waitUntil([&] { return _timers->activeCount(Kind::singleShot) == 1; }, 20s));
}

// Usage reports.

TEST_F(TrafficMonitorServiceTest, TheCoresTotalsBecomeSignedReportsOnTheBackend) {
    startCore();
    TrafficMonitorService& monitor = reportingService();

    monitor.startTrafficReport();
    monitor.startTrafficReport();  // already on: no second timer
    // The first reading has to be in before the tick: their answers could cross otherwise.
    ASSERT_TRUE(waitUntil([&] { return Access::hasBase(monitor); }, 20s));
    EXPECT_EQ(coreLog().count(QStringLiteral("GET /connections")), 1);
    // The report timer repeats every 180 s.
    EXPECT_EQ(_timers->armed(Kind::periodic), std::vector{std::chrono::milliseconds(180s)});

    // The first reading (1024 up, 4096 down) is the base; the second adds as much again.
    _now += 180s;
    // Moving the clock 180 s before the tick makes the report's uptime 180 and its timestamp
    // nowMs().
    ASSERT_TRUE(_timers->fire(Kind::periodic));
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1; }, 20s)) << logText().toStdString();

    const Json body = uploads()[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"nodeId", "upload", "download", "uptime", "timestamp",
                                              "nonce", "seq", "sign"}));
    EXPECT_EQ(body["nodeId"], kNodeId);
    EXPECT_EQ(body["upload"], 1024);
    EXPECT_EQ(body["download"], 4096);
    EXPECT_EQ(body["uptime"], 180);
    EXPECT_EQ(body["timestamp"], nowMs());
    // The nonce has the form of a version 4 UUID.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(QString::fromStdString(body["nonce"].get<std::string>()))
            .hasMatch());
    EXPECT_EQ(body["seq"], 1);
    // The signature is recomputed over the body without its sign field, with the signed-in token
    // and user.
    Json unsigned_ = body;
    unsigned_.erase("sign");
    EXPECT_EQ(QString::fromStdString(body["sign"].get<std::string>()),
              TrafficMonitorService::buildTrafficSign(unsigned_, kSessionToken, kUserId));
    // The user id goes into the signature only, never into the body.
    EXPECT_FALSE(body.contains("userId"));

    // After a success the queue is written back empty, and the sequence stays at 1.
    EXPECT_TRUE(waitUntil([&] { return storedQueue() == Json::array(); }));
    EXPECT_EQ(storedSeq(), 1);
}

TEST_F(TrafficMonitorServiceTest, EachReadingReportsWhatWasAddedSinceTheLastOne) {
    TrafficMonitorService& monitor = reportingService();
    struct Step {
        const char* name;
        ScriptedReply reading;
        std::optional<std::pair<qint64, qint64>> reported;
    };
    auto totals = [](const Json& upload, const Json& download) {
        return ScriptedReply::json({{"uploadTotal", upload}, {"downloadTotal", download}});
    };
    // Worked through: 0,0 is the base; 100,200 reports 100,200; the same totals report nothing;
    // 150,180 has a falling download, so it becomes the new base although upload rose by 50;
    // 170,190 then reports 20,10. After 171,190 reports 1,0, "181" and 195.9 report 10 and 5, so
    // text is read as a number and the fraction is dropped.
    const Step steps[] = {
        // A core without traffic yet gives zero; that is the base all the same.
        {"first reading", totals(0, 0), std::nullopt},
        {"traffic", totals(100, 200), std::pair{100, 200}},
        {"no traffic", totals(100, 200), std::nullopt},
        {"download went back: a new base", totals(150, 180), std::nullopt},
        {"traffic on the new base", totals(170, 190), std::pair{20, 10}},
        {"upload only", totals(171, 190), std::pair{1, 0}},
        {"not answered", ScriptedReply::json({{"error", "busy"}}, 503), std::nullopt},
        {"not an object", ScriptedReply::json(Json::array({1, 2})), std::nullopt},
        {"totals as text and fraction", totals("181", 195.9), std::pair{10, 5}},
    };
    std::vector<std::pair<qint64, qint64>> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // One reply per step, so each collect reads exactly one value.
        _controllerServer.route("/connections", {step.reading});
        runTask(Access::collect(monitor));
        if (step.reported) {
            expected.push_back(*step.reported);
        }
        const QList<Json> sent = uploads();
        // Only the steps that add traffic leave an upload, and each is sent at once by the
        // collect.
        ASSERT_EQ(sent.size(), static_cast<qsizetype>(expected.size()));
        if (step.reported) {
            EXPECT_EQ(sent.back()["upload"], step.reported->first);
            EXPECT_EQ(sent.back()["download"], step.reported->second);
            // seq counts the records made, since no step is skipped in numbering.
            EXPECT_EQ(sent.back()["seq"], static_cast<qint64>(expected.size()));
            EXPECT_EQ(sent.back()["uptime"], 0);  // reports were never started
        }
    }
    EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")), QStringList());
}

TEST_F(TrafficMonitorServiceTest, AReadingThatFailsIsLoggedAndChangesNothing) {
    // A 200 ms totals timeout keeps the hanging case short.
    TrafficMonitorService& monitor = reportingService(200ms);
    // Totals of 10,10 become the base.
    scriptReadings({{{"uploadTotal", 10}, {"downloadTotal", 10}}});
    runTask(Access::collect(monitor));  // the base
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"no answer in time",
         [&] { _controllerServer.route("/connections", {ScriptedReply::hang()}); },
         "the controller did not answer within 200 ms"},
        {"not JSON",
         [&] { _controllerServer.route("/connections", {ScriptedReply::text("{nope")}); },
         "not valid JSON at byte 3"},
        {"nothing listens", [&] { _controller = controllerAt(test::refusedOrigin()); }, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        c.arrange();
        runTask(Access::collect(monitor));
        const QStringList lines = logLines(QStringLiteral("[TRAFFIC]"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("ERROR [TRAFFIC] Failed to fetch traffic totals: ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.logged), Qt::CaseInsensitive))
            << lines[0].toStdString();
    }
    // The base from before the failures still holds.
    _controller = controllerAt(_controllerServer.origin());
    scriptReadings({{{"uploadTotal", 15}, {"downloadTotal", 10}}});
    runTask(Access::collect(monitor));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(uploads()[0]["upload"], 5);
}

TEST_F(TrafficMonitorServiceTest, RecordsAreMadeOnlyWithANodeAUserAndAToken) {
    struct Case {
        const char* name;
        std::optional<VpnNode> node;
        std::optional<qint64> userId;
        std::optional<QString> token;
    };
    // Each case lacks one thing: a real node (none, the Auto Select node, id 0 or no id), a user
    // id (none or 0) or a token (none or empty).
    const Case cases[] = {
        {"no node", std::nullopt, kUserId, kSessionToken},
        {"the Auto Select node", VpnNode::autoSelect(), kUserId, kSessionToken},
        {"a node with id 0", nodeWithId(0), kUserId, kSessionToken},
        {"a node without id", nodeWithId(std::nullopt), kUserId, kSessionToken},
        {"no user id", nodeWithId(kNodeId), std::nullopt, kSessionToken},
        {"user id 0", nodeWithId(kNodeId), 0, kSessionToken},
        {"signed out", nodeWithId(kNodeId), kUserId, std::nullopt},
        {"an empty token", nodeWithId(kNodeId), kUserId, QString()},
    };
    TrafficMonitorService& monitor = service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.token, c.userId);
        monitor.currentNode = c.node;
        Access::enqueue(monitor, 10, 20, 30);
        // No record was stored and no sequence number was used.
        EXPECT_EQ(storedQueue(), Json());
        EXPECT_EQ(storedSeq(), std::nullopt);
    }

    signIn();
    monitor.currentNode = nodeWithId(kNodeId);
    Access::enqueue(monitor, 10, 20, 30);
    const Json stored = storedQueue();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["seq"], 1);
    EXPECT_EQ(stored[0]["upload"], 10);
    EXPECT_EQ(stored[0]["download"], 20);
    EXPECT_EQ(stored[0]["uptime"], 30);
    EXPECT_EQ(stored[0]["timestamp"], nowMs());
    // The stored record has no signature; it is signed when it is sent.
    EXPECT_FALSE(stored[0].contains("sign"));
    EXPECT_EQ(storedSeq(), 1);
}

TEST_F(TrafficMonitorServiceTest, TheSignatureCoversTheUserAndEveryValueInOrder) {
    // The keys are in another order than the signed message, and the old sign value is not part of
    // it, so the message is built in its own fixed order.
    const Json record = {{"seq", 3},
                         {"nonce", "6f1c2b3a-9d4e-4f5a-8b7c-0d1e2f3a4b5c"},
                         {"nodeId", 7},
                         {"upload", 1024},
                         {"download", 4096},
                         {"uptime", 180},
                         {"timestamp", 1735689600000},
                         {"sign", "an earlier signature is no part of the message"}};
    // HMAC-SHA256 keyed with "tök-en" (UTF-8) over
    // "42|7|1024|4096|180|1735689600000|6f1c2b3a-9d4e-4f5a-8b7c-0d1e2f3a4b5c|3".
    EXPECT_EQ(TrafficMonitorService::buildTrafficSign(record, kSessionToken, kUserId),
              QStringLiteral("55c77782eef3d2e33303385507369e994c85e030ea15f2ce2ed496034cd152fe"));
    // A different user id changes the signature with the same token and values.
    EXPECT_NE(TrafficMonitorService::buildTrafficSign(record, kSessionToken, kUserId + 1),
              TrafficMonitorService::buildTrafficSign(record, kSessionToken, kUserId));
}

TEST_F(TrafficMonitorServiceTest, PruningKeepsTheLastDayWindowAndTheNewest500) {
    const qint64 now = nowMs();
    // 82,800,000 ms is 23 hours.
    const qint64 dayBack = now - 82'800'000;
    // 600,000 ms is 10 minutes.
    const qint64 ahead = now + 600'000;
    auto stamped = [](const Json& timestamp) {
        Json record = {{"seq", 1}};
        if (!timestamp.is_discarded()) {
            record["timestamp"] = timestamp;
        }
        return record;
    };
    struct Case {
        const char* name;
        Json timestamp;
        bool kept;
    };
    // Both window edges are kept and one millisecond past either is dropped; a missing, null,
    // out-of-range or text time stamp drops the record.
    const Case cases[] = {
        {"exactly 23 hours old", dayBack, true},
        {"a millisecond older", dayBack - 1, false},
        {"exactly 10 minutes ahead", ahead, true},
        {"a millisecond further", ahead + 1, false},
        {"now, with a fraction", static_cast<double>(now) + 0.9, true},
        {"no time stamp", Json(Json::value_t::discarded), false},
        {"null", nullptr, false},
        {"a number too large for 64 bits", 1e30, false},
        // A time stamp of the wrong type is dropped with its record; it must not fail the prune.
        {"text", std::to_string(now), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Json> kept =
            TrafficMonitorService::pruneTrafficQueue({stamped(c.timestamp)}, now);
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
    }

    std::vector<Json> many;
    for (qint64 seq = 1; seq <= 600; ++seq) {
        many.push_back(recordAt(now, seq));
    }
    // One stale record is slipped in among 600 fresh ones.
    many.insert(many.begin() + 10, recordAt(dayBack - 1, 0));
    const std::vector<Json> kept = TrafficMonitorService::pruneTrafficQueue(many, now);
    // The stale record goes, then the 600 fresh ones are cut to the last 500 in list order: seq
    // 101 to 600.
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.front()["seq"], 101);
    EXPECT_EQ(kept.back()["seq"], 600);
}

TEST_F(TrafficMonitorServiceTest, LoadingKeepsTheNewest500AndSavesWhatItDropped) {
    Json queue = Json::array();
    for (qint64 seq = 1; seq <= 600; ++seq) {
        // Lower seq means a newer time stamp, yet the 100 dropped are seq 1 to 100, so the cut
        // goes by list position.
        queue.push_back(recordAt(nowMs() - seq, seq));
    }
    storeQueue(queue, 600);

    // onInit prunes the loaded queue and writes the result back.
    service();

    EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")),
              QStringList(QStringLiteral(
                  "WARN [TRAFFIC] Pruned 100 stale/excess traffic report(s) from the queue")));
    const Json stored = storedQueue();
    ASSERT_EQ(stored.size(), 500u);
    EXPECT_EQ(stored.front()["seq"], 101);
    // The stored count stays at 600 though the records up to seq 100 are gone.
    EXPECT_EQ(storedSeq(), 600);
}

TEST_F(TrafficMonitorServiceTest, ARecordWithAnUnreadableTimeStampDoesNotHoldUpTheOthers) {
    Json bad = recordAt(nowMs(), 2);
    bad["timestamp"] = "yesterday";
    storeQueue(Json::array({recordAt(nowMs(), 1), bad, recordAt(nowMs(), 3)}), 3);
    TrafficMonitorService& monitor = reportingService();
    // The load-time prune already dropped the record whose time stamp is text.
    EXPECT_EQ(logLines(QStringLiteral("Pruned")).size(), 1);

    runTask(Access::flush(monitor));

    const QList<Json> sent = uploads();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["seq"], 1);
    EXPECT_EQ(sent[1]["seq"], 3);
    EXPECT_EQ(storedQueue(), Json::array());
}

// Broken JSON and a non-object element are logged and reset the state; a stored object that is no
// list is dropped silently.
TEST_F(TrafficMonitorServiceTest, AStoredQueueThatCannotBeReadStartsEmpty) {
    struct Case {
        const char* name;
        QString stored;
        bool logged;
    };
    const Case cases[] = {
        {"not JSON", QStringLiteral("[{\"seq\":"), true},
        {"an element that is no object", QStringLiteral(R"([{"seq":1},2])"), true},
        {"not a list", QStringLiteral(R"({"seq":1})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        // A stored count of 9 shows whether the failed load also discards it.
        PreferencesStore::instance().setString(TrafficMonitorService::kQueueKey, c.stored);
        PreferencesStore::instance().setInt(TrafficMonitorService::kSeqKey, 9);
        TrafficMonitorService& monitor = reportingService();

        const QStringList lines = logLines(QStringLiteral("[TRAFFIC]"));
        EXPECT_EQ(lines.size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(lines.value(0).startsWith(
                QStringLiteral("ERROR [TRAFFIC] Failed to load traffic report state: ")));
        }
        // Nothing is written back until the next change, which starts again from nothing.
        EXPECT_EQ(PreferencesStore::instance().getString(TrafficMonitorService::kQueueKey),
                  c.stored);
        Access::enqueue(monitor, 1, 1, 1);
        EXPECT_EQ(storedQueue().size(), 1u);
        // A logged failure forgets the stored count, so the next seq is 1; the silent case keeps 9
        // and goes on to 10.
        EXPECT_EQ(storedSeq(), c.logged ? 1 : 10);
    }
}

TEST_F(TrafficMonitorServiceTest, QueuedRecordsSurviveARestartAndAreSentAtTheNextStart) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.ini"));
    // A file-backed store, so the second service reads what the first one flushed to disk.
    PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
    // Any upload in this phase would fail, so the records can only reach the backend after the
    // restart.
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("later"))});
    {
        TrafficMonitorService& first = reportingService();
        Access::enqueue(first, 100, 200, 10);
        Access::enqueue(first, 300, 400, 20);
        // The service goes before the flush, so the file holds the final queue.
        _service.reset();
        PreferencesStore::instance().flush();
    }
    EXPECT_TRUE(uploads().isEmpty());

    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr)});
    // A new store on the same file plays the restart.
    PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
    TrafficMonitorService& second = reportingService();
    // Records of earlier connections wait for the next start; none is sent at start-up.
    drainLoop();
    EXPECT_TRUE(uploads().isEmpty());

    // Starting the reports flushes at once, before any tick.
    second.startTrafficReport();
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 2; }, 20s));
    EXPECT_EQ(uploads()[0]["upload"], 100);
    EXPECT_EQ(uploads()[0]["seq"], 1);
    EXPECT_EQ(uploads()[1]["upload"], 300);
    EXPECT_EQ(uploads()[1]["seq"], 2);
    Access::enqueue(second, 1, 1, 1);
    // The next record takes seq 3, continuing after the two sent.
    EXPECT_EQ(storedSeq(), 3);
}

TEST_F(TrafficMonitorServiceTest, FailedUploadsAreRetriedAfterADoublingBackOff) {
    // An envelope with code 1 counts as a failure, and its message "busy" ends up in the log.
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("busy"))});
    TrafficMonitorService& monitor = reportingService();
    Access::enqueue(monitor, 100, 200, 10);

    runTask(Access::flush(monitor));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")),
              QStringList(QStringLiteral("ERROR [TRAFFIC] Failed to flush traffic queue: busy")));

    // Each flush before the back-off has passed sends nothing; the one at its end tries again.
    auto retriesAfter = [&](std::chrono::seconds backoff) {
        const qsizetype before = uploads().size();
        _now += backoff - 1ms;
        runTask(Access::flush(monitor));
        EXPECT_EQ(uploads().size(), before) << "sent before " << backoff.count() << " s";
        _now += 1ms;
        runTask(Access::flush(monitor));
        EXPECT_EQ(uploads().size(), before + 1) << "not sent after " << backoff.count() << " s";
    };
    // The back-off doubles from 30 s and stops at 900 s.
    for (const auto backoff : {30s, 60s, 120s, 240s, 480s, 900s, 900s}) {
        retriesAfter(backoff);
    }

    // A success sends the rest at once and ends the back-off.
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr)});
    Access::enqueue(monitor, 300, 400, 20);
    _now += 900s;
    runTask(Access::flush(monitor));
    // One first try, seven retries and two records sent on the success make 10 uploads.
    EXPECT_EQ(uploads().size(), 10);
    EXPECT_EQ(storedQueue(), Json::array());
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("busy"))});
    Access::enqueue(monitor, 500, 600, 30);
    runTask(Access::flush(monitor));
    // The first failure after a success waits 30 s again.
    retriesAfter(30s);

    // So does a new start of the reports, which flushes at once.
    monitor.stopTrafficReport();
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr)});
    const qsizetype before = uploads().size();
    // The back-off still running from the last failure does not delay this flush.
    monitor.startTrafficReport();
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == before + 1; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return storedQueue() == Json::array(); }));
}

TEST_F(TrafficMonitorServiceTest, AFlushUnderWayWhenTheReportsStopSendsTheWholeQueueOnce) {
    for (const bool startAgain : {false, true}) {
        SCOPED_TRACE(startAgain ? "stopped and started again" : "stopped");
        _backend.clearRequests();
        TrafficMonitorService& monitor = reportingService();
        for (const qint64 upload : {100, 300, 500}) {
            Access::enqueue(monitor, upload, 1, 10);
        }
        // The first upload is held back 300 ms, long enough to stop the reports while it is under
        // way.
        _backend.route(kReportPath, {ScriptedReply::envelope(nullptr).after(300ms),
                                     ScriptedReply::envelope(nullptr)});

        monitor.startTrafficReport();
        ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1; }, 20s));
        // The first upload is still on its way when the reports stop.
        monitor.stopTrafficReport();
        if (startAgain) {
            monitor.startTrafficReport();
        }

        ASSERT_TRUE(waitUntil([&] { return storedQueue() == Json::array(); }, 20s));
        drainLoop();
        QList<Json> sent;
        for (const Json& upload : uploads()) {
            sent.append(upload["upload"]);
        }
        // Each record goes out once and in order, whether or not the reports were started again.
        EXPECT_EQ(sent, QList<Json>({100, 300, 500}));
        // Stopped again so the next round starts from the same state.
        monitor.stopTrafficReport();
    }
}

TEST_F(TrafficMonitorServiceTest, NumbersGoOnAboveEveryQueuedRecordWhateverTheStoredCountSays) {
    struct Case {
        const char* name;
        std::function<void(PreferencesStore&)> storeSeq;
        bool logged;
    };
    const Case cases[] = {
        {"a text",
         [](PreferencesStore& store) {
             store.setString(TrafficMonitorService::kSeqKey, QStringLiteral("nine"));
         },
         true},
        {"a real number",
         [](PreferencesStore& store) {
             store.setString(TrafficMonitorService::kSeqKey, QStringLiteral("9.5"));
         },
         true},
        {"a missing key",
         [](PreferencesStore& store) { store.remove(TrafficMonitorService::kSeqKey); }, false},
        {"a count below the queue's",
         [](PreferencesStore& store) { store.setInt(TrafficMonitorService::kSeqKey, 3); }, false},
        {"a whole number as text",
         [](PreferencesStore& store) {
             store.setString(TrafficMonitorService::kSeqKey, QStringLiteral("9"));
         },
         false},
    };
    // The highest queued seq is 9.
    const Json queue = Json::array({recordAt(nowMs(), 4), recordAt(nowMs(), 9)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        storeQueue(queue);
        c.storeSeq(PreferencesStore::instance());
        TrafficMonitorService& monitor = reportingService();

        EXPECT_EQ(logLines(QStringLiteral("[TRAFFIC]")),
                  c.logged ? QStringList(QStringLiteral(
                                 "ERROR [TRAFFIC] Failed to load traffic report state: the "
                                 "stored traffic_report_seq is not a whole number"))
                           : QStringList());
        Access::enqueue(monitor, 1, 1, 1);
        const Json stored = storedQueue();
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[0], queue[0]);
        EXPECT_EQ(stored[1], queue[1]);
        // The next seq is one above the larger of the stored count and the highest queued seq: a
        // stored 3 with 9 queued gives 10, and an unreadable count gives 10 too.
        EXPECT_EQ(stored[2]["seq"], 10);
        EXPECT_EQ(storedSeq(), 10);
    }
}

TEST_F(TrafficMonitorServiceTest, RecordsAreSignedForWhoeverIsSignedInWhenTheyAreSent) {
    TrafficMonitorService& monitor = reportingService();
    // The first flush fails, leaving the record queued.
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("later"))});
    Access::enqueue(monitor, 100, 200, 10);
    runTask(Access::flush(monitor));

    signIn(QStringLiteral("other-token"), 77);
    _backend.route(kReportPath, {ScriptedReply::envelope(nullptr)});
    // 30 s is the first back-off, so this flush sends again.
    _now += 30s;
    runTask(Access::flush(monitor));

    ASSERT_EQ(uploads().size(), 2);
    Json record = uploads()[1];
    record.erase("sign");
    // The retry is signed with the token and user signed in at the time of sending, not the ones
    // at the time of queueing.
    EXPECT_EQ(QString::fromStdString(uploads()[1]["sign"].get<std::string>()),
              TrafficMonitorService::buildTrafficSign(record, QStringLiteral("other-token"), 77));

    // Without a token or a user nothing is sent, and the queue waits.
    Access::enqueue(monitor, 1, 1, 1);
    // No token, then user id 0: neither flush sends, and the record stays queued.
    signIn(std::nullopt, 77);
    runTask(Access::flush(monitor));
    signIn(kSessionToken, 0);
    runTask(Access::flush(monitor));
    EXPECT_EQ(uploads().size(), 2);
    EXPECT_EQ(storedQueue().size(), 1u);
}

}  // namespace
}  // namespace tolvex
