// The test daemon as a real process with the stand-in core.
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core_lock.h"
#include "fixture_paths.h"
#include "helper_test_support.h"
#include "trust.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::core_config;
using test::CoreEndSwitch;
using test::TempDir;
using test::TestDaemon;

const std::string lock_taken = "another Tolvex core is already active on this machine";

std::string start_request(const std::string& config) {
    return nlohmann::ordered_json{{"id", "s"}, {"action", "start"}, {"config", config}}.dump();
}

std::string ok_reply(const std::string& id) {
    return "{\"id\":\"" + id + "\",\"ok\":true}\n";
}

std::string error_reply(const std::string& id, const std::string& error) {
    return "{\"id\":\"" + id + "\",\"ok\":false,\"error\":" + nlohmann::json(error).dump() + "}\n";
}

// "running" says whether the core thread lives, which it does in these states and no other;
// while it does, "run" and "uid" say who started it (this test, naming no run).
std::string status_reply(const std::optional<std::string>& error, const std::string& status) {
    const bool running = status == "starting" || status == "running" || status == "stopping";
    return "{\"id\":\"t\",\"ok\":true,\"data\":{\"error\":" +
           (error ? nlohmann::json(*error).dump() : "null") + (running ? ",\"run\":null" : "") +
           ",\"running\":" + (running ? "true" : "false") + ",\"status\":\"" + status + "\"" +
           (running ? ",\"uid\":" + std::to_string(::getuid()) : "") + "}}\n";
}

const std::string status_request = R"({"id":"t","action":"status"})";
const std::string stop_request = R"({"id":"p","action":"stop"})";

std::string core_log(const TestDaemon& daemon) {
    return test::read_file(daemon.work_dir() / "log" / "clash.log");
}

bool core_log_has(const TestDaemon& daemon, const std::string& line) {
    return test::wait_until(
        [&] { return core_log(daemon).find(line + "\n") != std::string::npos; });
}

bool lock_free(const TestDaemon& daemon) {
    return acquire_core_lock(CoreFolder::open(daemon.lock_path().parent_path(), ::getuid()).value())
        .ok();
}

// The ports the core's log says its controller listened on.
std::vector<int> controller_ports(const TestDaemon& daemon) {
    const std::string prefix = "controller listening at 127.0.0.1:";
    std::vector<int> ports;
    std::istringstream lines(core_log(daemon));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            ports.push_back(std::stoi(line.substr(prefix.size())));
        }
    }
    return ports;
}

bool accepts_connections(int port) {
    const UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A program that took a port on 127.0.0.1 first: it listens and never accepts, so whatever
// connects to it stays in its queue.
class Squatter {
public:
    Squatter() : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
        EXPECT_EQ(::listen(_fd.get(), 16), 0);
        socklen_t size = sizeof address;
        ::getsockname(_fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
    }
    int port() const { return _port; }
    bool was_connected() const {
        pollfd queue{_fd.get(), POLLIN, 0};
        return ::poll(&queue, 1, 0) != 0;
    }

private:
    UniqueFd _fd;
    int _port = 0;
};

// A configuration for the stand-in core with its controller on `controller_port` and, unless
// it is 0, its mixed port on `mixed_port`.
std::string listening_config(int controller_port, int mixed_port, const std::string& knobs) {
    nlohmann::json config = {
        {"external-controller", "127.0.0.1:" + std::to_string(controller_port)},
        {"x-stand-in-core", nlohmann::json::parse(knobs)}};
    if (mixed_port != 0) {
        config["mixed-port"] = mixed_port;
    }
    return config.dump();
}

class DaemonCoreTest : public ::testing::Test {
protected:
    TempDir libs;
    std::filesystem::path core = test::install_core(libs);
};

TEST_F(DaemonCoreTest, StartsReportsStopsAndReportsAgain) {
    TestDaemon daemon({.core_lib_dir = core});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();

    EXPECT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "running"));
    EXPECT_TRUE(core_log_has(daemon, "stand-in core starting in " + daemon.work_dir().string()));

    EXPECT_EQ(daemon.request(stop_request), ok_reply("p"));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "stopped"));
    EXPECT_TRUE(core_log_has(daemon, "shutdown requested"));
    EXPECT_TRUE(core_log_has(daemon, "stand-in core stopped"));
    EXPECT_EQ(daemon.stderr_text(),
              "tolvex-helper listening on " + daemon.socket_path().string() + "\n");
}

