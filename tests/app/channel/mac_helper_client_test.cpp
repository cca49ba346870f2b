// The helper facade: its availability cache, the verdicts of start and stop, their bounds, and
// the whole road against the real test daemon.
#include "channel/mac_helper_client.h"

#include <chrono>
#include <filesystem>

#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "channel/helper_rpc_error.h"
#include "common/plain_exception.h"
#include "helper_test_support.h"
#include "support/logged_test.h"
#include "support/scripted_helper.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::ScriptedHelper;

// Prefix of the error line that a failed availability check writes; the cases below append the
// expected rest of the line to it.
constexpr const char* kAvailabilityFailed = "ERROR [CORE] macOS helper availability check failed";

// Fixture for the MacHelperClient facade, whose settings are static. Each test installs its own
// through setForTesting with a clock that the test moves by hand, and teardown resets them.
class MacHelperClientTest : public test::LoggedTest {
protected:
    void TearDown() override {
        // Reset before the log fixture's own teardown, so no later test runs against this test's
        // socket or clock.
        MacHelperClient::resetForTesting();
        LoggedTest::TearDown();
    }

    // Points the facade at socketPath. bound is the RPC default timeout, startBound applies to
    // starts, and trusted is the only uid the socket's server may run as. The clock reads _now, so
    // a cached answer ages only when a test moves it.
    void useHelperAt(const QString& socketPath, std::chrono::milliseconds bound = 300ms,
                     std::chrono::milliseconds startBound = 30s, uid_t trusted = ::getuid()) {
        MacHelperClient::setForTesting(
            {.rpc = {.socketPath = socketPath, .defaultTimeout = bound, .trustedPeerUid = trusted},
             .startTimeout = startBound,
             .clock = [this] { return _now; }});
    }

    static bool available() { return runTask(MacHelperClient::isAvailable()); }

    // Runs a start to completion with fixed core, log and work paths; the request test below
    // expects each path to be sent as given.
    static void start(const QString& config = QStringLiteral("{}")) {
        runTask(MacHelperClient::startCore(config, QStringLiteral("/core"),
                                           QStringLiteral("log/clash.log"),
                                           QStringLiteral("/work")));
    }

    // The message of the PlainException that `action` throws.
    template <typename Action>
    static QString plainFailureOf(Action action) {
        try {
            action();
        } catch (const PlainException& e) {
            // Besides the message, every PlainException caught here is checked to render what() as
            // "Exception: " followed by that message.
            EXPECT_EQ(std::string(e.what()), "Exception: " + e.message().toStdString());
            return e.message();
        }
        // Reaching here means action returned normally, which fails the test and yields an empty
        // message.
        ADD_FAILURE() << "no PlainException";
        return {};
    }

    // The time the injected clock reports; it stays at the default epoch until a test moves it.
    std::chrono::steady_clock::time_point _now{};
};

// After a reset the facade reports its shipped bounds: starts wait 30 s, and an availability
// answer is kept for 5 s.
TEST_F(MacHelperClientTest, ShippedBounds) {
    MacHelperClient::resetForTesting();
    EXPECT_EQ(MacHelperClient::startTimeout(), 30s);
    EXPECT_EQ(MacHelperClient::kAvailabilityLifetime, 5s);
}

