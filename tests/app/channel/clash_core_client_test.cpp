#include "channel/clash_core_client.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "channel/clashrust_ffi.h"
#include "channel/core_observability.h"
#include "channel/daemon_run_record.h"
#include "channel/mac_helper_client.h"
#include "channel/mac_helper_rpc_client.h"
#include "common/async.h"
#include "common/clash_const.h"
#include "common/outside_text.h"
#include "common/plain_exception.h"
#include "common/preferences_store.h"
#include "helper_test_support.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/logged_test.h"
#include "support/port_squatter.h"
#include "support/qt_printers.h"
#include "support/scripted_helper.h"
#include "support/stand_in_core.h"
#include "support/stand_in_program.h"
#include "support/test_support.h"

namespace tolvex {

inline void PrintTo(ClashCoreStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

namespace {

using namespace std::chrono_literals;
using Statuses = std::vector<ClashCoreStatus>;
using S = ClashCoreStatus;
using test::runTask;
using test::waitUntil;

const QFile::Permissions ownerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

class ClashCoreClientTest : public test::LoggedTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoggedTest::SetUp());
        _runtimeDir = ClashCoreConst::appSupportPath();
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        // No daemon answers here, unless a test puts one at its own socket.
        test::useHelperAt(QDir(_home.home()).filePath(QStringLiteral("no-helper.sock")));
        ClashCoreClient::setTimingForTesting(timing());
        // Where a start through the daemon keeps the name of its run.
        PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
        CoreObservability::setAppLogSink([this](const QString& line) { _eventLines << line; });
        ClashCoreClient::onStateChanged()->listen(
            &_listener, [this](ClashCoreStatus status) { _statuses.push_back(status); });
        ClashCoreClient::setCoreFaultListener(
            [this](const CoreObservabilityEvent& event) { _faults << event.code(); });
    }

    void TearDown() override {
        // No core may outlive the test: it would still be serving when the process ends.
        runTask(ClashCoreClient::stopVPN());
        ClashCoreClient::resetForTesting();
        MacHelperClient::resetForTesting();
        PreferencesStore::setInstance(nullptr);
        CoreObservability::setAppLogSink({});
        ClashrustFfi::setLibraryDirForTesting({});
        LoggedTest::TearDown();
    }

    virtual ClashCoreClient::Timing timing() const { return test::fastCoreTiming(); }

    // A stand-in configuration on a port of its own: the client probes the address the
    // configuration names, so it cannot be port 0.
    static QString config(const Json& faults = nullptr, const QString& secret = {},
                          quint16 port = test::freeLoopbackPort()) {
        return test::standInConfig(faults, secret, QStringLiteral("127.0.0.1:%1").arg(port));
    }

    bool statusesBecome(const Statuses& expected) {
        return waitUntil([&] { return _statuses == expected; }, 20s);
    }

    QString coreLog() const {
        return QString::fromUtf8(test::readFile(ClashCoreConst::coreLogPath()));
    }
    bool eventLogged(const QString& start) const {
        for (const QString& line : _eventLines) {
            if (line.startsWith(start)) {
                return true;
            }
        }
        return false;
    }

    QString _runtimeDir;
    QObject _listener;
    Statuses _statuses;
    QStringList _faults;
    QStringList _eventLines;
};

TEST_F(ClashCoreClientTest, StartsTheCoreInProcessWaitsForItAndStopsIt) {
    QFile yaml(QDir(_runtimeDir).filePath(QStringLiteral("config.yaml")));
    ASSERT_TRUE(yaml.open(QIODevice::WriteOnly));
    yaml.close();
    ClashCoreClient::setActiveProtocol(QStringLiteral("hysteria2"));
    const quint16 port = test::freeLoopbackPort();
    const QString text = config(nullptr, QStringLiteral("s3cret"), port);

    EXPECT_TRUE(runTask(ClashCoreClient::startVPN(text)));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected}));
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connected);

    // What the traffic monitor uses reaches the running core, which wants the secret.
    const QUrl base = ClashCoreClient::controllerBaseUri();
    EXPECT_EQ(base.toString(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(test::httpGet(base.resolved(QUrl(QStringLiteral("/version"))),
                            ClashCoreClient::controllerHeaders().value("Authorization"))
                  .status,
              200);

    EXPECT_FALSE(yaml.exists());
    const QFileInfo json(ClashCoreConst::configPath());
    EXPECT_EQ(test::readFile(json.filePath()), text.toUtf8()) << "nothing to redact";
    EXPECT_EQ(json.permissions(), ownerOnly);
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core starting in ") + _runtimeDir));
    EXPECT_TRUE(eventLogged(QStringLiteral(
        R"([core/info] core.state.running: core is running {"from":"stopped","to":"running","protocol":"hysteria2"})")));

    runTask(ClashCoreClient::stopVPN());
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnecting, S::disconnected}));
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core stopped")));
    EXPECT_TRUE(eventLogged(QStringLiteral("[core/info] core.state.stopped:")));
    EXPECT_TRUE(_faults.isEmpty()) << _faults.join(u' ').toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("INFO [CORE] VPN started successfully")));
}

TEST_F(ClashCoreClientTest, StopWithNothingRunningStillReportsTheStop) {
    runTask(ClashCoreClient::stopVPN());
    EXPECT_TRUE(statusesBecome({S::disconnecting, S::disconnected}));
}