TEST_F(DaemonCoreTest, WhileACoreRunsABadConfigIsRefusedFirstAndAGoodOneIsRefusedAsRunning) {
    TestDaemon daemon({.core_lib_dir = core});
    ASSERT_TRUE(daemon.wait_listening());
    ASSERT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));

    EXPECT_EQ(daemon.request(start_request("{")), error_reply("s", "config is not valid JSON"));
    EXPECT_EQ(daemon.request(start_request(core_config())),
              error_reply("s", "core already running"));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "running"));
}

// A core is its starter's: "status" names the uid and the run while it runs, and a start of
// another user's meanwhile is refused, so a second user at the console never replaces the
// first one's connection unseen. By then the console rule refuses the first user's own asks,
// which is how that app learns its connection is lost; a stop of the new console user's ends it.
TEST_F(DaemonCoreTest, ACoreIsItsStartersAndAnotherUsersStartIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "playing two console users needs root";
    }
    constexpr uid_t first = 12345;
    constexpr uid_t second = 65534;
    TempDir dir;
    const auto console = dir / "console";
    std::ofstream(console).close();
    ASSERT_EQ(::chown(console.c_str(), first, first), 0);
    TestDaemon daemon({.core_lib_dir = core, .console_device = console});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const auto as = [&daemon](uid_t uid, const std::string& line) {
        return test::request_as(uid, daemon.socket_path(), line);
    };
    const auto start_named = [](const std::string& run) {
        return nlohmann::ordered_json{
            {"id", "s"}, {"action", "start"}, {"config", core_config()}, {"run", run}}
            .dump();
    };
    const std::string firsts =
        "{\"id\":\"t\",\"ok\":true,\"data\":{\"error\":null,\"run\":\"first-run\","
        "\"running\":true,\"status\":\"running\",\"uid\":12345}}\n";

    ASSERT_EQ(as(first, start_named("first-run")), ok_reply("s"));
    EXPECT_EQ(as(first, status_request), firsts);
    EXPECT_EQ(as(first, start_named(std::string(129, 'r'))),
              error_reply("s", "run may hold at most 128 bytes"));

    ASSERT_EQ(::chown(console.c_str(), second, second), 0);
    EXPECT_EQ(as(first, status_request),
              "{\"id\":null,\"ok\":false,\"error\":\"permission denied: only root and the "
              "console user may use the helper\"}\n");
    EXPECT_EQ(as(second, start_named("second-run")),
              error_reply("s", "core already running for another user (uid 12345); it must be "
                               "stopped first"));
    EXPECT_EQ(as(second, status_request), firsts);

    EXPECT_EQ(as(second, stop_request), ok_reply("p"));
    EXPECT_EQ(as(second, start_request(core_config())), ok_reply("s"));
    EXPECT_EQ(as(second, status_request),
              "{\"id\":\"t\",\"ok\":true,\"data\":{\"error\":null,\"run\":null,"
              "\"running\":true,\"status\":\"running\",\"uid\":65534}}\n");
    EXPECT_EQ(daemon.request(stop_request), ok_reply("p"));
}

struct FailingCore {
    const char* name;
    std::string knobs;
    std::string error;
    bool without_free_string = false;
};

void PrintTo(const FailingCore& c, std::ostream* os) {
    *os << c.name;
}

class FailingCoreTest : public ::testing::TestWithParam<FailingCore> {};

// A core that ends within the start wait fails the start with its reason, which "status" keeps
// until a stop: after the stop's ok nothing has failed.
TEST_P(FailingCoreTest, FailsTheStartWithTheCoresReason) {
    TempDir libs;
    const auto core = test::install_core(
        libs, GetParam().without_free_string ? tolvex::test::fixtures::standInCoreWithoutFreeString
                                             : tolvex::test::fixtures::standInCore);
    TestDaemon daemon({.core_lib_dir = core});
    ASSERT_TRUE(daemon.wait_listening());

    EXPECT_EQ(daemon.request(start_request(core_config(GetParam().knobs))),
              error_reply("s", GetParam().error));
    EXPECT_EQ(daemon.request(status_request), status_reply(GetParam().error, "failed"));
    EXPECT_EQ(daemon.request(stop_request), ok_reply("p"));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "stopped"));
}

