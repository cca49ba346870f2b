// The stand-in core against the contract the app and the daemon rely on, driven through dlopen
// exactly as they drive it.

#include "support/stand_in_core.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <dlfcn.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::httpGet;
using test::readFile;
using test::standInConfig;
using test::waitUntil;

// The configuration with a top-level "tun" object that asks for the device or not.
QString withTun(const QString& config, bool enable) {
    Json document = Json::parse(config.toStdString());
    document["tun"] = {{"enable", enable}};
    return QString::fromStdString(document.dump());
}

struct Library {
    using Start = char* (*)(const char*, const char*, const char*, int32_t);
    using Shutdown = int32_t (*)();
    using FreeString = void (*)(char*);
    using LiveResults = int32_t (*)();

    Library() {
        void* handle = ::dlopen(test::fixtures::standInCore, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        start = reinterpret_cast<Start>(::dlsym(handle, "clash_start"));
        shutdown = reinterpret_cast<Shutdown>(::dlsym(handle, "clash_shutdown"));
        freeString = reinterpret_cast<FreeString>(::dlsym(handle, "clash_free_string"));
        liveResults = reinterpret_cast<LiveResults>(::dlsym(handle, "stand_in_core_live_results"));
    }

    Start start = nullptr;
    Shutdown shutdown = nullptr;
    FreeString freeString = nullptr;
    LiveResults liveResults = nullptr;
};

// One clash_start on a thread of its own, as both callers run it.
class CoreRun {
public:
    // The thread starts inside the constructor, so _thread is declared after _result and _done:
    // members are built in declaration order, and the thread writes both. config and log are
    // copied into the lambda as std::string, so their c_str pointers stay valid for the whole
    // blocking call whatever happens to the caller's QStrings.
    CoreRun(const Library& library, const QString& config, const QString& logPath)
        : _thread([this, &library, config = config.toStdString(), log = logPath.toStdString()] {
              // clash_start blocks until the core ends. "/work/dir" is the working directory,
              // which the core's first log line echoes back.
              char* raw = library.start(config.c_str(), log.c_str(), "/work/dir", 1);
              // A NULL return stays nullopt, distinct from the empty string a clean end returns.
              // The text is copied before clash_free_string releases it.
              if (raw != nullptr) {
                  _result = std::string(raw);
                  library.freeString(raw);
              }
              // Set after _result, so a reader that sees _done true also sees the result.
              _done = true;
          }) {}
    // Destroying a joinable std::thread calls std::terminate. A run that did not end within
    // waitForEnd is therefore detached, and the test can still report its failure.
    ~CoreRun() {
        if (_thread.joinable()) {
            _thread.detach();
        }
    }