TEST_F(ClashCoreClientTest, ACoreThatNeverAnswersEndsInAnErrorAndIsStopped) {
    EXPECT_FALSE(runTask(ClashCoreClient::startVPN(config(Json{{"never_ready", true}}))));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError}));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("ERROR [CORE] VPN start failed: core did not become ready")));
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core stopped")));
}

// The system proxy is pointed at the mixed port once connected: a core that does not hold it
// is not started, whoever else may listen there.
TEST_F(ClashCoreClientTest, ACoreThatDoesNotOpenItsMixedPortIsNotStarted) {
    Json document = Json::parse(config(Json{{"mixed_never_ready", true}}).toStdString());
    document["mixed-port"] = test::freeLoopbackPort();
    EXPECT_FALSE(runTask(ClashCoreClient::startVPN(QString::fromStdString(document.dump()))));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError}));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("ERROR [CORE] VPN start failed: core did not become ready")));
}

class ClashCoreClientSlowGiveUpTest : public ClashCoreClientTest {
protected:
    // Only the end of the run can end the wait early.
    ClashCoreClient::Timing timing() const override {
        ClashCoreClient::Timing timing = ClashCoreClientTest::timing();
        timing.readiness.failedProbeGrace = 60s;
        timing.readiness.deadline = 60s;
        return timing;
    }
};

TEST_F(ClashCoreClientSlowGiveUpTest, ACoreRunThatEndsAtOnceEndsTheWaitAndIsReported) {
    struct Case {
        const char* name;
        Json faults;
        QString message;
        QStringList faultsHeard;
    };
    const Case cases[] = {
        {"failure",
         Json{{"fail", "bind: address in use"}},
         QStringLiteral("bind: address in use"),
         {QStringLiteral("core.start.failure")}},
        {"panic",
         Json{{"panic", true}},
         QStringLiteral("clash core panic (caught by catch_unwind, FFI returned null)"),
         {QStringLiteral("core.start.panic")}},
        {"config error",
         Json{{"fail", " config: null pointer \n"}},
         QStringLiteral("config: null pointer"),
         {}},
        // Logged several times per connect, it would rotate the whole earlier log away.
        {"a megabyte of failure",
         Json{{"fail", std::string(1024 * 1024, 'f')}},
         QString(kMaxOutsideTextLength, u'f') + QChar(0x2026),
         {QStringLiteral("core.start.failure")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _statuses.clear();
        _faults.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(runTask(ClashCoreClient::startVPN(config(c.faults))));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "waited for the deadline";
        // The end of the run and the failed start each report the error.
        EXPECT_TRUE(statusesBecome({S::connecting, S::connectError, S::connectError}));
        EXPECT_EQ(_faults, c.faultsHeard);
        EXPECT_TRUE(logText().contains(QStringLiteral("ERROR [CORE] VPN start failed: ") +
                                       c.message + u'\n'))
            << logText().first(4096).toStdString();
        EXPECT_LT(logText().size(), 64 * 1024);
    }
}

TEST_F(ClashCoreClientTest, AControllerSecretNoHeaderCanCarryFailsTheConnectClearly) {
    EXPECT_FALSE(runTask(
        ClashCoreClient::startVPN(config(nullptr, QStringLiteral("s3cr3t\r\nX-Injected: 1")))));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError}));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("ERROR [CORE] VPN start error: the core controller's secret in the "
                       "configuration holds a line break or another character a header cannot "
                       "carry; give it printable ASCII only\n")))
        << logText().toStdString();
    EXPECT_TRUE(ClashCoreClient::controllerHeaders().isEmpty());
}

TEST_F(ClashCoreClientTest, ACoreThatEndsWhileConnectedIsAFault) {
    struct Case {
        const char* name;
        Json faults;
        QString fault;
        QStringList events;  // the event lines after connected, in order
    };
    const Case cases[] = {
        {"clean end nobody asked for",
         Json::object(),
         QStringLiteral("core.died"),
         {QStringLiteral("[core/info] core.start.success: clash core started"),
          QStringLiteral(
              R"([core/error] core.died: clash core exited unexpectedly {"from":"running","to":"died"})")}},
        {"panic",
         Json{{"panic", true}},
         QStringLiteral("core.start.panic"),
         {QStringLiteral("[core/error] core.start.panic: clash core panic"),
          QStringLiteral("[core/error] core.state.failed: clash core panic")}},
        {"failure",
         Json{{"fail", "tun: device gone"}},
         QStringLiteral("core.start.failure"),
         {QStringLiteral("[core/error] core.start.failure: tun: device gone"),
          QStringLiteral("[core/error] core.state.failed: tun: device gone")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _statuses.clear();
        _faults.clear();
        const test::CoreEndSwitch coreEnd;
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(coreEnd.knob(c.faults)))));
        _eventLines.clear();
        coreEnd.end();
        EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::connectError}));
        ASSERT_EQ(_eventLines.size(), c.events.size()) << _eventLines.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.events.size(); ++i) {
            EXPECT_TRUE(_eventLines[i].startsWith(c.events[i])) << _eventLines[i].toStdString();
        }
        EXPECT_EQ(_faults, QStringList{c.fault});
    }
}