INSTANTIATE_TEST_SUITE_P(
    Cores, FailingCoreTest,
    ::testing::Values(
        FailingCore{"Fails", R"({"fail":" port 7890 in use \n"})", " port 7890 in use \n"},
        FailingCore{"Panics", R"({"panic":true})", "core panicked (null return from clash_start)"},
        FailingCore{"EndsOnItsOwn", R"({"exit_after_ms":0})", "core exited unexpectedly"},
        FailingCore{"LacksFreeString", "{}", "clash_free_string symbol", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DaemonCoreTest, TwoDaemonsContendForTheLockFile) {
    TestDaemon first({.core_lib_dir = core});
    TestDaemon second({.core_lib_dir = core, .lock_dir = first.lock_path().parent_path()});
    ASSERT_TRUE(first.wait_listening());
    ASSERT_TRUE(second.wait_listening());

    ASSERT_EQ(first.request(start_request(core_config())), ok_reply("s"));
    EXPECT_EQ(second.request(start_request(core_config())), error_reply("s", lock_taken));
    EXPECT_EQ(second.request(status_request), status_reply(lock_taken, "failed"));

    ASSERT_EQ(first.request(stop_request), ok_reply("p"));
    EXPECT_EQ(second.request(start_request(core_config())), ok_reply("s"));
}

// Taking over the socket of a live daemon would leave its core with nobody to stop it.
TEST_F(DaemonCoreTest, ASecondDaemonOnTheSameSocketLeavesTheFirstAlone) {
    TestDaemon first({.core_lib_dir = core});
    ASSERT_TRUE(first.wait_listening());
    ASSERT_EQ(first.request(start_request(core_config())), ok_reply("s"));

    TestDaemon second({.core_lib_dir = core, .socket_path = first.socket_path()});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_EQ(second.stderr_text(), "tolvex-helper error: another daemon is already listening on " +
                                        first.socket_path().string() +
                                        "; stop it before starting this one\n");

    EXPECT_EQ(first.request(status_request), status_reply(std::nullopt, "running"));
    EXPECT_EQ(first.request(stop_request), ok_reply("p"));
    EXPECT_TRUE(core_log_has(first, "stand-in core stopped"));
}

TEST_F(DaemonCoreTest, SigtermStopsARunningCoreAndExitsZero) {
    TestDaemon daemon({.core_lib_dir = core});
    ASSERT_TRUE(daemon.wait_listening());
    ASSERT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));

    EXPECT_EQ(daemon.signal_and_wait(SIGTERM), 0);
    EXPECT_TRUE(core_log_has(daemon, "shutdown requested"));
    EXPECT_TRUE(core_log_has(daemon, "stand-in core stopped"));
    EXPECT_TRUE(std::filesystem::exists(daemon.socket_path()));
}

TEST_F(DaemonCoreTest, SigintExitsZeroEvenWhenTheCoreWillNotStop) {
    TestDaemon daemon({.core_lib_dir = core, .stop_wait = 200ms});
    ASSERT_TRUE(daemon.wait_listening());
    ASSERT_EQ(daemon.request(start_request(core_config(R"({"ignore_shutdown_ms":60000})"))),
              ok_reply("s"));

    EXPECT_EQ(daemon.signal_and_wait(SIGINT), 0);
    EXPECT_TRUE(core_log_has(daemon, "shutdown requested"));
}

struct LateEnd {
    const char* name;
    std::string knobs;
    // Set: the start gives up on a core that never listens, with this failure, which "status"
    // keeps once the core has ended. Unset: a stop gives up on a running core.
    std::optional<std::string> given_up_by_the_start;
};

void PrintTo(const LateEnd& c, std::ostream* os) {
    *os << c.name;
}

class LateEndTest : public ::testing::TestWithParam<LateEnd> {};