    // Polls for up to 20 seconds and joins only when the thread has ended. A core that hangs makes
    // this return false instead of blocking the test run forever.
    bool waitForEnd() {
        const bool ended = waitUntil([this] { return _done.load(); }, 20s);
        if (ended) {
            _thread.join();
        }
        return ended;
    }
    bool done() const { return _done; }
    // nullopt when clash_start returned NULL.
    const std::optional<std::string>& result() const { return _result; }

private:
    std::optional<std::string> _result;
    std::atomic<bool> _done{false};
    std::thread _thread;
};

// Each test gets a fresh temporary directory for the log and its own Library.
class StandInCoreTest : public ::testing::Test {
protected:
    QString logPath() const { return _dir.filePath(QStringLiteral("clash.log")); }
    QString logText() const { return QString::fromUtf8(readFile(logPath())); }
    QUrl url(quint16 port, const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    QTemporaryDir _dir;
    Library _core;
};

// Drives one core through its whole life. Every controller request needs the configured bearer
// secret, /connections counters advance on each call, and /traffic streams over a WebSocket.
// Shutdown then ends the run cleanly, closes the socket and leaves the secret out of the log.
TEST_F(StandInCoreTest, ServesTheControllerBehindTheBearerCheckUntilShutdown) {
    _core.shutdown();  // with no run active this changes nothing
    CoreRun run(_core, standInConfig(nullptr, QStringLiteral("s3cret")), logPath());
    // The controller's port is learned from the run's log, not from the configuration.
    const auto port = test::waitForControllerPort(logPath());
    ASSERT_TRUE(port);

    EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version"))).status, 401);
    // Written before the answer, so it is there as soon as the answer is.
    EXPECT_TRUE(logText().contains(QStringLiteral("GET /version 401\n")));
    EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version")), "Bearer other").status, 401);
    EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version")), "Bearer s3cret").status, 200);
    EXPECT_EQ(httpGet(url(*port, QStringLiteral("/nope")), "Bearer s3cret").status, 404);

    // Each /connections call adds 1024 to uploadTotal and 4096 to downloadTotal, so the second
    // answer holds 2048 and 8192. Two calls are what tell a counter from a fixed value.
    const auto first = httpGet(url(*port, QStringLiteral("/connections")), "Bearer s3cret");
    const auto second = httpGet(url(*port, QStringLiteral("/connections")), "Bearer s3cret");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(Json::parse(first.body.toStdString())["uploadTotal"], 1024);
    EXPECT_EQ(Json::parse(first.body.toStdString())["downloadTotal"], 4096);
    EXPECT_EQ(Json::parse(second.body.toStdString())["uploadTotal"], 2048);
    EXPECT_EQ(Json::parse(second.body.toStdString())["downloadTotal"], 8192);

    QWebSocket socket;
    QString frame;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&frame](const QString& message) { frame = message; });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/traffic").arg(*port)));
    request.setRawHeader("Authorization", "Bearer s3cret");
    QString socketError;
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&] { socketError = socket.errorString(); });
    socket.open(request);
    // On failure the last socket error, if any, is printed with the assertion.
    ASSERT_TRUE(waitUntil([&frame] { return !frame.isEmpty(); }, 20s)) << socketError.toStdString();
    EXPECT_EQ(frame, QStringLiteral(R"({"up":1024,"down":4096})"));

    // The run must still be blocked in clash_start before shutdown; otherwise the clean end below
    // could come from something else.
    EXPECT_FALSE(run.done());
    _core.shutdown();
    ASSERT_TRUE(run.waitForEnd());
    // An empty string, not NULL, is the clean end.
    EXPECT_EQ(run.result(), std::optional<std::string>(""));
    EXPECT_EQ(_core.liveResults(), 0);
    EXPECT_TRUE(
        waitUntil([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 20s));
    // Shutdown closes open WebSockets with the going-away close code.
    EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);

    const QString log = logText();
    EXPECT_TRUE(log.startsWith(QStringLiteral("stand-in core starting in /work/dir\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("GET /version 401\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("GET /traffic 101\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("shutdown requested\nstand-in core stopped\n")))
        << log.toStdString();
    // The secret must never reach the log, even though every request carried it.
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
}

// Each case is one way of giving the controller settings: dashed, underscore and camel-case keys,
// or the block nested under experimental.clash_api. A secret that is missing or empty leaves the
// controller open.
TEST_F(StandInCoreTest, ReadsTheControllerFromBothConfigurationForms) {
    struct Case {
        const char* name;
        Json config;
        bool needsBearer;
    };
    const Case cases[] = {
        {"clash keys without a secret", {{"external-controller", "127.0.0.1:0"}}, false},
        {"clash underscore keys",
         {{"external_controller", "http://localhost:0"}, {"external_controller_secret", "k"}},
         true},
        {"empty secret", {{"externalController", "127.0.0.1:0"}, {"secret", ""}}, false},
        {"sing-box form",
         {{"route", Json::object()},
          {"experimental",
           {{"clash_api", {{"external_controller", "127.0.0.1:0"}, {"secret", "k"}}}}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous case's log keeps waitForControllerPort from reading the port of
        // the run that already ended.
        QFile::remove(logPath());
        CoreRun run(_core, QString::fromStdString(c.config.dump()), logPath());
        const auto port = test::waitForControllerPort(logPath());
        ASSERT_TRUE(port);
        // Without a bearer, /version answers 401 only when a non-empty secret was set.
        EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version"))).status,
                  c.needsBearer ? 401 : 200);
        if (c.needsBearer) {
            EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version")), "Bearer k").status, 200);
        }
        _core.shutdown();
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.result(), std::optional<std::string>(""));
    }
}

// Every case must end on its own, without shutdown. The result is the knob's text, "" for a clean
// end, nullopt where the core panics, or a message naming the bad setting. liveResults still reads
// 0 afterwards, panics included.
TEST_F(StandInCoreTest, EndsAsTheFaultKnobsAndBadConfigurationsSay) {
    struct Case {
        const char* name;
        QString config;
        std::optional<std::string> result;  // nullopt: NULL
    };
    const auto faults = [](Json knobs) { return standInConfig(knobs); };
    const Case cases[] = {
        {"failure of a TUN start", withTun(faults({{"fail_with_tun", "no tun"}}), true), "no tun"},
        {"panic", faults({{"panic", true}}), std::nullopt},
        {"failure text", faults({{"fail", "boom"}}), "boom"},
        {"clean end on its own", faults({{"exit_after_ms", 50}}), ""},
        {"failure after a while", faults({{"exit_after_ms", 50}, {"fail", "late"}}), "late"},
        {"panic after a while", faults({{"exit_after_ms", 50}, {"panic", true}}), std::nullopt},
        {"empty file to end at", faults({{"exit_when_file", ""}}),
         "stand-in core: fault knob \"exit_when_file\" must be a path"},
        {"wrong knob type", faults({{"exit_after_ms", "soon"}}),
         "stand-in core: fault knob \"exit_after_ms\" must be a number of milliseconds from 0 "
         "to 86400000"},
        {"unknown knob", faults({{"explode", true}}),
         "stand-in core: unknown fault knob \"explode\""},
        {"not JSON", QStringLiteral("{"),
         "stand-in core: configuration is not valid JSON: expected a member name at offset 1"},
        {"not an object", QStringLiteral("[]"),
         "stand-in core: configuration is not a JSON object"},
        {"outside address", standInConfig(nullptr, {}, QStringLiteral("10.1.2.3:9090")),
         "stand-in core: controller address \"10.1.2.3:9090\" is not a loopback address"},
        {"no port", standInConfig(nullptr, {}, QStringLiteral("127.0.0.1")),
         "stand-in core: controller address \"127.0.0.1\" has no valid port"},
        {"tls", standInConfig(nullptr, {}, QStringLiteral("https://127.0.0.1:9090")),
         "stand-in core: TLS controllers are not supported (https://127.0.0.1:9090)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRun run(_core, c.config, logPath());
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.result(), c.result);
    }
    EXPECT_EQ(_core.liveResults(), 0);
}

TEST_F(StandInCoreTest, ATunFailureKnobLetsTheSameConfigurationRunWithoutTun) {
    // fail_with_tun only fails a run whose configuration enables the device. With tun.enable false
    // the same knob lets the controller come up, and shutdown ends the run cleanly.
    CoreRun run(_core, withTun(standInConfig({{"fail_with_tun", "no tun"}}), false), logPath());
    ASSERT_TRUE(test::waitForControllerPort(logPath()));
    _core.shutdown();
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.result(), std::optional<std::string>(""));
}

TEST_F(StandInCoreTest, OpensTheControllerLateOrNeverAsAsked) {
    // never_ready keeps the core running without a listener: it logs its start, never "listening",
    // and still ends cleanly on shutdown.
    CoreRun never(_core, standInConfig({{"never_ready", true}}), logPath());
    ASSERT_TRUE(waitUntil([this] { return logText().contains(QStringLiteral("starting")); }));
    _core.shutdown();
    ASSERT_TRUE(never.waitForEnd());
    EXPECT_EQ(never.result(), std::optional<std::string>(""));
    EXPECT_FALSE(logText().contains(QStringLiteral("listening")));

    // Removes the first run's log so the second run's port is read from its own lines.
    QFile::remove(logPath());
    CoreRun late(_core, standInConfig({{"ready_after_ms", 200}}), logPath());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitForControllerPort(logPath()));
    // ready_after_ms delays the listener, so the port appears no earlier than 200 ms after the run
    // began.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    _core.shutdown();
    ASSERT_TRUE(late.waitForEnd());
}

// Tests of a core that ends while connected rely on it running, its controller answering,
// until they say, and ending then as the other knobs say.
TEST_F(StandInCoreTest, EndsOnItsOwnWhenTheTestSays) {
    const test::CoreEndSwitch coreEnd;
    // CoreEndSwitch adds its own knob beside fail, so the run holds until end() and then fails
    // with "late".
    CoreRun run(_core, standInConfig(coreEnd.knob({{"fail", "late"}})), logPath());
    const auto port = test::waitForControllerPort(logPath());
    ASSERT_TRUE(port);
    EXPECT_EQ(httpGet(url(*port, QStringLiteral("/version"))).status, 200);
    EXPECT_FALSE(run.done());
    coreEnd.end();
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.result(), std::optional<std::string>("late"));
}

TEST_F(StandInCoreTest, KeepsRunningForTheIgnoredShutdownTime) {
    // ignore_shutdown_ms delays the reaction to clash_shutdown: the run still ends with a clean
    // result, but only 400 ms or more after the request.
    CoreRun run(_core, standInConfig({{"ignore_shutdown_ms", 400}}), logPath());
    ASSERT_TRUE(test::waitForControllerPort(logPath()));
    const auto asked = std::chrono::steady_clock::now();
    _core.shutdown();
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 400ms);
    EXPECT_EQ(run.result(), std::optional<std::string>(""));
}

// Both cases must fail before anything runs, with the path and the system's error text. A log
// under a missing folder gives ENOENT's text. A link at the log's place gives ELOOP's, the error
// an open that refuses to follow a final link returns.
TEST_F(StandInCoreTest, FailsWhenItCannotWriteItsLog) {
    const QString target = _dir.filePath(QStringLiteral("elsewhere"));
    // The link points at a file that does not exist, so following it would create the target; the
    // last check shows it was not created.
    ASSERT_TRUE(QFile::link(target, logPath()));
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {_dir.filePath(QStringLiteral("missing/clash.log")), "No such file or directory"},
        {logPath(), "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CoreRun run(_core, standInConfig(), c.path);
        ASSERT_TRUE(run.waitForEnd());
        ASSERT_TRUE(run.result());
        EXPECT_EQ(*run.result(),
                  "stand-in core: cannot open log file " + c.path.toStdString() + ": " + c.why);
    }
    EXPECT_FALSE(QFile::exists(target)) << "the link was not followed";
}

}  // namespace
}  // namespace tolvex