TEST_F(ClashCoreClientTest, AStopWhileConnectingCallsTheStartOffWithoutAStatusOfItsOwn) {
    struct Case {
        const char* name;
        Json faults;
        // What the stop waits for after the start began; nothing: it comes at once.
        QString coreLogLine;
    };
    const Case cases[] = {
        {"before the core is started", nullptr, {}},
        {"while the core comes up", Json{{"ready_after_ms", 1500}},
         QStringLiteral("stand-in core starting in")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _statuses.clear();
        QFile::remove(ClashCoreConst::coreLogPath());
        QFile(logFilePath()).resize(0);
        const quint16 port = test::freeLoopbackPort();
        std::optional<bool> started;
        startDetached(
            [](QString text, std::optional<bool>* result) -> QCoro::Task<> {
                *result = co_await ClashCoreClient::startVPN(std::move(text));
            }(config(c.faults, QStringLiteral("s3cret"), port), &started),
            QStringLiteral("the start"));
        if (!c.coreLogLine.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return coreLog().contains(c.coreLogLine); }, 20s));
        }

        runTask(ClashCoreClient::stopVPN());
        ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20s));
        EXPECT_FALSE(*started);
        EXPECT_TRUE(statusesBecome({S::connecting, S::disconnecting, S::disconnected}));
        EXPECT_FALSE(waitUntil([&] { return _statuses.size() > 3; }, 500ms))
            << "a status after the stop: " << toString(_statuses.back()).toStdString();
        EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::disconnected);
        EXPECT_TRUE(
            logText().contains(QStringLiteral("INFO [CORE] VPN start called off by a stop")))
            << logText().toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("VPN started successfully")));
        EXPECT_FALSE(logText().contains(QStringLiteral("VPN start failed")));
        const QUrl version(QStringLiteral("http://127.0.0.1:%1/version").arg(port));
        EXPECT_EQ(test::httpGet(version, "Bearer s3cret").status, 0) << "a core still answers";
    }
}

TEST_F(ClashCoreClientTest, TheCopyOnDiskHasTheNodePasswordRedactedAndOnlyItsOwnerReadsIt) {
    Json document = Json::parse(config().toStdString());
    document["proxies"] = Json::array(
        {{{"name", "a"}, {"type", "ss"}, {"server", "1.2.3.4"}, {"password", "n0de-pass"}},
         {{"name", "b"},
          {"type", "ss"},
          {"server", "1.2.3.5"},
          {"password", "TOL_NODE_AUTH_TOKEN"}},
         {{"name", "c"}, {"type", "ss"}, {"server", "1.2.3.6"}, {"password", "other"}}});
    {
        QFile earlier(ClashCoreConst::configPath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an older, longer configuration from an earlier run .................");
        earlier.setPermissions(earlier.permissions() | QFile::ReadGroup | QFile::ReadOther);
    }
    ClashCoreClient::setNodeAuthSecret(QStringLiteral("n0de-pass"));

    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(QString::fromStdString(document.dump()))));
    const QByteArray onDisk = test::readFile(ClashCoreConst::configPath());
    const Json written = Json::parse(onDisk.toStdString());
    EXPECT_EQ(written["proxies"][0]["password"], "TOL_NODE_AUTH_REDACTED");
    EXPECT_EQ(written["proxies"][1]["password"], "TOL_NODE_AUTH_REDACTED");
    EXPECT_EQ(written["proxies"][2]["password"], "other");
    EXPECT_FALSE(onDisk.contains("n0de-pass"));
    EXPECT_EQ(QFileInfo(ClashCoreConst::configPath()).permissions(), ownerOnly);
}

class ClashCoreClientShortStopTest : public ClashCoreClientTest {
protected:
    ClashCoreClient::Timing timing() const override {
        ClashCoreClient::Timing timing = ClashCoreClientTest::timing();
        timing.ffiStopGrace = 100ms;
        return timing;
    }
};

TEST_F(ClashCoreClientShortStopTest, TheLateEndOfARunGivenUpNeverReachesTheNextRun) {
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(Json{{"ignore_shutdown_ms", 1500}}))));
    const QString firstCoreLog = QDir(_runtimeDir).filePath(QStringLiteral("first-run.log"));
    ASSERT_TRUE(QFile::rename(ClashCoreConst::coreLogPath(), firstCoreLog));

    // The earlier core is given up after the short grace; the next one starts beside it.
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config())));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::connecting, S::connected}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return QString::fromUtf8(test::readFile(firstCoreLog))
                .contains(QStringLiteral("stand-in core stopped"));
        },
        20s));
    EXPECT_FALSE(waitUntil([&] { return _statuses.size() > 4; }, 500ms))
        << "the first run's end was heard: " << toString(_statuses.back()).toStdString();
    EXPECT_TRUE(_faults.isEmpty()) << _faults.join(u' ').toStdString();
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connected);
}

TEST_F(ClashCoreClientTest, AMissingCoreLibraryIsAWarningAtStartUpAndAnErrorAtConnect) {
    QTemporaryDir empty;
    ClashrustFfi::setLibraryDirForTesting(empty.path());

    EXPECT_TRUE(runTask(ClashCoreClient::initBinary()));
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "WARN [CORE] clashrust FFI library not loaded at init: ClashFfiLoadException: failed to "
        "load libclash_ffi.dylib from any candidate path:\\n")))
        << logText().toStdString();

    EXPECT_FALSE(runTask(ClashCoreClient::startVPN(config())));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError}));
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "ERROR [CORE] VPN start error: ClashFfiLoadException: failed to load libclash_ffi.dylib")))
        << logText().toStdString();
}