// A core that outlives the stop's wait still runs, holds its ports and the lock file: "status"
// says so until its thread has ended, and a start meanwhile is refused as stopping. Once it
// has ended it counts as stopped, since it was asked to (or as the start's failure).
TEST_P(LateEndTest, ACoreThatOutlivesTheStopWaitRunsUntilItHasEnded) {
    const LateEnd& c = GetParam();
    TempDir libs;
    TestDaemon daemon(
        {.core_lib_dir = test::install_core(libs), .start_wait = 100ms, .stop_wait = 200ms});
    ASSERT_TRUE(daemon.wait_listening());
    const std::string started = daemon.request(start_request(core_config(c.knobs)));
    if (c.given_up_by_the_start) {
        EXPECT_EQ(started, error_reply("s", *c.given_up_by_the_start));
    } else {
        ASSERT_EQ(started, ok_reply("s"));
        EXPECT_EQ(daemon.request(stop_request), error_reply("p", "core stop timeout"));
    }

    EXPECT_EQ(daemon.request(status_request),
              status_reply("core did not stop within timeout", "stopping"));
    EXPECT_EQ(daemon.request(start_request(core_config())), error_reply("s", "core is stopping"));

    const std::string ended = c.given_up_by_the_start
                                  ? status_reply(*c.given_up_by_the_start, "failed")
                                  : status_reply(std::nullopt, "stopped");
    EXPECT_TRUE(test::wait_until([&] { return daemon.request(status_request) == ended; }))
        << daemon.request(status_request);
    // Said only once the core has let go of everything.
    EXPECT_NE(core_log(daemon).find("stand-in core stopped\n"), std::string::npos);
    EXPECT_TRUE(lock_free(daemon));
    EXPECT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
}

INSTANTIATE_TEST_SUITE_P(
    Cores, LateEndTest,
    ::testing::Values(LateEnd{"Cleanly", R"({"ignore_shutdown_ms":1500})", std::nullopt},
                      LateEnd{"WithItsError",
                              R"({"ignore_shutdown_ms":60000,"exit_after_ms":1500,"fail":"late"})",
                              std::nullopt},
                      LateEnd{"AfterTheStartGaveUp",
                              R"({"never_ready":true,"ignore_shutdown_ms":1500})",
                              "core did not listen on 127.0.0.1 (any port) within 100 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop that finds the core of a stop that gave up asks it again and waits again: its ok
// means the core has ended, as any stop's does.
TEST_F(DaemonCoreTest, AStopAfterOneThatTimedOutAnswersOkOnlyOnceTheCoreHasEnded) {
    TestDaemon daemon({.core_lib_dir = core, .stop_wait = 400ms});
    ASSERT_TRUE(daemon.wait_listening());
    ASSERT_EQ(daemon.request(start_request(core_config(R"({"ignore_shutdown_ms":1000})"))),
              ok_reply("s"));
    const std::string timed_out = error_reply("p", "core stop timeout");
    ASSERT_EQ(daemon.request(stop_request), timed_out);

    // The core ends a second after the first stop asked: one of the next few stops sees it.
    std::string stopped = timed_out;
    for (int tries = 0; tries < 50 && stopped == timed_out; ++tries) {
        stopped = daemon.request(stop_request);
    }
    EXPECT_EQ(stopped, ok_reply("p"));
    EXPECT_NE(core_log(daemon).find("stand-in core stopped\n"), std::string::npos);
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "stopped"));
    EXPECT_TRUE(lock_free(daemon));
    for (const int port : controller_ports(daemon)) {
        EXPECT_FALSE(accepts_connections(port)) << port;
    }
}

class StopRacingStartTest : public ::testing::TestWithParam<int> {};

// A stop that comes while the core thread is on its way into the core (a large configuration
// makes that way long) must still end the core: after the stop's answer nothing runs or
// listens, and the next start is accepted. Three pairs a delay (in microseconds).
TEST_P(StopRacingStartTest, TheCoreIsStoppedWheneverTheStopComes) {
    TempDir libs;
    TestDaemon daemon({.core_lib_dir = test::install_core(libs), .start_wait = 20s});
    ASSERT_TRUE(daemon.wait_listening());
    const std::string large =
        R"({"pad":")" + std::string(3 << 20, 'a') + "\"," + core_config().substr(1);
    const std::string starting = status_reply(std::nullopt, "starting");
    for (int pair = 0; pair < 3; ++pair) {
        SCOPED_TRACE(pair);
        auto start =
            std::async(std::launch::async, [&] { return daemon.request(start_request(large)); });
        // On a busy machine the start may be through before a status sees it starting; the
        // stop then meets a running core, which must end the same way.
        while (daemon.request(status_request) != starting &&
               start.wait_for(0s) != std::future_status::ready) {
        }
        // Whichever moment of the start the stop hits, the outcome is the same.
        const std::chrono::microseconds into(GetParam());
        std::this_thread::sleep_for(into);  // only where the stop lands in the start
        ASSERT_EQ(daemon.request(stop_request), ok_reply("p"));
        // Either the core listened before the stop came, or the start says it was stopped first.
        const std::string started = start.get();
        EXPECT_TRUE(started == ok_reply("s") ||
                    started == error_reply("s", "core stopped before it was ready"))
            << started;

        EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "stopped"));
        EXPECT_TRUE(lock_free(daemon));
        for (const int port : controller_ports(daemon)) {
            EXPECT_FALSE(accepts_connections(port)) << port;
        }
        ASSERT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
        ASSERT_EQ(daemon.request(stop_request), ok_reply("p"));
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, StopRacingStartTest,
                         ::testing::Values(0, 250, 500, 750, 1000, 1500, 2000, 3000, 4000));