TEST_F(MacHelperClientTest, AnswersAreReusedForFiveSecondsFromThePing) {
    ScriptedHelper helper({.writes = {ScriptedHelper::line(R"({"ok":true})")}});
    useHelperAt(helper.socketPath());
    const auto start = _now;
    // No daemon installed at first: false, and nothing logged.
    struct Step {
        std::chrono::milliseconds at;
        bool listening;
        bool available;
        int pings;
    };
    // Traced: at 0 ms nothing listens, so the check fails without a connection and that false
    // answer is kept. At 4900 ms the now-listening helper is therefore still not asked. At 5 s the
    // cached false has expired, and one ping answers true. At 9 s, 4 s after that ping, the true
    // is reused. At 11 s, 6 s after it, a second ping is made.
    const Step steps[] = {
        {0ms, false, false, 0}, {4900ms, true, false, 0}, {5s, true, true, 1},
        {9s, true, true, 1},    {11s, true, true, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        if (step.listening && !helper.listening()) {
            ASSERT_TRUE(helper.listen());
        }
        _now = start + step.at;
        EXPECT_EQ(available(), step.available);
        EXPECT_EQ(helper.connections(), step.pings);
    }
    // Neither the missing socket nor the successful pings may leave any availability line in the
    // log.
    EXPECT_FALSE(logText().contains(QStringLiteral("availability")));
}

TEST_F(MacHelperClientTest, AvailabilityFailuresAreFalseAndLoggedUnlessTheSocketIsMissing) {
    struct Case {
        const char* name;
        test::HelperScript script;
        bool trusted;
        const char* logged;  // after kAvailabilityFailed, or nullptr for no line
    };
    // Replies whose ok is anything but true give false quietly. A timeout, a close with no reply
    // line and a server of the wrong uid give false plus a log line carrying the client's error
    // text.
    const Case cases[] = {
        {"ok false", {.writes = {"{\"ok\":false}\n"}}, true, nullptr},
        {"ok not true", {.writes = {"{\"ok\":\"yes\"}\n"}}, true, nullptr},
        {"silence", {.close = false}, true, ": the helper did not reply within 300 ms"},
        {"close without a line",
         {},
         true,
         ": no element: the helper closed the connection without a reply line"},
        {"served by another user",
         {.writes = {"{\"ok\":true}\n"}},
         false,
         ": the helper socket at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHelper helper(c.script);
        ASSERT_TRUE(helper.listen());
        // An untrusted case trusts a uid one above the test's own, so the socket's real server,
        // running as this user, is refused.
        useHelperAt(helper.socketPath(), 300ms, 30s, c.trusted ? ::getuid() : ::getuid() + 1);
        const qsizetype logged = logText().size();

        EXPECT_FALSE(available());

        const QString lines = logText().mid(logged);
        if (c.logged == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << lines.toStdString();
        } else {
            EXPECT_TRUE(lines.contains(QString::fromUtf8(kAvailabilityFailed) +
                                       QString::fromUtf8(c.logged)))
                << lines.toStdString();
        }
    }
}

TEST_F(MacHelperClientTest, StartAndStopFailWithTheDaemonsErrorOrTheirOwnDefault) {
    struct Case {
        QByteArray reply;
        QString startError;  // empty: success
        QString stopError;
    };
    // Traced: ok false with no error, or with a null error, gives each action its own default
    // text. A string error is passed through even when ok is 1 rather than true, so anything but
    // true fails. Replies that are not JSON or not an object give the parser's "invalid helper
    // response".
    const Case cases[] = {
        {"{\"ok\":true}\n", {}, {}},
        {"{\"ok\":false}\n", QStringLiteral("helper start failed"),
         QStringLiteral("helper stop failed")},
        {"{\"ok\":false,\"error\":null}\n", QStringLiteral("helper start failed"),
         QStringLiteral("helper stop failed")},
        {"{\"ok\":1,\"error\":\"core already running\"}\n", QStringLiteral("core already running"),
         QStringLiteral("core already running")},
        {"not json\n", QStringLiteral("invalid helper response"),
         QStringLiteral("invalid helper response")},
        {"[true]\n", QStringLiteral("invalid helper response"),
         QStringLiteral("invalid helper response")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        ScriptedHelper helper({.writes = {c.reply}});
        ASSERT_TRUE(helper.listen());
        // With a 10 s default bound, no case here can fail by timing out before the scripted reply
        // arrives.
        useHelperAt(helper.socketPath(), 10s);
        if (c.startError.isEmpty()) {
            EXPECT_NO_THROW(start());
            EXPECT_NO_THROW(runTask(MacHelperClient::stopCore()));
        } else {
            EXPECT_EQ(plainFailureOf([] { start(); }), c.startError);
            EXPECT_EQ(plainFailureOf([] { runTask(MacHelperClient::stopCore()); }), c.stopError);
        }
    }
}

TEST_F(MacHelperClientTest, StartAndStopWaitLongerThanPingAndStartSendsItsParametersInOrder) {
    // Every answer comes 600 ms late: past the 100 ms default, well within the start's and the
    // stop's bounds.
    ScriptedHelper helper({.writes = {"{\"ok\":true}\n"}, .delay = 600ms});
    ASSERT_TRUE(helper.listen());
    // The 100 ms default is below the helper's 600 ms delay, so only calls with bounds of their
    // own can succeed; the start gets 60 s.
    useHelperAt(helper.socketPath(), 100ms, 60s);

    // The config carries a non-ASCII character, which must reach the daemon as UTF-8 inside the
    // JSON string.
    start(QStringLiteral("{\"mode\": \"rule\", \"password\": \"é\"}"));

    // The first request received is the start; its keys are read in the order they arrived on the
    // wire.
    const Json request = Json::parse(helper.received().at(0).toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "action", "config", "work_dir", "core_path",
                                              "config_path", "log_path"}));
    EXPECT_EQ(request["action"], "start");
    EXPECT_EQ(request["config"], "{\"mode\": \"rule\", \"password\": \"\xc3\xa9\"}");
    EXPECT_EQ(request["work_dir"], "/work");
    EXPECT_EQ(request["core_path"], "/core");
    // config_path is sent as config.json even though the start's caller never names it.
    EXPECT_EQ(request["config_path"], "config.json");
    EXPECT_EQ(request["log_path"], "log/clash.log");

    // The ping runs under the 100 ms default while the helper answers 600 ms late, so availability
    // is false.
    EXPECT_FALSE(available());
    // A stop's bound is its own: the daemon answers it only once its core has ended.
    EXPECT_NO_THROW(runTask(MacHelperClient::stopCore()));
    // The stop request carries only id and action.
    EXPECT_EQ(Json::parse(helper.received().back().toStdString()).size(), 2u);
}

// The real daemon, run as this user, with the stand-in core to start.
class MacHelperClientDaemonTest : public MacHelperClientTest {
protected:
    // Queries the daemon's status through a fresh RPC client with a 20 s default bound, bypassing
    // the facade and its cache.
    HelperRpcResponse status() const {
        MacHelperRpcClient rpc(
            {.socketPath = socketPath(), .defaultTimeout = 20s, .trustedPeerUid = ::getuid()});
        return runTask(rpc.request(QStringLiteral("status"), Json::object(), std::nullopt));
    }

    QString socketPath() const { return QString::fromStdString(_daemon->socket_path()); }

    void SetUp() override {
        MacHelperClientTest::SetUp();
        _daemon.emplace(
            helper::test::TestDaemon::Options{.core_lib_dir = helper::test::install_core(_libs),
                                              .allowed_uid = ::getuid(),
                                              // answered once its core listens
                                              .start_wait = 20s});
        ASSERT_TRUE(_daemon->wait_listening()) << _daemon->stderr_text();
        // Generous bounds: the daemon is a real process on a busy machine.
        useHelperAt(socketPath(), 20s, 60s);
    }
    void TearDown() override {
        _daemon.reset();
        MacHelperClientTest::TearDown();
    }

    helper::test::TempDir _libs;
    std::optional<helper::test::TestDaemon> _daemon;
};

// Expected data of a status reply with no core running: running is true only for the "running"
// status, and error defaults to null.
Json statusData(const char* status, const Json& error = nullptr) {
    return Json{
        {"error", error}, {"running", std::string(status) == "running"}, {"status", status}};
}

// While a core runs, the daemon names whose it is.
Json runningData(const Json& run) {
    return Json{{"error", nullptr},
                {"run", run},
                {"running", true},
                {"status", "running"},
                {"uid", ::getuid()}};
}

// Runs the full lifecycle against the daemon: ping, a stopped status, a start tagged "the-run", a
// running status naming that run and this uid, a working controller, a refused second start, and a
// stop back to stopped.
TEST_F(MacHelperClientDaemonTest, PingStatusStartAndStop) {
    EXPECT_TRUE(available());
    EXPECT_EQ(status().data, statusData("stopped"));

    // The app's own core log path; it must stay absent because the core logs in the daemon's work
    // folder.
    const QString coreLog = ClashCoreConst::coreLogPath();
    runTask(MacHelperClient::startCore(test::standInConfig(), ClashCoreConst::corePath(),
                                       ClashCoreConst::coreLogPathRelative(),
                                       ClashCoreConst::appSupportPath(),
                                       QStringLiteral("the-run")));
    const HelperRpcResponse running = status();
    EXPECT_TRUE(running.ok);
    EXPECT_EQ(running.data, runningData("the-run"));
    // The facade's view of the running core matches only the run id given at start.
    const MacHelperClient::CoreRunning told = runTask(MacHelperClient::coreRunning());
    EXPECT_TRUE(told.isRunOf(QStringLiteral("the-run")));
    EXPECT_FALSE(told.isRunOf(QStringLiteral("another-run")));
    // The daemon runs the core in its own folder, whatever the app names.
    const auto port = test::waitForControllerPort(
        QString::fromStdString((_daemon->work_dir() / "log" / "clash.log").string()));
    ASSERT_TRUE(port.has_value());
    // The core's controller answers HTTP on the port read from its log, so the started process is
    // really serving.
    EXPECT_EQ(test::httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/version").arg(*port))).status,
              200);
    EXPECT_FALSE(QFile::exists(coreLog));

    EXPECT_EQ(plainFailureOf([] { start(test::standInConfig()); }),
              QStringLiteral("core already running"));

    // The stop gets an explicit 20 s bound because the daemon answers a stop only after its core
    // has ended.
    runTask(MacHelperClient::stopCore(20s));
    EXPECT_EQ(status().data, statusData("stopped"));
}

TEST_F(MacHelperClientDaemonTest, AStartTheDaemonRefusesFailsWithItsError) {
    EXPECT_EQ(plainFailureOf([] { start(QStringLiteral("not json")); }),
              QStringLiteral("config is not valid JSON"));
    EXPECT_EQ(plainFailureOf([] {
                  start(test::standInConfig(Json{{"fail", "bad node"}}));
              }),
              QStringLiteral("bad node"));
    EXPECT_EQ(status().data, statusData("failed", "bad node"));
}

}  // namespace
}  // namespace tolvex