// The real daemon, run as this user.
class ClashCoreClientDaemonTest : public ClashCoreClientTest {
protected:
    // The daemon answers a start once its core listens, so a long start wait costs the happy
    // road nothing and keeps a busy machine from failing it; a test of a late core asks for
    // a short one.
    void startDaemon(bool withCore, std::chrono::milliseconds startWait = 20s,
                     std::chrono::milliseconds stopWait = 10s) {
        _daemon.emplace(helper::test::TestDaemon::Options{
            .core_lib_dir = withCore ? helper::test::install_core(_libs) : std::filesystem::path(),
            .allowed_uid = ::getuid(),
            .start_wait = startWait,
            .stop_wait = stopWait});
        ASSERT_TRUE(_daemon->wait_listening()) << _daemon->stderr_text();
        test::useHelperAt(QString::fromStdString(_daemon->socket_path()));
    }

    QString daemonStatus() const {
        MacHelperRpcClient rpc({.socketPath = QString::fromStdString(_daemon->socket_path()),
                                .defaultTimeout = 20s,
                                .trustedPeerUid = ::getuid()});
        const HelperRpcResponse reply =
            runTask(rpc.request(QStringLiteral("status"), Json::object(), std::nullopt));
        return reply.data ? QString::fromStdString(reply.data->value("status", "")) : QString();
    }

    helper::test::TempDir _libs;
    std::optional<helper::test::TestDaemon> _daemon;
};

TEST_F(ClashCoreClientDaemonTest, StartsAndStopsTheCoreInTheDaemon) {
    startDaemon(true);
    QFile yaml(QDir(_runtimeDir).filePath(QStringLiteral("config.yaml")));
    ASSERT_TRUE(yaml.open(QIODevice::WriteOnly));
    yaml.close();

    EXPECT_TRUE(runTask(ClashCoreClient::startVPN(config(nullptr, QStringLiteral("s3cret")))));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected}));
    EXPECT_EQ(daemonStatus(), QStringLiteral("running"));
    EXPECT_EQ(test::httpGet(
                  ClashCoreClient::controllerBaseUri().resolved(QUrl(QStringLiteral("/version"))),
                  ClashCoreClient::controllerHeaders().value("Authorization"))
                  .status,
              200);
    EXPECT_FALSE(yaml.exists());
    EXPECT_FALSE(QFile::exists(ClashCoreConst::configPath())) << "the daemon path writes no file";

    runTask(ClashCoreClient::stopVPN());
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnected}));
    EXPECT_EQ(daemonStatus(), QStringLiteral("stopped"));
}

TEST_F(ClashCoreClientDaemonTest, ADaemonThatCannotRunTheCoreLeadsToTheInProcessStart) {
    startDaemon(false);

    EXPECT_TRUE(runTask(ClashCoreClient::startVPN(config())));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected}));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("ERROR [CORE] 特权 helper（TUN）启核失败，回落 FFI 系统代理模式: ")))
        << logText().toStdString();
    EXPECT_TRUE(QFile::exists(ClashCoreConst::configPath()));
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core starting in ") + _runtimeDir));

    // The daemon still answers, and the core it does not run is stopped all the same.
    runTask(ClashCoreClient::stopVPN());
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnected}));
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core stopped")));
}

TEST_F(ClashCoreClientDaemonTest, AnEarlierInProcessCoreThatDiedDoesNotFailTheDaemonStart) {
    const test::CoreEndSwitch coreEnd;
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(coreEnd.knob()))));
    coreEnd.end();
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected, S::connectError}));
    ASSERT_EQ(_faults, QStringList{QStringLiteral("core.died")});

    startDaemon(true);
    EXPECT_TRUE(runTask(ClashCoreClient::startVPN(config())));
    EXPECT_EQ(daemonStatus(), QStringLiteral("running"));
    EXPECT_FALSE(logText().contains(QStringLiteral("探活未过"))) << "fell back to the app";
}

// After the connect nothing tells the app of the daemon's core ending but the daemon: the
// window hears of it as of a core in the app that ends.
TEST_F(ClashCoreClientDaemonTest, ACoreInTheDaemonThatEndsByItselfIsAFault) {
    startDaemon(true);
    struct Case {
        const char* name;
        Json faults;
        QString fault;
        QString logLine;
    };
    const Case cases[] = {
        {"clean end nobody asked for", Json::object(), QStringLiteral("core.died"),
         QStringLiteral("INFO [CORE] Clash core exited normally")},
        {"failure", Json{{"fail", "tun: device gone"}},
         QStringLiteral("core.start.failure"),
         QStringLiteral("ERROR [CORE] Clash core run failed: kind=ClashStartResultKind."
                        "startFailure msg=tun: device gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _statuses.clear();
        _faults.clear();
        const test::CoreEndSwitch coreEnd;
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(coreEnd.knob(c.faults)))));
        coreEnd.end();
        EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::connectError}));
        EXPECT_EQ(_faults, QStringList{c.fault});
        EXPECT_TRUE(logText().contains(c.logLine)) << logText().toStdString();
        EXPECT_EQ(daemonStatus(), QStringLiteral("failed"));
    }
}