// Which of the core's ports someone else holds, and which the core opens too late or never.
struct ListenCase {
    const char* name;
    std::string knobs;
    bool squat_controller;
    bool squat_mixed;
    // What the start answers, with {c} and {m} for the two ports; empty: ok.
    std::string error;
};

void PrintTo(const ListenCase& c, std::ostream* os) {
    *os << c.name;
}

std::string with_ports(std::string text, int controller, int mixed) {
    for (const auto& [mark, port] : {std::pair{"{c}", controller}, std::pair{"{m}", mixed}}) {
        if (const std::size_t at = text.find(mark); at != std::string::npos) {
            text.replace(at, 3, std::to_string(port));
        }
    }
    return text;
}

class StartListensTest : public ::testing::TestWithParam<ListenCase> {};

// A start is ok only once this daemon's core listens on both ports: the app sends the
// controller secret to the one and points the system proxy at the other. A core that has not
// opened them within the start wait is stopped, and a program holding either port hears
// nothing from the daemon.
TEST_P(StartListensTest, IsOkOnlyOnceTheCoreListensOnBothPorts) {
    const ListenCase& c = GetParam();
    TempDir libs;
    // The failing cases never listen within it, so it can be short however slow the machine.
    TestDaemon daemon({.core_lib_dir = test::install_core(libs),
                       .start_wait = c.error.empty() ? 20s : 300ms});
    ASSERT_TRUE(daemon.wait_listening());
    const Squatter controller_squatter;
    const Squatter mixed_squatter;
    // A free port for each one not squatted: the squatter's, given back.
    const auto port_for = [](bool squat, const Squatter& squatter) {
        return squat ? squatter.port() : Squatter().port();
    };
    const int controller = port_for(c.squat_controller, controller_squatter);
    const int mixed = port_for(c.squat_mixed, mixed_squatter);

    const std::string error = with_ports(c.error, controller, mixed);
    EXPECT_EQ(daemon.request(start_request(listening_config(controller, mixed, c.knobs))),
              error.empty() ? ok_reply("s") : error_reply("s", error));
    if (error.empty()) {
        EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "running"));
        return;
    }
    EXPECT_EQ(daemon.request(status_request), status_reply(error, "failed"));
    EXPECT_TRUE(core_log_has(daemon, "stand-in core stopped"));
    EXPECT_TRUE(test::wait_until([&] { return lock_free(daemon); }));
    EXPECT_FALSE(controller_squatter.was_connected());
    EXPECT_FALSE(mixed_squatter.was_connected());
    EXPECT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
}

const std::string late = R"({"ready_after_ms":60000})";