// The daemon's words for a core's failure are the core's: a megabyte of them is cut as on the
// road in the app, whether the daemon's start fails or its core fails once connected.
TEST_F(ClashCoreClientDaemonTest, ACoresLongFailureIsCutOnTheDaemonsRoadToo) {
    startDaemon(true);
    const std::string megabyte(1024 * 1024, 'f');
    // The fallback's start in the app fails alike.
    EXPECT_FALSE(runTask(ClashCoreClient::startVPN(config(Json{{"fail", megabyte}}))));
    EXPECT_TRUE(logText().contains(QStringLiteral("回落 FFI 系统代理模式: Exception: ") +
                                   QString(kMaxOutsideTextLength, u'f') + QChar(0x2026) + u'\n'))
        << logText().first(4096).toStdString();

    _statuses.clear();
    const test::CoreEndSwitch coreEnd;
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(coreEnd.knob(Json{{"fail", megabyte}})))));
    coreEnd.end();
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::connectError}));
    for (const QString& line : logText().split(u'\n')) {
        EXPECT_LT(line.size(), 4 * kMaxOutsideTextLength) << line.first(200).toStdString();
    }
    EXPECT_LT(logText().size(), 64 * 1024);
}

// The daemon answers a stop once its core has ended, which may take it up to its own stop wait.
TEST_F(ClashCoreClientDaemonTest, AStopThatTakesTheDaemonAWhileEndsDisconnected) {
    startDaemon(true);
    // The product's bound for every request but a start, which the daemon here answers late.
    MacHelperClient::setForTesting(
        {.rpc = {.socketPath = QString::fromStdString(_daemon->socket_path()),
                 .trustedPeerUid = ::getuid()},
         .startTimeout = 60s});
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(Json{{"ignore_shutdown_ms", 3000}}))));

    EXPECT_NO_THROW(runTask(ClashCoreClient::stopVPN()));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnected}));
    EXPECT_EQ(daemonStatus(), QStringLiteral("stopped"));
}

// A core slower to end than the daemon's stop wait still runs, and holds its ports and its TUN,
// when the daemon gives the stop up: the window says disconnecting for as long as the daemon
// says the core is stopping, never connected again with the proxy re-applied, and the stop ends
// as asked once the core has ended, not as a core that died.
TEST_F(ClashCoreClientDaemonTest, AStopThatOutlastsTheDaemonsWaitEndsOnceItsCoreHasEnded) {
    startDaemon(true, 20s, 300ms);
    const quint16 port = test::freeLoopbackPort();
    const test::CoreEndSwitch coreEnd;
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(
        config(coreEnd.knob(Json{{"ignore_shutdown_ms", 86400000}}), QStringLiteral("s3cret"),
               port))));
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected}));

    bool stopEnded = false;
    std::exception_ptr stopFailure;
    startDetached(
        [](bool& ended, std::exception_ptr& failure) -> QCoro::Task<> {
            try {
                co_await ClashCoreClient::stopVPN();
            } catch (...) {
                failure = std::current_exception();
            }
            ended = true;
        }(stopEnded, stopFailure),
        QStringLiteral("the stop failed"));
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnecting}));
    EXPECT_EQ(daemonStatus(), QStringLiteral("stopping"));
    const QUrl version(QStringLiteral("http://127.0.0.1:%1/version").arg(port));
    EXPECT_EQ(test::httpGet(version, "Bearer s3cret").status, 200) << "the core is gone";
    EXPECT_FALSE(stopEnded);

    coreEnd.end();
    EXPECT_TRUE(waitUntil([&] { return stopEnded; }, 20s));
    EXPECT_FALSE(stopFailure);
    EXPECT_EQ(_statuses, Statuses({S::connecting, S::connected, S::disconnecting, S::disconnected}));
    EXPECT_EQ(daemonStatus(), QStringLiteral("stopped"));
    EXPECT_TRUE(_faults.isEmpty()) << _faults.join(u' ').toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "WARN [CORE] The daemon's core is still stopping: Exception: core stop timeout; asking "
        "again until it has ended")))
        << logText().toStdString();
}

// A daemon that ends under a connection takes its core along, and one started in its place
// (the installer's reinstall, the system bringing it back) says "stopped" as after a stop:
// nobody asked for this end, and it is not shown as one.
TEST_F(ClashCoreClientDaemonTest, ADaemonRestartedUnderAConnectionEndsItAsACoreThatDied) {
    startDaemon(true);
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config())));
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected}));
    // The new daemon takes the socket's place in one step, so that no look of the watch finds
    // nobody there in between.
    const std::filesystem::path socket = _daemon->socket_path();
    helper::test::TestDaemon successor(
        {.allowed_uid = ::getuid(), .socket_path = socket.string() + ".new"});
    ASSERT_TRUE(successor.wait_listening()) << successor.stderr_text();
    std::filesystem::rename(successor.socket_path(), socket);
    _daemon->signal_and_wait(SIGKILL);

    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::connectError}));
    EXPECT_EQ(_faults, QStringList{QStringLiteral("core.died")});
}

// The app ended without stopping the daemon's core (three exit signals at once): the next
// run of it (the same user, the same preferences) stops it before anything else, so the
// window's "disconnected" is true. A core of a run this app's preferences do not name is
// another copy's, live: another user's, or this user's with a home of its own.
TEST_F(ClashCoreClientDaemonTest, OnlyACoreAnEarlierRunOfThisAppLeftInTheDaemonIsStopped) {
    startDaemon(true);
    const quint16 port = test::freeLoopbackPort();
    const QUrl version(QStringLiteral("http://127.0.0.1:%1/version").arg(port));
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(config(nullptr, QStringLiteral("s3cret"), port))));
    const std::optional<QString> run = DaemonRunRecord::kept();
    ASSERT_TRUE(run.has_value());
    ClashCoreClient::resetForTesting();
    ClashCoreClient::setTimingForTesting(timing());
    ASSERT_EQ(daemonStatus(), QStringLiteral("running"));

    // Another copy's preferences, which name no run or another.
    for (const std::optional<QString>& kept :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("an-earlier-one"))}) {
        auto others = std::make_unique<InMemoryPreferencesStore>();
        if (kept) {
            others->setString(DaemonRunRecord::kKey, *kept);
        }
        PreferencesStore::setInstance(std::move(others));
        runTask(ClashCoreClient::stopLeftoverDaemonCore());
        EXPECT_EQ(daemonStatus(), QStringLiteral("running"));
        EXPECT_EQ(test::httpGet(version, "Bearer s3cret").status, 200) << "the core is gone";
        EXPECT_EQ(DaemonRunRecord::kept(), std::nullopt) << "a run that ended is still named";
    }
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "INFO [CORE] The daemon runs a core that no earlier run of this app left; leaving it")));

    PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
    PreferencesStore::instance().setString(DaemonRunRecord::kKey, *run);
    runTask(ClashCoreClient::stopLeftoverDaemonCore());
    EXPECT_EQ(daemonStatus(), QStringLiteral("stopped"));
    EXPECT_EQ(test::httpGet(version, "Bearer s3cret").status, 0) << "the core still answers";
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "WARN [CORE] The daemon still runs the core of an earlier run; stopping it")));
    EXPECT_EQ(DaemonRunRecord::kept(), std::nullopt);

    // Nothing left: nothing to stop, and nothing said.
    QFile(logFilePath()).resize(0);
    runTask(ClashCoreClient::stopLeftoverDaemonCore());
    EXPECT_EQ(logText(), QString());
}

// Another program took the controller's port before the connect: whichever way the core
// runs, it cannot listen there and says so, and nothing of the app's reaches the squatter.
// A core that tries only after the daemon's start wait is stopped by the daemon, and the one
// the app then runs itself meets the squatter too.
TEST_F(ClashCoreClientDaemonTest, ASquatterOnTheControllerPortFailsTheStartAndHearsNothing) {
    struct Case {
        const char* name;
        bool withDaemon;
        Json faults;
        Statuses statuses;
        // What the log tells of the failure; %1 is the port.
        QString failure;
    };
    const QString cannotListen = QStringLiteral(
        "ERROR [CORE] VPN start failed: stand-in core: cannot listen on 127.0.0.1:%1: Address "
        "already in use\n");
    // The end of the run and the failed start each report the error.
    const Statuses runEndAndStart{S::connecting, S::connectError, S::connectError};
    const Case cases[] = {
        {"the app runs the core", false, nullptr, runEndAndStart, cannotListen},
        {"the daemon runs the core", true, nullptr, runEndAndStart, cannotListen},
        // The app's own core then gives up before its late try; it is stopped.
        {"the daemon runs a core that tries after its start wait", true,
         Json{{"ready_after_ms", 600}}, {S::connecting, S::connectError},
         QStringLiteral("Exception: core did not listen on 127.0.0.1:%1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withDaemon && !_daemon) {
            startDaemon(true, 300ms);
        }
        _statuses.clear();
        QFile(logFilePath()).resize(0);
        const quint16 port = test::freeLoopbackPort();
        test::PortSquatter squatter({port});
        ASSERT_TRUE(squatter.listening());

        EXPECT_FALSE(
            runTask(ClashCoreClient::startVPN(config(c.faults, QStringLiteral("s3cret"), port))));

        EXPECT_TRUE(statusesBecome(c.statuses));
        EXPECT_TRUE(logText().contains(c.failure.arg(port))) << logText().toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("VPN started successfully")));
        EXPECT_EQ(squatter.requests(), QString()) << "the squatter was asked";
    }
}