INSTANTIATE_TEST_SUITE_P(
    Cores, StartListensTest,
    ::testing::Values(
        ListenCase{"BothPortsOpen", "{}", false, false, ""},
        ListenCase{"LateWithTheControllerPortTaken", late, true, false,
                   "core did not listen on 127.0.0.1:{c} and 127.0.0.1:{m} within 300 ms"},
        ListenCase{"LateWithTheMixedPortTaken", late, false, true,
                   "core did not listen on 127.0.0.1:{c} and 127.0.0.1:{m} within 300 ms"},
        ListenCase{"MixedPortNeverOpens", R"({"mixed_never_ready":true})", false, false,
                   "core did not listen on 127.0.0.1:{m} within 300 ms"},
        ListenCase{"MixedPortTakenAtOnce", "{}", false, true,
                   "stand-in core: cannot listen on mixed port 127.0.0.1:{m}: Address already in "
                   "use"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before a start waited for the core to listen, the app took a core whose controller answered
// some 3.5 s after the daemon's answer at 1.5 s; a core that opens its ports after 2.5 s is
// such a one, on a busy machine or with a large configuration.
TEST_F(DaemonCoreTest, TheShippedStartWaitLetsACoreThatListensLateStart) {
    TestDaemon daemon({.core_lib_dir = core, .start_wait = HelperSettings{}.start_wait});
    ASSERT_TRUE(daemon.wait_listening());
    EXPECT_EQ(daemon.request(start_request(core_config(R"({"ready_after_ms":2500})"))),
              ok_reply("s"));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "running"));
}

// The app watches "status" to learn that the core it connected through has ended.
TEST_F(DaemonCoreTest, ACoreThatEndsOnItsOwnIsReportedAsNotRunning) {
    TestDaemon daemon({.core_lib_dir = core, .start_wait = 20s});
    ASSERT_TRUE(daemon.wait_listening());
    const CoreEndSwitch core_end;
    ASSERT_EQ(daemon.request(start_request(core_config(core_end.knobs()))), ok_reply("s"));
    core_end.end();
    EXPECT_TRUE(test::wait_until([&] {
        return daemon.request(status_request) ==
               status_reply("core exited unexpectedly", "failed");
    })) << daemon.request(status_request);
    EXPECT_TRUE(test::wait_until([&] { return lock_free(daemon); }));
    EXPECT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
}

TEST(DaemonLibraryTest, AMissingLibraryIsLookedForAgainAtTheNextStart) {
    TempDir dir;
    const auto lib_dir = dir / "lib";
    std::filesystem::create_directory(lib_dir);
    std::filesystem::permissions(lib_dir, std::filesystem::perms(0755));
    TestDaemon daemon({.core_lib_dir = lib_dir});
    ASSERT_TRUE(daemon.wait_listening());

    EXPECT_EQ(daemon.request(start_request(core_config())),
              error_reply("s", "load core library: core library not found: " +
                                   (lib_dir / "libclash_ffi.dylib").string()));
    EXPECT_EQ(daemon.request(status_request), status_reply(std::nullopt, "stopped"));

    std::filesystem::copy_file(tolvex::test::fixtures::standInCore, lib_dir / "libclash_ffi.dylib");
    EXPECT_EQ(daemon.request(start_request(core_config())), ok_reply("s"));
}

enum class Refusal { FolderOpenToOthers, NotALibrary };

std::string name_of(Refusal refusal) {
    return refusal == Refusal::FolderOpenToOthers ? "FolderOpenToOthers" : "NotALibrary";
}

void PrintTo(Refusal refusal, std::ostream* os) {
    *os << name_of(refusal);
}

class RefusedLibraryTest : public ::testing::TestWithParam<Refusal> {};

// Whoever looks into a start that failed on the library learns why, from the reply and from
// the daemon's standard error.
TEST_P(RefusedLibraryTest, TheStartAndStandardErrorSayWhy) {
    TempDir dir;
    const auto lib_dir = test::install_core(dir);
    const auto library = lib_dir / "libclash_ffi.dylib";
    std::string why;
    if (GetParam() == Refusal::FolderOpenToOthers) {
        std::filesystem::permissions(lib_dir, std::filesystem::perms(0777));
        why = "core library not trusted: " + lib_dir.string() +
              " is writable by group or others; the library and every folder above it must "
              "belong to " +
              trusted_owners(::getuid()) + " and be writable by no one else";
    } else {
        std::filesystem::resize_file(library, 16);
        why = "load " + library.string() + ": ";  // and what the loader says
    }
    TestDaemon daemon({.core_lib_dir = lib_dir});
    ASSERT_TRUE(daemon.wait_listening());

    const nlohmann::json reply =
        nlohmann::json::parse(daemon.request(start_request(core_config())));
    EXPECT_EQ(reply["ok"], false);
    const std::string error = reply.value("error", "");
    EXPECT_EQ(error.rfind("load core library: " + why, 0), 0u) << error;
    EXPECT_NE(daemon.stderr_text().find("\n" + error + "\n"), std::string::npos)
        << daemon.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Libraries, RefusedLibraryTest,
                         ::testing::Values(Refusal::FolderOpenToOthers, Refusal::NotALibrary),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace tolvex::helper