// The address the app asks with the secret is the one the configuration it starts makes the core
// listen on, read as the core and the daemon read it. An address kept from the connect before
// is one that nobody checked: here another program took it meanwhile.
TEST_F(ClashCoreClientDaemonTest, TheAppAsksOnlyWhereTheStartedConfigurationMakesTheCoreListen) {
    struct Case {
        const char* name;
        // The second configuration; %1 is a free port.
        QString config;
        // Empty: the connect succeeds (or the core could not listen on the default port);
        // otherwise what the log tells of the failure.
        QString failure;
    };
    const QString mixed = QStringLiteral(R"("mixed-port":7890,)");
    const Case cases[] = {
        {"names no controller", u'{' + mixed + QStringLiteral(R"("secret":"second-secret"})"), {}},
        {"names a controller that is no text",
         u'{' + mixed + QStringLiteral(R"("external-controller":9191,"secret":"second-secret"})"),
         {}},
        {"uses the experimental.clash_api form",
         u'{' + mixed +
             QStringLiteral(
                 R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:%1","secret":"second-secret"}}})"),
         {}},
        {"is no JSON", QStringLiteral("external-controller: 127.0.0.1:%1"),
         QStringLiteral("ERROR [CORE] VPN start error: where the core's controller listens cannot "
                        "be read from the configuration: not valid JSON at byte 1")},
    };
    for (const bool withDaemon : {true, false}) {
        if (withDaemon) {
            startDaemon(true);
        } else {
            test::useHelperAt(QDir(_home.home()).filePath(QStringLiteral("no-helper.sock")));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(withDaemon ? "through the daemon: " : "in the app: ") + c.name);
            const quint16 first = test::freeLoopbackPort();
            ASSERT_TRUE(runTask(
                ClashCoreClient::startVPN(config(nullptr, QStringLiteral("first-secret"), first))));
            runTask(ClashCoreClient::stopVPN());
            test::PortSquatter squatter({first});
            ASSERT_TRUE(squatter.listening());
            // Where the core of this start writes that it listens, and nothing before.
            const QString runningCoreLog =
                withDaemon ? QString::fromStdString((_daemon->work_dir() / "log" / "clash.log"))
                           : ClashCoreConst::coreLogPath();
            QFile::remove(runningCoreLog);
            QFile(logFilePath()).resize(0);

            const QString text =
                c.config.contains(QLatin1String("%1")) ? c.config.arg(test::freeLoopbackPort())
                                                       : c.config;
            const bool started = runTask(ClashCoreClient::startVPN(text));

            EXPECT_EQ(squatter.requests(), QString()) << "the squatter was asked";
            if (!c.failure.isEmpty()) {
                EXPECT_FALSE(started);
                EXPECT_TRUE(logText().contains(c.failure)) << logText().toStdString();
                EXPECT_FALSE(QFile::exists(runningCoreLog)) << "a core was started";
                EXPECT_FALSE(QFile::exists(ClashCoreConst::coreLogPath())) << "a core was started";
            } else if (started) {
                const std::optional<quint16> listening =
                    test::waitForControllerPort(runningCoreLog);
                ASSERT_TRUE(listening) << logText().toStdString();
                EXPECT_EQ(ClashCoreClient::controllerBaseUri().port(), *listening);
                EXPECT_EQ(test::httpGet(ClashCoreClient::controllerBaseUri().resolved(
                                            QUrl(QStringLiteral("/version"))),
                                        ClashCoreClient::controllerHeaders().value("Authorization"))
                              .status,
                          200);
            } else {
                // Only another program on the core's default port may keep it from starting.
                EXPECT_TRUE(logText().contains(
                    QStringLiteral("cannot listen on 127.0.0.1:9090: Address already in use")))
                    << logText().toStdString();
            }
            runTask(ClashCoreClient::stopVPN());
        }
    }
}

// A daemon that says yes to everything and runs nothing, as its "status" says.
class ClashCoreClientScriptedHelperTest : public ClashCoreClientTest {
protected:
    void SetUp() override {
        ClashCoreClientTest::SetUp();
        ASSERT_TRUE(_helper.listen());
        test::useHelperAt(_helper.socketPath(), [this] { return _now; });
        _helper.setScriptFor(QStringLiteral("status"), answering(kRunsNothing));
    }

    static constexpr const char* kRunsNothing =
        R"({"ok":true,"data":{"running":false,"status":"stopped","error":null}})";

    std::vector<Json> requests() const {
        std::vector<Json> sent;
        for (const QByteArray& bytes : _helper.received()) {
            sent.push_back(Json::parse(bytes.trimmed().toStdString()));
        }
        return sent;
    }

    static test::HelperScript answering(const QByteArray& reply) {
        return {.writes = {test::ScriptedHelper::line(reply)}};
    }

    // A configuration whose controller answers "/version" as the daemon's core would: the
    // scripted daemon runs nothing.
    QString daemonCoreConfig() {
        _controller.emplace(test::stand_in_script::coreController(), 1);
        return config(nullptr, {}, _controller->ports().front());
    }

    test::ScriptedHelper _helper{answering(R"({"ok":true})")};
    std::optional<test::StandInProgram> _controller;
    // Frozen: one availability answer serves the whole test.
    std::chrono::steady_clock::time_point _now = std::chrono::steady_clock::now();
};

TEST_F(ClashCoreClientScriptedHelperTest, ADaemonCoreThatNeverAnswersIsReplacedByOneInTheApp) {
    Json document = Json::parse(config().toStdString());
    document["proxies"] = Json::array({{{"name", "a"}, {"password", "n0de-pass"}}});
    const QString text = QString::fromStdString(document.dump());
    ClashCoreClient::setNodeAuthSecret(QStringLiteral("n0de-pass"));

    EXPECT_TRUE(runTask(ClashCoreClient::startVPN(text)));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected}));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("WARN [CORE] helper/TUN core 探活未过，回落 FFI 系统代理模式\n")))
        << logText().toStdString();

    QStringList actions;
    std::optional<Json> startRequest;
    for (const Json& request : requests()) {
        actions << QString::fromStdString(request["action"].get<std::string>());
        if (request["action"] == "start") {
            startRequest = request;
        }
    }
    // The daemon's core is asked after before anything goes to its address.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("ping"), QStringLiteral("stop"),
                                    QStringLiteral("start"), QStringLiteral("status"),
                                    QStringLiteral("stop")}));
    ASSERT_TRUE(startRequest);
    EXPECT_EQ((*startRequest)["config"], text.toStdString()) << "the daemon gets the password";
    EXPECT_EQ((*startRequest)["work_dir"], _runtimeDir.toStdString());
    EXPECT_EQ((*startRequest)["log_path"], "log/clash.log");
    EXPECT_FALSE(test::readFile(ClashCoreConst::configPath()).contains("n0de-pass"));

    runTask(ClashCoreClient::stopVPN());
    EXPECT_TRUE(statusesBecome({S::connecting, S::connected, S::disconnected}));
    EXPECT_TRUE(coreLog().contains(QStringLiteral("stand-in core stopped")));
}

// A stop the daemon reports as failed ends in what its core does, as the daemon tells it: only
// a core it says has stopped, or a daemon gone with its core, counts as stopped. Without an
// answer nothing says the core still listens where the secret and the system proxy would go.
TEST_F(ClashCoreClientScriptedHelperTest, AStopTheDaemonFailsEndsInWhatItsCoreDoes) {
    const QString text = daemonCoreConfig();
    struct Case {
        const char* name;
        test::HelperScript status;  // the daemon's answer after the failed stop
        bool stopThrows;
        ClashCoreStatus after;
        bool daemonGone = false;  // the daemon ends once it has failed the stop
    };
    const Case cases[] = {
        {"its core ended all the same", answering(kRunsNothing), false, S::disconnected},
        {"its core still runs", answering(R"({"ok":true,"data":{"running":true,"status":"running"}})"),
         true, S::connected},
        {"the answer does not say whether it runs",
         answering(R"({"ok":true,"data":{"status":"failed"}})"), true, S::connectError},
        {"the daemon refuses to say", answering(R"({"ok":false,"error":"busy"})"), true,
         S::connectError},
        {"the daemon closes without a word", {}, true, S::connectError},
        {"the daemon is gone", {}, false, S::disconnected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _helper.setScriptFor(QStringLiteral("stop"), answering(R"({"ok":true})"));
        _helper.setScriptFor(QStringLiteral("status"),
                             answering(R"({"ok":true,"data":{"running":true}})"));
        _statuses.clear();
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(text)));
        ASSERT_TRUE(statusesBecome({S::connecting, S::connected}));
        _statuses.clear();
        test::HelperScript failedStop = answering(R"({"ok":false,"error":"core stop timeout"})");
        failedStop.thenGone = c.daemonGone;
        _helper.setScriptFor(QStringLiteral("stop"), failedStop);
        _helper.setScriptFor(QStringLiteral("status"), c.status);

        bool threw = false;
        try {
            runTask(ClashCoreClient::stopVPN());
        } catch (const PlainException& e) {
            threw = true;
            EXPECT_EQ(e.message(), QStringLiteral("core stop timeout"));
        }
        EXPECT_EQ(threw, c.stopThrows);
        EXPECT_TRUE(statusesBecome({c.after}));
        EXPECT_EQ(runTask(ClashCoreClient::currentState()), c.after);
    }
    _helper.setScriptFor(QStringLiteral("stop"), answering(R"({"ok":true})"));
}

// A stop that fails while the daemon's core runs leaves the connection watched once: the core's
// later end is one fault, not one for each watch a failed stop left behind.
TEST_F(ClashCoreClientScriptedHelperTest, AFailedStopLeavesOneWatchOnTheDaemonsCore) {
    _helper.setScriptFor(QStringLiteral("status"),
                         answering(R"({"ok":true,"data":{"running":true,"status":"running"}})"));
    ASSERT_TRUE(runTask(ClashCoreClient::startVPN(daemonCoreConfig())));
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected}));
    // Fails at once, well within the watch's pause.
    _helper.setScriptFor(QStringLiteral("stop"), answering(R"({"ok":false,"error":"refused"})"));
    EXPECT_THROW(runTask(ClashCoreClient::stopVPN()), PlainException);
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected, S::connected}));

    _helper.setScriptFor(
        QStringLiteral("status"),
        answering(
            R"({"ok":true,"data":{"running":false,"status":"failed","error":"core exited unexpectedly"}})"));
    ASSERT_TRUE(statusesBecome({S::connecting, S::connected, S::connected, S::connectError}));
    runTask(QCoro::sleepFor(3 * timing().daemonWatchInterval));  // an absence: a second watch would report the end again within one pause
    EXPECT_EQ(_statuses.size(), 4U) << toString(_statuses.back()).toStdString();
    EXPECT_EQ(_faults, QStringList{QStringLiteral("core.died")});
    _helper.setScriptFor(QStringLiteral("stop"), answering(R"({"ok":true})"));
}

TEST_F(ClashCoreClientScriptedHelperTest, ARefusedStopFailsTheStartWithoutLeavingItConnecting) {
    ASSERT_TRUE(runTask(MacHelperClient::isAvailable()));
    _helper.setScript(answering(R"({"ok":false,"error":"stop refused"})"));
    _helper.setScriptFor(QStringLiteral("status"),
                         answering(R"({"ok":false,"error":"status refused"})"));

    const auto failureOf = [](auto task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const PlainException& e) {
            return e.message();
        }
        return {};
    };
    EXPECT_EQ(failureOf(ClashCoreClient::startVPN(QStringLiteral("{}"))),
              QStringLiteral("stop refused"));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError}));
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connectError);

    // Nor says whether its core runs: the window stays at the error.
    EXPECT_EQ(failureOf(ClashCoreClient::stopVPN()), QStringLiteral("stop refused"));
    EXPECT_TRUE(statusesBecome({S::connecting, S::connectError, S::connectError}));
    EXPECT_EQ(runTask(ClashCoreClient::currentState()), S::connectError);
    _helper.setScript(answering(R"({"ok":true})"));
}

}  // namespace
}  // namespace tolvex
